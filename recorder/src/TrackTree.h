// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quenda::rec {

// A track's own snapshot of the compilation: what the image writers read. Taken when the
// track is created, so the caller's NERO_ISO_ITEMs may change or go while the track lives.
struct TrackNode
{
    std::string name;      // UTF-8, as the user named it (or as repaired, see givenName)
    std::string givenName; // the caller's bytes when they were not valid UTF-8; empty otherwise
    bool isDirectory = false;
    std::string sourcePath;   // absolute path of a local file; empty for folders and imported entries
    uint64_t size = 0;        // bytes; for local files the size when the snapshot was taken
    timespec mtime{};         // modification time written to the disc
    bool imported = false;    // refers to data of an earlier session
    uint32_t importedLba = 0; // first block of an imported file's data
    std::string importedPath; // its path in the session it was imported from
    // Local files: which file it is (one file added twice is stored once), and its owner.
    dev_t device = 0;
    ino_t inode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    timespec changed{}; // local files: the change time when the snapshot was taken (zero: unknown)
    std::vector<std::unique_ptr<TrackNode>> children;
};

struct TrackOptions
{
    std::string volumeName;
    bool iso = true; // ISO 9660 level 3 with Rock Ridge
    bool joliet = false;
    bool relaxJoliet = false; // long Joliet names and paths
    bool mode2 = false;
    bool udf = false; // UDF 2.01 (with iso: the UDF/ISO bridge)
};

} // namespace quenda::rec
