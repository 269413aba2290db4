// SPDX-License-Identifier: MIT
#include "studio/data/textstream.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/text/utf16le.h"
#include "platform/text/windows1252.h"

namespace qm::studio {

namespace {

// Appends the characters of `n` bytes: one per byte in ANSI, one per byte pair in UTF-16 (an odd
// last byte is left out).
void appendText(std::u16string& out, const unsigned char* bytes, std::size_t n, bool utf16)
{
    // The low byte comes first: 41 00 gives U+0041. Testing i + 1 < n rather than i < n - 1 also
    // holds for n = 0, where the unsigned subtraction would wrap.
    if (utf16) {
        for (std::size_t i = 0; i + 1 < n; i += 2)
            out.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    } else {
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(plat::text::ansiByteToUtf16(bytes[i]));
    }
}

// Reads start small (lines are short) and grow for long lines and blocks.
constexpr ULONG kFirstChunk = 256;
// Both sizes are even, so a full chunk never splits a UTF-16 pair. Doubling from 256 reaches this
// limit exactly, after twelve steps.
constexpr ULONG kLargestChunk = 1u << 20;

} // namespace

// Converts the whole text before the single Write, so a character that cannot be converted is
// found while nothing has gone out yet.
HRESULT TextStream::writeText(std::u16string_view text, bool utf16)
{
    std::string bytes;
    if (utf16) {
        bytes.resize(2 * text.size());
        // Low byte first whatever the host's byte order: U+20AC becomes AC 20.
        char* to = bytes.data();
        for (const char16_t c : text) {
            *to++ = static_cast<char>(c & 0xFF);
            *to++ = static_cast<char>(c >> 8);
        }
        return Write(bytes.data(), 1, bytes.size());
    }
    // ASCII and U+00A0..U+00FF are their own bytes: a text of only those, as nearly every tree's
    // is, needs no look-up in the code page.
    bytes.resize(text.size());
    // Copies bytes until a character needs the code page, then converts the whole text afresh and
    // replaces what was copied. For "a€" the 'a' is copied, U+20AC stops the loop, and the
    // conversion yields 61 80.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // Windows-1252 uses bytes 80 to 9F mostly for characters with codes above U+00FF, so
        // U+0080 to U+009F cannot be copied as they stand.
        if (c >= 0x100 || (c >= 0x80 && c < 0xA0)) {
            std::size_t lost = 0;
            bytes = plat::text::utf16ToAnsi(text, lost);
            if (lost)
                return E_INVALIDARG;
            break;
        }
        bytes[i] = static_cast<char>(c);
    }
    return Write(bytes.data(), 1, bytes.size());
}

MemoryTextStream::MemoryTextStream(IStream* stream)
    : m_stream(stream)
{}

HRESULT MemoryTextStream::OpenRead()
{
    if (!m_stream)
        return E_FAIL;
    m_endOfInput = false;
    // Cleared so that a stream which ended earlier can be read again after reopening.
    m_ended = false;
    m_utf16 = false;
    unsigned char mark[2] = {};
    ULONG got = 0;
    if (HRESULT h = m_stream->Read(mark, 2, &got); FAILED(h))
        return h;
    // A text of one byte gives got = 1, counts as ANSI and is stepped back over by one.
    if (got == 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
        m_utf16 = true;
        return S_OK;
    }
    // Back by what was read: an ANSI text starts at its first byte.
    return got ? m_stream->Seek(LARGE_INTEGER{-static_cast<LONGLONG>(got)}, STREAM_SEEK_CUR,
                                nullptr)
               : S_OK;
}

std::u16string MemoryTextStream::ReadBlock(std::size_t count)
{
    std::u16string text;
    if (!m_stream || m_ended) {
        m_endOfInput = true;
        return text;
    }
    const std::size_t unit = m_utf16 ? 2 : 1;
    std::vector<unsigned char> buf;
    m_endOfInput = false;
    while (text.size() < count) {
        // The limit is divided by the unit before multiplying, so the request is whole characters
        // and fits a ULONG: 3 characters of UTF-16 ask for 6 bytes.
        const auto want = static_cast<ULONG>(
            std::min<std::size_t>(count - text.size(), kLargestChunk / unit) * unit);
        buf.resize(want);
        ULONG got = 0;
        const HRESULT h = m_stream->Read(buf.data(), want, &got);
        // Only the newly added characters are searched for a zero; the earlier ones were checked
        // in previous rounds.
        const std::size_t before = text.size();
        appendText(text, buf.data(), SUCCEEDED(h) ? got : 0, m_utf16);
        const auto zero =
            std::find(text.begin() + static_cast<std::ptrdiff_t>(before), text.end(), u'\0');
        // After a failed read nothing was appended, so `zero` is the end and the erase does
        // nothing. Setting m_ended makes later reads return empty text instead of going on behind
        // the zero.
        if (FAILED(h) || zero != text.end()) {
            text.erase(zero, text.end());
            m_ended = true;
            m_endOfInput = true;
            break;
        }
        // A short read marks the end without setting m_ended, so a later call asks the stream
        // again. A text of exactly `count` characters leaves the flag false until the next call.
        if (got < want) {
            m_endOfInput = true;
            break;
        }
    }
    return text;
}

std::u16string MemoryTextStream::ReadLine(bool& endOfInput, HRESULT& error)
{
    std::u16string line;
    error = S_OK;
    // Both flags start as true so that each early return reports the end; only a complete CR LF
    // line clears them.
    endOfInput = true;
    m_endOfInput = true;
    if (!m_stream) {
        error = E_FAIL;
        return line;
    }
    if (m_ended)
        return line;
    const std::size_t unit = m_utf16 ? 2 : 1;
    std::vector<unsigned char> buf;
    for (ULONG want = kFirstChunk;; want = std::min(want * 2, kLargestChunk)) {
        buf.resize(want);
        ULONG got = 0;
        if (HRESULT h = m_stream->Read(buf.data(), want, &got); FAILED(h)) {
            error = h;
            m_ended = true;
            return line;
        }
        // An odd last byte of UTF-16 is dropped by this division.
        const std::size_t units = got / unit;
        for (std::size_t k = 0; k < units; ++k) {
            const char16_t c = m_utf16 ? static_cast<char16_t>(buf[2 * k] | (buf[2 * k + 1] << 8))
                                       : plat::text::ansiByteToUtf16(buf[k]);
            if (c == u'\0') {
                m_ended = true;
                return line;
            }
            // The CR is looked for in the line collected so far, not in the buffer, so a CR LF
            // split between two reads is still found.
            if (c == u'\n' && !line.empty() && line.back() == u'\r') {
                line.pop_back();
                // Give back what was read beyond the line end, so the next read starts there.
                const auto beyond = static_cast<LONGLONG>(got - (k + 1) * unit);
                // With 256 bytes read and the LF at k = 9, ANSI goes back 246 bytes and UTF-16
                // 236.
                if (beyond) {
                    if (HRESULT h =
                            m_stream->Seek(LARGE_INTEGER{-beyond}, STREAM_SEEK_CUR, nullptr);
                        FAILED(h)) {
                        // The position is now wrong for the next line, so reading stops for good
                        // although this line is complete.
                        error = h;
                        m_ended = true;
                        return line;
                    }
                }
                endOfInput = false;
                m_endOfInput = false;
                return line;
            }
            line.push_back(c);
        }
        if (got < want)
            return line;
    }
}

// Neither moves nor empties the stream: writing goes on from its present position.
HRESULT MemoryTextStream::OpenWrite()
{
    return m_stream ? S_OK : E_FAIL;
}

HRESULT MemoryTextStream::Write(const void* buffer, std::size_t elementSize,
                                std::size_t elementCount)
{
    if (!m_stream)
        return E_FAIL;
    std::size_t bytes = 0;
    // IStream::Write takes a ULONG count, so a product that overflows or exceeds it is refused
    // before the cast could cut it short.
    if (__builtin_mul_overflow(elementSize, elementCount, &bytes) ||
        bytes > std::numeric_limits<ULONG>::max())
        return E_INVALIDARG;
    ULONG written = 0;
    HRESULT h = m_stream->Write(buffer, static_cast<ULONG>(bytes), &written);
    // A stream may report success for a partial write; that is turned into a failure here.
    if (SUCCEEDED(h) && written != bytes)
        h = STG_E_MEDIUMFULL;
    return h;
}

FileTextStream::FileTextStream(std::string path)
    : m_path(std::move(path))
{}

FileTextStream::~FileTextStream()
{
    close();
}

void FileTextStream::close()
{
    if (m_file)
        std::fclose(m_file);
    // Reset so that the destructor or a reopening does not close the same file twice.
    m_file = nullptr;
}

HRESULT FileTextStream::OpenRead()
{
    close();
    m_endOfInput = false;
    m_utf16 = false;
    m_file = std::fopen(m_path.c_str(), "rb");
    if (!m_file)
        return E_FAIL;
    unsigned char mark[2] = {};
    const std::size_t got = std::fread(mark, 1, 2, m_file);
    // A folder opens but cannot be read.
    if (std::ferror(m_file)) {
        close();
        return E_FAIL;
    }
    // For ANSI, rewind also clears the end-of-file indicator that a file shorter than two bytes
    // has just set.
    if (got == 2 && mark[0] == 0xFF && mark[1] == 0xFE)
        m_utf16 = true;
    else
        std::rewind(m_file);
    return S_OK;
}

std::u16string FileTextStream::ReadBlock(std::size_t count)
{
    std::u16string text;
    if (!m_file) {
        m_endOfInput = true;
        return text;
    }
    const std::size_t unit = m_utf16 ? 2 : 1;
    std::vector<unsigned char> buf;
    // Zero characters are kept here; they do not end the text as they do in MemoryTextStream.
    while (text.size() < count) {
        const std::size_t want =
            std::min<std::size_t>(count - text.size(), kLargestChunk / unit) * unit;
        buf.resize(want);
        const std::size_t got = std::fread(buf.data(), 1, want, m_file);
        appendText(text, buf.data(), got, m_utf16);
        if (got < want)
            break;
    }
    // A read error discards the whole block, including chunks that were read well.
    if (std::ferror(m_file))
        text.clear();
    m_endOfInput = std::feof(m_file) || std::ferror(m_file);
    return text;
}

// The end shows only once a read runs past it: after a last line that ends in CR LF the flag is
// still false, and the next call returns an empty line with the flag set.
std::u16string FileTextStream::ReadLine(bool& endOfInput, HRESULT& error)
{
    std::u16string line;
    error = S_OK;
    if (!m_file) {
        error = E_FAIL;
        endOfInput = m_endOfInput = true;
        return line;
    }
    bool readSome = false;
    // UTF-16 is read pair by pair because getline looks for the single byte 0A, which can be half
    // of another character: U+010A is stored as 0A 01.
    if (m_utf16) {
        for (;;) {
            const int lo = std::getc(m_file);
            const int hi = lo == EOF ? EOF : std::getc(m_file);
            if (hi == EOF)
                break; // an odd last byte is no character
            readSome = true;
            const auto c = static_cast<char16_t>(lo | (hi << 8));
            line.push_back(c);
            if (c == u'\n')
                break;
        }
    } else {
        char* raw = nullptr;
        std::size_t capacity = 0;
        const ssize_t n = ::getline(&raw, &capacity, m_file);
        if (n > 0) {
            readSome = true;
            line = plat::text::ansiToUtf16(std::string_view(raw, static_cast<std::size_t>(n)));
        }
        // getline allocates the buffer and may do so even when it returns -1, so it is freed on
        // both paths.
        std::free(raw);
    }
    if (line.ends_with(u"\r\n"))
        line.resize(line.size() - 2);
    const bool failed = std::ferror(m_file) != 0;
    if (!readSome && failed) {
        error = E_FAIL;
        line.clear();
    }
    // A failed file is at its end too, so that a reading loop stops.
    endOfInput = m_endOfInput = std::feof(m_file) || failed;
    return line;
}

HRESULT FileTextStream::OpenWrite()
{
    close();
    m_file = std::fopen(m_path.c_str(), "wb");
    return m_file ? S_OK : E_FAIL;
}

HRESULT FileTextStream::Write(const void* buffer, std::size_t elementSize, std::size_t elementCount)
{
    if (!m_file)
        return E_FAIL;
    // fwrite returns 0 for a zero element size, which the test below would take for a failure
    // whenever elementCount is not 0.
    if (elementSize == 0 || elementCount == 0)
        return S_OK;
    if (std::fwrite(buffer, elementSize, elementCount, m_file) < elementCount ||
        std::fflush(m_file) != 0)
        return E_FAIL;
    return S_OK;
}

} // namespace qm::studio
