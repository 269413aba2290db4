// SPDX-License-Identifier: MIT
// Line breaks: text is read with any of CR LF, LF or a lone CR, and written with CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plat::text {

// Splits `text` into lines at CR LF, LF or a lone CR. A break at the very end closes the last
// line without starting another ("a\r\n" is one line, "a\r\n\r\n" two); empty text has no lines.
// The views point into `text`.
std::vector<std::string_view> splitLines(std::string_view text);
std::vector<std::u16string_view> splitLines(std::u16string_view text);

// Joins lines with CR LF between them (none after the last).
std::string joinLines(const std::vector<std::string_view>& lines);
std::string joinLines(const std::vector<std::string>& lines);
std::u16string joinLines(const std::vector<std::u16string_view>& lines);
std::u16string joinLines(const std::vector<std::u16string>& lines);

} // namespace plat::text
