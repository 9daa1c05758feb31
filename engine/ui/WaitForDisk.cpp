// SPDX-License-Identifier: GPL-2.0-or-later
#include "WaitForDisk.h"

#include "BurnFunctionality.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace quenda::engine {

TWaitForDiskForm::TWaitForDiskForm(TBurnFunctionality &engine, const QString &text, QWidget *owner)
    : QDialog(owner), m_engine(engine), m_previousFocus(QApplication::focusWidget())
{
    setObjectName(QStringLiteral("WaitForDiskForm"));
    setWindowTitle(QStringLiteral("Warte auf Disk"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Other windows take no input while it exists; the caller's wait goes on meanwhile.
    setWindowModality(Qt::ApplicationModal);
    resize(341, 172);

    WaitingText_re = new QTextEdit(this);
    WaitingText_re->setObjectName(QStringLiteral("WaitingText_re"));
    WaitingText_re->setReadOnly(true);
    WaitingText_re->setFrameShape(QFrame::NoFrame);
    WaitingText_re->setTabChangesFocus(true);
    WaitingText_re->setPlainText(text);
    // The message is what a screen reader must say when the window opens.
    WaitingText_re->setAccessibleName(text);

    Cancel_bu = new QPushButton(QStringLiteral("&Abbrechen"), this);
    Cancel_bu->setObjectName(QStringLiteral("Cancel_bu"));
    QObject::connect(Cancel_bu, &QPushButton::clicked, this, &TWaitForDiskForm::Cancel_buClick);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Cancel_bu);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(WaitingText_re);
    layout->addLayout(buttons);
    WaitingText_re->setFocus();
}

TWaitForDiskForm::~TWaitForDiskForm()
{
    // The window that had the focus before gets it back.
    if (m_previousFocus)
        m_previousFocus->setFocus();
}

void TWaitForDiskForm::Dismiss()
{
    m_dismissed = true;
    close();
}

void TWaitForDiskForm::reject()
{
    // Escape, the close box and "&Abbrechen" all end the wait.
    const bool cancel = !m_dismissed;
    m_dismissed = true;
    QDialog::reject();
    if (cancel)
        m_engine.CancelWaitForDisc();
}

void TWaitForDiskForm::Cancel_buClick()
{
    reject();
}

void TWaitForDiskWindow::Show(TBurnFunctionality &engine, const QString &text, QWidget *owner)
{
    Close();
    m_form = new TWaitForDiskForm(engine, text, owner);
    m_form->show();
}

void TWaitForDiskWindow::Close()
{
    if (TWaitForDiskForm *form = m_form) {
        m_form.clear();
        form->Dismiss();
    }
}

} // namespace quenda::engine
