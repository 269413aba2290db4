// SPDX-License-Identifier: MIT
// The bytes of an XML tree file as its writer builds them (arfwriter.cpp): markup and escaped
// texts, in one of the charsets a file can take.
//
//   internal::ArfText doc(internal::ArfCharset::ansi);
//   doc.markup("<node text=\"");
//   doc.escaped(u"a & b\r\n\u03a9");     // a &amp; b&amp;crlf&#937;
//   doc.markup("\" />\r\n");
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/numbers.h"
#include "platform/text/windows1252.h"

namespace araccess::internal {

// How the document's characters become bytes.
enum class ArfCharset {
    ansi,  // Windows-1252; a character it lacks is written as a character reference
    ascii, // plain ASCII, every other character a reference (a template declares no encoding)
    utf8,
    utf16, // UTF-16LE, every character one or two 16-bit units
};

// A document being built: markup (ASCII) and escaped texts, in the chosen charset.
class ArfText {
public:
    explicit ArfText(ArfCharset charset)
        : m_charset(charset)
    {}

    std::string& bytes() { return m_bytes; }
    void reserve(std::size_t characters)
    {
        m_bytes.reserve(m_charset == ArfCharset::utf16 ? characters * 2 : characters);
    }

    void markup(std::string_view ascii)
    {
        if (m_charset != ArfCharset::utf16) {
            m_bytes.append(ascii);
            return;
        }
        const std::size_t at = m_bytes.size();
        m_bytes.resize(at + 2 * ascii.size());
        char* p = m_bytes.data() + at;
        for (char c : ascii) {
            *p++ = c;
            *p++ = '\0';
        }
    }
    void markup(char c)
    {
        m_bytes.push_back(c);
        if (m_charset == ArfCharset::utf16)
            m_bytes.push_back('\0');
    }
    void indent(int level)
    {
        markup(std::string_view(kBlanks, 2 * static_cast<std::size_t>(level)));
    }
    void lineEnd() { markup("\r\n"); }

    // `text` with the five markup characters as entities, every line break (CR LF, a lone CR or a
    // lone LF) as "&amp;crlf", which the reader turns back into CR LF, and a tab as a character
    // reference. Other control characters cannot stand in XML and become "?", as do a lone
    // surrogate and U+FFFE and U+FFFF.
    void escaped(std::u16string_view text)
    {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (c < 0x80) {
                switch (c) {
                case u'"':
                    markup("&quot;");
                    break;
                case u'&':
                    markup("&amp;");
                    break;
                case u'\'':
                    markup("&apos;");
                    break;
                case u'<':
                    markup("&lt;");
                    break;
                case u'>':
                    markup("&gt;");
                    break;
                case u'\r':
                    markup("&amp;crlf");
                    if (i + 1 < text.size() && text[i + 1] == u'\n')
                        ++i;
                    break;
                case u'\n':
                    markup("&amp;crlf");
                    break;
                case u'\t':
                    // A raw tab in an attribute value reaches the reader as a blank.
                    markup("&#9;");
                    break;
                default:
                    markup(c < 0x20 ? '?' : static_cast<char>(c));
                    break;
                }
                continue;
            }
            char32_t code = c;
            std::size_t units = 1;
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                text[i + 1] <= 0xDFFF) {
                code = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                units = 2;
            } else if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) {
                markup('?');
                continue;
            }
            character(text.substr(i, units), code);
            i += units - 1;
        }
    }

private:
    static constexpr char kBlanks[] = "                                                  ";

    // One character outside ASCII, `units` being its UTF-16 form.
    void character(std::u16string_view units, char32_t code)
    {
        switch (m_charset) {
        case ArfCharset::utf16:
            for (char16_t u : units) {
                m_bytes.push_back(static_cast<char>(u & 0xFF));
                m_bytes.push_back(static_cast<char>(u >> 8));
            }
            return;
        case ArfCharset::utf8:
            if (code < 0x800) {
                m_bytes.push_back(static_cast<char>(0xC0 | (code >> 6)));
            } else if (code < 0x10000) {
                m_bytes.push_back(static_cast<char>(0xE0 | (code >> 12)));
                m_bytes.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            } else {
                m_bytes.push_back(static_cast<char>(0xF0 | (code >> 18)));
                m_bytes.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
                m_bytes.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            }
            m_bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
            return;
        case ArfCharset::ansi:
            // U+0080..U+009F would come back as other characters from a reader that takes the
            // bytes as Windows-1252, so they go as references too.
            if (code > 0x9F && units.size() == 1) {
                if (int b = plat::text::utf16ToAnsiByte(units[0]); b >= 0) {
                    m_bytes.push_back(static_cast<char>(b));
                    return;
                }
            }
            break;
        case ArfCharset::ascii:
            break;
        }
        markup("&#");
        markup(plat::text::formatLong(static_cast<std::int32_t>(code)));
        markup(';');
    }

    std::string m_bytes;
    ArfCharset m_charset;
};

} // namespace araccess::internal
