// SPDX-License-Identifier: MIT
#include "platform/text/windows1252.h"

#include "platform/text/utf.h"

namespace plat::text {

namespace {

// Characters of bytes 0x80..0x9F; the undefined five map to themselves.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

char16_t ansiByteToUtf16(unsigned char b) {
    // Outside 80..9F a byte and its character have the same value, so the table covers just those
    // 32.
    return b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : static_cast<char16_t>(b);
}

// Reverses ansiByteToUtf16. U+0080 to U+009F can't be returned directly, because only the
// undefined bytes stand for themselves there: U+0081 is found in the table and gives 0x81, while
// U+0080 is not and gives -1.
int utf16ToAnsiByte(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return 0x80 + i;
    return -1;
}

std::u16string ansiToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (char b : bytes)
        out += ansiByteToUtf16(static_cast<unsigned char>(b));
    return out;
}

// Encodes each byte directly, with no UTF-16 string in between. Three bytes are enough because the
// table holds no surrogates: 0x80 is U+20AC and gives E2 82 AC.
std::string ansiToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        char16_t c = ansiByteToUtf16(static_cast<unsigned char>(b));
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string utf16ToAnsi(std::u16string_view text, std::size_t& lost) {
    // Reset on entry, so counts don't add up over several calls.
    lost = 0;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        int b = utf16ToAnsiByte(text[i]);
        if (b >= 0) {
            out += static_cast<char>(b);
            continue;
        }
        if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1]))
            ++i; // one character, one '?'
        out += '?';
        ++lost;
    }
    return out;
}

// utf8ToUtf16 makes each malformed byte a U+FFFD, which has no byte in the code page, so
// utf16ToAnsi writes and counts one '?' for it. A U+FFFD already present in the text is counted
// too.
std::string utf8ToAnsi(std::string_view text, std::size_t& lost) {
    return utf16ToAnsi(utf8ToUtf16(text), lost);
}

} // namespace plat::text
