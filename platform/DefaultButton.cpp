// SPDX-License-Identifier: GPL-2.0-or-later
#include "DefaultButton.h"

#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace quenda::platform {

namespace {

// Object name that marks the filter among the frame's children, so installing again finds the
// existing filter and reuses it instead of adding a second one.
const char kFilterName[] = "DefaultButtonFilter";

// Key presses that no child of the frame took propagate to the frame, where this sees them.
class TDefaultButtonFilter : public QObject
{
public:
    // Parented to the frame, the filter is deleted with it.
    TDefaultButtonFilter(QWidget *frame, QPushButton *button) : QObject(frame), m_button(button)
    {
        setObjectName(QLatin1String(kFilterName));
    }

    void SetButton(QPushButton *button) { m_button = button; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is dropped so Enter on the number pad counts as unmodified, like Return;
        // any Shift, Ctrl or Alt lets the key pass on untouched.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || modifiers != Qt::NoModifier)
            return false;
        // QPointer turns null once the button is destroyed; a destroyed, disabled or hidden button
        // leaves the key to the frame's other handlers.
        if (!m_button || !m_button->isEnabled() || !m_button->isVisible())
            return false;
        m_button->click();
        // Returning true consumes the press so it goes no further.
        return true;
    }

private:
    QPointer<QPushButton> m_button;
};

} // namespace

void InstallDefaultButton(QWidget *frame, QPushButton *button)
{
    button->setDefault(true);
    // Only direct children are searched, so a filter on a nested frame is not taken for this
    // frame's.
    if (auto *existing =
            frame->findChild<TDefaultButtonFilter *>(QLatin1String(kFilterName), Qt::FindDirectChildrenOnly)) {
        existing->SetButton(button);
        return;
    }
    frame->installEventFilter(new TDefaultButtonFilter(frame, button));
}

} // namespace quenda::platform
