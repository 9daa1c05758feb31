// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// A look at a session's ISO 9660 directories before libisofs builds its tree. libisofs follows
// directory records wherever they point, so a damaged disc on which folders name one folder
// twice grows a tree exponential in its depth: minutes and gigabytes for a few sectors.

#include "UdfReader.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quenda::rec {

// A German description of what is wrong with the directory hierarchies of the volume whose
// descriptors begin at start + 16, or "" when each is a tree. A volume that cannot be read
// also gives "": libisofs then says why.
std::string IsoTreeProblem(const udf::SectorReader &read, uint32_t start);

// Where a directory record's system use area begins (behind the name and its padding byte).
inline size_t SystemUseStart(const uint8_t *record)
{
    const uint8_t nameLength = record[32];
    return 33 + nameLength + (nameLength % 2 == 0 ? 1 : 0);
}

// SUSP names Rock Ridge in the root's "." record; its skip applies to every record. The skip,
// or nothing when the volume has no Rock Ridge.
std::optional<uint8_t> RockRidgeSkip(const udf::SectorReader &read, uint32_t root);

} // namespace quenda::rec
