// SPDX-License-Identifier: MIT
// The studio's menus: 115 while a document is open, 114 without one, 147 the view's context menu.
// The text after "\t" is the key column the item shows.
#include "studio/res/resources.h"

namespace qm::studio::internal {

namespace {

using plat::appfw::item;
using plat::appfw::Menu;
using plat::appfw::MenuEntry;
using plat::appfw::popup;
using plat::appfw::separator;

// The framework puts the recent-file list in place of this item.
MenuEntry recentFiles()
{
    // 57616 is the first of the ids 57616 to 57631 that addStrings gives the prompt "Open this
    // document". The text here is only a placeholder.
    return item(57616, "Recent File");
}

// Both documentMenu and emptyMenu end with this pop-up, so a change to Help shows with and without
// an open document. Each call builds a new entry, so the two menus share no data.
MenuEntry helpMenu()
{
    // "&" marks the letter that picks the item from the keyboard. C, S and A are in use here, so a
    // further item needs another letter.
    return popup("&Help", {item(57670, "&Contents"), separator(), item(32802, "&Send Us Feedback"),
                           item(57664, "&About Quillmap Studio...")});
}

// Each item pairs a command id with its text. The keys after "\t" are display text, while the
// accelerator tables are filled apart by addAccelerators, so a changed key has to be changed in
// both places.
Menu documentMenu()
{
    // The three Properties commands stand under both Quillmap and View with the same ids, 32799,
    // 32788 and 32772. Caption and Global take other mnemonics under Quillmap, where "&Children"
    // and "Siblin&g" already use C and G. Undo and Redo start with plain labels; the labels for
    // each kind of step are in strings.cpp.
    return {
        popup("&File",
              {item(57600, "&New\tCtrl+N"), item(57601, "&Open...\tCtrl+O"), item(57602, "&Close"),
               item(57603, "&Save\tCtrl+S"), item(57604, "Save &As..."), separator(),
               item(57607, "&Print...\tCtrl+P"), item(57609, "Print Pre&view"),
               item(57606, "P&rint Setup..."), separator(), item(57612, "Sen&d..."), separator(),
               recentFiles(), separator(), item(57665, "E&xit")}),
        popup("&Edit", {item(57643, "&Undo\tCtrl+Z"), item(57644, "&Redo\tCtrl+Y"), separator(),
                        item(57635, "Cu&t\tCtrl+X"), item(57634, "&Copy\tCtrl+C"),
                        item(57637, "&Paste as Child\tCtrl+V"), item(32773, "P&aste as Sibling"),
                        item(32787, "Paste as &Duplicate"), separator(),
                        item(57636, "&Find and Replace...\tCtrl+F")}),
        popup("&Quillmap", {item(32785, "&Add Child\tCtrl+A"),
                            item(32786, "&Insert Sibling\tCtrl+I"),
                            item(32807, "I&nsert Parent\tShift+Ctrl+I"),
                            separator(),
                            item(32789, "&Delete Branch\tCtrl+D"),
                            item(32774, "D&elete Only Selected Node\tShift+Ctrl+D"),
                            item(32823, "&Remove Duplicate From This Parent\tCtrl+R"),
                            separator(),
                            item(32776, "Select &Children\tF3"),
                            item(32777, "Select &Branch\tF4"),
                            item(32778, "Select &Parent\tF5"),
                            item(32779, "Select &First Child\tF6"),
                            item(32781, "Select Pre&vious Sibling\tF7"),
                            item(32780, "Select Next Siblin&g\tF8"),
                            separator(),
                            item(32784, "Cen&ter on Node\tF2"),
                            item(32782, "Center on &Root Node\tShift+F2"),
                            separator(),
                            item(32799, "&Node Properties"),
                            item(32788, "Capti&on Properties"),
                            item(32772, "G&lobal Properties")}),
        popup("&Tools", {item(32791, "&Import Branch..."), item(32821, "Import &QMF File..."),
                         item(32822, "&Export to QMF File..."), separator(),
                         item(32793, "&Publish for the Web...")}),
        popup("&View", {item(59392, "&Toolbar"), item(59393, "&Status Bar"), separator(),
                        item(32799, "&Node Properties"), item(32788, "&Caption Properties"),
                        item(32772, "&Global Properties")}),
        popup("&Window", {item(57650, "&Cascade"), item(57651, "&Tile")}),
        helpMenu(),
    };
}

// Leaves out the commands that work on an open document, such as Save, Edit and Publish. Import
// QMF File stays because it opens its file as a new document.
Menu emptyMenu()
{
    // The pop-ups are ordered differently from documentMenu: View is second here and fifth there,
    // and Tools follows View instead of preceding it. Code that finds a pop-up by position has to
    // know which of the two menus it holds.
    return {
        popup("&File", {item(57600, "&New\tCtrl+N"), item(57601, "&Open...\tCtrl+O"), separator(),
                        recentFiles(), separator(), item(57665, "E&xit")}),
        popup("&View", {item(59392, "&Toolbar"), item(59393, "&Status Bar")}),
        popup("&Tools", {item(32821, "Import &QMF File...")}),
        helpMenu(),
    };
}

// The view shows the first pop-up of this menu; its own title is never seen.
Menu contextMenu()
{
    // The outer list holds a single pop-up, which is the one the view takes. Its items reuse
    // command ids from documentMenu, so a renamed command needs its text changed in both. Insert
    // Parent differs between them only in its mnemonic.
    return {
        popup("Node", {item(57635, "Cu&t\tCtrl+X"),
                       item(57634, "&Copy\tCtrl+C"),
                       item(57637, "&Paste as Child\tCtrl+V"),
                       item(32773, "P&aste as Sibling"),
                       item(32787, "Paste as &Duplicate"),
                       separator(),
                       item(32785, "&Add Child\tCtrl+A"),
                       item(32786, "&Insert Sibling\tCtrl+I"),
                       item(32807, "Insert &Parent\tShift+Ctrl+I"),
                       separator(),
                       item(32789, "&Delete Branch\tCtrl+D"),
                       item(32774, "D&elete Only Selected Node\tShift+Ctrl+D"),
                       item(32823, "&Remove Duplicate From This Parent\tCtrl+R"),
                       separator(),
                       item(32776, "Select &Children\tF3"),
                       item(32777, "Select &Branch\tF4"),
                       separator(),
                       item(32784, "Cen&ter on Node\tF2"),
                       item(32782, "Center on &Root Node\tShift+F2"),
                       separator(),
                       item(32791, "&Import Branch..."),
                       separator(),
                       item(32799, "&Node Properties")}),
    };
}

} // namespace

// The three builders share no state, so the order of the calls does not matter. Menus and strings
// are added through separate calls, which lets 115 name both the document menu and the document
// string.
void addMenus(plat::appfw::ResourceTable& table)
{
    table.addMenu(kDocType, documentMenu());
    table.addMenu(kMainFrame, emptyMenu());
    table.addMenu(kContextMenu, contextMenu());
}

} // namespace qm::studio::internal
