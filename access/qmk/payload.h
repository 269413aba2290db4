// SPDX-License-Identifier: MIT
// The records at the start of a container's payload: image records (u32 type 3, u32 name length
// in bytes, the name in UTF-16LE with its NUL, u32 data length, the data), then u32 type 1, which
// the tree's ARV text follows. All u32 values are little-endian. The text is in the ANSI code
// page, or in UTF-16LE when the bytes FF FE come before the first record.
//
//   PayloadReader records(container);
//   PayloadError e = records.readImages([&](std::u16string_view name, std::string_view bytes) {
//       host.setImageBits(name, bytes);
//   });
//   if (e) return report(e);   // else the container now stands at the ARV text
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace araccess::qmk {

class ContainerReader;
class ContainerWriter;

// Before the first record of a payload whose tree text is UTF-16LE (without a mark of its own);
// a payload in the code page starts with a record type, whose first byte is never FF.
inline constexpr std::string_view kUnicodeMark{"\xFF\xFE", 2};
inline constexpr std::uint32_t kRecordImage = 3;
inline constexpr std::uint32_t kRecordTree = 1;
// The longest image name, in bytes with its NUL: names are image keys, so this is far beyond any
// real one, yet it keeps a damaged length from asking for gigabytes.
inline constexpr std::uint32_t kMaxImageNameBytes = 1u << 20;
// The largest image record: a picture file of a real tree is far smaller, and a record that
// claims more is taken for a damaged or hostile file before its bytes are held in memory.
inline constexpr std::uint32_t kMaxImageBytes = std::uint32_t(64) << 20;
// Image data is read in pieces of this size, so a length field alone never makes a large
// allocation: memory grows only with bytes that are really there.
inline constexpr std::size_t kImageReadPiece = 65536;

enum class PayloadStatus {
    // The records were read and the tree's type found.
    Ok,
    // A type, a length or a name was cut short, by the payload's end or by a container that
    // broke, or is malformed (a name length that is odd, under 2, over kMaxImageNameBytes or
    // without its NUL): the module's "Invalid ARV file".
    Malformed,
    // Image data was cut short, by the payload's end or by a container that broke: the module's
    // "File Reading Error. Error Code - %ld. " with `containerError`.
    ReadError,
    // A record type other than 3 before the tree's 1: a later format, "upgrade to open".
    UnknownType,
    // An image record longer than kMaxImageBytes: "File Reading Error" with the container's
    // "insufficient memory" and the sentence that the file is too large or damaged.
    TooLarge,
};

// Where and why reading the records stopped.
struct PayloadError {
    PayloadStatus status = PayloadStatus::Ok;
    // The payload offset of the field that failed.
    std::uint64_t offset = 0;
    // The container's error number when it broke (0 when it did not); for ReadError -3 (data
    // error) when the payload simply ended inside a record's data.
    int containerError = 0;
    // The record type found, for UnknownType.
    std::uint32_t type = 0;

    explicit operator bool() const { return status != PayloadStatus::Ok; }
};

// Reads the image records of a container and stops behind the tree's type.
class PayloadReader {
public:
    // Called once per image record with its name (up to its first NUL) and data; both are
    // valid only during the call.
    using ImageHandler = std::function<void(std::u16string_view name, std::string_view data)>;

    // `container` must outlive the reader.
    explicit PayloadReader(ContainerReader& container)
        : m_container(container)
    {}
    // Reads records while their type is 3, handing each to `onImage`; answers Ok once type 1 was
    // read, else what stopped it. A UTF-16 mark before the first record is taken.
    PayloadError readImages(const ImageHandler& onImage);
    // True once readImages() found the UTF-16 mark: the tree's text is UTF-16LE.
    bool isUnicode() const { return m_unicode; }

private:
    enum class Got { Whole, Short, Failed };
    Got readExact(void* data, std::size_t size);
    bool readU32(std::uint32_t& value, PayloadError& error);
    PayloadError failure(PayloadStatus status, std::uint64_t offset);

    ContainerReader& m_container;
    bool m_unicode = false;
};

// Writes the records of a payload. Each call answers false when the container did not take
// every byte (the module's "Error writing the file.").
class PayloadWriter {
public:
    // `container` must outlive the writer.
    explicit PayloadWriter(ContainerWriter& container)
        : m_container(container)
    {}
    // An image record named `name` (written in UTF-16LE with a NUL added) holding `data`. A name
    // over kMaxImageNameBytes or data over kMaxImageBytes is refused (false) before anything is
    // written: no reader would take it.
    bool writeImage(std::u16string_view name, std::string_view data);
    // Type 1: what is written next is the tree's ARV text.
    bool writeTreeStart();
    // Payload bytes as they stand (the ARV text).
    bool writeBytes(std::string_view bytes);
    // The same with the bytes' ContainerWriter::checksum() worked out by the caller.
    bool writeBytes(std::string_view bytes, std::uint32_t crc);

private:
    bool writeU32(std::uint32_t value);

    ContainerWriter& m_container;
};

} // namespace araccess::qmk
