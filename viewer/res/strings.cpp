// SPDX-License-Identifier: MIT
// The viewer's string table: messages, web addresses, the document string, the usage tips and
// the command prompts ("status-bar prompt\ntooltip", under the command's id).
#include "viewer/res/resources.h"

#include <span>

namespace qm::viewer::internal {

namespace {

// Puts the viewer's texts into the resource table under numeric ids. Two constant tables pair
// single ids with their texts, and addStrings walks both, then fills two runs of consecutive ids
// with one shared prompt per run. A command's prompt is tied to its menu item and shortcut by the
// number alone: 57601 stands in the menu, in the accelerator table and here. The ids in the tables
// are plain numbers rather than the names from resources.h, so an id changed there has to be
// changed here as well.
struct StringEntry {
    // Messages and prompts end up in the same string map, so an id may occur once across both
    // tables and both runs. Other resource kinds have maps of their own, which is why 121 can also
    // be the menu's id.
    unsigned id;
    // Points at a string literal, which lives as long as the program. Adjacent literals join
    // without a gap, so a text split over lines needs its space inside the quotes.
    const char* text;
};

// Messages, titles and the texts the program formats.
constexpr StringEntry kMessages[] = {
    {57344, "Corvane Quillmap Viewer"},
    {121, "Corvane Quillmap Viewer\n\nViewer\nQuillmaps (*.qmk)\n.qmk\nQuillmap.Document\n"
          "Quillmap"},
    {103, "XXXXX nodes, XXXXX spotlighted"},
    {104, "%1!d! nodes\n"},
    {105, "%1!d! nodes, %2!d! spotlighted\n"},
    {107, "https://www.quillmap.example/help/checkversion-%s"},
    {108, "Library"},
    {109, "Quillmap Tour.qmk"},
    {110, "To spotlight, enter the text to be searched in the text box.  As you enter the text, "
          "any matching nodes will be spotlighted with a visual tag.  You do not need to press "
          "this button again."},
    {111, "Can't find the required %1.  Try re-installing Quillmap Viewer."},
    {112, "%1 version %2 is too old. Version %3.%4.%5.%6 or later is required. Try re-installing "
          "Quillmap Viewer."},
    {20151, "This link is not opened: %1\nOnly web, FTP and mail addresses and files on this "
            "computer open from a link."},
    {20152, "This link opens a file on this computer:\n%1\nDo you want to open it?"},
    {20153, "This link names a program, and programs are never started from a link:\n%1"},
    {20154, "The file this link names does not exist:\n%1"},
    {114, "This node does not have a related URL to open.  You can identify which nodes have a "
          "URL by looking at the status bar while your mouse pointer is over the node.  The URL "
          "will be displayed on the left."},
    {115, "This node does not have a URL"},
    {116, "Quillmap Viewer is unable to access your email system.  You will have to send the "
          "message from your email program."},
    {117, "https://www.quillmap.example/gallery/"},
    {118, "*.qmk"},
    {119, ".qmk"},
    {122, "Using Quillmap Viewer"},
    {123, "https://www.quillmap.example/help/"},
    {124, "viewer-feedback@quillmap.example"},
    {125, "https://www.quillmap.example/create/"},
    {126, "Feedback on Quillmap Viewer %1"},
    {127, "Quillmap Viewer version [%1, %2, %3]\n\nMy comments:"},
    {128, "https://www.quillmap.example/products/"},
    {129, "Quillmap Viewer Version %1"},
    {130, "%1!d!.%2!d!.%3!d!.%4!d!"},
    {131, "[Don't forget to attach %1].  "},
    {132, "Quick tip:  Single-click on a node to center it in the window."},
    {133, "I think you'll like this information map. Download the free Quillmap Viewer at "
          "https://www.quillmap.example/viewer/download/."},
    {134, "Neat new way to see information!"},
    {135, "Quick tip:  Click-and-drag the mouse to move the entire Quillmap in the window."},
    {136, "Quick tip:  Double-click on a node to open the related web page or file in a new "
          "window.  When you roll over a node, the related URL will be displayed in the status "
          "bar below the Quillmap."},
    {137, "Quick tip:  You can also click on the space in between the nodes when centering or "
          "moving the Quillmap."},
    {138, "https://www.quillmap.example/"},
    {139, "No file opened"},
};

// Command prompts: the status bar shows the part before "\n", the tooltip the part after it.
constexpr StringEntry kPrompts[] = {
    // The spotlight bar and the view.
    {32778, "Explain node spotlighting\nExplain spotlighting"},
    {32780, "Text to be spotlighted\nSpotlight Text"},
    {32781, "Center the tree on the Root Node\nGo to Root"},
    {32782, "Visit the Quillmap web site\nQuillmap on the Web"},
    {32784, "Display long text nodes\nLong Text"},
    {32785, "Display short text nodes\nShort Text"},
    // Web pages, mail and help.
    {32772, "Learn how to create your own Quillmaps\nCreating Quillmaps"},
    {32774, "Send your comments on Quillmap Viewer by e-mail\nSend Us Feedback"},
    {32786, "Show how to use Quillmap Viewer\nUsing Quillmap Viewer"},
    {32787, "See the other products of the maker\nRelated Products"},
    {32851, "See Quillmaps published on the Web\nQuillmaps on the Web"},
    // Files, editing and windows.
    {57601, "Open an existing document\nOpen"},
    {57604, "Save a copy of the document under a new name\nSave As"},
    {57607, "Print the Quillmap\nPrint"},
    {57612, "Send the Quillmap to a friend by e-mail\nSend"},
    {57665, "Quit the application\nExit"},
    {57643, "Undo the last change of the spotlight text\nUndo"},
    {57635, "Cut the selected spotlight text and put it on the Clipboard\nCut"},
    {57634, "Copy the selected spotlight text to the Clipboard\nCopy"},
    {57637, "Paste the Clipboard's text into the spotlight text\nPaste"},
    {59392, "Show or hide the toolbar\nToggle Toolbar"},
    {59393, "Show or hide the status bar\nToggle Status Bar"},
    {57670, "Show how to use Quillmap Viewer\nHelp"},
    {57664, "Show the program's name, version and copyright\nAbout"},
};

// The library entries and the recent-file entries share one prompt each.
constexpr unsigned kFirstLibraryTree = 32791;
// Covers 32791 to 32850, the last being kCmdLastLibraryTree. The next id, 32851, has its own
// prompt in kPrompts, so a count of 61 would add a second string under it.
constexpr unsigned kLibraryTrees = 60;
// The same number as the "Recent File" item of the File menu.
constexpr unsigned kFirstRecentFile = 57616;
// Covers 57616 to 57631. The next id with a prompt of its own is 57634 (Copy), so the run can grow
// to 18 entries before it meets that one.
constexpr unsigned kRecentFiles = 16;

} // namespace

// Adds the listed texts first and the two runs after them; since the ids do not overlap, the order
// does not affect the result.
void addStrings(plat::appfw::ResourceTable& table)
{
    using Entries = std::span<const StringEntry>;
    // The two arrays differ in length and so in type; viewing each as a span gives them one type
    // that a single loop can take, without copying the entries.
    for (Entries list : {Entries(kMessages), Entries(kPrompts)})
        for (const StringEntry& e : list)
            table.addString(e.id, e.text);
    // The first pass writes 32791 and the last, with i at 59, writes 32850.
    for (unsigned i = 0; i < kLibraryTrees; ++i)
        table.addString(kFirstLibraryTree + i, "Open this Quillmap of the library\nLibrary Tree");
    // This text has no "\n", so it holds a status-bar prompt but no tooltip part.
    for (unsigned i = 0; i < kRecentFiles; ++i)
        table.addString(kFirstRecentFile + i, "Open this document");
}

} // namespace qm::viewer::internal
