// SPDX-License-Identifier: MIT
// The command line of qm-container: what the hosted control shows (a generated tree or a data
// tree file), the window's size, properties to set by name, and an optional screenshot and
// printed page. Parsing never throws; a bad line comes back with a message for the user.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/variant.h"
#include "tools/support/options.h"

namespace qm::container {

using tools::kMaxNodes;
using tools::kMaxSide;

// What qm-container shows and does; the generated tree and the window size come from TreeShape.
struct Options : tools::TreeShape {
    std::optional<std::string> file; // a data tree file read through DataLocator, instead
    std::vector<std::pair<std::string, std::string>> sets; // --set Name=Value, in order
    std::optional<std::string> screenshot;                 // a PNG to write, then exit
    std::optional<std::string> print;                      // a PDF page to print, then exit
    std::optional<std::string> templateFile; // a control property stream loaded at creation
    std::vector<std::pair<int, int>> clicks; // --click X,Y: left clicks before any output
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

// The value of a --set: VT_BOOL for "true" or "false" (any case), VT_I4 for a whole decimal
// number in the 32-bit range or "0x" and up to 8 hex digits (taken as 32 bits, so colours like
// 0x80000005 fit), VT_R8 for any other decimal number, else the text as VT_BSTR.
plat::com::Variant valueFromText(std::string_view text);

} // namespace qm::container
