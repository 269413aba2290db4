// SPDX-License-Identifier: MIT
#include "studio/tools/delimitedfilereader.h"

#include <array>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "platform/appfw/exceptions.h"
#include "platform/fs/systemerror.h"
#include "platform/text/windows1252.h"

namespace qm::studio {

namespace {

// Reads a text file line by line, turns each line into UTF-8 and cuts it into fields at tabs or
// commas. Open settles the encoding from the first bytes; ReadLine then takes a raw line from
// nextRawLine, passes it through decodeLine into m_line and splits that into m_fields. The unread
// bytes lie between m_pos and m_end, and fill may move them to the front of the buffer, so offsets
// into it last only until the next fill. Without an Open before it, ReadLine returns false.
constexpr std::size_t kChunk = 1 << 16;

[[noreturn]] void throwFileError(int err, const std::string& path)
{
    throw plat::appfw::FileException(plat::fs::systemErrorCode(err), err, path);
}

// Picks the length by range: U+20AC lies under 0x10000 and becomes the three bytes E2 82 AC.
// Surrogates are not looked for here, so a caller that may hold one swaps it for kReplacement
// first, as appendUtf16le does.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

constexpr char32_t kReplacement = 0xFFFD;

// The UTF-8 form of each Windows-1252 byte from 0x80 up.
struct AnsiUtf8Table {
    // Three bytes are enough, since Windows-1252 maps to nothing above U+FFFF.
    std::array<std::array<char, 3>, 128> bytes{};
    std::array<unsigned char, 128> size{};
    AnsiUtf8Table()
    {
        for (int b = 0x80; b < 0x100; ++b) {
            std::string s;
            appendUtf8(s, plat::text::ansiByteToUtf16(static_cast<unsigned char>(b)));
            std::memcpy(bytes[b - 0x80].data(), s.data(), s.size());
            size[b - 0x80] = static_cast<unsigned char>(s.size());
        }
    }
};

void appendAnsi(std::string& out, const unsigned char* p, std::size_t n)
{
    static const AnsiUtf8Table table;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = p[i];
        if (b < 0x80)
            out.push_back(static_cast<char>(b));
        else
            out.append(table.bytes[b - 0x80].data(), table.size[b - 0x80]);
    }
}

// Copies well-formed UTF-8 and puts U+FFFD for each byte that starts no well-formed sequence.
void appendUtf8Checked(std::string& out, const unsigned char* p, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0)
                lo = 0xA0; // no overlong forms
            else if (b == 0xED)
                hi = 0x9F; // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F; // nothing past U+10FFFF
        }
        // The length test comes before the reads of p[i + 1] and later bytes, so none lies past n;
        // a sequence cut off by the end of the line fails here.
        bool ok = len != 0 && i + len <= n && p[i + 1] >= lo && p[i + 1] <= hi;
        for (std::size_t k = 2; ok && k < len; ++k)
            ok = (p[i + k] & 0xC0) == 0x80;
        if (!ok) {
            appendUtf8(out, kReplacement);
            // Only one byte is passed over, so the next one gets its own test: E2 82 61 gives two
            // U+FFFD and then the letter a.
            ++i;
            continue;
        }
        out.append(reinterpret_cast<const char*>(p + i), len);
        i += len;
    }
}

// UTF-16LE units to UTF-8; an unpaired surrogate or a last odd byte reads as U+FFFD.
void appendUtf16le(std::string& out, const unsigned char* p, std::size_t n)
{
    const std::size_t units = n / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t u = p[2 * i] | (p[2 * i + 1] << 8);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char32_t v = p[2 * i + 2] | (p[2 * i + 3] << 8);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is U+1F600; the extra ++i
                // passes over the low half.
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++i;
                continue;
            }
        }
        appendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
    }
    if (n % 2)
        appendUtf8(out, kReplacement);
}

} // namespace

DelimitedFileReader::~DelimitedFileReader()
{
    Close();
}

void DelimitedFileReader::Open(const std::string& path, int mode, Text text)
{
    Close();
    m_line.clear();
    m_fields.clear();
    m_unclosed = false;
    m_mode = mode == Comma ? Comma : Tab;
    m_path = path;
    errno = 0;
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file)
        throwFileError(errno ? errno : EACCES, path);
    struct stat st {};
    // On POSIX systems a directory can be opened for reading and fails only at the first read, so
    // it is turned away here with EISDIR.
    if (::fstat(fileno(m_file), &st) == 0 && S_ISDIR(st.st_mode)) {
        Close();
        throwFileError(EISDIR, path);
    }
    m_buf.resize(kChunk);
    m_pos = m_end = 0;
    m_eof = false;
    m_encoding = Encoding::Windows1252;
    try {
        // One read may give fewer than three bytes, so fill runs until the longest byte order mark
        // would fit or the file ends. A shorter file is no error: the tests below check m_end.
        while (m_end < 3 && fill()) {
        }
    } catch (...) {
        Close();
        throw;
    }
    // Under Ansi no byte order mark is looked for, and its bytes would stay in the text.
    if (text == Ansi)
        return;
    const auto* b = reinterpret_cast<const unsigned char*>(m_buf.data());
    if (m_end >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        m_encoding = Encoding::Utf16le;
        m_pos = 2;
    } else if (m_end >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        m_encoding = Encoding::Utf8;
        m_pos = 3;
    }
}

// Leaves m_line and m_fields alone, so the fields of the last line read stay readable. A second
// call finds no file to close and does no harm.
void DelimitedFileReader::Close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_buf.clear();
    m_buf.shrink_to_fit();
    m_pos = m_end = 0;
}

// Moves what is not yet read to the front and reads more behind it; false at the end of the
// file. A line longer than the buffer makes the buffer grow.
bool DelimitedFileReader::fill()
{
    if (m_eof || !m_file)
        return false;
    if (m_pos > 0) {
        std::memmove(m_buf.data(), m_buf.data() + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
    }
    // Reached when unread bytes fill the whole buffer: 65536 bytes without a line end make it grow
    // to 131072.
    if (m_end == m_buf.size())
        m_buf.resize(m_buf.size() * 2);
    const std::size_t n = std::fread(m_buf.data() + m_end, 1, m_buf.size() - m_end, m_file);
    if (n == 0) {
        if (std::ferror(m_file))
            throwFileError(errno ? errno : EIO, m_path);
        m_eof = true;
        return false;
    }
    m_end += n;
    return true;
}

// The next line's raw bytes as [begin, end) in the buffer, its line end consumed.
bool DelimitedFileReader::nextRawLine(std::size_t& begin, std::size_t& end)
{
    const std::size_t unit = m_encoding == Encoding::Utf16le ? 2 : 1;
    // Line ends are compared by whole units: in UTF-16LE the bytes 0A 01 are U+010A and not an LF.
    const auto at = [&](std::size_t i) -> unsigned {
        const auto* b = reinterpret_cast<const unsigned char*>(m_buf.data());
        return unit == 1 ? b[i] : b[i] | (b[i + 1] << 8);
    };
    // Counted from m_pos and not from the buffer's start, because fill shifts the bytes and sets
    // m_pos to 0.
    std::size_t scanned = 0; // bytes from m_pos known to hold no line end
    for (;;) {
        std::size_t i = m_pos + scanned;
        if (unit == 1) {
            const char* p = m_buf.data();
            while (i < m_end && p[i] != '\n' && p[i] != '\r')
                ++i;
        } else {
            while (i + 2 <= m_end && at(i) != '\n' && at(i) != '\r')
                i += 2;
        }
        if (i + unit <= m_end) {
            std::size_t after = i + unit;
            if (at(i) == '\r') {
                if (after + unit > m_end && !m_eof) {
                    scanned = i - m_pos; // read on to see whether an LF follows
                    // At the end of the file fill sets m_eof, and the next round takes the CR as a
                    // line end by itself.
                    fill();
                    continue;
                }
                if (after + unit <= m_end && at(after) == '\n')
                    after += unit;
            }
            begin = m_pos;
            end = i;
            m_pos = after;
            return true;
        }
        scanned = i - m_pos;
        if (!fill()) {
            // Bytes after the last line end form one more line; a file that ends in a line end
            // gives no extra empty one.
            if (m_pos == m_end)
                return false;
            begin = m_pos;
            end = m_end;
            m_pos = m_end;
            return true;
        }
    }
}

// Adds to m_line, which ReadLine has cleared, and drops everything from the first NUL on.
void DelimitedFileReader::decodeLine(const char* p, std::size_t n)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    if (m_encoding == Encoding::Utf16le) {
        // Looks for a whole zero unit, since in UTF-16LE an ASCII letter has a zero high byte that
        // must not end the line.
        for (std::size_t i = 0; i + 1 < n; i += 2)
            if (b[i] == 0 && b[i + 1] == 0) {
                n = i;
                break;
            }
        appendUtf16le(m_line, b, n);
        return;
    }
    if (const void* nul = std::memchr(p, 0, n))
        n = static_cast<std::size_t>(static_cast<const char*>(nul) - p);
    if (m_encoding == Encoding::Utf8)
        appendUtf8Checked(m_line, b, n);
    else
        appendAnsi(m_line, b, n);
}

// False means no open file or its end. An empty line still returns true, with one field in tab
// mode and none in comma mode.
bool DelimitedFileReader::ReadLine()
{
    m_line.clear();
    m_fields.clear();
    m_unclosed = false;
    if (!m_file)
        return false;
    std::size_t begin = 0;
    std::size_t end = 0;
    if (!nextRawLine(begin, end))
        return false;
    decodeLine(m_buf.data() + begin, end - begin);
    if (m_mode == Comma)
        splitComma();
    else
        splitTab();
    return true;
}

// An index out of range gives the same empty view as an empty field, so FieldCount is needed to
// tell them apart. The view holds until the next ReadLine or Open clears the fields.
std::string_view DelimitedFileReader::Field(int i) const
{
    if (i < 0 || i >= FieldCount())
        return {};
    return m_fields[static_cast<std::size_t>(i)];
}

// Every tab ends a field; an empty line is one empty field.
void DelimitedFileReader::splitTab()
{
    const char* p = m_line.data();
    const std::size_t n = m_line.size();
    std::size_t start = 0;
    for (std::size_t i = 0; i <= n; ++i) {
        // The end of the line acts as a last tab, so "a\t" gives "a" and an empty field.
        if (i == n || p[i] == '\t') {
            m_fields.emplace_back(p + start, i - start);
            start = i + 1;
        }
    }
}

// A quote opens a field only as its very first character; a pair of quotes inside stands for
// one, and what follows the closing quote up to the comma joins the field. Unquoted fields lose
// their leading blanks only. Splitting stops when no character remains, so "a," is one field and
// an empty line none.
void DelimitedFileReader::splitComma()
{
    // Unquoting happens inside m_line, as w never passes p: "x""y"z,q gives x"yz and then q.
    char* s = m_line.data();
    const std::size_t n = m_line.size();
    std::size_t p = 0;
    while (p < n) {
        if (s[p] == '"') {
            ++p;
            const std::size_t start = p;
            std::size_t w = p; // unescaped text is written behind the reading position
            bool closed = false;
            while (p < n) {
                if (s[p] == '"') {
                    if (p + 1 < n && s[p + 1] == '"') {
                        s[w++] = '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    closed = true;
                    break;
                }
                s[w++] = s[p++];
            }
            // The field then takes the rest of this line; a quoted field does not go on into the
            // next one.
            if (!closed)
                m_unclosed = true;
            while (p < n && s[p] != ',')
                s[w++] = s[p++];
            m_fields.emplace_back(s + start, w - start);
            if (p >= n)
                return;
            ++p; // the comma
            continue;
        }
        // The test for a quote is not repeated after the blanks, so a quote behind a blank stays
        // in the field as an ordinary character.
        while (p < n && (s[p] == ' ' || s[p] == '\t'))
            ++p;
        if (p >= n)
            return;
        const std::size_t start = p;
        while (p < n && s[p] != ',')
            ++p;
        m_fields.emplace_back(s + start, p - start);
        if (p < n)
            ++p;
    }
}

} // namespace qm::studio
