// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace quenda::rec {

// A finished image produced piece by piece: what every writer hands to a recorder. The size
// is known before the first byte is read, so a recorder can check the room it has.
class ImageStream
{
public:
    virtual ~ImageStream() = default;
    // Total bytes, a multiple of 2048.
    virtual uint64_t Size() const = 0;
    // Fills up to n bytes; returns the count, 0 at the end, -1 on failure (see error()).
    // A source file that vanished, changed size or was rewritten is a failure, never a short or
    // half-old image.
    virtual ssize_t Read(void *buffer, size_t n) = 0;
    // May be called from another thread; the next read() returns -1.
    virtual void Cancel() = 0;
    // German text naming what went wrong (the file, the reason).
    virtual std::string Error() const = 0;
};

} // namespace quenda::rec
