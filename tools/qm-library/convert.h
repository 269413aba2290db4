// SPDX-License-Identifier: MIT
// One tree of the library: an XML tree file read into a real control (hosted offscreen, its
// classes served in this process) and written again as a published container. The pictures the
// file names as icons and thumbnails are drawn by the tool and go into the container with the
// tree. Needs a QApplication.
#pragma once

#include <string>

namespace qm::library {

// Writes the tree of the XML tree file `source` to the container `target`. False, with a
// message in `error`, when the control cannot be made, the file does not read cleanly (any
// reading error, or a picture it names that the tool has none for) or the container cannot be
// written.
bool convertTree(const std::string& source, const std::string& target, std::string& error);

} // namespace qm::library
