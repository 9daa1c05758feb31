// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "Internal.h"

namespace quenda::rec {

// NeroBurn behind the handle checks: every callback runs on the calling thread.
NEROAPI_BURN_ERROR RunBurn(NeroDevice *device, NERO_CD_FORMAT format, const void *description, DWORD flags,
                           DWORD speedKBs, NERO_PROGRESS *progress);

// NeroEraseDisc behind the handle checks; safe on a worker thread.
int RunErase(NeroDevice *device, NEROAPI_CDRW_ERASE_MODE mode, DWORD flags);
int ErasingTime(NeroDevice *device, NEROAPI_CDRW_ERASE_MODE mode);

} // namespace quenda::rec
