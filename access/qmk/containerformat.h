// SPDX-License-Identifier: MIT
// The published container's plain header, its error states and the probe that tells what kind of
// file a container that would not open is.
//
// Layout: u16 0x9C18, u16 1, the tag and a NUL ("QMK02"), u16 seed (0-32767), all little-endian
// and plain; then, scrambled by the keystream, one or more gzip members (10-byte header, raw
// deflate data, CRC-32 and length of the payload).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace araccess::qmk {

class ByteSource;

inline constexpr std::uint16_t kHeaderMagic = 0x9C18;
inline constexpr std::uint16_t kHeaderVersion = 1;
// The tag of the container this module writes and reads.
inline constexpr std::string_view kContainerTag = "QMK02";
// The size of the input and output buffers of the layer.
inline constexpr std::size_t kBufferSize = 16384;

// The error state of a container stream. The values are zlib's error numbers, which reach the
// user inside the reader's "File Reading Error. Error Code - %ld." message.
enum class ContainerStatus : int {
    // No error (also at the end of the data).
    Ok = 0,
    // The file could not be read or written: "file error", with the system's text.
    FileError = -1,
    // The stream was used after it was finished: "stream error".
    StreamError = -2,
    // The gzip header, the deflate data or the CRC-32 does not hold: "data error".
    DataError = -3,
    // zlib ran out of memory: "insufficient memory".
    MemoryError = -4,
    // The file ends inside a gzip header, the deflate data or the CRC-32: "buffer error".
    Truncated = -5,
};

// zlib's fixed text of a status.
std::string_view statusText(ContainerStatus status);

// A container stream's error: its status, the file offset at which it was found and a message
// saying what was wrong (zlib's own message where it gave one, else the status's text).
struct ContainerError {
    ContainerStatus status = ContainerStatus::Ok;
    std::uint64_t offset = 0;
    std::string message;
    // The errno behind a FileError, else 0.
    int systemError = 0;

    explicit operator bool() const { return status != ContainerStatus::Ok; }
};

// The version a file's first 12 bytes claim: 0 when there are fewer than 12 or they do not begin
// with 18 9C 01 00 "QMK", else the decimal number that follows "QMK" (2 for "QMK02", 1 for
// "QMK01", 30 for "QMK30"; 0 when no digit follows). Reads from the start of `source`.
int probeContainerVersion(ByteSource& source);
int probeContainerVersion(std::string_view firstBytes);

} // namespace araccess::qmk
