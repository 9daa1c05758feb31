// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "Internal.h"

#include <string>

namespace quenda::rec {

NERO_ISO_ITEM *NewItem(size_t size);
void FreeItem(NERO_ISO_ITEM *item);
void FreeItemTree(NERO_ISO_ITEM *item);
NERO_ISO_ITEM *CopyItem(const NERO_ISO_ITEM *item);

// Item names as the caller set them (longFileName, else the fixed fileName field).
std::string ItemName(const NERO_ISO_ITEM *item);

// Takes the track's snapshot of a caller's item tree (first item and its siblings). Local
// files are stat'ed now: their size and modification time are what the disc will say. On
// failure returns false with a German message naming the entry.
bool SnapshotTree(const NERO_ISO_ITEM *first, NeroIsoTrack *track, std::string *error);

} // namespace quenda::rec
