// SPDX-License-Identifier: MIT
// The command line of qm-dump: the file or URL to read and an optional write of what was read.
// Parsing never throws; a bad line comes back with a message for the user.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qm::dump {

enum class Format { Arv, Qmk };

struct Options {
    std::string source;                // a local path or a URL
    std::optional<Format> writeFormat; // --write arv|qmk OUT
    std::string writePath;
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

// The format a source is read as: by its extension (.arv, .qmk, any letter case), else by its
// first bytes (`head`, empty when the source is not a local file): a container's magic number
// means a container, anything else ARV text.
Format formatOf(const std::string& source, const std::string& head);

} // namespace qm::dump
