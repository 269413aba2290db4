// SPDX-License-Identifier: MIT
// The parts of the XML tree file's reader (readArfUrl, arfstate.h) that stand on their own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace araccess::internal {

// Older writers left "&" unescaped in an href, which no XML parser accepts. `bytes` (an
// ASCII-compatible encoding) with every "&" that does not begin a reference ("&name;",
// "&#digits;", "&#xhex;") written as "&amp;"; nullopt when there is none.
std::optional<std::string> mendStrayAmpersands(std::string_view bytes);

// The encoding a file's XML declaration names: the quoted value of "encoding" in the declaration
// that opens its first 512 bytes (read as UTF-16 when the file starts with a UTF-16 byte-order
// mark, else as 8-bit text), as UTF-8; nullopt when there is none.
std::optional<std::string> declaredEncodingName(std::string_view fileStart);

// Whether a file without a byte-order mark declares an encoding other than UTF-8, UTF-16 and the
// ANSI code page's own names: the writers put such a name into the declaration and wrote ANSI
// text all the same.
bool declaresAnsiText(std::string_view bytes);

// Every "&crlf" of `text` turned back into CR LF (the writer's form of a line break).
std::string restoreLineBreaks(std::string_view text);

} // namespace araccess::internal
