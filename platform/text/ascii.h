// SPDX-License-Identifier: MIT
// Comparisons that ignore the case of ASCII letters only, as names in file formats are compared
// ("UTF-16" and "utf-16", "ARBRIX" and "arbrix"); other characters must match exactly.
#pragma once

#include <string_view>

namespace plat::text {

constexpr char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

// `text` against ASCII `name`: a unit outside ASCII never matches.
constexpr bool equalsIgnoringAsciiCase(std::u16string_view text, std::string_view name)
{
    if (text.size() != name.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] >= 0x80 || asciiLower(static_cast<char>(text[i])) != asciiLower(name[i]))
            return false;
    return true;
}

} // namespace plat::text
