// SPDX-License-Identifier: MIT
#include "tools/qm-render/options.h"

namespace qm::render {

using tools::parseNumber;

std::string usage()
{
    // The limits come from the constants, but the defaults are typed in by hand, so a changed
    // default in Options or TreeShape has to be changed here too.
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
    // Values land in the result as they are read, so after an error the options may be half
    // filled; main looks at the error first.
    Options& o = r.options;
    r.error = tools::walkOptions(
        args, {"--nodes", "--branching", "--centre", "--size", "--out"}, o.help,
        [&o](const std::string& name, const std::string& value) -> std::string {
            std::string error;
            // True ends the handling of this option, and the error goes back as it stands, empty
            // when there is none.
            if (tools::takeShapeOption(name, value, o, error))
                return error;
            long n = 0;
            if (name == "--centre") {
                // Only the range is checked here: 0 and 2147483648 are refused, while an id the
                // tree lacks is found by main after building it.
                if (!parseNumber(value, 1, 0x7FFFFFFF, &n))
                    return "--centre wants a node id (a positive whole number), not '" + value +
                           "'";
                o.centre = n;
            } else {
                // Whatever is not matched above counts as --out, so a new name in the list needs
                // its own branch.
                if (value.empty())
                    return "--out wants a file name";
                o.out = value;
            }
            return {};
        });
    return r;
}

} // namespace qm::render
