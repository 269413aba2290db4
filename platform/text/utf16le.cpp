// SPDX-License-Identifier: MIT
#include "platform/text/utf16le.h"

namespace plat::text {

// Turns UTF-16LE bytes into units and back, low byte first whatever the machine's byte order.
// Decoding drops a mark before it pairs the rest, so FF FE alone gives empty text with hadBom set.
bool startsWithUtf16leBom(std::string_view bytes) {
    return bytes.substr(0, 2) == kUtf16leBom;
}

Utf16leText decodeUtf16le(std::string_view bytes) {
    Utf16leText out;
    if (startsWithUtf16leBom(bytes)) {
        out.hadBom = true;
        bytes.remove_prefix(2);
    }
    out.oddTrailingByte = bytes.size() % 2 != 0;
    out.text.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Going through unsigned char keeps bytes above 7F from being sign-extended into the other
        // half: 3D D8 gives D83D.
        auto lo = static_cast<unsigned char>(bytes[i]);
        auto hi = static_cast<unsigned char>(bytes[i + 1]);
        out.text += static_cast<char16_t>(lo | (hi << 8));
    }
    return out;
}

std::string encodeUtf16le(std::u16string_view text, bool withBom) {
    std::string out;
    out.reserve(text.size() * 2 + 2);
    if (withBom)
        out += kUtf16leBom;
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

} // namespace plat::text
