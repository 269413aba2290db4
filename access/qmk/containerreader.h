// SPDX-License-Identifier: MIT
// Reads the payload of a published container: checks the plain header, unscrambles, inflates
// and checks each gzip member's CRC-32.
//
//   int error = 0;
//   auto source = FileSource::open(path, error);
//   ContainerReader::OpenResult r = ContainerReader::open(std::move(source), path);
//   if (!r.reader) ...refuse...
//   std::string line;
//   while (r.reader->readLine(line)) { use(line); line.clear(); }
//   if (r.reader->error()) ...r.reader->errorNumber(), r.reader->errorText()...
#pragma once

#include "access/qmk/containerformat.h"
#include "access/qmk/keystream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct z_stream_s z_stream;

namespace araccess::qmk {

class ByteSource;

class ContainerReader {
public:
    // Why an open failed.
    enum class OpenFailure {
        None,
        // The file could not be opened: `systemError` holds the errno.
        System,
        // The plain header (magic, version, tag, seed) is missing or different.
        NotContainer,
        // zlib could not be set up.
        Memory,
    };
    struct OpenResult {
        // The reader; null when the open failed. The caller owns it.
        std::unique_ptr<ContainerReader> reader;
        OpenFailure failure = OpenFailure::None;
        int systemError = 0;
    };

    // Reads a container from `source` (which the reader then owns). `path` only names the file in
    // error texts. With a key, the plain header with `tag` must come first and every later byte
    // is unscrambled; with an empty key the source is a plain gzip file. A damaged gzip header
    // does not fail the open: it leaves the reader in its error state.
    static OpenResult open(std::unique_ptr<ByteSource> source, std::string_view path,
                           std::string_view key = kContainerKey,
                           std::string_view tag = kContainerTag);
    // The same for the regular file at `path` (UTF-8 bytes); anything but a regular file fails
    // with ENOENT.
    static OpenResult openFile(const std::string& path, std::string_view key = kContainerKey,
                               std::string_view tag = kContainerTag);

    ~ContainerReader();
    ContainerReader(const ContainerReader&) = delete;
    ContainerReader& operator=(const ContainerReader&) = delete;

    // Reads up to `size` payload bytes into `data`. Answers the count read; 0 at the end of the
    // data; -1 when an error stops the stream before any byte of this call could be given (bytes
    // decoded before an error are handed out first).
    std::ptrdiff_t read(void* data, std::size_t size);
    // Appends to `line` the bytes up to and including the next line feed, or `maxBytes` bytes,
    // whichever comes first. Answers false when no byte could be read (the end, or an error).
    bool readLine(std::string& line, std::size_t maxBytes = SIZE_MAX);
    // True once every byte of the payload has been handed out and the stream ended cleanly.
    bool atEnd() const;

    // The error that stopped the stream; its status is Ok while none did.
    const ContainerError& error() const { return m_error; }
    // The error's zlib number: 0, or -1 to -5 (see ContainerStatus).
    int errorNumber() const { return static_cast<int>(m_error.status); }
    // The path, ": " and the error's message.
    std::string errorText() const;
    // The seed read from the plain header (0 for a plain gzip file).
    std::uint16_t seed() const { return m_seed; }
    // The number of payload bytes handed out so far.
    std::uint64_t payloadOffset() const { return m_delivered; }

private:
    enum class State { Inflating, Transparent, End, Failed };

    ContainerReader(std::unique_ptr<ByteSource> source, std::string_view path,
                    std::string_view key);
    bool readPlainHeader(std::string_view tag);
    bool ensureInput(std::size_t count);
    int nextByte();
    bool readGzipHeader(bool first);
    bool readTrailer();
    // Inflates (or copies) up to `capacity` payload bytes into `out`; 0 when none came: the end,
    // or an error.
    std::size_t produce(unsigned char* out, std::size_t capacity);
    // Fills m_out afresh; false when nothing came.
    bool refill();
    void fail(ContainerStatus status, std::string message = {}, int systemError = 0);
    void failOnInputEnd();
    std::uint64_t fileOffset() const;

    std::unique_ptr<ByteSource> m_source;
    std::string m_path;
    std::string m_key;
    Keystream m_keystream;
    std::unique_ptr<z_stream> m_zstream;
    bool m_zstreamReady = false;
    std::vector<unsigned char> m_in;
    std::vector<unsigned char> m_out;
    std::size_t m_outPos = 0;
    std::size_t m_outEnd = 0;
    // Bytes taken from the source so far, the plain header included.
    std::uint64_t m_fileRead = 0;
    bool m_sourceEnded = false;
    State m_state = State::Inflating;
    std::uint32_t m_crc = 0;
    std::uint16_t m_seed = 0;
    std::uint64_t m_delivered = 0;
    ContainerError m_error;
};

} // namespace araccess::qmk
