// SPDX-License-Identifier: MIT
#include "control/arbrix/version.h"

#include "platform/shell/versionrecord.h"

namespace arbrix {
namespace {

// The pairs end with the literal's own zero after an empty name.
constexpr char kStrings[] = "CompanyName\0Corvane\0"
                            "FileDescription\0Arbrix Control Module\0"
                            "FileVersion\0"
                            "2.1.0.35\0"
                            "InternalName\0Arbrix\0"
                            "LegalCopyright\0Copyright (C) Corvane\0"
                            "OriginalFilename\0libarbrix.so\0"
                            "ProductName\0Arbrix\0"
                            "ProductVersion\0"
                            "2.1.0.35\0";

} // namespace

QM_VERSION_RECORD(kFileVersion, kStrings);

} // namespace arbrix
