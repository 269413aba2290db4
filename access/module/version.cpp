// SPDX-License-Identifier: MIT
#include "access/module/version.h"

#include "platform/shell/versionrecord.h"

namespace araccess {
namespace {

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

} // namespace

QM_VERSION_RECORD(kFileVersion, kStrings);

} // namespace araccess
