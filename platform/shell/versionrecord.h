// SPDX-License-Identifier: MIT
// The version record of a module or program: fixed file information and named strings
// ("FileVersion", "LegalCopyright", ...) carried in the file as an ELF note, so that a version
// check can read it without loading the file or running any of its code.
//
//   section ".note.quillmap.version" (type SHT_NOTE, allocated, so also in a PT_NOTE segment)
//   note owner "Quillmap", note type kVersionNoteType; its descriptor is:
//     13 little-endian 32-bit words, the fixed file information in the usual order: signature
//       0xFEEF04BD, structure version, file version high and low, product version high and low,
//       flags mask, flags, OS, file type, subtype, date high and low;
//     then string pairs "Name\0Value\0" ("FileVersion", "LegalCopyright", ...), ended by an
//     empty name, padded with zeros to a multiple of 4 bytes.
//
// Version 2.1.0.35 is high word 0x00020001 (2.1), low word 0x00000023 (0.35). A module carries
// its record with one line in one of its own files, and a program reads it back from the file:
//
//   constexpr std::uint16_t kFileVersion[4] = {2, 1, 0, 35};
//   constexpr char kStrings[] = "FileVersion\0" "2.1.0.35\0" "ProductName\0Arbrix\0";
//   QM_VERSION_RECORD(kFileVersion, kStrings);
//
//   plat::shell::VersionRecordResult r = plat::shell::readVersionRecord("libarbrix.so");
//   if (r.status == plat::shell::VersionRecordStatus::Ok)
//       use(r.record.fileVersion, r.record.string("LegalCopyright"));
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace plat::shell {

// Where QM_VERSION_RECORD puts the record, and how its note is marked.
inline constexpr char kVersionNoteSection[] = ".note.quillmap.version";
inline constexpr char kVersionNoteOwner[] = "Quillmap";
inline constexpr std::uint32_t kVersionNoteType = 1;
inline constexpr std::uint32_t kVersionSignature = 0xFEEF04BD;

// A version record as read from a file.
struct VersionRecord {
    std::array<std::uint16_t, 4> fileVersion{};    // {2, 1, 0, 35}
    std::array<std::uint16_t, 4> productVersion{}; // likewise
    std::uint32_t fileFlags = 0;
    std::uint32_t fileType = 0; // 1 a program, 2 a library
    // The named strings; the first of two pairs with one name wins.
    std::map<std::string, std::string, std::less<>> strings;

    // The string called `name`, or nothing.
    std::optional<std::string> string(std::string_view name) const;
};

enum class VersionRecordStatus {
    Ok,             // the record was read
    Unreadable,     // the file could not be opened or read
    NotElf,         // the file is not a 64-bit little-endian ELF file
    Truncated,      // the file ends inside its header, its program headers or a note segment
    BadNote,        // a note runs past the end of its segment
    NoRecord,       // no note segment holds a version record
    BadFixedInfo,   // the record is shorter than its fixed information or lacks the signature
    UnendedStrings, // a name or value, or the list of pairs, runs to the end of the record
};

// The fixed English text of `status` ("the file carries no version record").
const char* versionRecordStatusText(VersionRecordStatus status);

struct VersionRecordResult {
    VersionRecordStatus status = VersionRecordStatus::Ok;
    // The byte offset in the file of the header, segment, note or string that is at fault.
    std::size_t offset = 0;
    // Filled only when status is Ok.
    VersionRecord record;

    const char* message() const { return versionRecordStatusText(status); }
};

// The first version record of the ELF file whose bytes are `file`, found through its program
// headers (so also in a file whose section headers were stripped).
VersionRecordResult readVersionRecord(std::span<const std::byte> file);
// The same for the file at `path`; Unreadable at offset 0 when it cannot be read.
VersionRecordResult readVersionRecord(const std::filesystem::path& path);
// The same for the running program's own executable file.
VersionRecordResult readOwnVersionRecord();

namespace internal {

static_assert(std::endian::native == std::endian::little,
              "the record's words are written in the machine's own order");

constexpr std::size_t notePadded(std::size_t n)
{
    return (n + 3) & ~std::size_t(3);
}

// Whether `s` is pairs "Name\0Value\0" ended by an empty name (the literal's own zero).
template <std::size_t N>
constexpr bool areVersionStrings(const char (&s)[N])
{
    std::size_t i = 0;
    while (i < N && s[i]) {
        for (int part = 0; part < 2; ++part) {
            while (i < N && s[i])
                ++i;
            if (i == N)
                return false;
            ++i;
        }
    }
    return i == N - 1;
}

// The note exactly as it lies in the file; every member is 4-byte aligned, so there is no padding
// between them.
template <std::size_t N>
struct VersionNote {
    std::uint32_t nameSize;
    std::uint32_t descriptorSize;
    std::uint32_t type;
    char name[notePadded(sizeof kVersionNoteOwner)];
    std::uint32_t fixed[13];
    char strings[notePadded(N)];
};

template <std::size_t N>
constexpr VersionNote<N> makeVersionNote(const std::uint16_t (&version)[4],
                                         const char (&strings)[N])
{
    if (!areVersionStrings(strings))
        throw "version strings must be \"Name\\0Value\\0\" pairs ended by an empty name";
    const std::uint32_t high = std::uint32_t(version[0]) << 16 | version[1];
    const std::uint32_t low = std::uint32_t(version[2]) << 16 | version[3];
    const std::uint32_t fixed[13] = {
        kVersionSignature,
        0x00010000, // structure version
        high,
        low,
        high,
        low,        // product version
        0x3F,       // flags mask
        0,          // flags: a release build
        0x00040004, // OS: 32-bit Windows NT, as the hosts' version check expects
        2,          // file type: a library
        0,          // subtype
        0,
        0, // date
    };
    VersionNote<N> n{};
    n.nameSize = sizeof kVersionNoteOwner;
    n.descriptorSize = sizeof n.fixed + sizeof n.strings;
    n.type = kVersionNoteType;
    for (std::size_t i = 0; i < sizeof kVersionNoteOwner; ++i)
        n.name[i] = kVersionNoteOwner[i];
    for (int i = 0; i < 13; ++i)
        n.fixed[i] = fixed[i];
    for (std::size_t i = 0; i < N; ++i)
        n.strings[i] = strings[i];
    return n;
}

} // namespace internal
} // namespace plat::shell

// Puts the version record of the module (or program) being built into its file: file and product
// version `version` (a std::uint16_t[4]), the string pairs `strings` (a literal of "Name\0Value\0"
// pairs; its own closing zero ends the list). Use it once per module, at namespace scope in one of
// its own files. A malformed `strings` does not compile.
//
// "used" keeps the record although nothing refers to it: the loader and the version check read it
// by its note.
#define QM_VERSION_RECORD(version, strings)                                                        \
    [[gnu::used, gnu::section(".note.quillmap.version"),                                           \
      gnu::aligned(4)]] constexpr auto qmVersionRecord =                                           \
        ::plat::shell::internal::makeVersionNote((version), (strings))
