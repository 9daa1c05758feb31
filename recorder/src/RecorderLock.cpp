// SPDX-License-Identifier: GPL-2.0-or-later
#include "RecorderLock.h"

#include "Log.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace quenda::rec {
namespace {

struct Held
{
    int fd = -1;
    int users = 0;
};

std::mutex g_heldMutex; // guards g_held
std::map<std::string, Held> g_held;

int OpenLockFile(const Recorder &recorder)
{
    if (recorder.kind == RecorderKind::Real)
        return open(recorder.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int fd = open((recorder.path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // In a folder the user may not write to, the disc file cannot be replaced either: it can
    // carry the lock itself.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = open(recorder.path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd;
}

} // namespace

RecorderLock::~RecorderLock()
{
    if (m_key.empty())
        return;
    std::lock_guard lock(g_heldMutex);
    auto found = g_held.find(m_key);
    if (found != g_held.end() && --found->second.users == 0) {
        close(found->second.fd); // closing drops the flock
        g_held.erase(found);
    }
}

bool RecorderLock::Acquire(const Recorder &recorder, std::string *error)
{
    if (recorder.kind == RecorderKind::Image || !m_key.empty())
        return true;
    std::lock_guard lock(g_heldMutex);
    auto found = g_held.find(recorder.path);
    if (found != g_held.end()) {
        ++found->second.users;
        m_key = recorder.path;
        return true;
    }
    int fd = OpenLockFile(recorder);
    if (fd < 0) {
        // A missing disc or drive is reported by the step that needs it, in its own words.
        Log::Warning("Der Rekorder \"" + recorder.name + "\" kann nicht gesperrt werden: " + Log::ErrnoText(errno) +
                     ".");
        return true;
    }
    int ret = 0;
    while ((ret = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (ret != 0) {
        const int why = errno;
        close(fd);
        if (why == EWOULDBLOCK) {
            *error = "Der Rekorder \"" + recorder.name +
                     "\" wird gerade von einem anderen Programm verwendet (ein anderes Quenda-Fenster oder "
                     "quenda-burn brennt oder löscht dort). Der Datenträger bleibt unverändert.";
            return false;
        }
        Log::Warning("Der Rekorder \"" + recorder.name + "\" kann nicht gesperrt werden: " + Log::ErrnoText(why) + ".");
        return true;
    }
    g_held[recorder.path] = Held{fd, 1};
    m_key = recorder.path;
    return true;
}

} // namespace quenda::rec
