// SPDX-License-Identifier: MIT
// The system's "ANSI code page": Windows-1252, the byte encoding of every text the file formats
// call ANSI.
//
// Decoding never fails. The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) decode to the control characters of the same value (U+0081, U+008D, U+008F, U+0090,
// U+009D) and encode back to the same bytes, so every byte string survives a round trip through
// UTF-16 or UTF-8 unchanged. Encoding a character the code page cannot hold writes '?' and counts
// it, so the caller can tell the user or switch to a lossless form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat::text {

// The character of one byte.
char16_t ansiByteToUtf16(unsigned char b);
// The byte of one UTF-16 unit, or -1 when the code page has none (surrogates included).
int utf16ToAnsiByte(char16_t c);

std::u16string ansiToUtf16(std::string_view bytes);
std::string ansiToUtf8(std::string_view bytes);

// Encodes `text`; each character the code page lacks (a surrogate pair counts as one, as does an
// unpaired surrogate or, from UTF-8, each malformed byte) becomes '?' and is counted in `lost`,
// which is set (0 when nothing was lost).
std::string utf16ToAnsi(std::u16string_view text, std::size_t& lost);
std::string utf8ToAnsi(std::string_view text, std::size_t& lost);

} // namespace plat::text
