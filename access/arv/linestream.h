// SPDX-License-Identifier: MIT
// The access module's text reader: a stream of bytes cut into lines, each handed out as UTF-8.
// The bytes are text in the ANSI code page or, when the caller lets the stream look for it and
// they begin with the byte-order mark FF FE, UTF-16LE. A line ends at a line feed; a carriage
// return right before it goes with it; a line longer than kMaxLineBytes fails the stream.
//
//   int err = 0;
//   std::unique_ptr<LineStream> lines = openFileLines(path, err);
//   std::string_view line;
//   LineStream::Status s;
//   while ((s = lines->readLine(line)) == LineStream::Status::Line)
//       use(line);                   // valid until the next read; the last line may lack its LF
//   if (s == LineStream::Status::Error)
//       fail(lines->errorCode());
//
// Any source of bytes can feed it: the container layer hands its payload in through a
// ByteReader of its own and lets no byte-order mark change the encoding. A source that may be
// read from another thread can be split there, ahead of the caller (readAhead()): the caller
// then sees the same lines and the same end or error, in the same order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "access/frame/localfile.h"
#include "platform/com/stream.h"

namespace araccess {

// Where a line stream takes its bytes from.
class ByteReader {
public:
    virtual ~ByteReader() = default;
    // Reads up to `size` bytes into `data`. Answers the count, 0 at the end of the data, or -1
    // when the source failed (errorCode() then tells how).
    virtual std::ptrdiff_t read(char* data, std::size_t size) = 0;
    // The code the reader's "File Reading Error" message shows for the last failure.
    virtual long errorCode() const = 0;
    // The code that message shows for a line too long to be a line of a tree: the source's own
    // code for running out of memory (the system's "not enough memory", 8, for a file).
    virtual long tooLongCode() const { return 8; }
};

// The longest line a stream hands out, in bytes of its source. A line of a real tree (a node
// with a text of 10^5 characters, a colour map) is far shorter; a longer one is taken for a
// damaged or hostile file and ends the stream with an error before it is held in memory.
inline constexpr std::size_t kMaxLineBytes = std::size_t(8) << 20;

namespace internal {

// Cuts the bytes of a source into lines: the work behind a LineStream, on the caller's thread or
// on the stream's read-ahead thread.
class LineSplitter {
public:
    enum class Status { Line, End, Error };

    LineSplitter(std::unique_ptr<ByteReader> source, bool detectUnicode);

    // As LineStream::readLine.
    Status readLine(std::string_view& line);
    void assumeUnicode()
    {
        m_started = true;
        m_unicode = true;
    }
    bool isUnicode() const { return m_unicode; }
    long errorCode() const { return m_failed ? m_errorCode : 0; }
    bool lineTooLong() const { return m_tooLong; }

private:
    bool fill();
    bool start();
    Status readAnsi(std::string_view& line);
    Status readUnicode(std::string_view& line);
    Status failTooLong();

    std::unique_ptr<ByteReader> m_source;
    std::vector<char> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    // A line's UTF-8 where it is not the bytes read (text outside ASCII, or UTF-16).
    std::string m_line;
    std::u16string m_units;
    bool m_detect;
    bool m_started = false;
    bool m_unicode = false;
    bool m_sourceEnded = false;
    bool m_failed = false;
    bool m_tooLong = false;
    long m_errorCode = 0;
};

class LinesAhead;
struct LineBlock;

} // namespace internal

class LineStream {
public:
    enum class Status {
        Line,  // a line was read
        End,   // no byte was left
        Error, // the source failed before the line was complete; errorCode() tells how
    };

    // Reads from `source`. With `detectUnicode` a leading FF FE makes the text UTF-16LE (the
    // mark itself is no text); without it the text is always the ANSI code page.
    LineStream(std::unique_ptr<ByteReader> source, bool detectUnicode);
    // Stops the read-ahead thread, if there is one, and waits for it.
    ~LineStream();
    LineStream(const LineStream&) = delete;
    LineStream& operator=(const LineStream&) = delete;

    // Points `line` at the next line, without its line end; the text stays valid until the next
    // call. After End or Error every further call answers the same (and `line` is empty).
    Status readLine(std::string_view& line)
    {
        if (m_block && m_blockLine < m_blockLines) {
            line = nextInBlock();
            return Status::Line;
        }
        return readSlow(line);
    }
    // Takes the text as UTF-16LE from its first byte on, with no byte-order mark to look for
    // (a container says so before its records). Call before the first read.
    void assumeUnicode() { m_split.assumeUnicode(); }
    // Reads the source and splits its lines on a thread of its own from here on, a few blocks
    // of lines ahead of the caller, so that inflating or reading the bytes overlaps with what
    // the caller does with the lines. The source is read on that thread only. Call after
    // assumeUnicode() and before the first read; where no thread can be started the lines are
    // split on the caller's thread, as without it.
    void readAhead();
    // True once the first read found the byte-order mark, or assumeUnicode() was called.
    bool isUnicode() const;
    // The source's code after Status::Error, else 0.
    long errorCode() const;
    // True when the error was a line over kMaxLineBytes (the file is too large or damaged).
    bool lineTooLong() const;

private:
    Status readSlow(std::string_view& line);
    std::string_view nextInBlock()
    {
        const std::uint32_t end = m_blockEnds[m_blockLine++];
        const std::string_view line(m_blockText + m_blockFrom, end - m_blockFrom);
        m_blockFrom = end;
        return line;
    }

    // The read-ahead, when it runs; it alone touches m_split then.
    std::unique_ptr<internal::LinesAhead> m_ahead;
    // The block of lines being handed out, and where in it the caller stands.
    internal::LineBlock* m_block = nullptr;
    const char* m_blockText = nullptr;
    const std::uint32_t* m_blockEnds = nullptr;
    std::size_t m_blockLines = 0;
    std::size_t m_blockLine = 0;
    std::uint32_t m_blockFrom = 0;
    // How the stream read ahead ended, once the caller has had every line before the end:
    // Line until then, with what the splitter said of the end.
    Status m_aheadStatus = Status::Line;
    bool m_aheadUnicode = false;
    long m_aheadError = 0;
    bool m_aheadTooLong = false;
    // Last, from a cache line of its own: the read-ahead thread writes it at every line, and a
    // line it shared with the reader's fields above would go back and forth between the two.
    alignas(64) internal::LineSplitter m_split;
};

// The lines of the regular file at `path`, looking for a byte-order mark. Null, with `err` set
// to the errno, when the file cannot be opened. Read failures show as the system error code.
std::unique_ptr<LineStream> openFileLines(const std::string& path, int& err);
// The lines of a stream (a URL's body), looking for a byte-order mark; read failures show as the
// stream's HRESULT.
std::unique_ptr<LineStream> streamLines(plat::com::ComPtr<IStream> stream);

} // namespace araccess
