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
        std::lock_guard lock(m_mutex);
        if (failed)
            *failed = false;
        if (m_valid && nodes == m_nodes)
            return m_drives;
        if (nodes.empty()) {
            Remember(nodes, {});
            return m_drives;
        }
        std::vector<Recorder> found;
        switch (scan(&found)) {
        case ScanResult::Done:
            Remember(nodes, std::move(found));
            return m_drives;
        case ScanResult::Failed:
            if (failed)
                *failed = true;
            break;
        case ScanResult::Busy:
            break;
        }
        m_valid = false; // asked again at the next query
        std::vector<Recorder> still;
        for (const Recorder &drive : m_drives) {
            bool listedNode = drive.path.rfind("/dev/sr", 0) == 0;
            if (!listedNode || std::find(nodes.begin(), nodes.end(), drive.path) != nodes.end())
                still.push_back(drive);
        }
        return still;
    }

private:
    void Remember(const std::vector<std::string> &nodes, std::vector<Recorder> drives)
    {
        m_nodes = nodes;
        m_drives = std::move(drives);
        m_valid = true;
    }

    std::mutex m_mutex;
    std::vector<std::string> m_nodes;
    std::vector<Recorder> m_drives; // of the last good scan
    bool m_valid = false;
};

} // namespace quenda::rec
