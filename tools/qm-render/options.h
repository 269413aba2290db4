// SPDX-License-Identifier: MIT
// The command line of qm-render: what to generate, which node to centre, the picture's size and
// where to write it. Parsing never throws; a bad line comes back with a message for the user.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qm::render {

struct Options {
    int nodes = 200;
    int branching = 4;
    std::optional<long> centre; // a graph node id; none: the root
    int width = 800;
    int height = 600;
    std::string out = "render.png";
    bool help = false;
};

// Bounds that keep a mistyped number from asking for gigabytes.
inline constexpr int kMaxNodes = 5'000'000;
inline constexpr int kMaxSide = 16384;

struct ParseResult {
    Options options;
    std::string error; // empty when the line was good
};

// Parses the arguments after the program name.
ParseResult parseOptions(const std::vector<std::string>& args);

// The usage text printed for --help and after an error.
std::string usage();

} // namespace qm::render
