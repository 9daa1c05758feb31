// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace quenda::rec::udf {

// Reads count sectors from lba into out; false when they cannot be read.
using SectorReader = std::function<bool(uint32_t lba, uint32_t count, uint8_t *out)>;

struct ReadExtent
{
    uint32_t sector = 0; // absolute
    uint32_t length = 0; // bytes
};

struct ReadEntry
{
    std::string name; // UTF-8
    bool isDirectory = false;
    uint64_t size = 0;
    timespec mtime{};
    std::vector<ReadExtent> extents; // files only
    std::vector<ReadEntry> children;

    ReadEntry() = default;
    ReadEntry(ReadEntry &&) noexcept = default;
    ReadEntry &operator=(ReadEntry &&) noexcept = default;
    // Taken apart level by level: the members' own destructors would recurse once per level.
    ~ReadEntry()
    {
        std::vector<ReadEntry> pending = std::move(children);
        while (!pending.empty()) {
            ReadEntry last = std::move(pending.back());
            pending.pop_back();
            for (ReadEntry &child : last.children)
                pending.push_back(std::move(child));
            last.children.clear();
        }
    }
};

// One UDF volume written to the disc; appended sessions each bring a complete volume.
struct UdfSession
{
    uint32_t number = 1;   // from 1
    uint32_t start = 0;    // first sector the session wrote
    uint32_t mainVds = 0;  // its volume descriptor sequence
    uint32_t end = 0;      // sector after its last one (the closing anchor)
    uint32_t isoStart = 0; // bridge: where its ISO 9660 session begins (0: UDF only)
    std::string volumeName;
};

struct UdfDisc
{
    std::vector<UdfSession> sessions; // oldest first; the last is the one the anchors name
    uint32_t partitionStart = 0;
};

// What is known of a disc beside its sectors. A write-once disc never rewrites sector 256, so its
// newest volume is found as the Linux kernel finds it: by the anchor at the last session's start
// (from the TOC) + 256, or by the closing anchor in the last written sector.
struct UdfDiscHints
{
    std::vector<uint32_t> sessionStarts; // from the table of contents, oldest first
    uint32_t lastWritten = 0;            // last written sector, 0 when unknown
};

// Finds the newest UDF volume (by the hints first, then by the anchor at sector 256) and the
// sessions before it. False when the disc holds no UDF volume (no German text: that is not an
// error for the caller).
bool FindUdfSessions(const SectorReader &read, UdfDisc *disc, const UdfDiscHints &hints = {});

// Bridge: the sector whose +16 holds the session's ISO 9660 descriptors: its start when it
// brought them itself (write-once media), else 0 (rewritten there on random-access media).
uint32_t IsoDescriptorBase(const SectorReader &read, const UdfSession &session);

// The file tree of one session. Names, sizes, modification times and data extents; false with
// a German *error on a damaged volume. Bounded against loops and absurd sizes.
bool ReadUdfTree(const SectorReader &read, const UdfSession &session, ReadEntry *root, std::string *error);

// The record a session keeps in its Implementation Use Volume Descriptor (bytes 384 on).
constexpr size_t kSessionRecordOffset = 384;
constexpr char kSessionMagic[4] = {'Q', 'S', 'E', 'S'};

} // namespace quenda::rec::udf
