// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "Internal.h"

#include <string>

namespace quenda::rec {

// One writer per recorder across processes (the window and quenda-burn alike): an flock held
// from the start of a burn or an erase to its end. A virtual recorder is locked through
// "<disc>.lock" beside its file (the file itself is replaced when an image is written onto it);
// a real drive through its device node, besides libburn's exclusive opening of it for each step.
// Within one process the lock is shared: an erase the burn asks for runs under the burn's lock.
class RecorderLock
{
public:
    RecorderLock() = default;
    ~RecorderLock();
    RecorderLock(const RecorderLock &) = delete;
    RecorderLock &operator=(const RecorderLock &) = delete;

    // Never waits. False with *error (naming the recorder) while another process holds it.
    // The image recorder and a file system without locks are not locked.
    bool Acquire(const Recorder &recorder, std::string *error);

private:
    std::string m_key; // empty while nothing is held
};

} // namespace quenda::rec
