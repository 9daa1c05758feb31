// SPDX-License-Identifier: GPL-2.0-or-later
#include "SourceFile.h"

#include "Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenda::rec::udf {

SourceFile::SourceFile(std::string path, uint64_t expectedSize) : m_path(std::move(path)), m_expected(expectedSize) {}

SourceFile::~SourceFile()
{
    close();
}

void SourceFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool SourceFile::open(std::string *error)
{
    // Closing first lets open() be called again on the same object; the read count restarts at
    // zero, so a reopened file is read from its beginning.
    close();
    m_done = 0;
    m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        // A missing file, or a path component that is no longer a directory, counts as the file
        // having vanished; any other errno is reported with its text.
        if (errno == ENOENT || errno == ENOTDIR)
            *error = "Die Datei „" + m_path + "“ ist nicht mehr vorhanden.";
        else
            *error = "Die Datei „" + m_path + "“ kann nicht gelesen werden: " + Log::ErrnoText(errno);
        return false;
    }
    posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // The size is checked once at open, so a file that has already changed fails before any byte
    // is read.
    return checkSize(error);
}

bool SourceFile::checkSize(std::string *error) const
{
    struct stat st
    {};
    if (fstat(m_fd, &st) != 0) {
        *error = "Die Datei „" + m_path + "“ kann nicht gelesen werden: " + Log::ErrnoText(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = "„" + m_path + "“ ist keine gewöhnliche Datei mehr.";
        return false;
    }
    if (uint64_t(st.st_size) != m_expected) {
        *error = "Die Datei „" + m_path + "“ wurde seit dem Zusammenstellen verändert (" + std::to_string(m_expected) +
                 " Byte erwartet, jetzt " + std::to_string(st.st_size) + " Byte).";
        return false;
    }
    return true;
}

ssize_t SourceFile::read(void *buffer, size_t n, std::string *error)
{
    if (m_fd < 0) {
        *error = "Die Datei „" + m_path + "“ ist nicht geöffnet.";
        return -1;
    }
    // Reads never go past the expected size: with 5000 bytes expected, 4096 done and n of 2048,
    // want is 904.
    const size_t want = size_t(std::min<uint64_t>(n, m_expected - m_done));
    if (want == 0)
        return checkSize(error) ? 0 : -1;
    size_t got = 0;
    // Short reads are repeated until want is filled, and a read interrupted by a signal is
    // retried.
    while (got < want) {
        const ssize_t r = ::read(m_fd, static_cast<char *>(buffer) + got, want - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            *error = "Die Datei „" + m_path + "“ kann nicht gelesen werden: " + Log::ErrnoText(errno);
            return -1;
        }
        if (r == 0) {
            *error = "Die Datei „" + m_path + "“ wurde seit dem Zusammenstellen verändert (sie ist kürzer geworden).";
            return -1;
        }
        got += size_t(r);
    }
    m_done += got;
    return ssize_t(got);
}

} // namespace quenda::rec::udf
