// SPDX-License-Identifier: MIT
#include "access/arv/linestream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fs/systemerror.h"
#include "platform/text/utf.h"
#include "platform/text/windows1252.h"

namespace araccess {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// ANSI bytes as UTF-8; plain ASCII, the common case, is copied as it is.
void ansiToUtf8(std::string_view bytes, std::string& out)
{
    out.clear();
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out.push_back(c);
        else
            appendUtf8(out, plat::text::ansiByteToUtf16(b));
    }
}

class FileReader final : public ByteReader {
public:
    explicit FileReader(int fd)
        : m_fd(fd)
    {}
    ~FileReader() override { ::close(m_fd); }

    std::ptrdiff_t read(char* data, std::size_t size) override
    {
        for (;;) {
            ssize_t n = ::read(m_fd, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                m_error = static_cast<long>(plat::fs::systemErrorCode(errno));
                return -1;
            }
            return n;
        }
    }
    long errorCode() const override { return m_error; }

private:
    int m_fd;
    long m_error = 0;
};

class StreamReader final : public ByteReader {
public:
    explicit StreamReader(plat::com::ComPtr<IStream> stream)
        : m_stream(std::move(stream))
    {}

    std::ptrdiff_t read(char* data, std::size_t size) override
    {
        ULONG got = 0;
        HRESULT h = m_stream->Read(data, static_cast<ULONG>(size), &got);
        if (FAILED(h)) {
            m_error = h;
            return -1;
        }
        return got;
    }
    long errorCode() const override { return m_error; }
    long tooLongCode() const override { return E_OUTOFMEMORY; }

private:
    plat::com::ComPtr<IStream> m_stream;
    long m_error = 0;
};

} // namespace

LineStream::LineStream(std::unique_ptr<ByteReader> source, bool detectUnicode)
    : m_source(std::move(source))
    , m_buffer(kBufferSize)
    , m_detect(detectUnicode)
{}

LineStream::~LineStream() = default;

// Moves what is left to the front and reads more behind it. False when nothing more came: the
// source ended or failed.
bool LineStream::fill()
{
    if (m_sourceEnded || m_failed)
        return false;
    if (m_pos > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
    }
    if (m_end == m_buffer.size())
        m_buffer.resize(m_buffer.size() * 2);
    std::ptrdiff_t n = m_source->read(m_buffer.data() + m_end, m_buffer.size() - m_end);
    if (n < 0) {
        m_failed = true;
        m_errorCode = m_source->errorCode();
        return false;
    }
    if (n == 0) {
        m_sourceEnded = true;
        return false;
    }
    m_end += static_cast<std::size_t>(n);
    return true;
}

// The first read decides the encoding, which needs the first two bytes.
bool LineStream::start()
{
    m_started = true;
    while (m_end - m_pos < 2 && fill()) {
    }
    if (m_failed)
        return false;
    if (m_detect && m_end - m_pos >= 2 && static_cast<unsigned char>(m_buffer[m_pos]) == 0xFF &&
        static_cast<unsigned char>(m_buffer[m_pos + 1]) == 0xFE) {
        m_unicode = true;
        m_pos += 2;
    }
    return true;
}

LineStream::Status LineStream::readLine(std::string_view& line)
{
    line = {};
    if (m_failed)
        return Status::Error;
    if (!m_started && !start())
        return Status::Error;
    return m_unicode ? readUnicode(line) : readAnsi(line);
}

// The line is handed out where it lies in the buffer, which grows to hold a long one; only a
// line with bytes above 127 is copied, as it is converted.
LineStream::Status LineStream::readAnsi(std::string_view& line)
{
    // Bytes of the line, from m_pos on, known to hold no line feed (fill() moves the line to
    // the front of the buffer, so this counts from wherever it starts).
    std::size_t scanned = 0;
    bool ended = false;
    for (;;) {
        if (m_pos + scanned == m_end && !fill())
            break;
        const char* from = m_buffer.data() + m_pos + scanned;
        const void* lf = std::memchr(from, '\n', m_end - m_pos - scanned);
        if (lf) {
            scanned += static_cast<std::size_t>(static_cast<const char*>(lf) - from);
            ended = true;
            break;
        }
        scanned = m_end - m_pos;
        if (scanned > kMaxLineBytes)
            return failTooLong();
    }
    if (scanned > kMaxLineBytes)
        return failTooLong();
    if (m_failed)
        return Status::Error;
    if (!ended && scanned == 0)
        return Status::End;
    const char* begin = m_buffer.data() + m_pos;
    m_pos += scanned + (ended ? 1 : 0);
    std::size_t n = scanned;
    if (ended && n > 0 && begin[n - 1] == '\r')
        --n;
    line = std::string_view(begin, n);
    if (plat::text::asciiPrefix(line) != line.size()) {
        ansiToUtf8(line, m_line);
        line = m_line;
    }
    return Status::Line;
}

LineStream::Status LineStream::readUnicode(std::string_view& line)
{
    m_units.clear();
    bool ended = false;
    for (;;) {
        if (m_end - m_pos < 2 && !fill())
            break;
        while (m_end - m_pos >= 2) {
            const auto unit =
                static_cast<char16_t>(static_cast<unsigned char>(m_buffer[m_pos]) |
                                      static_cast<unsigned char>(m_buffer[m_pos + 1]) << 8);
            m_pos += 2;
            if (unit == u'\n') {
                ended = true;
                break;
            }
            if (m_units.size() >= kMaxLineBytes / 2)
                return failTooLong();
            m_units.push_back(unit);
        }
        if (ended)
            break;
    }
    if (m_failed)
        return Status::Error;
    // A lone byte at the very end cannot form a unit and is no text.
    if (!ended && m_units.empty())
        return Status::End;
    if (ended && !m_units.empty() && m_units.back() == u'\r')
        m_units.pop_back();
    m_line = plat::text::utf16ToUtf8(m_units);
    line = m_line;
    return Status::Line;
}

LineStream::Status LineStream::failTooLong()
{
    m_failed = true;
    m_tooLong = true;
    m_errorCode = m_source->tooLongCode();
    m_line = std::string();
    m_units = std::u16string();
    return Status::Error;
}

std::unique_ptr<LineStream> openFileLines(const std::string& path, int& err)
{
    err = 0;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return nullptr;
    }
    return std::make_unique<LineStream>(std::make_unique<FileReader>(fd), true);
}

std::unique_ptr<LineStream> streamLines(plat::com::ComPtr<IStream> stream)
{
    return std::make_unique<LineStream>(std::make_unique<StreamReader>(std::move(stream)), true);
}

} // namespace araccess
