// SPDX-License-Identifier: MIT
#include "access/qmk/containerreader.h"

#include "access/qmk/bytestreams.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace araccess::qmk {

namespace {

// Turns a scrambled gzip file back into its payload. open() checks the plain header, starts the
// keystream and reads the first gzip header; after that read() and readLine() pull data on demand
// through produce(), which gets its input from ensureInput(), the one place where the reader takes
// bytes from its source. zlib's next_in and avail_in double as the cursor into m_in, so header
// parsing and inflating share one position. m_state decides what produce() does next, and once it
// is Failed the first error stays.
constexpr unsigned char kGzipMagic0 = 0x1F;
constexpr unsigned char kGzipMagic1 = 0x8B;
constexpr int kMethodDeflate = 8;
constexpr int kFlagHeaderCrc = 0x02;
constexpr int kFlagExtra = 0x04;
constexpr int kFlagName = 0x08;
constexpr int kFlagComment = 0x10;
constexpr int kFlagsReserved = 0xE0;
// The least room for which read() inflates straight into the caller's memory.
constexpr std::size_t kDirectRead = 4096;

} // namespace

std::string_view statusText(ContainerStatus status)
{
    switch (status) {
    case ContainerStatus::Ok:
        return "no error";
    case ContainerStatus::FileError:
        return "file error";
    case ContainerStatus::StreamError:
        return "stream error";
    case ContainerStatus::DataError:
        return "data error";
    case ContainerStatus::MemoryError:
        return "insufficient memory";
    case ContainerStatus::Truncated:
        return "buffer error";
    }
    return "unknown error";
}

int probeContainerVersion(std::string_view firstBytes)
{
    // The length is given because the prefix holds a zero byte, at which a plain literal would be
    // cut off.
    static constexpr std::string_view kPrefix{"\x18\x9C\x01\x00QMK", 7};
    if (firstBytes.size() < 12 || firstBytes.substr(0, 7) != kPrefix)
        return 0;
    int version = 0;
    // At most five digits fit in bytes 7 to 11, so the number cannot overflow a 32-bit int. For
    // "QMK02" the loop takes '0' and '2' and stops at the NUL in byte 9, giving 2.
    for (std::size_t i = 7; i < 12 && firstBytes[i] >= '0' && firstBytes[i] <= '9'; ++i)
        version = version * 10 + (firstBytes[i] - '0');
    return version;
}

// Loops because a source may give fewer bytes than asked for. A read failure counts like a short
// file and gives 0. The bytes are used up, so opening the container afterwards needs a fresh
// source.
int probeContainerVersion(ByteSource& source)
{
    unsigned char bytes[12];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const std::ptrdiff_t n = source.read(bytes + got, sizeof bytes - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return probeContainerVersion(std::string_view(reinterpret_cast<const char*>(bytes), got));
}

// make_unique zeroes the z_stream, which leaves its allocator pointers null; inflateInit2 then
// picks zlib's own allocator.
ContainerReader::ContainerReader(std::unique_ptr<ByteSource> source, std::string_view path,
                                 std::string_view key)
    : m_source(std::move(source))
    , m_path(path)
    , m_key(key)
    , m_zstream(std::make_unique<z_stream>())
    , m_in(kBufferSize)
    , m_out(kBufferSize)
{}

ContainerReader::~ContainerReader()
{
    if (m_zstreamReady)
        inflateEnd(m_zstream.get());
}

ContainerReader::OpenResult ContainerReader::open(std::unique_ptr<ByteSource> source,
                                                  std::string_view path, std::string_view key,
                                                  std::string_view tag)
{
    OpenResult result;
    if (!source) {
        result.failure = OpenFailure::System;
        result.systemError = EINVAL;
        return result;
    }
    std::unique_ptr<ContainerReader> reader(new ContainerReader(std::move(source), path, key));
    z_stream& zs = *reader->m_zstream;
    zs.next_in = reader->m_in.data();
    zs.avail_in = 0;
    // A negative window size asks for raw deflate: zlib then expects neither header nor trailer,
    // both of which this class reads itself.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) {
        result.failure = OpenFailure::Memory;
        return result;
    }
    reader->m_zstreamReady = true;
    if (!key.empty() && !reader->readPlainHeader(tag)) {
        if (reader->m_error.status == ContainerStatus::FileError) {
            result.failure = OpenFailure::System;
            result.systemError = reader->m_error.systemError;
        } else {
            result.failure = OpenFailure::NotContainer;
        }
        return result;
    }
    reader->readGzipHeader(true);
    result.reader = std::move(reader);
    return result;
}

ContainerReader::OpenResult ContainerReader::openFile(const std::string& path, std::string_view key,
                                                      std::string_view tag)
{
    int systemError = 0;
    std::unique_ptr<FileSource> source = FileSource::open(path, systemError);
    if (!source) {
        OpenResult result;
        result.failure = OpenFailure::System;
        result.systemError = systemError;
        return result;
    }
    return open(std::move(source), path, key, tag);
}

bool ContainerReader::readPlainHeader(std::string_view tag)
{
    // The keystream is still empty here, so these bytes are taken as they are.
    const auto u16 = [this](int& value) {
        const int lo = nextByte();
        const int hi = nextByte();
        value = lo | (hi << 8);
        return lo >= 0 && hi >= 0;
    };
    int value = 0;
    if (!u16(value) || value != kHeaderMagic)
        return false;
    if (!u16(value) || value != kHeaderVersion)
        return false;
    for (const char c : tag)
        if (nextByte() != static_cast<unsigned char>(c))
            return false;
    if (nextByte() != 0)
        return false;
    if (!u16(value))
        return false;
    m_seed = static_cast<std::uint16_t>(value);
    // Everything after the plain header is scrambled, the bytes already buffered included.
    m_keystream = Keystream(m_key, m_seed);
    // The first fill may have read up to 16384 bytes, of which a header with the default tag took
    // 12. The rest is unscrambled in place here, once; later fills pass through the same keystream
    // in ensureInput(), in file order.
    m_keystream.apply(m_zstream->next_in, m_zstream->avail_in);
    return true;
}

void ContainerReader::fail(ContainerStatus status, std::string message, int systemError)
{
    if (m_state == State::Failed)
        return;
    m_state = State::Failed;
    m_error.status = status;
    m_error.offset = fileOffset();
    m_error.message = message.empty() ? std::string(statusText(status)) : std::move(message);
    m_error.systemError = systemError;
}

void ContainerReader::failOnInputEnd()
{
    // A read failure has already been recorded; otherwise the file simply ran out, and the
    // error sits at its end.
    if (m_state == State::Failed)
        return;
    fail(ContainerStatus::Truncated, "unexpected end of file");
    // fail() recorded the position of the next unread byte, which lies before the end when a lone
    // byte is left over from a two-byte request.
    m_error.offset = m_fileRead;
}

std::uint64_t ContainerReader::fileOffset() const
{
    return m_fileRead - m_zstream->avail_in;
}

// Makes at least count bytes available at next_in without consuming them. count must not exceed
// the 16384 bytes of m_in: with the buffer full, the source would be asked for 0 bytes and its
// answer of 0 taken as the end.
bool ContainerReader::ensureInput(std::size_t count)
{
    z_stream& zs = *m_zstream;
    while (zs.avail_in < count && !m_sourceEnded && m_state != State::Failed) {
        if (zs.avail_in > 0 && zs.next_in != m_in.data())
            std::memmove(m_in.data(), zs.next_in, zs.avail_in);
        zs.next_in = m_in.data();
        unsigned char* free = m_in.data() + zs.avail_in;
        const std::ptrdiff_t n = m_source->read(free, m_in.size() - zs.avail_in);
        if (n < 0) {
            const int code = m_source->systemError();
            fail(ContainerStatus::FileError, code ? std::strerror(code) : "file error", code);
            return false;
        }
        if (n == 0) {
            m_sourceEnded = true;
            break;
        }
        m_keystream.apply(free, static_cast<std::size_t>(n));
        zs.avail_in += static_cast<uInt>(n);
        m_fileRead += static_cast<std::uint64_t>(n);
    }
    return zs.avail_in >= count;
}

int ContainerReader::nextByte()
{
    if (!ensureInput(1))
        return -1;
    z_stream& zs = *m_zstream;
    --zs.avail_in;
    return *zs.next_in++;
}

bool ContainerReader::readGzipHeader(bool first)
{
    z_stream& zs = *m_zstream;
    if (!ensureInput(2)) {
        if (m_state == State::Failed)
            return false;
        // The writer always starts with a gzip header, so a container without room for one was
        // cut short; after a member, a byte or nothing left over simply ends the data.
        if (first)
            failOnInputEnd();
        else
            m_state = State::End;
        return false;
    }
    // The two bytes are only looked at, not taken, so that data without a gzip header is delivered
    // from these bytes on.
    if (zs.next_in[0] != kGzipMagic0 || zs.next_in[1] != kGzipMagic1) {
        // No gzip member: the first is delivered as it stands, anything after a member is
        // ignored.
        m_state = first ? State::Transparent : State::End;
        return first;
    }
    zs.next_in += 2;
    zs.avail_in -= 2;
    const int method = nextByte();
    const int flags = nextByte();
    if (method < 0 || flags < 0) {
        failOnInputEnd();
        return false;
    }
    if (method != kMethodDeflate) {
        fail(ContainerStatus::DataError, "unknown compression method");
        return false;
    }
    if (flags & kFlagsReserved) {
        fail(ContainerStatus::DataError, "reserved flag bits set");
        return false;
    }
    // Time, extra flags and operating system.
    for (int i = 0; i < 6; ++i)
        if (nextByte() < 0) {
            failOnInputEnd();
            return false;
        }
    if (flags & kFlagExtra) {
        const int lo = nextByte();
        const int hi = nextByte();
        if (lo < 0 || hi < 0) {
            failOnInputEnd();
            return false;
        }
        std::size_t skip = static_cast<std::size_t>(lo | (hi << 8));
        // The field can be up to 65535 bytes long, more than m_in holds, so it is skipped in
        // pieces of whatever is buffered.
        while (skip > 0) {
            if (!ensureInput(1)) {
                failOnInputEnd();
                return false;
            }
            const std::size_t n = std::min<std::size_t>(skip, zs.avail_in);
            zs.next_in += n;
            zs.avail_in -= static_cast<uInt>(n);
            skip -= n;
        }
    }
    for (const int flag : {kFlagName, kFlagComment}) {
        if (!(flags & flag))
            continue;
        int c;
        while ((c = nextByte()) > 0) {
        }
        if (c < 0) {
            failOnInputEnd();
            return false;
        }
    }
    if (flags & kFlagHeaderCrc)
        if (nextByte() < 0 || nextByte() < 0) {
            failOnInputEnd();
            return false;
        }
    // Readies zlib for the new member while keeping next_in and avail_in, so input already
    // buffered is not lost.
    inflateReset(&zs);
    m_crc = crc32(0L, Z_NULL, 0);
    m_state = State::Inflating;
    return true;
}

// Runs once a member's deflate data has ended, and moves on to the next member or the end. The
// stored CRC is little-endian: bytes 78 56 34 12 give 0x12345678.
bool ContainerReader::readTrailer()
{
    std::uint32_t stored = 0;
    for (int i = 0; i < 4; ++i) {
        const int b = nextByte();
        if (b < 0) {
            failOnInputEnd();
            return false;
        }
        stored |= static_cast<std::uint32_t>(b) << (8 * i);
    }
    if (stored != m_crc) {
        fail(ContainerStatus::DataError, "incorrect data check");
        return false;
    }
    // The length is read but not checked: a member may be followed by others, and the CRC has
    // already vouched for the data.
    for (int i = 0; i < 4; ++i)
        if (nextByte() < 0)
            break;
    // Input that runs out inside the length is let pass, since the CRC held; only a read error
    // stops here.
    if (m_state == State::Failed)
        return false;
    return readGzipHeader(false);
}

bool ContainerReader::refill()
{
    m_outPos = 0;
    m_outEnd = produce(m_out.data(), m_out.size());
    return m_outEnd > 0;
}

// Answers as soon as some bytes are there, often fewer than capacity, and loops on while a step
// yields none, as an empty member does. capacity must be above zero, or inflate() could make no
// progress.
std::size_t ContainerReader::produce(unsigned char* out, std::size_t capacity)
{
    z_stream& zs = *m_zstream;
    capacity = std::min<std::size_t>(capacity, std::numeric_limits<uInt>::max());
    for (;;) {
        switch (m_state) {
        case State::End:
        case State::Failed:
            return 0;
        case State::Transparent: {
            if (!ensureInput(1)) {
                if (m_state != State::Failed)
                    m_state = State::End;
                return 0;
            }
            const std::size_t n = std::min<std::size_t>(zs.avail_in, capacity);
            std::memcpy(out, zs.next_in, n);
            zs.next_in += n;
            zs.avail_in -= static_cast<uInt>(n);
            return n;
        }
        case State::Inflating: {
            // An ended source is no reason to stop: inflate() may still hold output for which the
            // last call had no room.
            if (zs.avail_in == 0 && !ensureInput(1) && m_state == State::Failed)
                return 0;
            zs.next_out = out;
            zs.avail_out = static_cast<uInt>(capacity);
            const int ret = inflate(&zs, Z_NO_FLUSH);
            const std::size_t produced = capacity - zs.avail_out;
            // Must come before readTrailer(), which compares m_crc with the stored value.
            m_crc = crc32(m_crc, out, static_cast<uInt>(produced));
            switch (ret) {
            case Z_OK:
                break;
            case Z_STREAM_END:
                // Sets m_state to Inflating for another member, or to End or Failed. Bytes
                // inflated in this call are returned in each case, so a wrong CRC shows only once
                // they have been handed out.
                readTrailer();
                break;
            case Z_BUF_ERROR:
                // No progress was possible. That is an error only if the input is used up;
                // otherwise the loop goes round and fetches more.
                if (zs.avail_in == 0 && m_sourceEnded)
                    failOnInputEnd();
                break;
            case Z_DATA_ERROR:
            case Z_NEED_DICT:
                fail(ContainerStatus::DataError, zs.msg ? zs.msg : "");
                break;
            case Z_MEM_ERROR:
                fail(ContainerStatus::MemoryError);
                break;
            default:
                fail(ContainerStatus::StreamError);
                break;
            }
            if (produced > 0)
                return produced;
            break;
        }
        }
    }
}

std::ptrdiff_t ContainerReader::read(void* data, std::size_t size)
{
    size = std::min<std::size_t>(size, std::numeric_limits<std::ptrdiff_t>::max());
    auto* out = static_cast<unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        // Buffered bytes go first to keep the order. With 100 buffered, read() of 10000 copies
        // those, then inflates straight into the caller's memory until fewer than 4096 bytes are
        // missing, and takes the rest through m_out.
        if (m_outPos == m_outEnd) {
            // A caller with room for a good piece takes the bytes as they are inflated, not
            // copied once more out of the reader's own buffer.
            if (size - done >= kDirectRead) {
                const std::size_t n = produce(out + done, size - done);
                if (n == 0)
                    break;
                done += n;
                continue;
            }
            if (!refill())
                break;
        }
        const std::size_t n = std::min(size - done, m_outEnd - m_outPos);
        std::memcpy(out + done, m_out.data() + m_outPos, n);
        m_outPos += n;
        done += n;
    }
    m_delivered += done;
    if (done == 0 && m_state == State::Failed)
        return -1;
    return static_cast<std::ptrdiff_t>(done);
}

// Searches m_out piece by piece, so a line may span several refills, and shares that buffer with
// read(), so the two calls can be mixed. A last line without a line feed still answers true.
bool ContainerReader::readLine(std::string& line, std::size_t maxBytes)
{
    std::size_t taken = 0;
    while (taken < maxBytes) {
        if (m_outPos == m_outEnd && !refill())
            break;
        const unsigned char* start = m_out.data() + m_outPos;
        const std::size_t avail = std::min(m_outEnd - m_outPos, maxBytes - taken);
        const void* lf = std::memchr(start, '\n', avail);
        const std::size_t n =
            lf ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - start) + 1
               : avail;
        line.append(reinterpret_cast<const char*>(start), n);
        m_outPos += n;
        taken += n;
        if (lf)
            break;
    }
    m_delivered += taken;
    return taken > 0;
}

// For data without a gzip header, End is set only by a read that finds nothing more, so this can
// still be false right after the last byte.
bool ContainerReader::atEnd() const
{
    return m_state == State::End && m_outPos == m_outEnd;
}

std::string ContainerReader::errorText() const
{
    return m_path + ": " + m_error.message;
}

} // namespace araccess::qmk
