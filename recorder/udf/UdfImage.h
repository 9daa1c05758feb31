// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "ImageStream.h"
#include "TrackTree.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quenda::rec {

// A UDF image or an appended UDF session: the stream holds the sectors from startSector() on.
// On random-access media an appended session becomes the disc's current one once its head
// sectors (below it: the anchor at 256, for the bridge also the ISO 9660 descriptors at 16) are
// written after it. A session for write-once media has no head sectors: it is whole by itself.
class UdfSessionImage : public ImageStream
{
public:
    virtual uint32_t StartSector() const = 0;
    virtual std::vector<uint32_t> HeadSectors() const = 0;
    virtual void HeadSector(uint32_t lba, uint8_t *out) const = 0;
};

// A UDF 2.01 image of the tree, or with options.iso the UDF/ISO 9660 bridge in which both
// file systems point at the same data. File contents are read while the stream is read.
// Returns nullptr and a German *error when the tree cannot be written.
std::unique_ptr<ImageStream> CreateUdfImage(const TrackNode &root, const TrackOptions &options, std::string *error);

// Where a continued UDF disc takes its next session.
struct UdfAppendPoint
{
    uint32_t start = 0;       // first free sector (write-once media: the drive's next writable one)
    uint32_t number = 2;      // the new session's number
    uint32_t previousVds = 0; // main descriptor sequence of the session continued
    std::string discPath;     // the disc's data (bridge: the ISO 9660 tree is read from it)
    uint32_t isoBase = 0;     // bridge: the continued session's ISO 9660 descriptors lie at isoBase + 16
    bool writeOnce = false;   // a real session: nothing below start is written again
};

// The next session of a UDF or bridge disc: old entries of the tree (imported) keep their data
// where it lies, new files follow the new metadata.
std::unique_ptr<UdfSessionImage> CreateUdfSession(const TrackNode &root, const TrackOptions &options,
                                                  const UdfAppendPoint &point, std::string *error);

} // namespace quenda::rec
