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
// ByteReader of its own and lets no byte-order mark change the encoding.
#pragma once

#include <cstddef>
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
    ~LineStream();
    LineStream(const LineStream&) = delete;
    LineStream& operator=(const LineStream&) = delete;

    // Points `line` at the next line, without its line end; the text stays valid until the next
    // call. After End or Error every further call answers the same (and `line` is empty).
    Status readLine(std::string_view& line);
    // Takes the text as UTF-16LE from its first byte on, with no byte-order mark to look for
    // (a container says so before its records). Call before the first read.
    void assumeUnicode()
    {
        m_started = true;
        m_unicode = true;
    }
    // True once the first read found the byte-order mark, or assumeUnicode() was called.
    bool isUnicode() const { return m_unicode; }
    // The source's code after Status::Error, else 0.
    long errorCode() const { return m_failed ? m_errorCode : 0; }
    // True when the error was a line over kMaxLineBytes (the file is too large or damaged).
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

// The lines of the regular file at `path`, looking for a byte-order mark. Null, with `err` set
// to the errno, when the file cannot be opened. Read failures show as the system error code.
std::unique_ptr<LineStream> openFileLines(const std::string& path, int& err);
// The lines of a stream (a URL's body), looking for a byte-order mark; read failures show as the
// stream's HRESULT.
std::unique_ptr<LineStream> streamLines(plat::com::ComPtr<IStream> stream);

} // namespace araccess
