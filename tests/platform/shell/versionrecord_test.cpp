// SPDX-License-Identifier: MIT
#include "platform/shell/versionrecord.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tests/platform/scratch.h"

namespace {

using namespace plat::shell;
using Status = VersionRecordStatus;
using internal::areVersionStrings;

constexpr std::uint16_t kVersion[4] = {1, 2, 3, 4};
// Names and values alternate, each with its own zero. The zero the compiler adds to the literal is
// the empty name that ends the list: 12 + 8 + 15 + 11 = 46 bytes of pairs, 47 with it.
constexpr char kStrings[] = "FileVersion\0"
                            "1.2.3.4\0"
                            "LegalCopyright\0(C) Nobody\0";

// This test program carries the record too, so it can be read back from the program's own file.
QM_VERSION_RECORD(kVersion, kStrings);

// The literal's own zero counts in these checks, so "" is a valid list without pairs.
static_assert(areVersionStrings(""));
static_assert(areVersionStrings("A\0B\0"));
static_assert(areVersionStrings("A\0\0"));      // an empty value
static_assert(!areVersionStrings("A\0"));       // a name without its value
static_assert(!areVersionStrings("A\0B"));      // no empty name after the last pair
static_assert(!areVersionStrings("A\0B\0C\0")); // likewise

std::vector<std::byte> bytesOf(const auto& object)
{
    std::vector<std::byte> out(sizeof object);
    std::memcpy(out.data(), &object, sizeof object);
    return out;
}

// Appends the lowest byte first, whatever the byte order of the machine: 0x00010002 becomes 02 00
// 01 00.
void appendWord(std::string& out, std::uint32_t w)
{
    for (int i = 0; i < 4; ++i)
        out += char(w >> (8 * i));
}

// The expected bytes are put together by hand and not from the note's own type, so a change to its
// layout shows up here.
TEST(VersionRecord, NoteBytes)
{
    constexpr char strings[] = "FileVersion\0"
                               "1.2.3.4\0";
    // Being constexpr, this also requires that the note can be built at compile time.
    constexpr auto note = internal::makeVersionNote(kVersion, strings);
    std::string expected;
    appendWord(expected, 9);       // "Quillmap" and its zero
    appendWord(expected, 52 + 24); // fixed information, 21 bytes of strings padded to 24
    appendWord(expected, 1);
    // The name with its zero has 9 bytes and is padded to 12, because the parts of a note are
    // aligned to 4. The size word above still says 9.
    expected.append("Quillmap\0\0\0\0", 12);
    for (std::uint32_t w : {0xFEEF04BDu, 0x00010000u, 0x00010002u, 0x00030004u, 0x00010002u,
                            0x00030004u, 0x3Fu, 0u, 0x00040004u, 2u, 0u, 0u, 0u})
        appendWord(expected, w);
    // The length is given because the text holds zeros. Of the last four zeros, the first is the
    // empty name that ends the list and the other three are padding.
    expected.append("FileVersion\0"
                    "1.2.3.4\0"
                    "\0\0\0\0",
                    24);
    ASSERT_EQ(sizeof note, expected.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&note), sizeof note), expected);
}

TEST(VersionRecord, ReadBackFromTheProgramsOwnFile)
{
    const VersionRecordResult r = readOwnVersionRecord();
    ASSERT_EQ(r.status, Status::Ok) << r.message() << " at " << r.offset;
    EXPECT_EQ(r.record.fileVersion, (std::array<std::uint16_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(r.record.productVersion, (std::array<std::uint16_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(r.record.fileFlags, 0u);
    // The same 2 that NoteBytes expects as the tenth word of the fixed information.
    EXPECT_EQ(r.record.fileType, 2u);
    EXPECT_EQ(r.record.strings, (std::map<std::string, std::string, std::less<>>{
                                    {"FileVersion", "1.2.3.4"}, {"LegalCopyright", "(C) Nobody"}}));
    EXPECT_EQ(r.record.string("LegalCopyright"), "(C) Nobody");
    // Asking for a name the record does not have is no error; the result is simply empty.
    EXPECT_FALSE(r.record.string("ProductName"));
}

TEST(VersionRecord, FilesThatCannotBeRead)
{
    qmtest::ScratchDir scratch;
    // On Linux a folder can be opened for reading and fails only when it is read, so it tests a
    // different step than the missing file does.
    for (const std::filesystem::path& path : {scratch.path() / "missing.so", scratch.path()}) {
        const VersionRecordResult r = readVersionRecord(path);
        EXPECT_EQ(r.status, Status::Unreadable) << path;
        EXPECT_STREQ(r.message(), "the file cannot be read");
    }
    // An empty file can be read; it is refused only because it has no ELF signature.
    qmtest::ScratchDir::write(scratch.path() / "empty.so", "");
    EXPECT_EQ(readVersionRecord(scratch.path() / "empty.so").status, Status::NotElf);
}

// A small ELF file: its header, one program header, and a note segment at kSegment that holds
// another owner's note and then the record.
constexpr std::size_t kSegment = sizeof(Elf64_Ehdr) + sizeof(Elf64_Phdr);
// The first note takes 24 bytes: a 12-byte header, 4 of name and 8 of content. With kSegment at 64
// + 56 = 120, the record's note starts at 144.
constexpr std::size_t kRecordNote = kSegment + 16 + 8; // after "GNU\0" with 8 bytes
// Skips the record's 12-byte note header and its name padded to 12, which gives 168; the strings
// then start at 168 + 52 = 220.
constexpr std::size_t kDescriptor = kRecordNote + 12 + 12;
constexpr std::size_t kStringsAt = kDescriptor + 52;

// Returns a new, undamaged file on each call, so a test may change its copy freely. The whole file
// has 268 bytes, 148 of them notes.
std::vector<std::byte> smallElfFile()
{
    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_machine = EM_X86_64;
    header.e_version = EV_CURRENT;
    header.e_phoff = sizeof(Elf64_Ehdr);
    header.e_ehsize = sizeof(Elf64_Ehdr);
    header.e_phentsize = sizeof(Elf64_Phdr);
    header.e_phnum = 1;

    std::vector<std::byte> notes = bytesOf(Elf64_Nhdr{4, 8, NT_GNU_BUILD_ID});
    // The length 12 is needed because the literal has a zero after "GNU", where the string would
    // otherwise end.
    for (char c : std::string("GNU\0"
                              "12345678",
                              12))
        notes.push_back(std::byte(c));
    const auto record = bytesOf(internal::makeVersionNote(kVersion, kStrings));
    notes.insert(notes.end(), record.begin(), record.end());

    // Filled in after the notes are built, because the segment's size is theirs.
    Elf64_Phdr segment{};
    segment.p_type = PT_NOTE;
    segment.p_flags = PF_R;
    segment.p_offset = segment.p_vaddr = kSegment;
    segment.p_filesz = segment.p_memsz = notes.size();
    segment.p_align = 4;

    // The parts follow each other without gaps; the offset constants above rely on that.
    std::vector<std::byte> file = bytesOf(header);
    const auto ph = bytesOf(segment);
    file.insert(file.end(), ph.begin(), ph.end());
    file.insert(file.end(), notes.begin(), notes.end());
    return file;
}

// Callers name T so that the width written is the width of the field. The value is copied bytewise
// because the offset need not be aligned for T, and it must fit inside the file, as nothing here
// checks that.
template <class T>
void patch(std::vector<std::byte>& file, std::size_t offset, T value)
{
    std::memcpy(file.data() + offset, &value, sizeof value);
}

// Shows that the undamaged file is accepted, so a refusal in the tests below comes from the
// damage.
TEST(VersionRecord, SmallFileReads)
{
    const std::vector<std::byte> file = smallElfFile();
    const VersionRecordResult r = readVersionRecord(file);
    ASSERT_EQ(r.status, Status::Ok) << r.message() << " at " << r.offset;
    EXPECT_EQ(r.record.fileVersion, (std::array<std::uint16_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(r.record.string("FileVersion"), "1.2.3.4");
}

TEST(VersionRecord, DamagedFilesAreRefused)
{
    // In the record's note, kRecordNote + 4 is the content size, + 8 the type and + 12 the first
    // letter of the owner. Shrinking the size cuts the strings: 52 + 4 leaves "File", reported
    // where the name starts, and 52 + 12 + 3 leaves "1.2", reported where the value starts, 12
    // bytes later.
    constexpr std::size_t kPhdr = sizeof(Elf64_Ehdr);
    const std::size_t pairsSize = sizeof kStrings - 1; // every pair, without the empty name
    struct Case {
        const char* name;
        std::function<void(std::vector<std::byte>&)> damage;
        Status status;
        std::size_t offset;
    } cases[] = {
        {"not ELF", [](auto& f) { f[0] = std::byte{'x'}; }, Status::NotElf, 0},
        {"32-bit", [](auto& f) { f[EI_CLASS] = std::byte{ELFCLASS32}; }, Status::NotElf, 0},
        {"big-endian", [](auto& f) { f[EI_DATA] = std::byte{ELFDATA2MSB}; }, Status::NotElf, 0},
        {"odd program header size",
         [](auto& f) { patch<Elf64_Half>(f, offsetof(Elf64_Ehdr, e_phentsize), 32); },
         Status::NotElf, 0},
        {"program headers past the end",
         [](auto& f) { patch<Elf64_Off>(f, offsetof(Elf64_Ehdr, e_phoff), 1000); },
         Status::Truncated, 1000},
        {"segment past the end",
         [](auto& f) {
             // One byte more than the file has after kSegment: 268 - 120 + 1 = 149.
             patch<Elf64_Xword>(f, kPhdr + offsetof(Elf64_Phdr, p_filesz), f.size() - kSegment + 1);
         },
         Status::Truncated, kSegment},
        {"note past its segment",
         [](auto& f) { patch<Elf64_Word>(f, kRecordNote + 4, 52 + 48 + 4); }, Status::BadNote,
         kRecordNote},
        {"segment and file end inside a note header",
         [](auto& f) {
             // Keeps the 24 bytes of the first note and 8 of the 12 bytes of the next header. The
             // file is cut at the same place, so the segment itself still fits and the fault is in
             // the note.
             patch<Elf64_Xword>(f, kPhdr + offsetof(Elf64_Phdr, p_filesz), 24 + 8);
             f.resize(kSegment + 24 + 8);
             f.shrink_to_fit(); // so that a read past the end is a fault
         },
         Status::BadNote, kRecordNote},
        {"other owner", [](auto& f) { f[kRecordNote + 12] = std::byte{'q'}; }, Status::NoRecord, 0},
        {"other note type", [](auto& f) { patch<Elf64_Word>(f, kRecordNote + 8, 2); },
         Status::NoRecord, 0},
        {"no note segment",
         [](auto& f) { patch<Elf64_Word>(f, kPhdr + offsetof(Elf64_Phdr, p_type), PT_LOAD); },
         Status::NoRecord, 0},
        {"fixed information cut short", [](auto& f) { patch<Elf64_Word>(f, kRecordNote + 4, 48); },
         Status::BadFixedInfo, kDescriptor},
        {"no signature", [](auto& f) { f[kDescriptor] ^= std::byte{1}; }, Status::BadFixedInfo,
         kDescriptor},
        {"no strings", [](auto& f) { patch<Elf64_Word>(f, kRecordNote + 4, 52); },
         Status::UnendedStrings, kStringsAt},
        {"name cut", [](auto& f) { patch<Elf64_Word>(f, kRecordNote + 4, 52 + 4); },
         Status::UnendedStrings, kStringsAt},
        {"value cut", [](auto& f) { patch<Elf64_Word>(f, kRecordNote + 4, 52 + 12 + 3); },
         Status::UnendedStrings, kStringsAt + 12},
        {"no empty name after the pairs",
         [&](auto& f) { patch<Elf64_Word>(f, kRecordNote + 4, Elf64_Word(52 + pairsSize)); },
         Status::UnendedStrings, kStringsAt + pairsSize},
    };
    // Each case gets a file of its own, so no damage carries over to the next.
    for (const Case& c : cases) {
        std::vector<std::byte> file = smallElfFile();
        c.damage(file);
        const VersionRecordResult r = readVersionRecord(file);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.message();
        EXPECT_EQ(r.offset, c.offset) << c.name;
        EXPECT_STREQ(r.message(), versionRecordStatusText(c.status)) << c.name;
    }
    EXPECT_STREQ(versionRecordStatusText(Status::NoRecord), "the file carries no version record");
    EXPECT_STREQ(versionRecordStatusText(Status::UnendedStrings),
                 "the version record's strings are not ended");
}

// Cuts the file at every length short of the whole; each must be refused, with the offset of the
// first part that no longer fits.
TEST(VersionRecord, ProgressiveTruncation)
{
    const std::vector<std::byte> file = smallElfFile();
    for (std::size_t n = 0; n < file.size(); ++n) {
        const VersionRecordResult r = readVersionRecord(std::span(file).first(n));
        // Fewer than 4 bytes cannot hold the ELF signature; from 4 on the file is known as ELF,
        // but cut short.
        EXPECT_EQ(r.status, n < SELFMAG ? Status::NotElf : Status::Truncated) << n;
        // The part that does not fit is the file header below 64 bytes, the program header below
        // 120 and the segment after that: 100 bytes give offset 64, and 267 give 120.
        EXPECT_EQ(r.offset, n < sizeof(Elf64_Ehdr) ? 0
                            : n < kSegment         ? sizeof(Elf64_Ehdr)
                                                   : kSegment)
            << n;
    }
}

} // namespace
