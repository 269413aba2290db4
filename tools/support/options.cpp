// SPDX-License-Identifier: MIT
#include "tools/support/options.h"

#include <algorithm>
#include <charconv>

namespace qm::tools {

// Turns command-line words into checked values. walkOptions pairs each option name with the word
// after it and hands both to a callback, which may pass them to takeShapeOption; that one checks
// its numbers with parseNumber. Errors travel back as text, and the first one ends the walk.
bool parseNumber(const std::string& text, long lo, long hi, long* value)
{
    // from_chars would read a minus sign itself, so without this test "-0" would pass as 0.
    if (text.empty() || text[0] == '+' || text[0] == '-')
        return false;
    long v = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end || v < lo || v > hi)
        return false;
    *value = v;
    return true;
}

std::string walkOptions(const std::vector<std::string>& args,
                        std::initializer_list<std::string_view> names, bool& help,
                        const TakeOption& take)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--help" || name == "-h") {
            help = true;
            continue;
        }
        if (std::find(names.begin(), names.end(), name) == names.end())
            return "unknown option '" + name + "'";
        if (i + 1 >= args.size())
            return "option " + name + " needs a value";
        // The next word is taken as the value whatever it looks like: "--out --help" gives --out
        // the value "--help" and leaves help unset.
        if (std::string error = take(name, args[++i]); !error.empty())
            return error;
    }
    return {};
}

bool takeShapeOption(const std::string& name, const std::string& value, TreeShape& shape,
                     std::string& error)
{
    long n = 0;
    if (name == "--nodes") {
        if (!parseNumber(value, 1, kMaxNodes, &n))
            error = "--nodes wants a whole number from 1 to " + std::to_string(kMaxNodes) +
                    ", not '" + value + "'";
        else
            shape.nodes = int(n);
    } else if (name == "--branching") {
        if (!parseNumber(value, 1, kMaxNodes, &n))
            error = "--branching wants a whole number of at least 1, not '" + value + "'";
        else
            shape.branching = int(n);
    } else if (name == "--size") {
        auto x = value.find('x');
        long w = 0, h = 0;
        // "800x600" splits at index 3 into 800 and 600; "800x600x2" fails because "600x2" has
        // trailing text. Both sides are parsed before shape changes, so a bad height leaves the
        // old width.
        if (x == std::string::npos || !parseNumber(value.substr(0, x), 1, kMaxSide, &w) ||
            !parseNumber(value.substr(x + 1), 1, kMaxSide, &h)) {
            error = "--size wants WIDTHxHEIGHT in pixels, each from 1 to " +
                    std::to_string(kMaxSide) + ", not '" + value + "'";
        } else {
            shape.width = int(w);
            shape.height = int(h);
        }
    } else {
        return false;
    }
    return true;
}

} // namespace qm::tools
