// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>

namespace quenda::platform {

// Qt's threads are detached: QThread::wait() returns before the thread has left, and the thread
// frees its Qt data only on its way out. Called as the program ends, after the last QThread and
// the application object are gone, so that a leak check at exit does not catch a thread half
// way out. Returns false when other threads were still there at the deadline.
bool WaitForOtherThreadsToEnd(std::chrono::milliseconds deadline);

} // namespace quenda::platform
