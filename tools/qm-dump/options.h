// SPDX-License-Identifier: MIT
// The command line of qm-dump: the file or URL to read, how to read it, and an optional write of
// what was read. Parsing never throws; a bad line comes back with a message for the user.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qm::dump {

// ARV text, the published container, the XML tree file.
enum class Format { Arv, Qmk, Qmf };

struct Options {
    std::string source;                // a local path or a URL
    std::optional<Format> readFormat;  // --format arv|qmk|qmf; else by the source (formatOf)
    std::optional<long> warningLevel;  // --warning-level N, put before the read
    bool designTemplate = false;       // --template: read and write design templates (qmf only)
    std::optional<Format> writeFormat; // --write arv|qmk|qmf OUT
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

// The format's name on the command line and in the JSON ("arv", "qmk", "qmf").
std::string formatName(Format format);

// The format a source is read as: by its extension (.arv, .qmk, .qmf, any letter case), else by
// its first bytes (`head`, empty when the source is not a local file): a container's magic number
// means a container, an XML declaration (8-bit or UTF-16 with its byte-order mark) an XML tree
// file, anything else ARV text.
Format formatOf(const std::string& source, const std::string& head);

} // namespace qm::dump
