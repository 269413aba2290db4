// SPDX-License-Identifier: MIT
// The module's version record, carried as an ELF note so that a version check can read it from
// the library file without running any of the module's code (the module exports nothing but its
// four entry points). The layout is the control module's (control/arbrix/version.h):
//
//   section ".note.quillmap.version", note owner "Quillmap", note type kVersionNoteType; its
//   descriptor is 13 little-endian 32-bit words of fixed file information (signature
//   0xFEEF04BD, structure version, file version high and low, product version high and low,
//   flags mask, flags, OS, file type, subtype, date high and low), then string pairs
//   "Name\0Value\0", ended by an empty name, padded with zeros to a multiple of 4 bytes.
//
// File version 2.1.1.44 is high word 0x00020001 (2.1), low word 0x0001002C (1.44); the hosts
// require at least this version of the access module.
#pragma once

#include <cstdint>

namespace araccess {

inline constexpr char kVersionNoteSection[] = ".note.quillmap.version";
inline constexpr char kVersionNoteOwner[] = "Quillmap";
inline constexpr std::uint32_t kVersionNoteType = 1;

inline constexpr std::uint16_t kFileVersion[4] = {2, 1, 1, 44};

} // namespace araccess
