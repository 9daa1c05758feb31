// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <functional>

namespace quenda::rec {

// Runs work to its end on a stack of its own, in the calling thread (callbacks into the caller
// stay on its thread). libisofs builds, writes, reads and frees its trees by recursion, one
// call per folder level, and a compilation may hold folders nested far deeper than a thread's
// stack allows. The stack is only reserved: memory is used as deep as the work goes. While the
// work runs, threads started without a stack size of their own (libisofs' writer among them)
// get threadStackBytes when it is larger than their default. Exceptions reach the caller.
void RunOnDeepStack(const std::function<void()> &work, size_t threadStackBytes = 0);

// The stack libisofs' writer thread needs for a tree of that many folder levels.
size_t WriterStackFor(size_t depth);

} // namespace quenda::rec
