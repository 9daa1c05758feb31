// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The tree of a session's ISO 9660 volume with its Rock Ridge names, read without libisofs:
// libisofs reads a tree by recursion, one call per folder level, and takes time in the cube of
// the depth, so folders nested thousands deep would take hours or overflow the stack.

#include "UdfReader.h"

#include <cstdint>
#include <string>

namespace quenda::rec {

// Reads the primary volume whose descriptors begin at start + 16 into *root (extents with
// absolute blocks; a file in several sections has one extent each). False with a German *error.
bool ReadIsoTree(const udf::SectorReader &read, uint32_t start, udf::ReadEntry *root, std::string *error);

} // namespace quenda::rec
