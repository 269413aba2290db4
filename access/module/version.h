// SPDX-License-Identifier: MIT
// The module's version record (platform/shell/versionrecord.h), which a version check reads from
// the library file without running any of the module's code (the module exports nothing but its
// four entry points). The hosts require at least this version of the access module.
#pragma once

#include <cstdint>

namespace araccess {

inline constexpr std::uint16_t kFileVersion[4] = {2, 1, 1, 44};

} // namespace araccess
