// SPDX-License-Identifier: MIT
#include "access/qmk/containerwriter.h"

#include "access/qmk/bytestreams.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <string>

namespace araccess::qmk {

namespace {

// Deflate, no flags, time 0, extra flags 0, operating system 11.
constexpr unsigned char kGzipHeader[10] = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0x0B};

// Stores the value low byte first whatever the host's byte order, as the gzip trailer needs:
// 0x11223344 becomes 44 33 22 11.
void putU32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

} // namespace

ContainerWriter::ContainerWriter(ByteSink& sink, const Options& options, std::uint16_t seed)
    : m_sink(sink)
    , m_keystream(options.key, seed)
    , m_seed(seed)
    , m_zstream(std::make_unique<z_stream>())
    , m_out(kBufferSize)
{}

ContainerWriter::~ContainerWriter()
{
    // The flag is set only after deflateInit2() succeeded and cleared by close(), so the stream is
    // released exactly once. This path serves a writer dropped without close(), whose container
    // then has no trailer.
    if (m_zstreamReady)
        deflateEnd(m_zstream.get());
}

std::unique_ptr<ContainerWriter> ContainerWriter::open(ByteSink& sink, const SeedSource& seeds,
                                                       const Options& options)
{
    // The header carries the seed, so without a key there is no place for it and the source is not
    // asked. A null source gives 0, and 0x9234 is cut to 0x1234.
    const std::uint16_t seed =
        options.key.empty() ? 0 : static_cast<std::uint16_t>((seeds ? seeds() : 0) & 0x7FFF);
    std::unique_ptr<ContainerWriter> writer(new ContainerWriter(sink, options, seed));
    // Negative window bits make zlib produce bare deflate data; this class writes the gzip header
    // and trailer around it, so zlib must not add its own.
    if (deflateInit2(writer->m_zstream.get(), options.level, Z_DEFLATED, -MAX_WBITS, 8,
                     options.strategy) != Z_OK)
        return nullptr;
    writer->m_zstreamReady = true;
    writer->m_crc = crc32(0L, Z_NULL, 0);

    // The plain header bypasses the keystream, which therefore starts at the first byte of the
    // gzip header. A reader must find the seed here before it can unscramble anything.
    if (!options.key.empty()) {
        std::string plain;
        plain.push_back(static_cast<char>(kHeaderMagic & 0xFF));
        plain.push_back(static_cast<char>(kHeaderMagic >> 8));
        plain.push_back(static_cast<char>(kHeaderVersion & 0xFF));
        plain.push_back(static_cast<char>(kHeaderVersion >> 8));
        plain.append(options.tag);
        // The tag's length is not stored: this NUL marks its end, and the two seed bytes come
        // right after it.
        plain.push_back('\0');
        plain.push_back(static_cast<char>(seed & 0xFF));
        plain.push_back(static_cast<char>(seed >> 8));
        writer->putRaw(reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
    }
    // putScrambled() changes the bytes in place, so the constant is copied first. A failed write
    // needs no check here, since the status keeps it and later writes stop at it.
    unsigned char header[sizeof kGzipHeader];
    std::copy(std::begin(kGzipHeader), std::end(kGzipHeader), header);
    writer->putScrambled(header, sizeof header);
    return writer;
}

void ContainerWriter::fail(ContainerStatus status, int systemError)
{
    // The first error wins, because later ones are usually its consequences: a FileError keeps its
    // errno even if a write after close() would report StreamError.
    if (m_status != ContainerStatus::Ok)
        return;
    m_status = status;
    m_systemError = systemError;
}

bool ContainerWriter::putRaw(const unsigned char* data, std::size_t size)
{
    if (m_status != ContainerStatus::Ok)
        return false;
    if (!m_sink.write(data, size)) {
        fail(ContainerStatus::FileError, m_sink.systemError());
        return false;
    }
    return true;
}

bool ContainerWriter::putScrambled(unsigned char* data, std::size_t size)
{
    if (m_status != ContainerStatus::Ok)
        return false;
    // The caller's buffer is overwritten and the keystream moves on even if the sink then fails.
    // Nothing can follow out of step, as the failure blocks all further output.
    m_keystream.apply(data, size);
    return putRaw(data, size);
}

// Runs deflate over the pending input, handing every filled output buffer to the sink.
bool ContainerWriter::deflateSome(int flush)
{
    z_stream& zs = *m_zstream;
    for (;;) {
        zs.next_out = m_out.data();
        zs.avail_out = static_cast<uInt>(m_out.size());
        const int ret = deflate(&zs, flush);
        // Z_BUF_ERROR only means that no progress was possible, for example when the previous
        // round filled the buffer exactly and nothing was left over. The test below then ends the
        // loop.
        if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) {
            fail(ContainerStatus::StreamError);
            return false;
        }
        const std::size_t produced = m_out.size() - zs.avail_out;
        if (produced > 0 && !putScrambled(m_out.data(), produced))
            return false;
        // Consumed input alone does not end a round: a full output buffer may mean that zlib holds
        // more. Finishing goes on until zlib reports the end of the stream.
        if (flush == Z_FINISH ? ret == Z_STREAM_END : (zs.avail_in == 0 && zs.avail_out > 0))
            return true;
    }
}

std::uint32_t ContainerWriter::checksum(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        // zlib counts lengths in uInt, which can be narrower than size_t, so longer input goes in
        // by chunks.
        const auto chunk =
            static_cast<uInt>(std::min<std::size_t>(size, std::numeric_limits<uInt>::max()));
        crc = crc32(crc, bytes, chunk);
        bytes += chunk;
        size -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

std::size_t ContainerWriter::write(const void* data, std::size_t size)
{
    return compress(static_cast<const unsigned char*>(data), size, nullptr);
}

std::size_t ContainerWriter::write(const void* data, std::size_t size, std::uint32_t crc)
{
    return compress(static_cast<const unsigned char*>(data), size, &crc);
}

// Deflates the bytes and adds them to the checksum: from `crc` when every byte was taken, else
// from the bytes taken (the container is then in error and its trailer never written).
std::size_t ContainerWriter::compress(const unsigned char* bytes, std::size_t size,
                                      const std::uint32_t* crc)
{
    if (m_closed)
        fail(ContainerStatus::StreamError);
    if (m_status != ContainerStatus::Ok)
        return 0;
    z_stream& zs = *m_zstream;
    std::size_t taken = 0;
    while (taken < size) {
        const std::size_t chunk =
            std::min<std::size_t>(size - taken, std::numeric_limits<uInt>::max());
        zs.next_in = const_cast<unsigned char*>(bytes + taken);
        zs.avail_in = static_cast<uInt>(chunk);
        const bool ok = deflateSome(Z_NO_FLUSH);
        // Whatever deflate left in avail_in was not taken, so after a failure the length and the
        // checksum cover only the bytes it consumed.
        const std::size_t consumed = chunk - zs.avail_in;
        if (!crc)
            m_crc = crc32(m_crc, bytes + taken, static_cast<uInt>(consumed));
        // The length wraps at 32 bits, as gzip's length field does: 5368709120 payload bytes are
        // recorded as 1073741824.
        m_length += static_cast<std::uint32_t>(consumed);
        taken += consumed;
        if (!ok)
            break;
    }
    // Joins two checksums from their values and the second length alone: after 100 earlier bytes,
    // 50 new ones are added with their own CRC and the length 50, without being read again.
    if (crc)
        m_crc = crc32_combine(m_crc, taken == size ? *crc : checksum(bytes, taken),
                              static_cast<z_off_t>(taken));
    // The caller may free its bytes after this call, so the stream keeps no pointer to them.
    zs.next_in = nullptr;
    zs.avail_in = 0;
    return taken;
}

ContainerStatus ContainerWriter::close()
{
    if (m_closed)
        return m_status;
    m_closed = true;
    // The trailer follows only a fully finished deflate stream, so a container that failed earlier
    // is never completed with a checksum. It is scrambled like the data before it.
    if (m_status == ContainerStatus::Ok && deflateSome(Z_FINISH)) {
        unsigned char trailer[8];
        putU32(trailer, m_crc);
        putU32(trailer + 4, m_length);
        putScrambled(trailer, sizeof trailer);
    }
    deflateEnd(m_zstream.get());
    m_zstreamReady = false;
    return m_status;
}

} // namespace araccess::qmk
