// SPDX-License-Identifier: MIT
// The command line of qm-render: what to generate, which node to centre, the picture's size and
// where to write it. Parsing never throws; a bad line comes back with a message for the user.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/support/options.h"

namespace qm::render {

using tools::kMaxNodes;
using tools::kMaxSide;

// What qm-render draws and writes; the generated tree and the picture size come from TreeShape.
struct Options : tools::TreeShape {
    std::optional<long> centre; // a graph node id; none: the root
    std::string out = "render.png";
    bool help = false;
};

struct ParseResult {
    Options options;
    std::string error; // empty when the line was good
};

// Parses the arguments after the program name.
ParseResult parseOptions(const std::vector<std::string>& args);

// The usage text printed for --help and after an error.
std::string usage();

} // namespace qm::render
