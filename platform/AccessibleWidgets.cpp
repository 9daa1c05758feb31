// SPDX-License-Identifier: GPL-2.0-or-later
#include "AccessibleWidgets.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QShortcutEvent>
#include <QVariant>
#include <memory>

namespace quenda::platform {

namespace {

// Qt's own description of a drop-down list names it by its chosen entry and tells changes by a
// name change and a selection change; Orca ignores the first for this role and cannot follow
// the second without a selection interface, which Qt 6.4 does not offer. So the chosen entry
// is offered as the list's text, and each change as a replaced text Orca reads out.
class TAccessibleComboBox : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit TAccessibleComboBox(QComboBox *combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QComboBox *Combo() const { return static_cast<QComboBox *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Value:
            return Combo()->currentText();
        case QAccessible::Accelerator:
            return {};
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = Combo()->view() && Combo()->view()->isVisible();
        s.editable = Combo()->isEditable();
        return s;
    }

    QStringList actionNames() const override { return {showMenuAction()}; }
    void doAction(const QString &action) override
    {
        if (action == showMenuAction())
            Combo()->showPopup();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    // QAccessibleTextInterface: the chosen entry, read-only, the caret at its start, all of
    // it selected as the entry is (Orca speaks a replaced text when it is selected).
    void selection(int, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
    }
    int selectionCount() const override { return characterCount() > 0 ? 1 : 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override
    {
        const QString value = Combo()->currentText();
        if (start < 0)
            start = 0;
        if (end < 0 || end > value.size())
            end = int(value.size());
        return start >= end ? QString() : value.mid(start, end - start);
    }
    int characterCount() const override { return int(Combo()->currentText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        (void)offset;
        return {};
    }
};

// Qt's description of a single-line field answers every offset's text attributes with an empty
// run (offset to offset); Orca joins such runs into 0..length-1 and so drops the last
// character of every field it reads out. This stands in front of Qt's own description and
// answers one run over the whole text; everything else is Qt's.
class TAccessibleLineEdit : public QAccessibleInterface, public QAccessibleTextInterface
{
public:
    explicit TAccessibleLineEdit(QAccessibleInterface *inner) : m_inner(inner) {}

    bool isValid() const override { return m_inner->isValid(); }
    QObject *object() const override { return m_inner->object(); }
    QWindow *window() const override { return m_inner->window(); }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        return m_inner->relations(match);
    }
    QAccessibleInterface *focusChild() const override { return m_inner->focusChild(); }
    QAccessibleInterface *childAt(int x, int y) const override { return m_inner->childAt(x, y); }
    QAccessibleInterface *parent() const override { return m_inner->parent(); }
    QAccessibleInterface *child(int index) const override { return m_inner->child(index); }
    int childCount() const override { return m_inner->childCount(); }
    int indexOfChild(const QAccessibleInterface *child) const override { return m_inner->indexOfChild(child); }
    QString text(QAccessible::Text t) const override { return m_inner->text(t); }
    void setText(QAccessible::Text t, const QString &text) override { m_inner->setText(t, text); }
    QRect rect() const override { return m_inner->rect(); }
    QAccessible::Role role() const override { return m_inner->role(); }
    QAccessible::State state() const override { return m_inner->state(); }
    QColor foregroundColor() const override { return m_inner->foregroundColor(); }
    QColor backgroundColor() const override { return m_inner->backgroundColor(); }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return m_inner->textInterface() ? static_cast<QAccessibleTextInterface *>(this) : nullptr;
        return m_inner->interface_cast(type);
    }

    void selection(int index, int *start, int *end) const override { Text()->selection(index, start, end); }
    int selectionCount() const override { return Text()->selectionCount(); }
    void addSelection(int start, int end) override { Text()->addSelection(start, end); }
    void removeSelection(int index) override { Text()->removeSelection(index); }
    void setSelection(int index, int start, int end) override { Text()->setSelection(index, start, end); }
    int cursorPosition() const override { return Text()->cursorPosition(); }
    void setCursorPosition(int position) override { Text()->setCursorPosition(position); }
    QString text(int start, int end) const override { return Text()->text(start, end); }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return Text()->textBeforeOffset(offset, type, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return Text()->textAfterOffset(offset, type, start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return Text()->textAtOffset(offset, type, start, end);
    }
    int characterCount() const override { return Text()->characterCount(); }
    QRect characterRect(int offset) const override { return Text()->characterRect(offset); }
    int offsetAtPoint(const QPoint &point) const override { return Text()->offsetAtPoint(point); }
    void scrollToSubstring(int start, int end) override { Text()->scrollToSubstring(start, end); }
    QString attributes(int offset, int *start, int *end) const override
    {
        const QString attributes = Text()->attributes(offset, start, end);
        if (*end <= *start) {
            *start = 0;
            *end = characterCount();
        }
        return attributes;
    }

private:
    QAccessibleTextInterface *Text() const { return m_inner->textInterface(); }

    QAccessibleInterface *m_inner; // owned by Qt's cache, as every description
};

// The notification that Announce shows: a hidden, tiny child of the window, shown again for
// each message (Orca speaks a notification when it appears).
const char *const kAnnouncerText = "quendaAnnouncerText";

class TAccessibleAnnouncer : public QAccessibleWidget
{
public:
    explicit TAccessibleAnnouncer(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return widget()->property(kAnnouncerText).toString();
        return {};
    }
};

QAccessibleInterface *Factory(const QString &className, QObject *object)
{
    if (className == QLatin1String("QComboBox")) {
        auto *combo = qobject_cast<QComboBox *>(object);
        // An editable one is read through its field, as Qt describes it.
        if (!combo || combo->isEditable())
            return nullptr;
        // Each change of the chosen entry, told as its new text inserted.
        auto last = std::make_shared<QString>(combo->currentText());
        QObject::connect(combo, &QComboBox::currentTextChanged, combo, [combo, last](const QString &now) {
            if (*last == now)
                return;
            // Inserted alone: a deletion of selected text would be spoken as such.
            QAccessibleTextInsertEvent event(combo, 0, now);
            *last = now;
            QAccessible::updateAccessibility(&event);
        });
        return new TAccessibleComboBox(combo);
    }
    if (className == QLatin1String("QWidget") && object->property(kAnnouncerText).isValid())
        return new TAccessibleAnnouncer(static_cast<QWidget *>(object));
    // Qt calls a stack of frames a layered pane, which Orca names («Schichtleiste») at every
    // frame change; as a plain unnamed panel it is the layout it is, and stays silent.
    if (className == QLatin1String("QStackedWidget"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Pane);
    if (className == QLatin1String("QLineEdit")) {
        // Qt's own description, made (and kept in Qt's cache) while this factory stands aside.
        static bool making = false;
        if (making)
            return nullptr;
        making = true;
        QAccessibleInterface *inner = QAccessible::queryAccessibleInterface(object);
        making = false;
        return inner ? new TAccessibleLineEdit(inner) : nullptr;
    }
    return nullptr;
}

// Qt focuses a radio button on its &-key and checks it a moment later: Orca reads it at the
// focus, unchecked, and (as for every radio button) ignores the check that follows.
class TRadioShortcut : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Shortcut) {
            auto *radio = qobject_cast<QRadioButton *>(watched);
            if (radio && radio->isEnabled() && !static_cast<QShortcutEvent *>(event)->isAmbiguous()) {
                radio->click();
                radio->setFocus(Qt::ShortcutFocusReason);
                return true;
            }
        }
        if (event->type() == QEvent::FocusIn) {
            // A line edit reached by Tab or its &-key selects its whole text; a read-only one
            // has nothing to replace, and Orca would say «ausgewählt» on the way in and «Text
            // ist nicht mehr ausgewählt» on the way out. It gets the focus plainly instead.
            auto *field = qobject_cast<QLineEdit *>(watched);
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (field && field->isReadOnly() &&
                (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                 reason == Qt::ShortcutFocusReason)) {
                QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
                QCoreApplication::sendEvent(field, &plain);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void InstallAccessibleWidgets()
{
    QAccessible::installFactory(&Factory);
    QCoreApplication *application = QCoreApplication::instance();
    const QString filterName = QStringLiteral("RadioShortcut");
    if (application && !application->findChild<QObject *>(filterName, Qt::FindDirectChildrenOnly)) {
        auto *filter = new TRadioShortcut(application); // owned by the application
        filter->setObjectName(filterName);
        application->installEventFilter(filter);
    }
}

void FocusFirstControl(QWidget *container)
{
    if (!container)
        return;
    if (container->focusProxy()) {
        container->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (QWidget *w = container->nextInFocusChain(); w && w != container; w = w->nextInFocusChain()) {
        if (container->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
            w->isVisibleTo(container) && !w->focusProxy()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

TSilentAccessibility::TSilentAccessibility() : m_previous(QAccessible::installUpdateHandler([](QAccessibleEvent *) {}))
{}

TSilentAccessibility::~TSilentAccessibility()
{
    QAccessible::installUpdateHandler(m_previous);
}

void Announce(QWidget *context, const QString &text)
{
    if (!context || text.isEmpty())
        return;
    QWidget *window = context->window();
    auto *announcer = window->findChild<QWidget *>(QStringLiteral("Announcer"), Qt::FindDirectChildrenOnly);
    if (!announcer) {
        // Marked before it has a parent, so that its description is made as a notification.
        auto made = std::make_unique<QWidget>();
        made->setProperty(kAnnouncerText, QString());
        made->setObjectName(QStringLiteral("Announcer"));
        made->setParent(window);
        announcer = made.release(); // owned by the window
        announcer->setFocusPolicy(Qt::NoFocus);
        announcer->setGeometry(0, 0, 1, 1);
    }
    announcer->hide();
    announcer->setProperty(kAnnouncerText, text);
    // A new text as a new notification, even when it repeats the last one.
    announcer->show();
    announcer->lower();
}

} // namespace quenda::platform
