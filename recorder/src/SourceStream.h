// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "Pace.h"
#include "TrackTree.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

struct iso_stream; // libisofs's IsoStream

namespace quenda::rec {

// The first source file that could not be read as the compilation describes it, noted in
// libisofs's writer thread and read by whoever hands out the image. libisofs would carry on
// with zeros, so the image streams check this before handing out data.
class SourceProblem
{
public:
    void Set(const std::string &message);
    bool Failed() const { return m_failed; }
    std::string Message() const;
    // A paced virtual recorder: the writer thread hands out the files' data no faster than this
    // (bytes per second), which holds the whole write to a drive's speed.
    void SetPace(uint64_t bytesPerSecond) { m_rate = bytesPerSecond; }
    // Called by the streams (in the writer thread) after handing out bytes; false once the
    // write was stopped (Cancel), which ends the paced writer at once.
    bool Paced(uint64_t bytes);
    void Cancel() { m_cancelled = true; }

private:
    std::atomic<bool> m_failed{false};
    mutable std::mutex m_mutex;
    std::string m_message;
    uint64_t m_rate = 0;
    std::atomic<bool> m_cancelled{false};
    uint64_t m_paced = 0;
    std::unique_ptr<Pace> m_pace; // from the first bytes on
};

// What the compilation saw of a local file. A zero time or file number is unknown and not
// compared. The change time moves with every write, also when a writer resets the
// modification time afterwards, and when another file is moved into the place.
struct SourceSnapshot
{
    std::string path;
    uint64_t size = 0;
    timespec changed{};
    dev_t device = 0;
    ino_t inode = 0;
};

SourceSnapshot SnapshotOf(const TrackNode &file);

// A local file read for an image, as the compilation saw it. When it is opened it must still
// have the snapshot's size, change time and file number; after every block its size,
// modification time and change time must still be those it had when it was first opened. A
// file that vanished, shrank, grew, was replaced or rewritten in place is an error naming it,
// never a short, padded or half-old file on the disc.
class SourceReader
{
public:
    explicit SourceReader(SourceSnapshot snapshot);
    ~SourceReader();
    SourceReader(const SourceReader &) = delete;
    SourceReader &operator=(const SourceReader &) = delete;

    bool Open(std::string *error);
    // Up to n bytes; 0 once the snapshot's size is read and the file is unchanged; -1 with a
    // German *error.
    ssize_t Read(void *buffer, size_t n, std::string *error);
    void Close();
    uint64_t Size() const { return m_snapshot.size; }

private:
    struct Stamp
    {
        uint64_t size = 0;
        timespec mtime{};
        timespec ctime{};
    };
    bool MatchesSnapshot(const struct stat &st, std::string *error) const;
    bool Unchanged(std::string *error) const;

    SourceSnapshot m_snapshot;
    Stamp m_opened{};
    bool m_stamped = false; // m_opened holds the stamp of the first opening
    int m_fd = -1;
    uint64_t m_done = 0;
};

// A libisofs stream over a local file of the track (the ISO tree). libisofs asks for 2 KiB at
// a time; the stream reads the file in large blocks. Files with the same device and inode are
// one stream to libisofs, so their data is stored once. The returned stream holds one
// reference, which the caller hands to libisofs.
iso_stream *NewSourceStream(const TrackNode &file, std::shared_ptr<SourceProblem> problem);

// The same over a file of the UDF/ISO bridge, where every file has a place of its own in the
// UDF tree: number tells the files apart, so libisofs stores each separately.
iso_stream *NewSeparateSourceStream(SourceSnapshot file, ino_t number, std::shared_ptr<SourceProblem> problem);

} // namespace quenda::rec
