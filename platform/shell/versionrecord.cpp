// SPDX-License-Identifier: MIT
#include "platform/shell/versionrecord.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace plat::shell {

namespace {

using Status = VersionRecordStatus;
using Bytes = std::span<const std::byte>;

constexpr std::size_t kFixedSize = 13 * 4;

VersionRecordResult failure(Status status, std::uint64_t offset)
{
    VersionRecordResult r;
    r.status = status;
    r.offset = std::size_t(offset);
    return r;
}

// The file's structures are read by copy: nothing in it promises their alignment.
template <class T>
T readAt(Bytes bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Whether [offset, offset + size) lies inside `bytes`; safe against sizes read from a damaged file.
bool fits(Bytes bytes, std::uint64_t offset, std::uint64_t size)
{
    return offset <= bytes.size() && size <= bytes.size() - offset;
}

std::uint64_t alignedUp(std::uint64_t n, std::uint64_t alignment)
{
    return (n + alignment - 1) & ~(alignment - 1);
}

std::array<std::uint16_t, 4> versionOf(std::uint32_t high, std::uint32_t low)
{
    return {std::uint16_t(high >> 16), std::uint16_t(high), std::uint16_t(low >> 16),
            std::uint16_t(low)};
}

// The record whose descriptor `d` starts at file offset `at`.
VersionRecordResult readDescriptor(Bytes d, std::size_t at)
{
    if (d.size() < kFixedSize || readAt<std::uint32_t>(d, 0) != kVersionSignature)
        return failure(Status::BadFixedInfo, at);
    auto word = [&](int i) { return readAt<std::uint32_t>(d, std::size_t(i) * 4); };
    VersionRecordResult r;
    r.record.fileVersion = versionOf(word(2), word(3));
    r.record.productVersion = versionOf(word(4), word(5));
    r.record.fileFlags = word(7);
    r.record.fileType = word(9);

    const char* text = reinterpret_cast<const char*>(d.data());
    // The end of the string that starts at `from`: its zero, or d.size() when it has none.
    auto stringEnd = [&](std::size_t from) {
        const void* zero = std::memchr(text + from, 0, d.size() - from);
        return zero ? std::size_t(static_cast<const char*>(zero) - text) : d.size();
    };
    std::size_t p = kFixedSize;
    for (;;) {
        if (p == d.size())
            return failure(Status::UnendedStrings, at + p);
        if (!text[p])
            return r; // the empty name that ends the pairs
        const std::size_t nameEnd = stringEnd(p);
        if (nameEnd == d.size())
            return failure(Status::UnendedStrings, at + p);
        const std::size_t value = nameEnd + 1;
        const std::size_t valueEnd = stringEnd(value);
        if (valueEnd == d.size())
            return failure(Status::UnendedStrings, at + value);
        r.record.strings.emplace(std::string(text + p, nameEnd - p),
                                 std::string(text + value, valueEnd - value));
        p = valueEnd + 1;
    }
}

} // namespace

std::optional<std::string> VersionRecord::string(std::string_view name) const
{
    auto it = strings.find(name);
    if (it == strings.end())
        return std::nullopt;
    return it->second;
}

const char* versionRecordStatusText(VersionRecordStatus status)
{
    switch (status) {
    case Status::Ok:
        return "the version record was read";
    case Status::Unreadable:
        return "the file cannot be read";
    case Status::NotElf:
        return "the file is not a 64-bit little-endian ELF file";
    case Status::Truncated:
        return "the file ends inside its headers or a note segment";
    case Status::BadNote:
        return "a note runs past the end of its segment";
    case Status::NoRecord:
        return "the file carries no version record";
    case Status::BadFixedInfo:
        return "the version record's fixed information is short or lacks its signature";
    case Status::UnendedStrings:
        return "the version record's strings are not ended";
    }
    return "unknown status";
}

VersionRecordResult readVersionRecord(std::span<const std::byte> file)
{
    if (file.size() < SELFMAG || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0)
        return failure(Status::NotElf, 0);
    if (file.size() < sizeof(Elf64_Ehdr))
        return failure(Status::Truncated, 0);
    const auto header = readAt<Elf64_Ehdr>(file, 0);
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        (header.e_phnum && header.e_phentsize != sizeof(Elf64_Phdr)))
        return failure(Status::NotElf, 0);
    if (!fits(file, header.e_phoff, std::uint64_t(header.e_phnum) * sizeof(Elf64_Phdr)))
        return failure(Status::Truncated, header.e_phoff);

    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        const auto segment =
            readAt<Elf64_Phdr>(file, std::size_t(header.e_phoff) + i * sizeof(Elf64_Phdr));
        if (segment.p_type != PT_NOTE)
            continue;
        if (!fits(file, segment.p_offset, segment.p_filesz))
            return failure(Status::Truncated, segment.p_offset);
        // Notes of 8-aligned segments (GNU properties) are padded to 8, all others to 4.
        const std::uint64_t alignment = segment.p_align == 8 ? 8 : 4;
        const std::uint64_t end = segment.p_offset + segment.p_filesz;
        for (std::uint64_t at = segment.p_offset; at < end;) {
            if (end - at < sizeof(Elf64_Nhdr))
                return failure(Status::BadNote, at);
            const auto note = readAt<Elf64_Nhdr>(file, std::size_t(at));
            const std::uint64_t name = at + sizeof(Elf64_Nhdr);
            const std::uint64_t descriptor = alignedUp(name + note.n_namesz, alignment);
            if (descriptor + note.n_descsz > end)
                return failure(Status::BadNote, at);
            if (note.n_type == kVersionNoteType && note.n_namesz == sizeof kVersionNoteOwner &&
                std::memcmp(file.data() + name, kVersionNoteOwner, sizeof kVersionNoteOwner) == 0)
                return readDescriptor(file.subspan(std::size_t(descriptor), note.n_descsz),
                                      std::size_t(descriptor));
            at = alignedUp(descriptor + note.n_descsz, alignment);
        }
    }
    return failure(Status::NoRecord, 0);
}

VersionRecordResult readVersionRecord(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failure(Status::Unreadable, 0);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return failure(Status::Unreadable, 0);
    }
    const std::size_t size = std::size_t(info.st_size);
    if (size == 0) {
        ::close(fd);
        return readVersionRecord(Bytes{});
    }
    // Mapped rather than read: a module's file may be large and only its headers and notes are
    // looked at. Installers replace a module by renaming a new file over it, which leaves the
    // mapped one intact.
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return failure(Status::Unreadable, 0);
    VersionRecordResult r = readVersionRecord(Bytes(static_cast<const std::byte*>(mapped), size));
    ::munmap(mapped, size);
    return r;
}

VersionRecordResult readOwnVersionRecord()
{
    // The running program's file, even when it was started through a symbolic link or its path
    // has since been renamed.
    return readVersionRecord(std::filesystem::path("/proc/self/exe"));
}

} // namespace plat::shell
