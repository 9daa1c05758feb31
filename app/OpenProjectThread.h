// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

namespace quenda::model {
class TProject;
}

namespace quenda::app {

// What the opening thread read: a project of its own, not yet current, or the reason it failed.
struct TOpenProjectResult
{
    std::unique_ptr<model::TProject> project;
    int projectType = 0;
    QString error; // empty on success
};

// Reads a project file into a new project and refreshes its entries from the file system, off the
// main thread and without touching the current project. The main thread takes the result once
// finished() arrived. A thread the user gave up is abandoned: told to stop, it deletes itself when
// it ends and its result is dropped.
class TOpenProjectThread : public QThread
{
    Q_OBJECT
public:
    explicit TOpenProjectThread(QString fileName);
    ~TOpenProjectThread() override;

    void Stop() { m_stop = true; }
    bool StopRequested() const { return m_stop; }
    // Main thread, after finished().
    TOpenProjectResult TakeResult();

    // Tells the thread to stop and lets it go; it is freed on the main thread once it ended.
    static void Abandon(std::unique_ptr<TOpenProjectThread> thread);
    // Abandoned threads still alive.
    static int AbandonedCount();
    // At program end, after the last window: tells them to stop and waits for them.
    static void WaitForAbandoned();

    // Tests hold the thread at the start of its work with this; it gets the stop flag.
    using StartHook = std::function<void(const std::atomic_bool &stop)>;
    static void SetStartHook(StartHook hook);

protected:
    void run() override;

private:
    QString m_fileName;
    std::atomic_bool m_stop{false};
    TOpenProjectResult m_result;
};

} // namespace quenda::app
