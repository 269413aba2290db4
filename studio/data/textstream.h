// SPDX-License-Identifier: MIT
// Text streams: lines of text read from and bytes written to a COM stream or a file, in either
// encoding of the studio's text: ANSI (Windows-1252) or UTF-16LE after a byte-order mark.
//
//   MemoryTextStream in(stream);
//   if (SUCCEEDED(in.OpenRead())) {                // FF FE first: UTF-16, else ANSI
//       bool end = false;
//       HRESULT error = S_OK;
//       while (!end) {
//           std::u16string line = in.ReadLine(end, error);
//           if (!end)
//               use(line);                         // a line with its CR LF, which is cut off
//       }
//   }
//
// Lines come whole whatever their length. Reading reports the end of the text through a flag
// rather than failing; opening and writing answer HRESULTs. Neither OpenWrite writes a byte-order
// mark: a writer of UTF-16 writes plat::text::kUtf16leBom itself.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/com/comptr.h"
#include "platform/com/stream.h"

namespace qm::studio {

class TextStream {
public:
    virtual ~TextStream() = default;
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;

    // Prepares to read from the start and detects the encoding: FF FE selects UTF-16 and is
    // skipped, anything else is ANSI from the first byte. E_FAIL when there is nothing to read
    // from; the source's failure when it cannot be read.
    virtual HRESULT OpenRead() = 0;
    // Up to `count` characters; fewer at the end of the text, which sets the end-of-input flag.
    virtual std::u16string ReadBlock(std::size_t count) = 0;
    // The next line. When the text ends before the line's end, `endOfInput` (and the flag) is set
    // and the line is what was left, possibly empty. `error` is S_OK, or the failure of the read
    // (then `endOfInput` is set too).
    virtual std::u16string ReadLine(bool& endOfInput, HRESULT& error) = 0;
    // Whether the last read reached the end of the text.
    bool IsEndOfInput() const { return m_endOfInput; }
    // Whether the text being read is UTF-16 (after OpenRead).
    bool isUtf16() const { return m_utf16; }

    // Prepares to write: E_FAIL when there is nowhere to write to.
    virtual HRESULT OpenWrite() = 0;
    // Writes elementSize × elementCount bytes as they are; E_FAIL (or the stream's failure) when
    // not all of them were written.
    virtual HRESULT Write(const void* buffer, std::size_t elementSize,
                          std::size_t elementCount) = 0;
    // Writes `text` in one Write: as UTF-16LE, or as Windows-1252 when `utf16` is false.
    // E_INVALIDARG, and nothing written, when Windows-1252 lacks one of its characters.
    HRESULT writeText(std::u16string_view text, bool utf16);

protected:
    TextStream() = default;

    bool m_endOfInput = false; // set by the last read
    bool m_utf16 = false;      // set by OpenRead
};

// A text in a COM stream, read and written at the stream's position. A zero character (as the
// zero bytes that pad a global memory block) ends the text.
class MemoryTextStream : public TextStream {
public:
    // Holds a reference to `stream`, which may be null (then opening fails).
    explicit MemoryTextStream(IStream* stream);

    HRESULT OpenRead() override;
    std::u16string ReadBlock(std::size_t count) override;
    // A line ends at CR LF; a lone CR or LF is part of the line. The stream is left right after
    // the CR LF.
    std::u16string ReadLine(bool& endOfInput, HRESULT& error) override;
    // S_OK when a stream is held.
    HRESULT OpenWrite() override;
    // One Write of the stream.
    HRESULT Write(const void* buffer, std::size_t elementSize, std::size_t elementCount) override;

private:
    plat::com::ComPtr<IStream> m_stream;
    bool m_ended = false; // a zero character or a failed read ended the text
};

// A text in a file, read with "rb" and written with "wb" (truncating).
class FileTextStream : public TextStream {
public:
    // `path` in UTF-8; nothing is opened yet.
    explicit FileTextStream(std::string path);
    ~FileTextStream() override;

    HRESULT OpenRead() override;
    std::u16string ReadBlock(std::size_t count) override;
    // A line ends after LF; a CR LF at its end is cut off, a lone LF is kept. The flag is the
    // file's end-of-file indicator (or its error indicator) after the read.
    std::u16string ReadLine(bool& endOfInput, HRESULT& error) override;
    // Opens the path for writing, emptying the file; E_FAIL when it cannot be opened.
    HRESULT OpenWrite() override;
    // Writes and flushes, so that a full disk shows here and not only when the file is closed.
    HRESULT Write(const void* buffer, std::size_t elementSize, std::size_t elementCount) override;

private:
    void close();

    std::string m_path;
    std::FILE* m_file = nullptr;
};

} // namespace qm::studio
