// SPDX-License-Identifier: MIT
// The command-line pieces the development tools share: "--name value" options with -h and
// --help, whole numbers within bounds, and the generated tree and picture size of the tools that
// draw one. Nothing here throws; a bad line comes back as a message for the user.
//
//   std::string error = qm::tools::walkOptions(args, {"--nodes", "--out"}, options.help,
//       [&](const std::string& name, const std::string& value) -> std::string { ... });
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qm::tools {

// Bounds that keep a mistyped number from asking for gigabytes.
inline constexpr int kMaxNodes = 5'000'000;
inline constexpr int kMaxSide = 16384;

// A whole decimal number in [lo, hi]; no sign, no spaces, no trailing text.
bool parseNumber(const std::string& text, long lo, long hi, long* value);

// Takes one option's value: the message for the user, empty when the value is good.
using TakeOption = std::function<std::string(const std::string& name, const std::string& value)>;

// Walks `args` (after the program name): -h and --help set `help`; every other argument is an
// option of `names` followed by its value, handed to `take`. The first message: an unknown
// option, one without its value, or what `take` answers; empty when the line was good.
std::string walkOptions(const std::vector<std::string>& args,
                        std::initializer_list<std::string_view> names, bool& help,
                        const TakeOption& take);

// The generated tree and the size of the picture or window it is drawn in.
struct TreeShape {
    int nodes = 200;
    int branching = 4;
    int width = 800;
    int height = 600;
};

// --nodes N, --branching B and --size WxH into `shape`. False when `name` is none of them; else
// true, with `error` set when the value is bad.
bool takeShapeOption(const std::string& name, const std::string& value, TreeShape& shape,
                     std::string& error);

} // namespace qm::tools
