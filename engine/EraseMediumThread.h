// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "NeroAPI.h"

#include <QThread>
#include <atomic>

namespace quenda::engine {

// Erases a disc on its own thread: erasing takes up to many minutes and cannot be stopped. It
// touches nothing but its own copies of handle, mode and flags.
class TEraseMediumThread : public QThread
{
    Q_OBJECT
public:
    TEraseMediumThread(NERO_DEVICEHANDLE handle, NEROAPI_CDRW_ERASE_MODE mode, DWORD flags)
        : m_handle(handle), m_mode(mode), m_flags(flags)
    {}
    // The library's answer: 0 when the disc was erased.
    int Result() const { return m_result.load(); }

protected:
    void run() override;

private:
    NERO_DEVICEHANDLE m_handle;
    NEROAPI_CDRW_ERASE_MODE m_mode;
    DWORD m_flags;
    std::atomic<int> m_result{-1};
};

} // namespace quenda::engine
