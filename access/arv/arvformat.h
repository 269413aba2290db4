// SPDX-License-Identifier: MIT
// The pieces of the ARV text tree format that its reader and writer share: the fixed lines, the
// escapes of text values, the field splitter and the number and colour forms.
//
//   ARV=1.0
//   layoutprops=1.00,0,0,,
//   caption=Cooking&comma at home
//   [nodes]
//   Root,,,,,,,,,,
//   Soups,,,0,0.50,,soup.png,,,,
//   [links]
//   0,1,,2,
//   [externalnodes]
//   1,http://h/soups.arv,16
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/types.h"

namespace araccess::arv {

inline constexpr std::string_view kHeader = "ARV=1.0";
inline constexpr std::string_view kNodesSection = "[nodes]";
inline constexpr std::string_view kLinksSection = "[links]";
inline constexpr std::string_view kExternalNodesSection = "[externalnodes]";
inline constexpr std::string_view kLineEnd = "\r\n";

// Appends `text` (UTF-8) with "," written "&comma" and every line break (CR LF, a lone CR or a
// lone LF) written "&crlf", so a value never splits its record or line.
void appendEscaped(std::string& out, std::string_view text);
// Undoes the escapes: "&comma" gives "," and "&crlf" CR LF; anything else stays as it is.
std::string unescape(std::string_view text);

// The fields of a record or a global value: the text between commas, by position, so an empty
// field keeps its place.
//
//   FieldReader f("a,,c");
//   std::string_view x;
//   f.next(x);   // "a"   f.next(x);   // ""   f.next(x);   // "c"   f.next(x) == false
class FieldReader {
public:
    explicit FieldReader(std::string_view text)
        : m_at(text.data() ? text.data() : "")
        , m_end(m_at + text.size())
    {}
    // The next field; false once the text is used up (an empty text has one empty field).
    // Inline, and a plain loop: a large tree has a dozen short fields a record, most of them
    // empty, where a call of the library's search per field costs more than the search.
    bool next(std::string_view& field)
    {
        if (!m_at)
            return false;
        const char* begin = m_at;
        const char* at = begin;
        while (at != m_end && *at != ',')
            ++at;
        field = std::string_view(begin, static_cast<std::size_t>(at - begin));
        m_at = at == m_end ? nullptr : at + 1;
        return true;
    }

private:
    // The start of the next field; null once the last was handed out.
    const char* m_at;
    const char* m_end;
};

// Numbers: strtol with base 0 ("0x1f", "017", "-3"); nullopt-like `ok` false for a field with no
// digits. Values beyond 32 bits are clamped, so they never wrap to a small index.
bool parseInt(std::string_view field, LONG& value);
// Base 16 ("%lx" fields): the 32 bits of the word, so "ffffffee" reads as -18.
bool parseHex(std::string_view field, LONG& value);
bool parseReal(std::string_view field, double& value);

// A colour field: six hexadecimal digits RRGGBB read as the RGB value with red in the low byte;
// an empty field reads as 0.
OLE_COLOR parseColour(std::string_view field);
// Appends the colour as six lower-case hexadecimal digits RRGGBB of its OLE translation; a value
// that does not translate is written from its own low 24 bits.
void appendColour(std::string& out, OLE_COLOR colour);

} // namespace araccess::arv
