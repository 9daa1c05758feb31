// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <functional>

namespace quenda::cli {

// An flock on the project file, held from reading the counter that titles the disc to writing
// it back, so two burns of one project at once title their discs one after the other. The file
// is replaced when it is written: a lock won on the old file is given up and taken anew.
class TProjectLock
{
public:
    TProjectLock() = default;
    ~TProjectLock();
    TProjectLock(const TProjectLock &) = delete;
    TProjectLock &operator=(const TProjectLock &) = delete;

    // Waits while another process holds the project; waiting() is called once when it has to,
    // stop() is asked between tries. False only when stop() said so. A file that cannot be
    // opened or locked is not locked (reading it reports what is wrong).
    bool Acquire(const QString &fileName, const std::function<void()> &waiting, const std::function<bool()> &stop);

private:
    int m_fd = -1;
};

} // namespace quenda::cli
