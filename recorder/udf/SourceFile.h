// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace quenda::rec::udf {

// A source file read for the image. Its size must still be the one of the snapshot: a file
// that vanished, shrank or grew is an error, never a short or padded file on the disc.
class SourceFile
{
public:
    SourceFile(std::string path, uint64_t expectedSize);
    ~SourceFile();
    SourceFile(const SourceFile &) = delete;
    SourceFile &operator=(const SourceFile &) = delete;

    bool open(std::string *error);
    // Up to n bytes; 0 once the expected size is read (and the file still has that size);
    // -1 with a German *error when the file ended early or changed.
    ssize_t read(void *buffer, size_t n, std::string *error);
    void close();

private:
    bool checkSize(std::string *error) const;

    std::string m_path;
    uint64_t m_expected;
    uint64_t m_done = 0;
    int m_fd = -1;
};

} // namespace quenda::rec::udf
