// SPDX-License-Identifier: MIT
#include "studio/data/delimitedfilereader.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "platform/appfw/exceptions.h"
#include "platform/fs/systemerror.h"
#include "platform/text/utf.h"
#include "platform/text/windows1252.h"

namespace qm::studio {

namespace {

constexpr std::size_t kChunk = 1 << 16;
// The longest line read, in bytes of the file. A line of a real delimited file is far shorter;
// a longer one is taken for a damaged or wrong file ("File too large") before it fills memory.
constexpr std::size_t kMaxLineBytes = std::size_t(8) << 20;

[[noreturn]] void throwFileError(int err, const std::string& path)
{
    throw plat::appfw::FileException(plat::fs::systemErrorCode(err), err, path);
}

bool isAscii(const char* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return false;
    return true;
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
    if (::fstat(fileno(m_file), &st) == 0 && S_ISDIR(st.st_mode)) {
        Close();
        throwFileError(EISDIR, path);
    }
    m_buf.resize(kChunk);
    m_pos = m_end = 0;
    m_eof = false;
    m_encoding = Encoding::Windows1252;
    try {
        while (m_end < 3 && fill()) {
        }
    } catch (...) {
        Close();
        throw;
    }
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
    const auto at = [&](std::size_t i) -> unsigned {
        const auto* b = reinterpret_cast<const unsigned char*>(m_buf.data());
        return unit == 1 ? b[i] : b[i] | (b[i + 1] << 8);
    };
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
        if (i - m_pos > kMaxLineBytes)
            throwFileError(EFBIG, m_path);
        if (i + unit <= m_end) {
            std::size_t after = i + unit;
            if (at(i) == '\r') {
                if (after + unit > m_end && !m_eof) {
                    scanned = i - m_pos; // read on to see whether an LF follows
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
            if (m_pos == m_end)
                return false;
            begin = m_pos;
            end = m_end;
            m_pos = m_end;
            return true;
        }
    }
}

// The line's text as UTF-8: Windows-1252 bytes, UTF-8 with its malformed bytes or UTF-16LE with
// its unpaired surrogates and a last odd byte read as U+FFFD.
void DelimitedFileReader::decodeLine(const char* p, std::size_t n)
{
    if (m_encoding == Encoding::Utf16le) {
        std::u16string units;
        units.reserve(n / 2);
        for (std::size_t i = 0; i + 1 < n; i += 2) {
            const char16_t u = char16_t(static_cast<unsigned char>(p[i]) |
                                        (static_cast<unsigned char>(p[i + 1]) << 8));
            if (u == 0)
                break;
            units.push_back(u);
        }
        if (n % 2 && units.size() == n / 2)
            units.push_back(u'\uFFFD');
        m_line = plat::text::utf16ToUtf8(units);
        return;
    }
    if (const void* nul = std::memchr(p, 0, n))
        n = static_cast<std::size_t>(static_cast<const char*>(nul) - p);
    const std::string_view bytes(p, n);
    if (isAscii(p, n))
        m_line.assign(bytes);
    else if (m_encoding == Encoding::Utf8)
        m_line = plat::text::utf16ToUtf8(plat::text::utf8ToUtf16(bytes));
    else
        m_line = plat::text::ansiToUtf8(bytes);
}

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
