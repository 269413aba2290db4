// SPDX-License-Identifier: MIT
// The program's version record, read back by the about box, the feedback mail and the version
// check. It must be linked into the program itself (not a library), so that its file carries it.
#include "platform/shell/versionrecord.h"

namespace qm {
namespace {

constexpr std::uint16_t kFileVersion[4] = {3, 0, 0, 1};

// The pairs end with the literal's own zero after an empty name.
constexpr char kStrings[] = "CompanyName\0Corvane\0"
                            "FileDescription\0Quillmap Viewer\0"
                            "FileVersion\0"
                            "3.0.0.1\0"
                            "InternalName\0QuillmapViewer\0"
                            "LegalCopyright\0Copyright (C) Corvane\0"
                            "OriginalFilename\0quillmap-viewer\0"
                            "ProductName\0Quillmap Viewer\0"
                            "ProductVersion\0"
                            "3.0.0.1\0";

} // namespace

QM_VERSION_RECORD(kFileVersion, kStrings);

} // namespace qm
