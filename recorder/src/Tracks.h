// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "Internal.h"

#include <cstdint>

namespace quenda::rec {

// NeroEstimateTrackSize behind the handle check: the blocks a burn of the track writes (for a
// track with imported entries: the blocks of the new session), built as the burn builds it
// without writing anything. -1 with a German log line when no estimate can be made.
int64_t EstimateTrackBlocks(const NeroIsoTrack &track);

} // namespace quenda::rec
