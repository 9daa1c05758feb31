// SPDX-License-Identifier: GPL-2.0-or-later
#include "OpenProjectThread.h"

#include "FileInfo.h"
#include "ProjectClasses.h"
#include "ProjectFile.h"

#include <QCoreApplication>
#include <set>

namespace quenda::app {

namespace {

TOpenProjectThread::StartHook &Hook()
{
    static TOpenProjectThread::StartHook hook;
    return hook;
}

// Main thread only.
std::set<TOpenProjectThread *> &Abandoned()
{
    static std::set<TOpenProjectThread *> threads;
    return threads;
}

void Reap(TOpenProjectThread *thread)
{
    if (Abandoned().erase(thread) == 0)
        return;
    thread->wait(); // it has ended already; this only joins it
    delete thread;
}

// The one place that reads a project file for opening.
// The one place that reads a project file for opening; it stops early when told to.
TOpenProjectResult ReadProjectFile(const QString &fileName, const std::atomic_bool &stop)
{
    TOpenProjectResult result;
    QString error;
    std::optional<model::TLoadedProject> loaded = model::TProjectWrapper::Read(fileName, &error, &stop);
    if (!loaded) {
        result.error = error.isEmpty() ? QStringLiteral("Das Öffnen des Projekts wurde abgebrochen.") : error;
        return result;
    }
    model::TFileDetails::RefreshTree(loaded->project->ProjectTree(), &stop);
    result.project = std::move(loaded->project);
    result.projectType = loaded->projectType;
    return result;
}

} // namespace

TOpenProjectThread::TOpenProjectThread(QString fileName) : m_fileName(std::move(fileName)) {}

TOpenProjectThread::~TOpenProjectThread() = default;

void TOpenProjectThread::run()
{
    if (const StartHook hook = Hook())
        hook(m_stop);
    if (m_stop)
        return;
    m_result = ReadProjectFile(m_fileName, m_stop);
}

TOpenProjectResult TOpenProjectThread::TakeResult()
{
    return std::move(m_result);
}

void TOpenProjectThread::Abandon(std::unique_ptr<TOpenProjectThread> thread)
{
    thread->Stop();
    TOpenProjectThread *raw = thread.release();
    Abandoned().insert(raw);
    // Queued to the main thread; the application object is the context so that the thread is not
    // freed from inside its own event handling.
    connect(
        raw, &QThread::finished, QCoreApplication::instance(), [raw] { Reap(raw); }, Qt::QueuedConnection);
    if (raw->isFinished())
        Reap(raw);
}

int TOpenProjectThread::AbandonedCount()
{
    return static_cast<int>(Abandoned().size());
}

void TOpenProjectThread::WaitForAbandoned()
{
    for (TOpenProjectThread *thread : Abandoned())
        thread->Stop();
    while (!Abandoned().empty()) {
        TOpenProjectThread *thread = *Abandoned().begin();
        Abandoned().erase(Abandoned().begin());
        thread->wait();
        delete thread;
    }
}

void TOpenProjectThread::SetStartHook(StartHook hook)
{
    Hook() = std::move(hook);
}

} // namespace quenda::app
