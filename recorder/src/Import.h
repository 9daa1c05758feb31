// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "Internal.h"

#include <memory>

namespace quenda::rec {

// NeroImportIsoTrackEx and NeroImportDataTrack behind the handle check: the tree of a session
// of the disc in the device (tracks counted from 0), and the stamp a burn continuing it needs.
NERO_ISO_ITEM *Import(const NeroDevice *device, DWORD trackNumber, std::unique_ptr<CdStamp> *stampOut, DWORD flags,
                      NERO_IMPORT_DATA_TRACK_INFO *info, NERO_IMPORT_DATA_TRACK_RESULT *result);

} // namespace quenda::rec
