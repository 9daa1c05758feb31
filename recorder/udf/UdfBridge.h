// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "ImageStream.h"
#include "TrackTree.h"
#include "UdfImage.h"

#include <memory>
#include <string>

namespace quenda::rec::udf {

// The UDF/ISO 9660 bridge: libisofs writes the ISO 9660 session (level 3, Rock Ridge, Joliet
// as asked) from sector S on; the UDF volume in front of it points at the same file data.
// With point, the next session of a bridge disc: the old ISO 9660 tree is read from the disc and
// libisofs appends to it.
std::unique_ptr<UdfSessionImage> CreateBridgeImage(const TrackNode &root, const TrackOptions &options,
                                                   const UdfAppendPoint *point, std::string *error);

} // namespace quenda::rec::udf
