// SPDX-License-Identifier: GPL-2.0-or-later
// Temporary: every export answers with its failure value until the library is filled in.
#include "NeroAPI.h"

#include <cstdio>
#include <type_traits>

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {
template <class T> T Failure()
{
    if constexpr (std::is_void_v<T>)
        return;
    else if constexpr (std::is_pointer_v<T>)
        return nullptr;
    else
        return T{};
}
} // namespace

extern "C" {
#define NEROAPI_STUB(ret, name, params)                                                                                \
    ret name params                                                                                                    \
    {                                                                                                                  \
        std::fprintf(stderr, "libNeroAPI: %s is not available\n", #name);                                              \
        return Failure<ret>();                                                                                         \
    }
NEROAPI_FUNCTIONS(NEROAPI_STUB)
}
