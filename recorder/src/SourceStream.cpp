// SPDX-License-Identifier: GPL-2.0-or-later
#include "SourceStream.h"

#include "Log.h"

// This file does not include libburn.h, so libisofs supplies struct burn_source.
// clang-format off
#ifndef LIBISOFS_WITHOUT_LIBBURN
#define LIBISOFS_WITHOUT_LIBBURN 1
#endif
#include <cstdint>
#include <sys/types.h>
#include <libisofs/libisofs.h>
// clang-format on

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// libisofs hides this struct from C++ because of its member name "class".
struct iso_stream
{
    IsoStreamIface *iface;
    int refcount;
    void *data;
};

namespace quenda::rec {

void SourceProblem::Set(const std::string &message)
{
    std::lock_guard lock(mutex_);
    if (!failed_)
        message_ = message;
    failed_ = true;
}

std::string SourceProblem::Message() const
{
    std::lock_guard lock(mutex_);
    return message_;
}

namespace {

constexpr unsigned int kFsId = 0x51534631; // apart from libisofs's own file systems
// Large enough to make the system calls rare, small enough to stay in the core's cache.
constexpr size_t kBlock = 256 * 1024;
// Below this a file is read in one piece and read-ahead hints cost more than they bring.
constexpr uint64_t kHintFrom = 1 << 20;

struct SourceData
{
    SourceData(const TrackNode &file, std::shared_ptr<SourceProblem> shared)
        : path(file.sourcePath), size(file.size), device(file.device), inode(file.inode), problem(std::move(shared))
    {}
    ~SourceData() { Close(); }

    void Close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        buffer.reset();
    }

    std::string path;
    uint64_t size;
    dev_t device;
    ino_t inode;
    std::shared_ptr<SourceProblem> problem;
    int fd = -1;
    std::unique_ptr<char[]> buffer;
    size_t capacity = 0;
    size_t start = 0; // next byte of buffer to hand out
    size_t end = 0;   // bytes in buffer
    uint64_t fromFile = 0;
};

SourceData *Data(IsoStream *stream)
{
    return static_cast<SourceData *>(stream->data);
}

int Fail(SourceData *d, const std::string &message, int code)
{
    d->problem->Set(message);
    return code;
}

int SourceOpen(IsoStream *stream)
{
    SourceData *d = Data(stream);
    d->Close();
    d->start = d->end = 0;
    d->fromFile = 0;
    d->fd = ::open(d->path.c_str(), O_RDONLY | O_CLOEXEC);
    if (d->fd < 0) {
        bool gone = errno == ENOENT || errno == ENOTDIR;
        return Fail(d,
                    gone ? "Die Datei \"" + d->path + "\" ist während des Brennens verschwunden."
                         : "Die Datei \"" + d->path + "\" kann nicht gelesen werden: " + Log::ErrnoText(errno) + ".",
                    static_cast<int>(ISO_FILE_ERROR));
    }
    struct stat st
    {};
    if (fstat(d->fd, &st) != 0 || !S_ISREG(st.st_mode))
        return Fail(d, "\"" + d->path + "\" ist keine lesbare gewöhnliche Datei mehr.",
                    static_cast<int>(ISO_FILE_ERROR));
    if (static_cast<uint64_t>(st.st_size) != d->size) {
        return Fail(d,
                    "Die Datei \"" + d->path + "\" hat sich seit dem Zusammenstellen verändert (" +
                        std::to_string(d->size) + " Bytes erwartet, jetzt " + std::to_string(st.st_size) + ").",
                    static_cast<int>(ISO_FILE_ERROR));
    }
    if (d->size >= kHintFrom)
        posix_fadvise(d->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    d->capacity = static_cast<size_t>(std::min<uint64_t>(kBlock, (d->size + 4095) / 4096 * 4096));
    return 1;
}

// Reads the next block of the file; false (the problem noted) when the file ended early or
// cannot be read.
bool Refill(SourceData *d)
{
    if (!d->buffer && d->capacity > 0)
        d->buffer = std::make_unique_for_overwrite<char[]>(d->capacity);
    size_t want = static_cast<size_t>(std::min<uint64_t>(d->capacity, d->size - d->fromFile));
    size_t got = 0;
    while (got < want) {
        ssize_t ret = ::read(d->fd, d->buffer.get() + got, want - got);
        if (ret < 0 && errno == EINTR)
            continue;
        if (ret < 0) {
            Fail(d, "Die Datei \"" + d->path + "\" kann nicht gelesen werden: " + Log::ErrnoText(errno) + ".", 0);
            return false;
        }
        if (ret == 0) {
            Fail(d, "Die Datei \"" + d->path + "\" ist während des Brennens kürzer geworden.", 0);
            return false;
        }
        got += static_cast<size_t>(ret);
    }
    d->fromFile += got;
    d->start = 0;
    d->end = got;
    return true;
}

int SourceRead(IsoStream *stream, void *buffer, size_t count)
{
    SourceData *d = Data(stream);
    if (d->fd < 0)
        return static_cast<int>(ISO_FILE_NOT_OPENED);
    auto *out = static_cast<char *>(buffer);
    size_t given = 0;
    while (given < count) {
        if (d->start == d->end) {
            if (d->fromFile >= d->size)
                break; // the snapshot's size is reached
            if (!Refill(d))
                return static_cast<int>(ISO_FILE_READ_ERROR);
        }
        size_t n = std::min(count - given, d->end - d->start);
        std::memcpy(out + given, d->buffer.get() + d->start, n);
        d->start += n;
        given += n;
    }
    return static_cast<int>(given);
}

int SourceClose(IsoStream *stream)
{
    Data(stream)->Close();
    return 1;
}

off_t SourceSize(IsoStream *stream)
{
    return static_cast<off_t>(Data(stream)->size);
}

int SourceRepeatable(IsoStream *)
{
    return 1;
}

void SourceId(IsoStream *stream, unsigned int *fsId, dev_t *devId, ino_t *inode)
{
    *fsId = kFsId;
    *devId = Data(stream)->device;
    *inode = Data(stream)->inode;
}

void SourceFree(IsoStream *stream)
{
    delete Data(stream);
}

int SourceUpdateSize(IsoStream *)
{
    return 1;
}

IsoStreamIface g_sourceClass = {
    1,        {'u', 's', 'e', 'r'}, SourceOpen,       SourceClose, SourceSize, SourceRead, SourceRepeatable,
    SourceId, SourceFree,           SourceUpdateSize, nullptr,     nullptr,    nullptr};

} // namespace

iso_stream *NewSourceStream(const TrackNode &file, std::shared_ptr<SourceProblem> problem)
{
    // libisofs frees the struct with free() and the data through SourceFree.
    auto *stream = static_cast<IsoStream *>(std::calloc(1, sizeof(IsoStream)));
    if (!stream)
        return nullptr;
    auto data = std::make_unique<SourceData>(file, std::move(problem));
    stream->iface = &g_sourceClass;
    stream->refcount = 1;
    stream->data = data.release();
    return stream;
}

} // namespace quenda::rec
