// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>
#include <QPointer>

class QPushButton;
class QTextEdit;

namespace quenda::engine {

class TBurnFunctionality;

// "Warte auf Disk": says what to do while the engine waits for a disc. It blocks no call but
// keeps the other windows from input while it exists; closing it cancels the wait.
class TWaitForDiskForm : public QDialog
{
    Q_OBJECT

public:
    TWaitForDiskForm(TBurnFunctionality &engine, const QString &text, QWidget *owner);
    ~TWaitForDiskForm() override;

    QTextEdit *WaitingText_re;
    QPushButton *Cancel_bu;

    // Closes the window without cancelling the wait (the engine replaces or ends it).
    void Dismiss();

protected:
    void reject() override;

private:
    void Cancel_buClick();

    TBurnFunctionality &m_engine;
    QPointer<QWidget> m_previousFocus;
    bool m_dismissed = false;
};

// The one waiting window of the program, as the main window shows and closes it for the engine.
class TWaitForDiskWindow
{
public:
    void Show(TBurnFunctionality &engine, const QString &text, QWidget *owner);
    void Close();
    TWaitForDiskForm *Form() const { return m_form; }

private:
    QPointer<TWaitForDiskForm> m_form;
};

} // namespace quenda::engine
