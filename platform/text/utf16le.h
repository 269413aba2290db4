// SPDX-License-Identifier: MIT
// UTF-16LE byte streams (the "Unicode" form of text files and streams) and their byte-order mark.
#pragma once

#include <string>
#include <string_view>

namespace plat::text {

// The byte-order mark of UTF-16LE: FF FE.
inline constexpr std::string_view kUtf16leBom{"\xFF\xFE", 2};

bool startsWithUtf16leBom(std::string_view bytes);

struct Utf16leText {
    std::u16string text;
    // The bytes began with FF FE (which is not part of `text`).
    bool hadBom = false;
    // The byte count was odd: the last byte could not form a unit and was left out.
    bool oddTrailingByte = false;
};

// Decodes UTF-16LE bytes unit by unit (surrogate pairs pass through as they are), dropping a
// leading byte-order mark.
Utf16leText decodeUtf16le(std::string_view bytes);
// Encodes `text` as UTF-16LE bytes, preceded by FF FE when `withBom`.
std::string encodeUtf16le(std::u16string_view text, bool withBom);

} // namespace plat::text
