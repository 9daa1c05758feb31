// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Reading a disc's sectors and finding its UDF sessions: shared by the burnlib media, import
// and verify code. Only the burnlib .cpp files include this.

#include "Burnia.h"
#include "UdfReader.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace quenda::rec::burnlib {

// Sectors of a disc: a virtual disc's file read directly, a real disc through libburn.
class DiscReader
{
public:
    DiscReader(const Recorder &recorder, burn_drive *drive) : m_drive(drive)
    {
        if (recorder.kind != RecorderKind::Real)
            m_fd = open(recorder.path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    explicit DiscReader(const std::string &path) { m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC); }
    explicit DiscReader(burn_drive *drive) : m_drive(drive) {}
    ~DiscReader()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    DiscReader(const DiscReader &) = delete;
    DiscReader &operator=(const DiscReader &) = delete;

    bool Read(uint32_t lba, uint32_t count, uint8_t *out) const
    {
        const size_t bytes = size_t(count) * 2048;
        const off_t at = off_t(lba) * 2048;
        if (m_fd >= 0) {
            size_t done = 0;
            while (done < bytes) {
                ssize_t got = pread(m_fd, out + done, bytes - done, at + off_t(done));
                if (got <= 0)
                    return false;
                done += size_t(got);
            }
            return true;
        }
        if (!m_drive)
            return false;
        off_t got = 0;
        bool ok = burn::burn_read_data(m_drive, at, reinterpret_cast<char *>(out), off_t(bytes), &got, 2) > 0 &&
                  got == off_t(bytes);
        DrainMessages();
        return ok;
    }
    udf::SectorReader Reader() const
    {
        return [this](uint32_t lba, uint32_t count, uint8_t *out) { return Read(lba, count, out); };
    }

private:
    burn_drive *m_drive = nullptr;
    int m_fd = -1;
};

// A UDF disc's volumes as its sessions.
std::vector<SessionEntry> UdfSessions(const udf::UdfDisc &disc);
// Where findUdfSessions looks for a write-once disc's newest UDF volume.
udf::UdfDiscHints WriteOnceHints(const Recorder &recorder, burn_drive *d);

} // namespace quenda::rec::burnlib
