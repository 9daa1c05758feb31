// SPDX-License-Identifier: GPL-2.0-or-later
#include "ProjectLock.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quenda::cli {

// Closes the descriptor only when Acquire kept one; closing it releases the flock, so the lock
// lasts exactly as long as this object.
TProjectLock::~TProjectLock()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool TProjectLock::Acquire(const QString &fileName, const std::function<void()> &waiting,
                           const std::function<bool()> &stop)
{
    const QByteArray path = QFile::encodeName(fileName);
    bool announced = false;
    for (;;) {
        // A file that cannot be opened counts as acquired with m_fd still -1, so the later read of
        // the project reports the error.
        const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return true;
        int ret = 0;
        // Polls a non-blocking exclusive lock every 100 ms so stop() can be checked between tries;
        // waiting() fires only on the first busy try.
        while ((ret = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EWOULDBLOCK) {
            if (!announced && waiting)
                waiting();
            announced = true;
            if (stop && stop()) {
                close(fd);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // EINTR falls through with ret nonzero, fails the identity check below and starts the loop
        // again.
        if (ret != 0 && errno != EINTR) {
            close(fd); // no locks on this file system
            return true;
        }
        struct stat held
        {};
        struct stat now
        {};
        // The lock holds only if the locked inode is still the one at the path; a writer that
        // replaced the file leaves this lock on the old inode.
        if (ret == 0 && fstat(fd, &held) == 0 && stat(path.constData(), &now) == 0 && held.st_dev == now.st_dev &&
            held.st_ino == now.st_ino) {
            m_fd = fd;
            return true;
        }
        close(fd); // the holder wrote the file anew meanwhile (or it went): lock the file there is now
        if (stop && stop())
            return false;
    }
}

} // namespace quenda::cli
