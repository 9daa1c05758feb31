// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "NeroAPI.h"

#include <string>

namespace quenda::rec {

// The library's German log: what NeroGetErrorLog hands out. Every operation writes what it
// did and, on failure, what went wrong and why. Safe to call from any thread.
namespace Log {
void Info(const std::string &text);
void Warning(const std::string &text);
void Error(const std::string &text); // also becomes the last error
void Add(NERO_TEXT_TYPE type, const std::string &text);
std::string Text();
std::string LastError();
void Clear();
} // namespace Log

} // namespace quenda::rec
