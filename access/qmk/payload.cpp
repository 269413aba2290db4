// SPDX-License-Identifier: MIT
#include "access/qmk/payload.h"

#include "access/qmk/containerreader.h"
#include "access/qmk/containerwriter.h"

#include <algorithm>
#include <string>

namespace araccess::qmk {

namespace {

// zlib's data error: the payload contradicts its own lengths.
constexpr int kDataError = static_cast<int>(ContainerStatus::DataError);

} // namespace

// The container may give fewer bytes than asked for, so reading repeats until the size is met. At
// a read of 0 the container's error number tells a plain end (Short) from a break (Failed). A size
// of 0 is Whole without a read.
PayloadReader::Got PayloadReader::readExact(void* data, std::size_t size)
{
    auto* out = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const std::ptrdiff_t n = m_container.read(out + done, size - done);
        if (n < 0)
            return Got::Failed;
        if (n == 0)
            return m_container.errorNumber() != 0 ? Got::Failed : Got::Short;
        done += static_cast<std::size_t>(n);
    }
    return Got::Whole;
}

PayloadError PayloadReader::failure(PayloadStatus status, std::uint64_t offset)
{
    // A type, a length or a name that cannot be read whole makes the file invalid, whether the
    // payload ended there or the container broke (its number is kept all the same); only image
    // data that breaks off is a reading error with the container's number.
    PayloadError e;
    e.status = status;
    e.containerError = m_container.errorNumber();
    // A payload that merely ended leaves no number in the container, and a ReadError must not be
    // reported with 0, which stands for no error.
    if (status == PayloadStatus::ReadError && e.containerError == 0)
        e.containerError = kDataError;
    e.offset = offset;
    return e;
}

bool PayloadReader::readU32(std::uint32_t& value, PayloadError& error)
{
    // Taken before the read, so that an error points at the start of the field even when some of
    // its bytes were consumed.
    const std::uint64_t at = m_container.payloadOffset();
    unsigned char b[4];
    if (readExact(b, sizeof b) != Got::Whole) {
        error = failure(PayloadStatus::Malformed, at);
        return false;
    }
    // The top byte is widened to unsigned before the shift, because 0x80 or more shifted by 24
    // does not fit a signed int. The bytes 03 00 00 00 give 3.
    value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return true;
}

PayloadError PayloadReader::readImages(const ImageHandler& onImage)
{
    PayloadError error;
    std::u16string name;
    std::string data;
    // The first two bytes are the UTF-16 mark or the low half of the first record type.
    unsigned char first[2];
    if (readExact(first, sizeof first) != Got::Whole)
        return failure(PayloadStatus::Malformed, 0);
    // The casts matter where char is signed: there the mark's FF would be -1 and never equal 255.
    m_unicode = first[0] == static_cast<unsigned char>(kUnicodeMark[0]) &&
                first[1] == static_cast<unsigned char>(kUnicodeMark[1]);
    // Without the mark, the two bytes just read belong to the first type and cannot be put back,
    // so only its high half is read below. With the mark, a whole type follows at offset 2.
    bool firstType = !m_unicode;
    for (;;) {
        const std::uint64_t typeAt = firstType ? 0 : m_container.payloadOffset();
        std::uint32_t type = 0;
        if (firstType) {
            unsigned char high[2];
            if (readExact(high, sizeof high) != Got::Whole)
                return failure(PayloadStatus::Malformed, 0);
            type = first[0] | (first[1] << 8) | (high[0] << 16) |
                   (static_cast<std::uint32_t>(high[1]) << 24);
            firstType = false;
        } else if (!readU32(type, error)) {
            return error;
        }
        if (type != kRecordImage) {
            // The error still has its default Ok status here, and the container stands at the
            // first byte of the tree's text.
            if (type == kRecordTree)
                return error;
            error = failure(PayloadStatus::UnknownType, typeAt);
            error.type = type;
            return error;
        }

        const std::uint64_t nameLengthAt = m_container.payloadOffset();
        std::uint32_t nameBytes = 0;
        if (!readU32(nameBytes, error))
            return error;
        // Checked before the name's buffer is allocated, since the length comes from the file. The
        // minimum of 2 is an empty name's NUL, and it keeps the test of the last two bytes within
        // the buffer.
        if (nameBytes < 2 || nameBytes % 2 != 0 || nameBytes > kMaxImageNameBytes)
            return failure(PayloadStatus::Malformed, nameLengthAt);
        const std::uint64_t nameAt = m_container.payloadOffset();
        std::string raw(nameBytes, '\0');
        if (readExact(raw.data(), raw.size()) != Got::Whole)
            return failure(PayloadStatus::Malformed, nameAt);
        if (raw[nameBytes - 2] != 0 || raw[nameBytes - 1] != 0)
            return failure(PayloadStatus::Malformed, nameAt);
        name.clear();
        // An earlier NUL ends the name although the record is longer: 41 00 00 00 42 00 00 00
        // gives "A".
        for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
            const char16_t unit = static_cast<char16_t>(
                static_cast<unsigned char>(raw[i]) | static_cast<unsigned char>(raw[i + 1]) << 8);
            if (unit == 0)
                break;
            name.push_back(unit);
        }

        std::uint32_t dataBytes = 0;
        if (!readU32(dataBytes, error))
            return error;
        const std::uint64_t dataAt = m_container.payloadOffset();
        if (dataBytes > kMaxImageBytes) {
            error.status = PayloadStatus::TooLarge;
            // The length field has already been read, so stepping back its 4 bytes gives the
            // offset of the field itself.
            error.offset = dataAt - 4;
            error.containerError = static_cast<int>(ContainerStatus::MemoryError);
            return error;
        }
        data.clear();
        // 150000 bytes arrive as pieces of 65536, 65536 and 18928. A length of 0 skips the loop,
        // and the handler gets empty data.
        while (data.size() < dataBytes) {
            const std::size_t piece =
                std::min<std::size_t>(dataBytes - data.size(), kImageReadPiece);
            const std::size_t before = data.size();
            data.resize(before + piece);
            if (readExact(data.data() + before, piece) != Got::Whole)
                return failure(PayloadStatus::ReadError, dataAt);
        }
        // Both buffers are used again for the next record, so the handler must copy what it keeps.
        // With an empty handler the records are still read and checked.
        if (onImage)
            onImage(name, data);
    }
}

bool PayloadWriter::writeU32(std::uint32_t value)
{
    const unsigned char b[4] = {
        static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return m_container.write(b, sizeof b) == sizeof b;
}

bool PayloadWriter::writeBytes(std::string_view bytes)
{
    return m_container.write(bytes.data(), bytes.size()) == bytes.size();
}

// The checksum goes into the container's trailer unverified, so it must belong to exactly these
// bytes; a wrong one shows only when the file is read.
bool PayloadWriter::writeBytes(std::string_view bytes, std::uint32_t crc)
{
    return m_container.write(bytes.data(), bytes.size(), crc) == bytes.size();
}

bool PayloadWriter::writeImage(std::u16string_view name, std::string_view data)
{
    // The 1 counts the added NUL, at two bytes a unit: the longest name accepted has 524287 units,
    // which makes 1048576 bytes.
    if (data.size() > kMaxImageBytes || (name.size() + 1) * 2 > kMaxImageNameBytes)
        return false;
    std::string raw;
    raw.reserve((name.size() + 1) * 2);
    for (const char16_t unit : name) {
        raw.push_back(static_cast<char>(unit & 0xFF));
        raw.push_back(static_cast<char>(unit >> 8));
    }
    raw.append(2, '\0');
    // The name length includes the NUL, so "ab" is stored with 6, as readImages() expects. The
    // chain stops at the first failed write, which can leave a partial record behind: after false,
    // the container is unusable unless a size was refused above.
    return writeU32(kRecordImage) && writeU32(static_cast<std::uint32_t>(raw.size())) &&
           writeBytes(raw) && writeU32(static_cast<std::uint32_t>(data.size())) && writeBytes(data);
}

bool PayloadWriter::writeTreeStart()
{
    // Must follow the last image, because readImages() stops at this type and leaves everything
    // after it to the reader of the text.
    return writeU32(kRecordTree);
}

} // namespace araccess::qmk
