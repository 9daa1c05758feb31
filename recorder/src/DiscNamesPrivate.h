// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// UTF-8 helpers shared by DiscNames.cpp and DiscNamesJoliet.cpp. Only those files include this.

#include <string>
#include <string_view>

namespace quenda::rec {

// Text as code points and back; bytes that start no valid UTF-8 sequence become "_".
std::u32string Decode(std::string_view utf8);
std::string Encode(std::u32string_view text);

} // namespace quenda::rec
