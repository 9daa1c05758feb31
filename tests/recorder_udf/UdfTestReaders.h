// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Ways to look at a written image from outside the writer: foreign readers and a walk over
// every descriptor tag (no user-space reader checks tag locations; the kernel does).

#include "ImageStream.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quenda::rec::test {

struct CommandResult
{
    int status = -1;
    std::string output;
};
CommandResult RunCommand(const std::string &command);
std::string Quote(const std::string &text);

// Copies the stream into a file; all-zero sectors become holes, so big sparse cases cost
// little disk. False with *error (the stream's) when a read fails.
bool WriteImage(quenda::rec::ImageStream &stream, const std::string &path, std::string *error);

// key=value lines (udfinfo, blkid -o export).
std::map<std::string, std::string> KeyValues(const std::string &text);

struct SevenZipEntry
{
    uint64_t size = 0;
    bool folder = false;
    std::string modified;
};
// 7z l -slt -tudf, paths without a leading slash. status is 7z's exit code.
std::map<std::string, SevenZipEntry> ListWith7z(const std::string &image, int *status);

struct UdfreadEntry
{
    bool folder = false;
    uint64_t size = 0;
    uint32_t firstLba = 0;
    std::string content; // files below 1 MiB only
};
// Every entry libudfread finds, by path with a leading slash; the volume id under "".
std::map<std::string, UdfreadEntry> ReadWithUdfread(const std::string &image, std::string *volumeId);
// length bytes of a file at offset, through libudfread.
std::string ReadRangeWithUdfread(const std::string &image, const std::string &path, uint64_t offset, size_t length);

// xorriso's data LBA for every ISO 9660 file ("/path" -> first block).
std::map<std::string, uint32_t> IsoLbas(const std::string &image);

// A copy of a disc file as a reader that knows the TOC sees its session at start: sectors 16-31
// (recognition sequence, for the bridge the ISO 9660 descriptors), the anchor at 256 and the file
// set descriptor at partition block 0 taken from that session, their tags moved to their new
// places. For readers that only look at fixed sectors of a plain file (7z, libudfread, pycdlib).
bool SessionView(const std::string &disc, uint32_t start, const std::string &view, std::string *error);

struct TagWalk
{
    std::vector<std::string> problems;
    uint32_t files = 0;
    uint32_t directories = 0;
};
// Checks anchors, both volume descriptor sequences, the integrity descriptor, the file set
// descriptor and every File Entry and FID: identifier, checksum, CRC and recorded location.
TagWalk WalkTags(const std::string &image);

} // namespace quenda::rec::test
