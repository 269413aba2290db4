// SPDX-License-Identifier: MIT
// The studio's string table: messages, titles, the document string, undo labels and the command
// prompts ("status-bar prompt\ntooltip", under the command's id).
#include "studio/res/resources.h"

#include <span>

namespace qm::studio::internal {

namespace {

// One row of the string tables below. It is a plain aggregate, so the tables can be written as
// brace lists and built as constexpr data, without constructors running at start-up. The rows fill
// the members by position, so the order of the two members must stay as it is. The rows are
// grouped by subject and not sorted by id: kMessages goes from 334 back to 145, and kUndoLabels
// has 165 between 161 and 162. Code that searches the arrays directly cannot use a binary search.
struct StringEntry {
    // The number the text is stored under. It has to be unique among the strings, across all three
    // lists, the recent-file range and the strings of addPaletteDialogs, but a layout may use the
    // same number: 173 is both a string and the Node Properties layout. In kPrompts it is the
    // command id the menu items use. In kUndoLabels the id of Redo cannot be worked out from that
    // of Undo: 159 pairs with 160, but 161 with 165, 164 with 167 and 166 with 175.
    unsigned id;
    // Points to a string literal, so it stays valid for the whole run and nobody frees it. Markers
    // inside the text belong to whoever uses it. Some texts number their arguments ("%1", or
    // "%1!d!" for a number), others use printf forms such as "%d" and "%s", so a text must keep
    // the notation and argument types its caller formats with. "\n" can part fields, as in 115
    // with its seven, where a dropped field would shift the later ones. File filters part theirs
    // with "|" and end in "||".
    const char* text;
};

// Messages, titles and the texts the program formats.
constexpr StringEntry kMessages[] = {
    {115, "Quillmap Studio\nUntitled\nQMK\n QMK Files (*.qmk)\n.qmk\nQuillmapStudio.Document\n"
          "Quillmaps"},
    {119, "(multiple values)"},
    {120, "The path is too long."},
    {121, "%1 is an invalid path."},
    {122, "%1 exists and is not a directory."},
    {129, "Unknown error (%d)."},
    {131, "support@corvane.example"},
    {132, "Feedback on Quillmap Studio %1"},
    {133, "Quillmap Studio [%1, %2, %3]\n\nMy comments:"},
    {134, "Quillmap Studio is unable to access your email system.  You will have to send the "
          "message from your email program."},
    {135, "[Don't forget to attach %1]."},
    {136, "%1!d!.%2!d!.%3!d!.%4!d!"},
    {137, "Can't find the required %1.  Try re-installing Quillmap Studio."},
    {138, "%1 version %2 is too old. Version %3.%4.%5.%6 or later is required. Try re-installing "
          "Quillmap Studio."},
    {139, "Quillmap Studio Version %1"},
    {141, "https://www.corvane.example/about/"},
    {142, "Please select one node under which the data will be imported and try again."},
    {143, "Please select a single node to import the data under and try again."},
    {144, "Your Caption Here"},
    // The import of delimited files: its wizard, progress, log and messages.
    {158, ".qmp"},
    {170, "Select the file you wish to import."},
    {171, "Text Files  (*.csv; *.txt; *.prn)|*.csv;*.txt;*.prn||"},
    {172, " "},
    {173, "Column %d: %s"},
    {178, "Error while adding a link between  %s and  %s: %s\n"},
    {209, "Import"},
    {242, "Started importing data from %s\n"},
    {243, "Error while importing: %s\n"},
    {244, "Successfully imported %d lines of data.\n"},
    {245, "Cannot view the log file.  You may not have any editor set to edit .txt files, or you "
          "may be out of memory."},
    {246, "Error while adding the node %s [%s]: %s\n"},
    {247, "The import was not successful.\n"},
    {249, "The import file is empty.  To define an import, it must contain data or a header."},
    {250, "The import was not successful.  Would you like to view the log? "},
    {256, "File name required."},
    {268, "Importing data"},
    {287, "Cannot find the icon \"%s\".\n"},
    {288, "Cannot find the thumbnail \"%s\".\n"},
    {292, "Cannot view the file."},
    {304, "Imported %d lines of data. Some warnings were generated.\n"},
    {325, "You must select the columns that specify the Node ID and Parent's ID."},
    {326, "You must specify at least one level."},
    {327, "The value for \"Quantity 100\" should be greater than the one for \"Quantity 0\"."},
    {334, "An invalid color has been specified in this .csv file.\n"},
    {145, "Node Properties"},
    {148, "________________________"},
    {150, "%1!d! node(s)\n"},
    {151, "%1!d! nodes, %2!d! selected\n"},
    {152, "Neat new way to see information!"},
    {153, "I think you'll like this information map. Download the viewer at "
          "https://www.corvane.example/viewer/download/."},
    {154, "You must save your Quillmap before mailing it.  Would you like to save it now?"},
    {201, "Caption Properties"},
    {202, "Global Properties"},
    {212, "This application was not installed properly.  Please re-install."},
    // Publishing: the wizard, the page templates' file names and the transfer's texts.
    {231, "Where do you want to publish the Quillmap?"},
    {232, "Remote directory cannot be empty."},
    {233, "Publish"},
    {234, "Copying files to the host."},
    {235, "Attempting to connect to the destination."},
    {236, "Creating remote directory %1"},
    {237, "Copying %1 to %2"},
    {238, "The server must be specified."},
    {240, ".html"},
    {241, "sample.html"},
    {267, "You must save your Quillmap before publishing it.  Would you like to save it now?"},
    {329, ".qmk"},
    {330, "frameset.html"},
    {331, "netmac.html"},
    {332, "readme.txt"},
    {336, "Export to QMF"},
    {337, "Import QMF"},
    {20059, "Quillmap Files (*.qmf;*.arf)|*.qmf; *.arf||"},
    {20079, "The file %s already exists. Do you want to replace it?"},
    {20080, "Invalid FIle Format. The file %s can not be opened."},
    {20081, "Please enter a number between 0 and 100."},
    {335, "The number must be between 1 and 1638."},
    {338, "This is not a valid number."},
    {20084, "The operation failed. Internal Application Error."},
    {20141, "%1 could not be saved.\n%2"},
    {20142, "These pictures were not exported:\n%1"},
    {20143, "its name is not a plain file name"},
    {20144, "a link to another file is in its place"},
    {20145, "a side is longer than 65535 pixels, more than a JPEG file can hold"},
    {20146, "the picture could not be encoded"},
    {20147, "a device, FIFO or socket is in its place"},
    {20151, "This link is not opened: %1\nOnly web, FTP and mail addresses and files on this "
            "computer open from a link."},
    {20152, "This link opens a file on this computer:\n%1\nDo you want to open it?"},
    {20153, "This link names a program, and programs are never started from a link:\n%1"},
    {20154, "The file this link names does not exist:\n%1"},
    // The colour pop-up's titles, by the button that opens it.
    {300, "Select Node Color"},
    {251, "Select Text Color"},
    {252, "Select Link Color"},
    {253, "Select Quantity Color"},
    {254, "Select Caption Color"},
    {255, "Select Highlight Color"},
    {257, "Select Background Color"},
    // Find and Replace.
    {262, "Select Replace Color"},
    {263, "Select Find Color"},
    {20061, "No match found."},
    {20062, "Text"},
    {20063, "Color"},
    {20085, "The selected duplicate node has one or more cyclic parents within the same branch. "
            "So this operation is equivalent to the Delete Branch operation. Do you want to "
            "continue?"},
    {20086, "This node does not have a URL associated with it. Set the URL value in the Node "
            "Properties dialog."},
    {20087, "Size: %ld KB, Last Modified: %s"},
    {20088, "Some files already exist in this folder. Would you like to overwrite the existing "
            "files?"},
    {20090, "The dropped data could not be read."},
    {20092, "The data can not be added: it is larger than 64 MB or would make more than "
            "100,000 nodes."},
    {20093, "%1 can not be added to the Quillmap.\n%2"},
    {20094, "The data on the clipboard could not be read."},
};

// The labels of the Undo and Redo items: the plain pair, the shown keys and one pair per kind of
// step.
constexpr StringEntry kUndoLabels[] = {
    {116, "&Undo"},
    {117, "&Redo"},
    {155, "\tCtrl+Y"},
    {156, "\tCtrl+Z"},
    {146, "&Undo Change URL"},
    {147, "&Redo Change URL"},
    {159, "&Undo Change Node Color"},
    {160, "&Redo Change Node Color"},
    {161, "&Undo Change Text Color"},
    {165, "&Redo Change Text Color"},
    {162, "&Undo Change Tooltip"},
    {163, "&Redo Change Tooltip"},
    {164, "&Undo Change Text"},
    {167, "&Redo Change Text"},
    {166, "&Undo Change Link Color"},
    {175, "&Redo Change Link Color"},
    {168, "&Undo Change Quantity"},
    {169, "&Redo Change Quantity"},
    {176, "&Undo Change Quantity Color"},
    {177, "&Redo Change Quantity Color"},
    {179, "&Undo Import"},
    {180, "&Redo Import"},
    {181, "&Undo Delete Branch"},
    {182, "&Redo Delete Branch"},
    {183, "&Undo Cut"},
    {184, "&Redo Cut"},
    {185, "&Undo Paste as Child"},
    {186, "&Redo Paste as Child"},
    {187, "&Undo Add Child"},
    {188, "&Redo Add Child"},
    {189, "&Undo Insert Sibling"},
    {190, "&Redo Insert Sibling"},
    {191, "&Undo Insert Parent"},
    {192, "&Redo Insert Parent"},
    {193, "&Undo Delete Only Selected Node"},
    {194, "&Redo Delete Only Selected Node"},
    {197, "&Undo Paste as Sibling"},
    {198, "&Redo Paste as Sibling"},
    {199, "&Undo Paste as Duplicates"},
    {200, "&Redo Paste as Duplicates"},
    {203, "&Undo Change Caption Text"},
    {204, "&Redo Change Caption Text"},
    {205, "&Undo Change Caption Font "},
    {206, "&Redo Change Caption Font "},
    {207, "&Undo Change Caption Color"},
    {208, "&Redo Change Caption Color"},
    {213, "&Undo Change Text Font"},
    {214, "&Redo Change Text Font"},
    {215, "&Undo Change Layout"},
    {216, "&Redo Change Layout"},
    {217, "&Undo Change Stretch Factor"},
    {218, "&Redo Change Stretch Factor"},
    {219, "&Undo Change Thumbnail Position"},
    {220, "&Redo Change Thumbnail Position"},
    {221, "&Undo Change Text Length"},
    {222, "&Redo Change Text Length"},
    {223, "&Undo Change Highlight Color"},
    {224, "&Redo Change Highlight Color"},
    {225, "&Undo Change Background Color"},
    {226, "&Redo Change Background Color"},
    {227, "&Undo Change Base URL"},
    {228, "&Redo Change Base URL"},
    {229, "&Undo Change Quantity Style"},
    {230, "&Redo Change Quantity Style"},
    {260, "&Undo Replace Text"},
    {261, "&Redo Replace Text"},
    {264, "&Undo Replace Color"},
    {265, "&Redo Replace Color"},
    {20068, "&Undo Move Sibling"},
    {20069, "&Redo Move Sibling"},
    {20070, "&Undo Change Icon"},
    {20071, "&Redo Change Icon"},
    {20072, "&Undo Change Thumbnail"},
    {20073, "&Redo Change Thumbnail"},
    {20077, "&Undo Remove Duplicate"},
    {20078, "&Redo Remove Duplicate"},
    {20082, "&Undo Drop"},
    {20083, "&Redo Drop"},
};

// Command prompts: the status bar shows the part before "\n", the tooltip the part after it.
constexpr StringEntry kPrompts[] = {
    // Tree editing, selection and properties.
    {32773, "Inserts the clipboard content as siblings of the node\nPaste as Sibling"},
    {32774, "Deletes the selected nodes, adding their children to their parents\nDelete Node Only"},
    {32776, "Selects all the children of the node\nSelect Children"},
    {32777, "Selects all the descendants of the node\nSelect Branch"},
    {32778, "Selects the parent of the node\nSelect Parent"},
    {32779, "Selects the first child of the node\nSelect First Child"},
    {32780, "Selects the next sibling of the node\nSelect Next Sibling"},
    {32781, "Selects the previous sibling of the node\nSelect Previous Sibling"},
    {32782, "Selects and centers the Root\nCenter on Root"},
    {32784, "Centers the tree on the node\nCenter"},
    {32785, "Adds a new child node\nAdd Child"},
    {32786, "Inserts a new node as a sibling node\nInsert Sibling"},
    {32787, "Insert references to the nodes copied on the clipboard as children\nPaste as "
            "Duplicate"},
    {32789, "Deletes the selected branches\nDelete Branch"},
    {32791, "Imports from a file\nImport"},
    {32807, "Inserts a new node between the selected nodes and their parents\nInsert Parent"},
    {32822, "Exports the tree to a *.qmf file (Quillmap in  XML format)\nExport to XML"},
    {57634, "Copy the selection and put it on the Clipboard\nCopy"},
    {57635, "Cut the selection and put it on the Clipboard\nCut"},
    {57637, "Inserts clipboard contents as a child of the node\nPaste as Child"},
    {57643, "Undo the last action\nUndo"},
    {57644, "Redo the previously undone action\nRedo"},
    {32823, "Removes the node from this parent and keeps it under its other parents\nRemove "
            "Duplicate"},
    {57641, "Replace specific text with different text\nReplace"},
    {57636, "Find text or colors in the nodes and replace them\nFind and Replace"},
    {32799, "Shows the properties of the selected nodes\nNode Properties"},
    {32788, "Shows the properties of the caption\nCaption Properties"},
    {32772, "Shows the properties of the whole tree\nGlobal Properties"},
    {32821, "Opens a Quillmap XML file as a new document\nImport QMF File"},
    {32793, "Publishes the Quillmap for viewing on the Web\nPublish for the Web"},
    {32802, "Sends your comments on Quillmap Studio by e-mail\nSend Us Feedback"},
    // Files, printing, windows and help.
    {57600, "Create a new document\nNew"},
    {57601, "Open an existing document\nOpen"},
    {57602, "Close the active document\nClose"},
    {57603, "Save the active document\nSave"},
    {57604, "Save the active document under a new name\nSave As"},
    {57606, "Change the printer and printing options\nPrint Setup"},
    {57607, "Print the active document\nPrint"},
    {57609, "Show the pages as they will be printed\nPrint Preview"},
    {57612, "Send the active document by e-mail\nSend"},
    {57665, "Quit the application; asks to save changed documents\nExit"},
    {57650, "Arrange the windows so that they overlap\nCascade Windows"},
    {57651, "Arrange the windows side by side\nTile Windows"},
    {59392, "Show or hide the toolbar\nToggle Toolbar"},
    {59393, "Show or hide the status bar\nToggle Status Bar"},
    {57670, "Show the help contents\nHelp Contents"},
    {57664, "Show the program's name, version and copyright\nAbout"},
};

// The recent-file entries take the ids from 57616 up, one per entry.
constexpr unsigned kFirstRecentFile = 57616;
// With 16 entries the range runs from 57616 to 57631. The next id in use is 57634, the prompt of
// Copy, so the count can grow to 18 (last id 57633) before the loop in addStrings would add a
// second text under a command's id. The first id must also stay equal to the one recentFiles()
// gives its menu item in menus.cpp.
constexpr unsigned kRecentFileIds = 16;

} // namespace

// Passes each text on exactly as written: placeholders, "&" marks and line breaks are left for the
// code that shows the string. Since ids do not repeat between the lists, the order in which they
// are added has no effect. The command ids in menus.cpp have their prompts here, the recent-file
// item through the last loop, so a new menu command needs a row in kPrompts as well. The keys of
// the undo labels are kept apart: 156 is Ctrl+Z for Undo and 155 is Ctrl+Y for Redo, the reverse
// of the order of 116 and 117.
void addStrings(plat::appfw::ResourceTable& table)
{
    using Entries = std::span<const StringEntry>;
    // The three arrays differ in length and so in type, and could not stand in one brace list as
    // they are. A span reduces each to a pointer and a count, which gives them a common type and
    // lets one loop serve them all without copying a row. The lengths come from the arrays
    // themselves, so a row added to a table is picked up with no count to update. A new table,
    // however, is loaded only once it is named in this list.
    for (Entries list : {Entries(kMessages), Entries(kUndoLabels), Entries(kPrompts)})
        for (const StringEntry& e : list)
            table.addString(e.id, e.text);
    // Gives each recent-file id the same prompt: `i` runs from 0 to 15, so the first text goes to
    // 57616 and the last to 57631. The ids are filled whether or not that many files are listed,
    // because the list itself changes while the program runs and the table is loaded once at
    // start-up. Unlike the rows of kPrompts, this text has no "\n" and therefore no tooltip part.
    for (unsigned i = 0; i < kRecentFileIds; ++i)
        table.addString(kFirstRecentFile + i, "Open this document");
}

} // namespace qm::studio::internal
