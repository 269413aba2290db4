// SPDX-License-Identifier: MIT
#include "platform/text/lines.h"

namespace plat::text {

namespace {

// Cuts text into lines and puts lines back together, through two templates that each serve 8-bit
// and 16-bit characters. The public functions only pick the template arguments. split hands out
// views into the caller's text, while join builds a new string, so the lines given to join may be
// such views.
template <class Char>
std::vector<std::basic_string_view<Char>> split(std::basic_string_view<Char> text) {
    std::vector<std::basic_string_view<Char>> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        Char c = text[i];
        if (c != Char('\r') && c != Char('\n')) {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        // CR LF is one break, so both units are skipped together: in "a\r\nb" the next line starts
        // at index 3. The bounds check comes before the look ahead, so a CR in last place is taken
        // alone.
        i += c == Char('\r') && i + 1 < text.size() && text[i + 1] == Char('\n') ? 2 : 1;
        start = i;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// Char can't be deduced from Line, which may be a string or a view, so callers name it.
template <class Char, class Line>
std::basic_string<Char> join(const std::vector<Line>& lines) {
    std::basic_string<Char> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out += {Char('\r'), Char('\n')};
        out += lines[i];
    }
    return out;
}

} // namespace

std::vector<std::string_view> splitLines(std::string_view text) {
    return split(text);
}
std::vector<std::u16string_view> splitLines(std::u16string_view text) {
    return split(text);
}

std::string joinLines(const std::vector<std::string_view>& lines) {
    return join<char>(lines);
}
std::string joinLines(const std::vector<std::string>& lines) {
    return join<char>(lines);
}
std::u16string joinLines(const std::vector<std::u16string_view>& lines) {
    return join<char16_t>(lines);
}
std::u16string joinLines(const std::vector<std::u16string>& lines) {
    return join<char16_t>(lines);
}

} // namespace plat::text
