// SPDX-License-Identifier: GPL-2.0-or-later
#include "OpenProjectThread.h"

#include "MessageDialog.h"

#include <QMessageBox>

namespace quenda::app {

TOpenProjectThread::TOpenProjectThread(QString fileName, Work work)
    : m_fileName(std::move(fileName)), m_work(std::move(work))
{}

void TOpenProjectThread::run()
{
    m_error = m_work(m_fileName, m_stop);
}

bool RunWithWaitDialog(TOpenProjectThread &thread, QWidget *parent)
{
    platform::MessageRequest request;
    request.text = QStringLiteral("Bitte warten Sie, bis die von Ihnen ausgewählten Dateien hinzugefügt wurden. "
                                  "Dieser Vorgang kann einige Augenblicke benötigen.");
    request.type = platform::TMsgDlgType::mtInformation;
    request.buttons = platform::mbCancel;
    request.parent = parent;
    std::unique_ptr<QMessageBox> waitDialog = platform::CreateMessageDialog(request);

    // The notification reaches the main thread through the wait dialog's own event loop.
    QObject::connect(
        &thread, &QThread::finished, waitDialog.get(), [dialog = waitDialog.get()] { dialog->done(platform::mrOk); },
        Qt::QueuedConnection);
    thread.start();

    int result = platform::mrOk;
    if (!thread.StopRequested()) {
        if (platform::HasMessageResponder()) {
            // Tests answer the wait dialog like any other box; OK means "let it finish".
            result = platform::ShowMessage(request).result;
            if (result != platform::mrCancel)
                result = platform::mrOk;
        } else {
            waitDialog->exec();
            // Only the user presses the button; the thread ends the dialog through done().
            result = waitDialog->clickedButton() ? platform::mrCancel : platform::mrOk;
        }
    }
    if (result == platform::mrCancel) {
        thread.Stop();
        thread.wait();
        return false;
    }
    thread.wait();
    return true;
}

} // namespace quenda::app
