// SPDX-License-Identifier: MIT
// The node data's own tree file: a small XML document in the ANSI code page with one element per
// node, its attributes, and one locator per link. ArDataStandard::WriteFile composes it and
// ReadFile rebuilds the graph from it; this header holds the parts that need no graph: the text
// and colour forms the file uses, and the parsed model of a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"
#include "platform/gdi/gdi.h"

namespace arbrix::internal {

// A text as the file holds it: Windows-1252 bytes, with the XML markup characters, tab, CR and LF
// written as references so that they read back as they were, and every character the code page
// lacks written as a character reference. Control characters that XML cannot carry at all
// (U+0001-U+001F but tab, CR, LF; U+FFFE, U+FFFF) are written as '?'.
std::string dataFileText(std::u16string_view text);

// "rrggbb" in lower-case hexadecimal, from a COLORREF (0x00BBGGRR).
std::string dataFileColour(COLORREF rgb);

// One locator of a node element: the link between the element's node and another node.
struct DataFileLocator {
    bool parentRole = false;         // the element's node is the link's parent (ROLE="parent")
    LONG other = 0;                  // IDREF: the other node's id in the file
    COLORREF colour = 0;             // LINKCOLOR, black when absent
    LONG style = 0;                  // LINKSTYLE: solid 0, dotted 1, or a number
    LONG thickness = 1;              // LINKTHICKNESS
    std::optional<std::string> data; // the locator's data block (UTF-8)
    std::string href;                // HREF: a further file to read, empty when none
};

// One node element. Texts are UTF-8.
struct DataFileNode {
    LONG id = 0; // ID: the node's id in the file, at least 1
    std::optional<COLORREF> fill;
    std::optional<COLORREF> textColour;
    LONG image = -1;
    LONG thumbnail = -1;
    std::optional<std::string> text;
    std::optional<std::string> toolTip;
    std::optional<std::string> data;
    std::vector<DataFileLocator> locators;
};

enum class DataFileStatus {
    Ok,
    Utf16,       // the bytes are UTF-16 text, which the file never is
    BadFormat,   // not a data tree file: no XML declaration first, ill-formed, or a bad value
    OutOfMemory, // the parser ran out of memory
};

// What ReadFile takes, the first file and each linked one alike; a file beyond either bound fails
// the read as a malformed one does (8204 "XML file format error"). The format holds a few
// hundred bytes per node and about three elements per node (the node and its locators): the
// defaults take trees of more than 2 * 10^6 nodes, while a hostile file of tiny elements is
// stopped before it is held node by node.
struct DataFileLimits {
    std::uintmax_t bytes = std::uintmax_t{1} << 30; // 1 GiB
    std::uintmax_t elements = std::uintmax_t{1} << 23;
};
// The bounds the reads use; tests lower them to show what lies past them.
DataFileLimits& dataFileLimits();

// Parses the bytes of a data tree file into `nodes` (in file order), in one pass without a tree.
DataFileStatus parseDataFile(std::string_view bytes, std::vector<DataFileNode>* nodes,
                             const DataFileLimits& limits = dataFileLimits());

} // namespace arbrix::internal
