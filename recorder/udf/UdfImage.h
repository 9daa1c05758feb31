// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "ImageStream.h"
#include "TrackTree.h"

#include <memory>
#include <string>

namespace quenda::rec {

// A UDF 2.01 image of the tree, or with options.iso the UDF/ISO 9660 bridge in which both
// file systems point at the same data. File contents are read while the stream is read.
// Returns nullptr and a German *error when the tree cannot be written.
std::unique_ptr<ImageStream> CreateUdfImage(const TrackNode &root, const TrackOptions &options, std::string *error);

} // namespace quenda::rec
