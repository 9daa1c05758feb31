// SPDX-License-Identifier: GPL-2.0-or-later
#include "ThreadExit.h"

#include <filesystem>
#include <thread>

namespace quenda::platform {
namespace {

// Counts the entries of /proc/self/task, one per thread of this process; returns -1 when the
// directory cannot be listed.
int ThreadCount()
{
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error))
        ++count;
    return error ? -1 : count;
}

} // namespace

bool WaitForOtherThreadsToEnd(std::chrono::milliseconds deadline)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        const int count = ThreadCount();
        // Only the calling thread is left.
        if (count == 1)
            return true;
        // Without /proc there is nothing to wait on.
        if (count < 0 || std::chrono::steady_clock::now() >= until)
            return count < 0;
        // Polls every millisecond until the count reaches one or the deadline passes; a zero
        // deadline still checks once.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace quenda::platform
