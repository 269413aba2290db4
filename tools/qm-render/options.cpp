// SPDX-License-Identifier: MIT
#include "tools/qm-render/options.h"

#include <charconv>

namespace qm::render {

namespace {

// A whole decimal number in [lo, hi]; no sign, no spaces, no trailing text.
bool parseNumber(const std::string& text, long lo, long hi, long* value)
{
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

} // namespace

std::string usage()
{
    return "usage: qm-render [--nodes N] [--branching B] [--centre ID] [--size WxH] "
           "[--out file.png]\n"
           "  --nodes N      nodes in the generated tree, root included (default 200, at most " +
           std::to_string(kMaxNodes) +
           ")\n"
           "  --branching B  children per inner node (default 4)\n"
           "  --centre ID    the graph node id drawn at the centre (default: the root)\n"
           "  --size WxH     picture size in pixels (default 800x600, each side at most " +
           std::to_string(kMaxSide) +
           ")\n"
           "  --out FILE     the PNG to write (default render.png)\n";
}

ParseResult parseOptions(const std::vector<std::string>& args)
{
    ParseResult r;
    auto fail = [&r](std::string message) {
        r.error = std::move(message);
        return r;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--help" || name == "-h") {
            r.options.help = true;
            continue;
        }
        if (name != "--nodes" && name != "--branching" && name != "--centre" && name != "--size" &&
            name != "--out")
            return fail("unknown option '" + name + "'");
        if (i + 1 >= args.size())
            return fail("option " + name + " needs a value");
        const std::string& value = args[++i];
        long n = 0;
        if (name == "--nodes") {
            if (!parseNumber(value, 1, kMaxNodes, &n))
                return fail("--nodes wants a whole number from 1 to " + std::to_string(kMaxNodes) +
                            ", not '" + value + "'");
            r.options.nodes = int(n);
        } else if (name == "--branching") {
            if (!parseNumber(value, 1, kMaxNodes, &n))
                return fail("--branching wants a whole number of at least 1, not '" + value + "'");
            r.options.branching = int(n);
        } else if (name == "--centre") {
            if (!parseNumber(value, 1, 0x7FFFFFFF, &n))
                return fail("--centre wants a node id (a positive whole number), not '" + value +
                            "'");
            r.options.centre = n;
        } else if (name == "--size") {
            auto x = value.find('x');
            long w = 0, h = 0;
            if (x == std::string::npos || !parseNumber(value.substr(0, x), 1, kMaxSide, &w) ||
                !parseNumber(value.substr(x + 1), 1, kMaxSide, &h))
                return fail("--size wants WIDTHxHEIGHT in pixels, each from 1 to " +
                            std::to_string(kMaxSide) + ", not '" + value + "'");
            r.options.width = int(w);
            r.options.height = int(h);
        } else {
            if (value.empty())
                return fail("--out wants a file name");
            r.options.out = value;
        }
    }
    return r;
}

} // namespace qm::render
