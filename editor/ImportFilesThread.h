// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "FileInfo.h"

#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>

namespace quenda::editor {

// Appends entries for paths of the file system to a folder of the compilation. The main thread
// leaves that folder alone until the thread has finished (finished() is the completion notice).
class TImportFilesThread : public QThread
{
    Q_OBJECT
public:
    TImportFilesThread(QStringList paths, model::TFileInfo *target, QObject *parent = nullptr);
    ~TImportFilesThread() override;

    void Stop() { m_stop.store(true); }
    bool StopRequested() const { return m_stop.load(); }
    // Directories that could not be listed, and names that are not valid UTF-8; read after finished.
    int UnreadableCount() const { return m_unreadable; }

    // Tests hold the worker here after each path, to act while it runs.
    using PathHook = std::function<void(const std::atomic<bool> &stop)>;
    static void SetPathHook(PathHook hook);

protected:
    void run() override;

private:
    QStringList m_paths;
    model::TFileInfo *m_target;
    std::atomic<bool> m_stop{false};
    int m_unreadable = 0;
};

} // namespace quenda::editor
