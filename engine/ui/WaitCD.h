// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

class QPushButton;
class QTextEdit;

namespace quenda::engine {

// "Warte auf Disk" while the library waits for a disc during a burn. It blocks the other windows
// without blocking the burn; closing it stops the burn.
class TWaitCDForm : public QDialog
{
    Q_OBJECT
public:
    TWaitCDForm(QWidget *owner, const QString &text, std::function<void()> onClose);
    ~TWaitCDForm() override;

    QTextEdit *WaitingText_re = nullptr;
    QPushButton *Cancel_bu = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void Cancel_buClick();

    std::function<void()> m_onClose;
    QPointer<QWidget> m_previouslyActive;
};

} // namespace quenda::engine
