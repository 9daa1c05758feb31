// SPDX-License-Identifier: GPL-2.0-or-later
#include "IsoSource.h"

#include "SourceFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// libisofs hides this struct from C++ because of its member name "class".
struct iso_stream
{
    IsoStreamIface *iface;
    int refcount;
    void *data;
};

namespace quenda::rec::udf {

void SourceFailure::set(const std::string &message)
{
    std::lock_guard lock(m_mutex);
    if (!m_failed)
        m_message = message;
    m_failed = true;
}

std::string SourceFailure::message() const
{
    std::lock_guard lock(m_mutex);
    return m_message;
}

namespace {

constexpr unsigned int kFsId = 0x51554E44; // distinct from libisofs's own file systems
// libisofs asks for 2 KiB at a time; reading the file in blocks of this size makes the system
// calls rare while the block stays in the core's cache.
constexpr uint64_t kBlock = 256 * 1024;

struct SourceData
{
    SourceData(const std::string &path, uint64_t bytes, ino_t number, std::shared_ptr<SourceFailure> shared)
        : file(path, bytes), size(bytes), inode(number), failure(std::move(shared))
    {}
    SourceFile file;
    uint64_t size;
    ino_t inode;
    std::shared_ptr<SourceFailure> failure;
    uint64_t done = 0;
    std::unique_ptr<char[]> buffer;
    size_t capacity = 0;
    size_t start = 0; // next byte of buffer to hand out
    size_t end = 0;   // bytes in buffer
};

SourceData *data(IsoStream *stream)
{
    return static_cast<SourceData *>(stream->data);
}

int sourceOpen(IsoStream *stream)
{
    SourceData *d = data(stream);
    std::string error;
    d->done = 0;
    d->start = d->end = 0;
    d->capacity = size_t(std::min<uint64_t>(kBlock, (d->size + 4095) / 4096 * 4096));
    if (!d->file.open(&error)) {
        d->failure->set(error);
        return int(ISO_FILE_ERROR);
    }
    return 1;
}

int sourceClose(IsoStream *stream)
{
    SourceData *d = data(stream);
    std::string error;
    char probe;
    // A file that grew after it was read to its expected end is caught here.
    if (d->done == d->size && d->file.read(&probe, 0, &error) < 0)
        d->failure->set(error);
    d->file.close();
    d->buffer.reset();
    return 1;
}

off_t sourceSize(IsoStream *stream)
{
    return off_t(data(stream)->size);
}

int sourceRead(IsoStream *stream, void *buffer, size_t count)
{
    SourceData *d = data(stream);
    auto *out = static_cast<char *>(buffer);
    size_t given = 0;
    while (given < count) {
        if (d->start == d->end) {
            if (!d->buffer)
                d->buffer = std::make_unique_for_overwrite<char[]>(std::max<size_t>(d->capacity, 1));
            std::string error;
            // 0 once the expected size is read and the file still has it.
            const ssize_t got = d->file.read(d->buffer.get(), std::max<size_t>(d->capacity, 1), &error);
            if (got < 0) {
                d->failure->set(error);
                return int(ISO_FILE_READ_ERROR);
            }
            if (got == 0)
                break;
            d->start = 0;
            d->end = size_t(got);
        }
        const size_t n = std::min(count - given, d->end - d->start);
        std::memcpy(out + given, d->buffer.get() + d->start, n);
        d->start += n;
        given += n;
    }
    d->done += given;
    return int(given);
}

int sourceRepeatable(IsoStream *)
{
    return 1;
}

void sourceId(IsoStream *stream, unsigned int *fsId, dev_t *devId, ino_t *inode)
{
    *fsId = kFsId;
    *devId = 0;
    *inode = data(stream)->inode;
}

void sourceFree(IsoStream *stream)
{
    delete data(stream);
}

int sourceUpdateSize(IsoStream *)
{
    return 1;
}

IsoStreamIface sourceClass = {
    1,        {'u', 's', 'e', 'r'}, sourceOpen,       sourceClose, sourceSize, sourceRead, sourceRepeatable,
    sourceId, sourceFree,           sourceUpdateSize, nullptr,     nullptr,    nullptr};

} // namespace

IsoStream *newSourceStream(const std::string &path, uint64_t size, ino_t inode, std::shared_ptr<SourceFailure> failure)
{
    // libisofs frees the struct with free() and the data through sourceFree.
    auto *stream = static_cast<IsoStream *>(std::calloc(1, sizeof(IsoStream)));
    if (!stream)
        return nullptr;
    auto owned = std::make_unique<SourceData>(path, size, inode, std::move(failure));
    stream->iface = &sourceClass;
    stream->refcount = 1;
    stream->data = owned.release();
    return stream;
}

} // namespace quenda::rec::udf
