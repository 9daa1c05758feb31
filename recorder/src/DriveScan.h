// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The list of real drives, kept between scans: libburn's scan is costly, grabs every drive for a
// moment and cannot run while a drive is held. No libburn here: the scan is handed in.

#include "Internal.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace quenda::rec {

enum class ScanResult
{
    Done,
    Failed, // the scan failed or timed out
    Busy    // a drive is held (a burn, an erase): scanning now would take drives from under it
};

class DriveScanCache
{
public:
    using Scan = std::function<ScanResult(std::vector<Recorder> *found)>;

    // The drives behind the device nodes there are now. A scan runs when the set of nodes
    // differs from the last good scan's, or when the last attempt did not finish; until one
    // succeeds the last good list answers, without drives whose node has gone. *failed (when
    // given) tells whether this call's scan failed.
    std::vector<Recorder> Drives(const std::vector<std::string> &nodes, const Scan &scan, bool *failed = nullptr)
    {
        std::lock_guard lock(mutex_);
        if (failed)
            *failed = false;
        if (valid_ && nodes == nodes_)
            return drives_;
        if (nodes.empty()) {
            Remember(nodes, {});
            return drives_;
        }
        std::vector<Recorder> found;
        switch (scan(&found)) {
        case ScanResult::Done:
            Remember(nodes, std::move(found));
            return drives_;
        case ScanResult::Failed:
            if (failed)
                *failed = true;
            break;
        case ScanResult::Busy:
            break;
        }
        valid_ = false; // asked again at the next query
        std::vector<Recorder> still;
        for (const Recorder &drive : drives_) {
            bool listedNode = drive.path.rfind("/dev/sr", 0) == 0;
            if (!listedNode || std::find(nodes.begin(), nodes.end(), drive.path) != nodes.end())
                still.push_back(drive);
        }
        return still;
    }

private:
    void Remember(const std::vector<std::string> &nodes, std::vector<Recorder> drives)
    {
        nodes_ = nodes;
        drives_ = std::move(drives);
        valid_ = true;
    }

    std::mutex mutex_;
    std::vector<std::string> nodes_;
    std::vector<Recorder> drives_; // of the last good scan
    bool valid_ = false;
};

} // namespace quenda::rec
