// SPDX-License-Identifier: GPL-2.0-or-later
#include "WaitCD.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace quenda::engine {

// Records the active window before showing itself, so the destructor can give activation back to
// it.
TWaitCDForm::TWaitCDForm(QWidget *owner, const QString &text, std::function<void()> onClose)
    : QDialog(owner), m_onClose(std::move(onClose)), m_previouslyActive(QApplication::activeWindow())
{
    setObjectName(QStringLiteral("WaitCDForm"));
    setWindowTitle(QStringLiteral("Warte auf Disk"));
    auto *layout = new QVBoxLayout(this);
    WaitingText_re = new QTextEdit(this);
    WaitingText_re->setObjectName(QStringLiteral("WaitingText_re"));
    WaitingText_re->setReadOnly(true);
    WaitingText_re->setFrameShape(QFrame::NoFrame);
    WaitingText_re->setTabChangesFocus(true);
    WaitingText_re->setAccessibleName(QStringLiteral("Warte auf Disk"));
    WaitingText_re->setPlainText(text);
    Cancel_bu = new QPushButton(QStringLiteral("&Abbrechen"), this);
    Cancel_bu->setObjectName(QStringLiteral("Cancel_bu"));
    layout->addWidget(WaitingText_re);
    layout->addWidget(Cancel_bu, 0, Qt::AlignRight);
    connect(Cancel_bu, &QPushButton::clicked, this, &TWaitCDForm::Cancel_buClick);
    // Application modal without a local event loop: the burn's own polling goes on.
    setWindowModality(Qt::ApplicationModal);
    // Shown already at construction; whoever creates it sees it at once, without an exec call.
    show();
    WaitingText_re->setFocus();
}

TWaitCDForm::~TWaitCDForm()
{
    // The QPointer is null if that window has been deleted meanwhile, and then nothing is
    // activated.
    if (m_previouslyActive)
        m_previouslyActive->activateWindow();
}

void TWaitCDForm::closeEvent(QCloseEvent *event)
{
    // Closing the window runs the callback before the default close handling.
    if (m_onClose)
        m_onClose();
    QDialog::closeEvent(event);
}

void TWaitCDForm::reject()
{
    if (m_onClose)
        m_onClose();
    // Only hides, without QDialog::reject's result and signals; the object lives on until its
    // owner deletes it.
    hide();
}

void TWaitCDForm::Cancel_buClick()
{
    // The cancel button takes the same path as Escape.
    reject();
}

} // namespace quenda::engine
