// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "Engine.h"
#include "ImageStream.h"
#include "UdfImage.h"

#include <string>

namespace quenda::rec {

// Writes a stream into a file atomically: into a temporary file beside the target, renamed
// over it only when every byte is written and synced. An abort or failure removes the
// temporary file and leaves the target as it was. The caller checks beforehand that the data
// fits (a virtual disc's room, the free space for an image). A null target only pulls the data
// (simulation).
engine::Outcome WriteStreamToFile(ImageStream &stream, const std::string *target, engine::Feedback &feedback);

// Writes an appended UDF session into a virtual disc's file behind its old end, then its head
// sectors. An abort or failure before the head sectors cuts the file back to its old size.
engine::Outcome WriteSessionIntoFile(UdfSessionImage &image, const std::string &path, engine::Feedback &feedback);

// Free bytes of the file system that holds path's folder; -1 when unknown.
int64_t FreeBytesFor(const std::string &path);

// An image file to burn (ISO, or the data track of a simple NRG file) as a stream.
std::unique_ptr<ImageStream> OpenImageFile(const std::string &path, std::string *error);

} // namespace quenda::rec
