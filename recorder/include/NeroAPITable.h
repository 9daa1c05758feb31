// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "NeroAPI.h"

namespace quenda {

// One pointer per function of the recording library. The binding fills the process-wide
// table when it loads the library; headless tests fill it with fakes.
struct NeroApiTable
{
#define QUENDA_NEROAPI_POINTER(ret, name, params) ret(*name) params = nullptr;
    NEROAPI_FUNCTIONS(QUENDA_NEROAPI_POINTER)
#undef QUENDA_NEROAPI_POINTER
};

inline NeroApiTable g_NeroApi;

} // namespace quenda
