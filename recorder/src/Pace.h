// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

namespace quenda::rec {

// Holds a write to a drive's speed: after each piece the writer waits until the bytes written
// so far are due. It waits in slices of at most 10 ms and asks stopped() after each, so the
// caller's callbacks keep running and a stop is seen at once.
class Pace
{
public:
    explicit Pace(uint64_t bytesPerSecond) : m_rate(bytesPerSecond) {}

    // False when stopped() asked to stop while waiting.
    template <typename Stopped> bool Wait(uint64_t done, Stopped &&stopped)
    {
        if (m_rate == 0)
            return true;
        using Clock = std::chrono::steady_clock;
        const auto due = m_start + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(double(done) / double(m_rate)));
        for (auto now = Clock::now(); now < due; now = Clock::now()) {
            std::this_thread::sleep_for(std::min<Clock::duration>(due - now, std::chrono::milliseconds(10)));
            if (stopped())
                return false;
        }
        return true;
    }

private:
    uint64_t m_rate;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

} // namespace quenda::rec
