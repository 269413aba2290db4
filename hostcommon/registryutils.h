// SPDX-License-Identifier: MIT
// Reading registry values with defaults. Names match without regard to case; a null or empty
// value name reads the key's default value.
//
//   DWORD tips = qm::ReadRegistryDword(settings.get(), "Show Tips", 1);
//   QString folder;
//   if (qm::ReadRegistryPath(paths.get(), "Templates", folder, true))
//       ...; // folder ends with "/"
#pragma once

#include <QString>

#include "platform/registry/registry.h"

namespace qm {

// Value `name` of `key` read as 4 bytes (its type is not looked at), or `fallback` when it is
// missing, longer than 4 bytes or cannot be read. A shorter value is widened with zeros.
DWORD ReadRegistryDword(plat::registry::HKEY key, const char* name, DWORD fallback);

// Value `name` of `key` as UTF-8 text up to its first zero, or `fallback` when it is missing or
// cannot be read.
QString ReadRegistryString(plat::registry::HKEY key, const char* name, const QString& fallback);

// A path kept in value `name` of `key`: true and the path in `path` only when the value is a
// REG_SZ of at most 260 bytes with its zero; with `addSeparator` a "/" is appended unless present.
// On failure `path` is unchanged.
bool ReadRegistryPath(plat::registry::HKEY key, const char* name, QString& path, bool addSeparator);

// The default value of key `keyPath` under HKEY_CLASSES_ROOT in `value` (empty when the key has
// none). Answers the error of opening the key, leaving `value` unchanged when it failed.
LONG ReadClassesRootDefault(const char* keyPath, QString& value);

} // namespace qm
