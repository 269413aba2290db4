// SPDX-License-Identifier: MIT
// Writes a published container: the plain header, then one gzip member (raw deflate data, CRC-32
// and length of the payload), everything after the plain header scrambled by the keystream.
//
//   StringSink sink;   // or an FdSink on a save helper's temporary file
//   auto writer = ContainerWriter::open(sink, seedSource);
//   writer->write(payload.data(), payload.size());
//   if (writer->close() != ContainerStatus::Ok) ...the container is incomplete...
#pragma once

#include "access/qmk/containerformat.h"
#include "access/qmk/keystream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

typedef struct z_stream_s z_stream;

namespace araccess::qmk {

class ByteSink;

class ContainerWriter {
public:
    struct Options {
        // zlib's compression level (-1 for its default, 0-9).
        int level = -1;
        // zlib's strategy (0 for the default; 1 filtered; 2 Huffman only).
        int strategy = 0;
        // With a key, the plain header with `tag` comes first and every later byte is
        // scrambled; with an empty key the result is a plain gzip file.
        std::string_view key = kContainerKey;
        std::string_view tag = kContainerTag;
    };

    // Starts a container in `sink`, which must outlive the writer, taking the seed from
    // `seeds`. Answers null only when zlib cannot be set up; a failed write of the header leaves
    // the writer in its error state (see error()). The caller owns the writer.
    static std::unique_ptr<ContainerWriter> open(ByteSink& sink, const SeedSource& seeds,
                                                 const Options& options);
    static std::unique_ptr<ContainerWriter> open(ByteSink& sink, const SeedSource& seeds)
    {
        return open(sink, seeds, Options());
    }

    ~ContainerWriter();
    ContainerWriter(const ContainerWriter&) = delete;
    ContainerWriter& operator=(const ContainerWriter&) = delete;

    // Compresses `size` payload bytes. Answers how many were taken: all of them, or fewer once
    // the sink failed or the writer was closed.
    std::size_t write(const void* data, std::size_t size);
    // The same for bytes whose checksum(), of these bytes alone, the caller has worked out (on
    // another thread, say): the writer then reads them once, for deflate only.
    std::size_t write(const void* data, std::size_t size, std::uint32_t crc);
    // The CRC-32 of `size` bytes, as write() with a CRC takes it.
    static std::uint32_t checksum(const void* data, std::size_t size);
    // Finishes the deflate stream and writes the CRC-32 and the length. Answers the first error
    // of the writer's life (Ok when every byte reached the sink). Later calls answer the same;
    // writes after it fail with StreamError.
    ContainerStatus close();

    ContainerStatus status() const { return m_status; }
    // The errno behind a FileError, else 0.
    int systemError() const { return m_systemError; }
    std::uint16_t seed() const { return m_seed; }

private:
    ContainerWriter(ByteSink& sink, const Options& options, std::uint16_t seed);
    bool putRaw(const unsigned char* data, std::size_t size);
    bool putScrambled(unsigned char* data, std::size_t size);
    bool deflateSome(int flush);
    std::size_t compress(const unsigned char* bytes, std::size_t size, const std::uint32_t* crc);
    void fail(ContainerStatus status, int systemError = 0);

    ByteSink& m_sink;
    Keystream m_keystream;
    std::uint16_t m_seed = 0;
    std::unique_ptr<z_stream> m_zstream;
    bool m_zstreamReady = false;
    bool m_closed = false;
    std::vector<unsigned char> m_out;
    std::uint32_t m_crc = 0;
    std::uint32_t m_length = 0;
    ContainerStatus m_status = ContainerStatus::Ok;
    int m_systemError = 0;
};

} // namespace araccess::qmk
