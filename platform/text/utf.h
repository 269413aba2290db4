// SPDX-License-Identifier: MIT
// UTF-8 and UTF-16 conversions (wchar_t is 32-bit here, so UTF-16 is char16_t throughout).
#pragma once

#include <string>
#include <string_view>

namespace plat::text {

// Malformed UTF-8 sequences become U+FFFD, one per bad byte.
std::u16string utf8ToUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view utf16);

// The length of the run of ASCII bytes that `bytes` starts with.
std::size_t asciiPrefix(std::string_view bytes);
// Where `unit` first stands in `text` from `from` on, or npos: std::u16string_view::find of one
// unit, 8 units at a time where the processor has SSE2, for the long texts lines are split from.
std::size_t findUnit(std::u16string_view text, char16_t unit, std::size_t from = 0);
// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF; exactly the bytes that
// decoding to UTF-16 and encoding again give back unchanged.
bool isValidUtf8(std::string_view bytes);

} // namespace plat::text
