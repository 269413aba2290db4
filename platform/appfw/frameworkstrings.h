// SPDX-License-Identifier: MIT
// The ids of the framework's own strings (frameworkResources()). They lie above the programs'
// ids, so loadString() reaches them when a program's table lacks them; a program may override
// one by adding its own text under the same id.
#pragma once

namespace plat::appfw {

class ResourceTable;

inline constexpr unsigned IDS_FW_READY = 0xE001;              // "Ready"
inline constexpr unsigned IDS_FW_OPEN = 0xF000;               // "Open"
inline constexpr unsigned IDS_FW_SAVE_AS = 0xF001;            // "Save As"
inline constexpr unsigned IDS_FW_SAVE_COPY_AS = 0xF002;       // "Save Copy As"
inline constexpr unsigned IDS_FW_UNTITLED = 0xF003;           // "Untitled"
inline constexpr unsigned IDS_FW_RECENT_FILE = 0xF004;        // "Recent File"
inline constexpr unsigned IDS_FW_FAILED_TO_OPEN_DOC = 0xF101; // "Failed to open document."
inline constexpr unsigned IDS_FW_FAILED_TO_SAVE_DOC = 0xF102; // "Failed to save document."
inline constexpr unsigned IDS_FW_ASK_TO_SAVE = 0xF103;        // "Save changes to %1?"
inline constexpr unsigned IDS_FW_INTERNAL_FAILURE =
    0xF108;                                                // "An internal error ended the command."
inline constexpr unsigned IDS_FW_PARSE_INT = 0xF110;       // "Please enter an integer."
inline constexpr unsigned IDS_FW_UNKNOWN_ERROR = 0xF111;   // "Unknown error (%d)."
inline constexpr unsigned IDS_FW_UNKNOWN_OPTION = 0xF120;  // "Unknown option: %1"
inline constexpr unsigned IDS_FW_MISSING_OPERAND = 0xF121; // "The option %1 lacks its arguments."
inline constexpr unsigned IDS_FW_EXTRA_ARGUMENT = 0xF122;  // "Unexpected argument: %1"
// "No printer was found. The pages can be saved as a PDF file instead."
inline constexpr unsigned IDS_FW_NO_PRINTER = 0xF130;

// Adds the texts above to `table` (frameworkResources() does this once).
void addFrameworkStrings(ResourceTable& table);

} // namespace plat::appfw
