// SPDX-License-Identifier: MIT
#include "platform/appfw/frameworkstrings.h"

#include "platform/appfw/resources.h"

namespace plat::appfw {

// Fills a resource table with the framework's English texts: a static array pairs ids with texts,
// and one loop hands the pairs to the table.
void addFrameworkStrings(ResourceTable& table)
{
    struct Row {
        unsigned id;
        const char* text;
    };
    // Placeholders such as %1 and %d are stored as they stand; nothing is filled in here. 59137 is
    // 0xE701, so the three ids written as plain numbers fall between IDS_FW_READY (0xE001) and
    // IDS_FW_OPEN (0xF000) and share no value with the named ones.
    static const Row rows[] = {
        {IDS_FW_READY, "Ready"},
        {IDS_FW_OPEN, "Open"},
        {IDS_FW_SAVE_AS, "Save As"},
        {IDS_FW_SAVE_COPY_AS, "Save Copy As"},
        {IDS_FW_UNTITLED, "Untitled"},
        {IDS_FW_RECENT_FILE, "Recent File"},
        {IDS_FW_FAILED_TO_OPEN_DOC, "Failed to open document."},
        {IDS_FW_FAILED_TO_SAVE_DOC, "Failed to save document."},
        {IDS_FW_ASK_TO_SAVE, "Save changes to %1?"},
        {IDS_FW_INTERNAL_FAILURE, "An internal error ended the command."},
        {IDS_FW_PARSE_INT, "Please enter an integer."},
        {IDS_FW_UNKNOWN_ERROR, "Unknown error (%d)."},
        {IDS_FW_UNKNOWN_OPTION, "Unknown option: %1"},
        {IDS_FW_MISSING_OPERAND, "The option %1 lacks its arguments."},
        {IDS_FW_EXTRA_ARGUMENT, "Unexpected argument: %1"},
        {IDS_FW_NO_PRINTER, "No printer was found. The pages can be saved as a PDF file instead."},
        // The lock-key panes of a status bar (ids 59137-59139) show these texts and are as wide as
        // them.
        {59137, "CAP"},
        {59138, "NUM"},
        {59139, "SCRL"},
    };
    for (const Row& row : rows)
        table.addString(row.id, row.text);
}

} // namespace plat::appfw
