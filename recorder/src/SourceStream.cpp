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
    std::lock_guard lock(m_mutex);
    if (!m_failed)
        m_message = message;
    m_failed = true;
}

std::string SourceProblem::Message() const
{
    std::lock_guard lock(m_mutex);
    return m_message;
}

bool SourceProblem::Paced(uint64_t bytes)
{
    if (m_rate == 0)
        return true;
    if (!m_pace)
        m_pace = std::make_unique<Pace>(m_rate);
    m_paced += bytes;
    return m_pace->Wait(m_paced, [this] { return m_cancelled.load(); }) && !m_cancelled;
}

SourceSnapshot SnapshotOf(const TrackNode &file)
{
    return SourceSnapshot{file.sourcePath, file.size, file.changed, file.device, file.inode};
}

namespace {

// Below this a file is read in one piece and read-ahead hints cost more than they bring.
constexpr uint64_t kHintFrom = 1 << 20;

bool Known(const timespec &t)
{
    return t.tv_sec != 0 || t.tv_nsec != 0;
}

bool Same(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::string Quoted(const std::string &path)
{
    return "\"" + path + "\"";
}

} // namespace

SourceReader::SourceReader(SourceSnapshot snapshot) : m_snapshot(std::move(snapshot)) {}

SourceReader::~SourceReader()
{
    Close();
}

void SourceReader::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool SourceReader::Open(std::string *error)
{
    Close();
    m_done = 0;
    // Non-blocking, so that a pipe put in the file's place cannot hold the burn; it is refused below.
    m_fd = ::open(m_snapshot.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            *error = "Die Datei " + Quoted(m_snapshot.path) + " ist während des Brennens verschwunden.";
        else
            *error =
                "Die Datei " + Quoted(m_snapshot.path) + " kann nicht gelesen werden: " + Log::ErrnoText(errno) + ".";
        return false;
    }
    struct stat st
    {};
    if (fstat(m_fd, &st) != 0) {
        *error = "Die Datei " + Quoted(m_snapshot.path) + " kann nicht gelesen werden: " + Log::ErrnoText(errno) + ".";
        Close();
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = Log::NotRegularText(m_snapshot.path, st.st_mode);
        Close();
        return false;
    }
    // Reading a regular file waits for the disk as usual.
    fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    if (!MatchesSnapshot(st, error)) {
        Close();
        return false;
    }
    // libisofs may open a stream more than once; every reading is held to the first one.
    if (!m_stamped) {
        m_opened = Stamp{static_cast<uint64_t>(st.st_size), st.st_mtim, st.st_ctim};
        m_stamped = true;
    } else if (!Unchanged(error)) {
        Close();
        return false;
    }
    if (m_snapshot.size >= kHintFrom)
        posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

bool SourceReader::MatchesSnapshot(const struct stat &st, std::string *error) const
{
    const std::string changed = "Die Datei " + Quoted(m_snapshot.path) + " wurde seit dem Zusammenstellen ";
    if (static_cast<uint64_t>(st.st_size) != m_snapshot.size) {
        *error = changed + "verändert (" + std::to_string(m_snapshot.size) + " Bytes erwartet, jetzt " +
                 std::to_string(st.st_size) + ").";
        return false;
    }
    if ((m_snapshot.device != 0 || m_snapshot.inode != 0) &&
        (st.st_dev != m_snapshot.device || st.st_ino != m_snapshot.inode)) {
        *error = changed + "durch eine andere Datei ersetzt.";
        return false;
    }
    if (Known(m_snapshot.changed) && !Same(st.st_ctim, m_snapshot.changed)) {
        *error = changed + "verändert (sie wurde neu geschrieben oder ihre Eigenschaften wurden geändert).";
        return false;
    }
    return true;
}

// Compares the open file with the stamp of its first opening. A rewrite in place keeps the size
// but moves the modification time, or at least the change time when the writer reset the
// modification time afterwards.
bool SourceReader::Unchanged(std::string *error) const
{
    struct stat st
    {};
    if (fstat(m_fd, &st) != 0) {
        *error = "Die Datei " + Quoted(m_snapshot.path) + " kann nicht gelesen werden: " + Log::ErrnoText(errno) + ".";
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) != m_opened.size) {
        *error = "Die Datei " + Quoted(m_snapshot.path) + " hat während des Brennens ihre Größe geändert (jetzt " +
                 std::to_string(st.st_size) + " statt " + std::to_string(m_opened.size) + " Bytes).";
        return false;
    }
    if (!Same(st.st_mtim, m_opened.mtime) || !Same(st.st_ctim, m_opened.ctime)) {
        *error = "Die Datei " + Quoted(m_snapshot.path) +
                 " wurde während des Brennens verändert; ihr Inhalt auf dem Datenträger wäre nicht stimmig.";
        return false;
    }
    return true;
}

ssize_t SourceReader::Read(void *buffer, size_t n, std::string *error)
{
    if (m_fd < 0) {
        *error = "Die Datei " + Quoted(m_snapshot.path) + " ist nicht geöffnet.";
        return -1;
    }
    const size_t want = static_cast<size_t>(std::min<uint64_t>(n, m_snapshot.size - m_done));
    size_t got = 0;
    while (got < want) {
        const ssize_t ret = ::read(m_fd, static_cast<char *>(buffer) + got, want - got);
        if (ret < 0 && errno == EINTR)
            continue;
        if (ret < 0) {
            *error =
                "Die Datei " + Quoted(m_snapshot.path) + " kann nicht gelesen werden: " + Log::ErrnoText(errno) + ".";
            return -1;
        }
        if (ret == 0) {
            *error = "Die Datei " + Quoted(m_snapshot.path) + " ist während des Brennens kürzer geworden.";
            return -1;
        }
        got += static_cast<size_t>(ret);
    }
    // Checked after every block, so a change is caught before the block leaves, and once more
    // at the end, which catches a file that grew after its last block.
    if (!Unchanged(error))
        return -1;
    m_done += got;
    return static_cast<ssize_t>(got);
}

namespace {

constexpr unsigned int kSharedFsId = 0x51534631;   // apart from libisofs's own file systems
constexpr unsigned int kSeparateFsId = 0x51554E44; // and from the shared streams
// libisofs asks for 2 KiB at a time; reading the file in blocks of this size makes the system
// calls rare while the block stays in the core's cache.
constexpr size_t kBlock = 256 * 1024;

struct StreamData
{
    StreamData(SourceSnapshot file, unsigned int fs, dev_t dev, ino_t ino, std::shared_ptr<SourceProblem> shared)
        : reader(std::move(file)), fsId(fs), device(dev), inode(ino), problem(std::move(shared))
    {}

    SourceReader reader;
    unsigned int fsId;
    dev_t device;
    ino_t inode;
    std::shared_ptr<SourceProblem> problem;
    std::unique_ptr<char[]> buffer;
    size_t capacity = 0;
    size_t start = 0; // next byte of buffer to hand out
    size_t end = 0;   // bytes in buffer
    bool open = false;
};

StreamData *Data(IsoStream *stream)
{
    return static_cast<StreamData *>(stream->data);
}

int StreamOpen(IsoStream *stream)
{
    StreamData *d = Data(stream);
    d->start = d->end = 0;
    d->capacity = static_cast<size_t>(std::min<uint64_t>(kBlock, (d->reader.Size() + 4095) / 4096 * 4096));
    std::string error;
    d->open = d->reader.Open(&error);
    if (!d->open) {
        d->problem->Set(error);
        return static_cast<int>(ISO_FILE_ERROR);
    }
    return 1;
}

int StreamRead(IsoStream *stream, void *buffer, size_t count)
{
    StreamData *d = Data(stream);
    if (!d->open)
        return static_cast<int>(ISO_FILE_NOT_OPENED);
    auto *out = static_cast<char *>(buffer);
    size_t given = 0;
    while (given < count) {
        if (d->start == d->end) {
            if (!d->buffer && d->capacity > 0)
                d->buffer = std::make_unique_for_overwrite<char[]>(d->capacity);
            std::string error;
            const ssize_t got = d->reader.Read(d->buffer.get(), d->capacity, &error);
            if (got < 0) {
                d->problem->Set(error);
                return static_cast<int>(ISO_FILE_READ_ERROR);
            }
            if (got == 0)
                break; // the snapshot's size is reached
            d->start = 0;
            d->end = static_cast<size_t>(got);
        }
        const size_t n = std::min(count - given, d->end - d->start);
        std::memcpy(out + given, d->buffer.get() + d->start, n);
        d->start += n;
        given += n;
    }
    if (!d->problem->Paced(given))
        return static_cast<int>(ISO_CANCELED); // the write was stopped: libisofs ends the image
    return static_cast<int>(given);
}

int StreamClose(IsoStream *stream)
{
    StreamData *d = Data(stream);
    d->reader.Close();
    d->open = false;
    d->buffer.reset();
    return 1;
}

off_t StreamSize(IsoStream *stream)
{
    return static_cast<off_t>(Data(stream)->reader.Size());
}

int StreamRepeatable(IsoStream *)
{
    return 1;
}

void StreamId(IsoStream *stream, unsigned int *fsId, dev_t *devId, ino_t *inode)
{
    *fsId = Data(stream)->fsId;
    *devId = Data(stream)->device;
    *inode = Data(stream)->inode;
}

void StreamFree(IsoStream *stream)
{
    delete Data(stream);
}

int StreamUpdateSize(IsoStream *)
{
    return 1;
}

IsoStreamIface g_sourceClass = {
    1,        {'u', 's', 'e', 'r'}, StreamOpen,       StreamClose, StreamSize, StreamRead, StreamRepeatable,
    StreamId, StreamFree,           StreamUpdateSize, nullptr,     nullptr,    nullptr};

iso_stream *NewStream(std::unique_ptr<StreamData> data)
{
    // libisofs frees the struct with free() and the data through StreamFree.
    auto *stream = static_cast<IsoStream *>(std::calloc(1, sizeof(IsoStream)));
    if (!stream)
        return nullptr;
    stream->iface = &g_sourceClass;
    stream->refcount = 1;
    stream->data = data.release();
    return stream;
}

} // namespace

iso_stream *NewSourceStream(const TrackNode &file, std::shared_ptr<SourceProblem> problem)
{
    return NewStream(
        std::make_unique<StreamData>(SnapshotOf(file), kSharedFsId, file.device, file.inode, std::move(problem)));
}

iso_stream *NewSeparateSourceStream(SourceSnapshot file, ino_t number, std::shared_ptr<SourceProblem> problem)
{
    return NewStream(std::make_unique<StreamData>(std::move(file), kSeparateFsId, 0, number, std::move(problem)));
}

} // namespace quenda::rec
