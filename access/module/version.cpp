// SPDX-License-Identifier: MIT
#include "access/module/version.h"

#include <cstddef>

namespace araccess {
namespace {

constexpr std::uint32_t high(const std::uint16_t (&v)[4])
{
    return std::uint32_t(v[0]) << 16 | v[1];
}
constexpr std::uint32_t low(const std::uint16_t (&v)[4])
{
    return std::uint32_t(v[2]) << 16 | v[3];
}

// The pairs end with the literal's own zero after an empty name.
constexpr char kStrings[] = "CompanyName\0Corvane\0"
                            "FileDescription\0ArAccessArx Module\0"
                            "FileVersion\0"
                            "2.1.1.44\0"
                            "InternalName\0ArAccessArx\0"
                            "LegalCopyright\0Copyright (C) Corvane\0"
                            "OriginalFilename\0libaraccessarx.so\0"
                            "ProductName\0ArAccessArx Module\0"
                            "ProductVersion\0"
                            "2.1.1.44\0";

constexpr std::size_t padded(std::size_t n)
{
    return (n + 3) & ~std::size_t(3);
}

struct Descriptor {
    std::uint32_t fixed[13];
    char strings[padded(sizeof kStrings)];
};

struct VersionNote {
    std::uint32_t nameSize;
    std::uint32_t descriptorSize;
    std::uint32_t type;
    char name[padded(sizeof kVersionNoteOwner)];
    Descriptor descriptor;
};

constexpr Descriptor makeDescriptor()
{
    Descriptor d{};
    const std::uint32_t fixed[13] = {
        0xFEEF04BD, // signature
        0x00010000, // structure version
        high(kFileVersion),
        low(kFileVersion),
        high(kFileVersion),
        low(kFileVersion), // product version
        0x3F,              // flags mask
        0,                 // flags: a release build
        0x00040004,        // OS: 32-bit Windows NT, as the hosts' version check expects
        2,                 // file type: a library
        0,                 // subtype
        0,
        0, // date
    };
    for (int i = 0; i < 13; ++i)
        d.fixed[i] = fixed[i];
    for (std::size_t i = 0; i < sizeof kStrings; ++i)
        d.strings[i] = kStrings[i];
    return d;
}

constexpr VersionNote makeNote()
{
    VersionNote n{};
    n.nameSize = sizeof kVersionNoteOwner;
    n.descriptorSize = sizeof(Descriptor);
    n.type = kVersionNoteType;
    for (std::size_t i = 0; i < sizeof kVersionNoteOwner; ++i)
        n.name[i] = kVersionNoteOwner[i];
    n.descriptor = makeDescriptor();
    return n;
}

} // namespace

// Kept by "used" although nothing refers to it: the loader and the version check read it by its
// section.
[[gnu::used, gnu::section(".note.quillmap.version"),
  gnu::aligned(4)]] constexpr VersionNote kVersionNote = makeNote();

} // namespace araccess
