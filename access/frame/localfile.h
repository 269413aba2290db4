// SPDX-License-Identifier: MIT
// The readers' rule for a source: a local file when a regular file of that name exists, else a
// URL.
#pragma once

#include <string>

namespace araccess {

// True when `path` (UTF-8 bytes) names an existing regular file.
bool isLocalFile(const std::string& path);

} // namespace araccess
