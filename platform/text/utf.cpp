// SPDX-License-Identifier: MIT
#include "platform/text/utf.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plat::text {

// Converts between UTF-8 and UTF-16, checks UTF-8 and searches UTF-16 text for one unit. Both
// converters decode a sequence to a code point and then encode it in the other form, putting
// U+FFFD where decoding is impossible instead of failing. isValidUtf8 tells whether utf8ToUtf16
// would have to do so, and uses asciiPrefix to pass quickly over ASCII. No state is kept between
// calls.
std::u16string utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    // No sequence gives more units than it has bytes (four bytes give two units), so this capacity
    // is enough.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto b0 = static_cast<unsigned char>(s[i]);
        // These defaults are the malformed case, and a branch replaces both only after all its
        // checks pass. A rejected sequence therefore advances by one byte: E2 82 41 gives U+FFFD
        // twice and then "A".
        std::uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        auto cont = [&](std::size_t k) {
            return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        };
        auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]) & 0x3Fu; };
        if (b0 < 0x80) {
            cp = b0;
        } else if (b0 >= 0xC2 && b0 < 0xE0 && cont(1)) {
            cp = ((b0 & 0x1Fu) << 6) | at(1);
            len = 2;
        } else if (b0 >= 0xE0 && b0 < 0xF0 && cont(1) && cont(2)) {
            std::uint32_t c = ((b0 & 0x0Fu) << 12) | (at(1) << 6) | at(2);
            // Refuses overlong forms and encoded surrogates. E2 82 AC passes as U+20AC.
            if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
                cp = c;
                len = 3;
            }
        } else if (b0 >= 0xF0 && b0 < 0xF5 && cont(1) && cont(2) && cont(3)) {
            std::uint32_t c = ((b0 & 0x07u) << 18) | (at(1) << 12) | (at(2) << 6) | at(3);
            if (c >= 0x10000 && c <= 0x10FFFF) {
                cp = c;
                len = 4;
            }
        }
        i += len;
        if (cp >= 0x10000) {
            // The 20 bits that remain are split into two tens: U+1F600 leaves 0xF600, which gives
            // D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::uint32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // Replaced before encoding, so an unpaired surrogate comes out as EF BF BD.
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// The length of the run of ASCII bytes that `bytes` starts with, eight bytes at a time.
std::size_t asciiPrefix(std::string_view bytes)
{
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        // memcpy reads the word at any alignment.
        std::memcpy(&word, bytes.data() + i, 8);
        // A non-ASCII byte has its top bit set. i stays at the start of this word, and the byte
        // loop below finds the exact place, so the result doesn't depend on byte order.
        if (word & 0x8080808080808080ull)
            break;
    }
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    return i;
}

std::size_t findUnit(std::u16string_view text, char16_t unit, std::size_t from)
{
    if (from >= text.size())
        return std::u16string_view::npos;
    const char16_t* p = text.data() + from;
    const char16_t* const end = text.data() + text.size();
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
    for (; end - p >= 8; p += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Two mask bits a unit.
        const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, wanted)));
        // A match in unit 3 sets bits 6 and 7, and 6 trailing zeros halved give 3. The lowest set
        // bit belongs to the earliest match.
        if (found != 0)
            return static_cast<std::size_t>(p - text.data()) +
                   static_cast<std::size_t>(std::countr_zero(found)) / 2;
    }
#endif
    // Covers the last units, fewer than eight, or the whole range when SSE2 is absent.
    for (; p < end; ++p)
        if (*p == unit)
            return static_cast<std::size_t>(p - text.data());
    return std::u16string_view::npos;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            p += asciiPrefix(std::string_view(reinterpret_cast<const char*>(p),
                                              static_cast<std::size_t>(end - p)));
            continue;
        }
        std::size_t n = 0;
        // These bound the second byte only. E0 needs at least A0, or the form is overlong; ED
        // stops at 9F, before the surrogates; F0 starts at 90, which is U+10000; F4 stops at 8F,
        // which ends at U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            n = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else
            return false;
        // A sequence takes n + 1 bytes, so this keeps p[1] to p[n] inside the text.
        if (static_cast<std::size_t>(end - p) <= n)
            return false;
        if (p[1] < lo || p[1] > hi)
            return false;
        for (std::size_t k = 2; k <= n; ++k)
            if (p[k] < 0x80 || p[k] > 0xBF)
                return false;
        p += n + 1;
    }
    return true;
}

} // namespace plat::text
