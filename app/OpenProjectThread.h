// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

class QWidget;

namespace quenda::app {

// Reads a project file and refreshes its entries from the file system, off the main thread.
class TOpenProjectThread : public QThread
{
public:
    // work runs on the thread; it watches the stop flag and returns an error text ("" on success).
    using Work = std::function<QString(const QString &fileName, const std::atomic_bool &stop)>;

    TOpenProjectThread(QString fileName, Work work);
    void Stop() { m_stop = true; }
    bool StopRequested() const { return m_stop; }
    QString Error() const { return m_error; }

protected:
    void run() override;

private:
    QString m_fileName;
    Work m_work;
    std::atomic_bool m_stop{false};
    QString m_error;
};

// Runs the thread while the wait dialog is shown. Returns false when the user cancelled;
// otherwise true, with the thread's error text in *error.
bool RunWithWaitDialog(TOpenProjectThread &thread, QWidget *parent);

} // namespace quenda::app
