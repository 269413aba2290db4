// SPDX-License-Identifier: MIT
#include "access/arv/linestream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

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

namespace internal {

LineSplitter::LineSplitter(std::unique_ptr<ByteReader> source, bool detectUnicode)
    : m_source(std::move(source))
    , m_buffer(kBufferSize)
    , m_detect(detectUnicode)
{}

// Moves what is left to the front and reads more behind it. False when nothing more came: the
// source ended or failed.
bool LineSplitter::fill()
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
bool LineSplitter::start()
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

LineSplitter::Status LineSplitter::readLine(std::string_view& line)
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
LineSplitter::Status LineSplitter::readAnsi(std::string_view& line)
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

LineSplitter::Status LineSplitter::readUnicode(std::string_view& line)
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

LineSplitter::Status LineSplitter::failTooLong()
{
    m_failed = true;
    m_tooLong = true;
    m_errorCode = m_source->tooLongCode();
    m_line = std::string();
    m_units = std::u16string();
    return Status::Error;
}

// A block of lines split ahead of the reader: their bytes back to back, and where each ends.
struct LineBlock {
    std::string text;
    std::vector<std::uint32_t> ends;
    // How the stream went on after these lines: Line while more may come, else its end or
    // error, with what the splitter said of it then.
    LineSplitter::Status last = LineSplitter::Status::Line;
    bool unicode = false;
    long errorCode = 0;
    bool tooLong = false;
    // What the splitter threw, to be thrown on the reader's thread after the lines.
    std::exception_ptr failure;
};

// Splits lines on a thread of its own into a few blocks that go round between it and the
// reader: the thread fills a free block and queues it, the reader takes the queued blocks in
// order and gives each back once its lines are read. The thread stops after the block that
// ends the stream, or when the reader goes.
class LinesAhead {
public:
    // Starts the thread; throws std::system_error when it cannot. `split` is the thread's alone
    // until this is destroyed.
    explicit LinesAhead(LineSplitter& split)
        : m_split(split)
    {
        // The blocks are made here, with room for a full block and the line that passes its
        // end, as a rule: the thread then allocates nothing while the reader fills the
        // control's memory, and never waits on the process's memory map for it.
        for (std::unique_ptr<LineBlock>& b : m_blocks) {
            b = std::make_unique<LineBlock>();
            b->text.reserve(kBlockBytes + 4096);
            b->ends.reserve(kBlockLines);
            m_free.push_back(b.get());
        }
        m_thread = std::thread([this] { run(); });
    }
    ~LinesAhead()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_freed.notify_one();
        m_thread.join();
    }
    LinesAhead(const LinesAhead&) = delete;
    LinesAhead& operator=(const LinesAhead&) = delete;

    // Gives back `done` (null the first time) and waits for the next block. Never called after
    // the block that ends the stream.
    LineBlock* next(LineBlock* done)
    {
        std::unique_lock lock(m_mutex);
        if (done)
            m_free.push_back(done);
        lock.unlock();
        if (done)
            m_freed.notify_one();
        lock.lock();
        m_filled.wait(lock, [this] { return !m_full.empty(); });
        LineBlock* b = m_full.front();
        m_full.pop_front();
        return b;
    }

private:
    // Bytes of lines a block takes before it is queued: large enough that the two threads
    // meet rarely.
    static constexpr std::size_t kBlockBytes = 256 * 1024;
    // The lines a block has room for from the start: a full block of records of 16 bytes.
    static constexpr std::size_t kBlockLines = kBlockBytes / 16;
    // The first block goes as soon as it holds this much, so that the reader starts at once.
    static constexpr std::size_t kFirstBlockBytes = 4096;
    // Blocks in flight: the thread may run this far ahead, which rides out the times the
    // system leaves it waiting for a processor while the reader goes on.
    static constexpr std::size_t kBlocks = 8;

    void run()
    {
        for (;;) {
            LineBlock* b = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_freed.wait(lock, [this] { return m_stopping || !m_free.empty(); });
                if (m_stopping)
                    return;
                b = m_free.back();
                m_free.pop_back();
            }
            const bool more = fill(*b);
            {
                std::lock_guard lock(m_mutex);
                m_full.push_back(b);
            }
            m_filled.notify_one();
            if (!more)
                return;
        }
    }

    // Answers whether the stream may go on after the block.
    bool fill(LineBlock& b)
    {
        b.text.clear();
        b.ends.clear();
        const std::size_t limit = m_first ? kFirstBlockBytes : kBlockBytes;
        m_first = false;
        LineSplitter::Status s = LineSplitter::Status::Line;
        try {
            std::string_view line;
            while ((s = m_split.readLine(line)) == LineSplitter::Status::Line) {
                b.text.append(line);
                b.ends.push_back(static_cast<std::uint32_t>(b.text.size()));
                if (b.text.size() >= limit)
                    break;
            }
        } catch (...) {
            b.failure = std::current_exception();
            s = LineSplitter::Status::Error;
        }
        b.last = s;
        b.unicode = m_split.isUnicode();
        b.errorCode = m_split.errorCode();
        b.tooLong = m_split.lineTooLong();
        return s == LineSplitter::Status::Line;
    }

    LineSplitter& m_split;
    std::unique_ptr<LineBlock> m_blocks[kBlocks];
    std::mutex m_mutex;
    std::condition_variable m_filled;
    std::condition_variable m_freed;
    std::deque<LineBlock*> m_full;
    std::vector<LineBlock*> m_free;
    bool m_stopping = false;
    // The thread's own: whether the next block is the first.
    bool m_first = true;
    std::thread m_thread;
};

} // namespace internal

static_assert(int(LineStream::Status::Line) == int(internal::LineSplitter::Status::Line) &&
              int(LineStream::Status::End) == int(internal::LineSplitter::Status::End) &&
              int(LineStream::Status::Error) == int(internal::LineSplitter::Status::Error));

LineStream::LineStream(std::unique_ptr<ByteReader> source, bool detectUnicode)
    : m_split(std::move(source), detectUnicode)
{}

LineStream::~LineStream()
{
    // The thread goes before the splitter it works on.
    m_ahead.reset();
}

void LineStream::readAhead()
{
    if (m_ahead)
        return;
    m_aheadUnicode = m_split.isUnicode();
    try {
        m_ahead = std::make_unique<internal::LinesAhead>(m_split);
    } catch (const std::system_error&) {
    }
}

LineStream::Status LineStream::readSlow(std::string_view& line)
{
    line = {};
    if (!m_ahead)
        return static_cast<Status>(m_split.readLine(line));
    for (;;) {
        if (m_block && m_blockLine < m_blockLines) {
            line = nextInBlock();
            return Status::Line;
        }
        if (m_aheadStatus != Status::Line)
            return m_aheadStatus;
        if (m_block && m_block->last != internal::LineSplitter::Status::Line) {
            // The stream ends here, as the splitter said after the block's last line.
            m_aheadStatus = static_cast<Status>(m_block->last);
            m_aheadError = m_block->errorCode;
            m_aheadTooLong = m_block->tooLong;
            if (m_block->failure)
                std::rethrow_exception(std::exchange(m_block->failure, nullptr));
            continue;
        }
        m_block = m_ahead->next(m_block);
        m_blockText = m_block->text.data();
        m_blockEnds = m_block->ends.data();
        m_blockLines = m_block->ends.size();
        m_blockLine = 0;
        m_blockFrom = 0;
        m_aheadUnicode = m_block->unicode;
    }
}

bool LineStream::isUnicode() const
{
    return m_ahead ? m_aheadUnicode : m_split.isUnicode();
}

long LineStream::errorCode() const
{
    return m_ahead ? (m_aheadStatus == Status::Error ? m_aheadError : 0) : m_split.errorCode();
}

bool LineStream::lineTooLong() const
{
    return m_ahead ? m_aheadTooLong : m_split.lineTooLong();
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
