// SPDX-License-Identifier: MIT
// The studio's menus, accelerator tables, prompts, toolbar and form layout, checked against the
// command table written out here row by row.
#include "studio/res/resources.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeySequence>

namespace {

using plat::appfw::Accelerator;
using plat::appfw::AcceleratorTable;
using plat::appfw::DialogControl;
using plat::appfw::Menu;
using plat::appfw::MenuEntry;
using plat::appfw::ResourceTable;

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// One shortcut of a command. There is no flag for table 115, because every key listed is expected
// there; the two flags say which of the smaller tables hold it as well. Ctrl+Y, with false and
// true, belongs to 115 and 208 but not to 114, and Ctrl+X, with false twice, to 115 alone.
struct Key {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool in114;
    bool in208;
};

// One row feeds two tests: the menu test looks up `id` and compares `menuText`, and the
// accelerator test builds the expected contents of three tables from `keys`. A new shortcut
// therefore needs its row here and its entry in the resources together, or one of the tests fails.
struct Command {
    unsigned id;
    // The text is compared whole, so the ampersand marking the mnemonic and the key column after
    // the tab count too.
    const char* menuText;  // in menu 115; null when no item shows the command
    std::vector<Key> keys; // all in table 115
};

// The studio's command table.
const std::vector<Command> kCommands = {
    {57600, "&New\tCtrl+N", {{Qt::Key_N, kCtrl, true, true}}},
    {57601, "&Open...\tCtrl+O", {{Qt::Key_O, kCtrl, true, true}}},
    {57602, "&Close", {}},
    {57603, "&Save\tCtrl+S", {{Qt::Key_S, kCtrl, true, true}}},
    {57604, "Save &As...", {}},
    {57607, "&Print...\tCtrl+P", {{Qt::Key_P, kCtrl, true, true}}},
    {57612, "Sen&d...", {}},
    {57665, "E&xit", {}},
    {57643,
     "&Undo\tCtrl+Z",
     {{Qt::Key_Z, kCtrl, true, true}, {Qt::Key_Backspace, kAlt, true, true}}},
    {57644, "&Redo\tCtrl+Y", {{Qt::Key_Y, kCtrl, false, true}}},
    {57635,
     "Cu&t\tCtrl+X",
     {{Qt::Key_X, kCtrl, false, false}, {Qt::Key_Delete, kShift, false, false}}},
    {57634,
     "&Copy\tCtrl+C",
     {{Qt::Key_C, kCtrl, false, false}, {Qt::Key_Insert, kCtrl, false, false}}},
    {57637,
     "&Paste as Child\tCtrl+V",
     {{Qt::Key_V, kCtrl, false, false}, {Qt::Key_Insert, kShift, false, false}}},
    {32773, "P&aste as Sibling", {}},
    {32787, "Paste as &Duplicate", {}},
    {57636, "&Find and Replace...\tCtrl+F", {{Qt::Key_F, kCtrl, true, true}}},
    {57641, nullptr, {{Qt::Key_H, kCtrl, true, true}}},
    {32785, "&Add Child\tCtrl+A", {{Qt::Key_A, kCtrl, true, true}}},
    {32786, "&Insert Sibling\tCtrl+I", {{Qt::Key_I, kCtrl, true, true}}},
    {32807, "I&nsert Parent\tShift+Ctrl+I", {{Qt::Key_I, kCtrlShift, true, true}}},
    {32789,
     "&Delete Branch\tCtrl+D",
     {{Qt::Key_D, kCtrl, false, true}, {Qt::Key_Delete, kNone, false, false}}},
    {32774, "D&elete Only Selected Node\tShift+Ctrl+D", {{Qt::Key_D, kCtrlShift, true, true}}},
    {32823, "&Remove Duplicate From This Parent\tCtrl+R", {{Qt::Key_R, kCtrl, true, true}}},
    {32776, "Select &Children\tF3", {{Qt::Key_F3, kNone, true, true}}},
    {32820, nullptr, {{Qt::Key_F3, kShift, true, true}}},
    {32777, "Select &Branch\tF4", {{Qt::Key_F4, kNone, true, true}}},
    {32778, "Select &Parent\tF5", {{Qt::Key_F5, kNone, true, true}}},
    {32809, nullptr, {{Qt::Key_F5, kShift, true, true}}},
    {32779, "Select &First Child\tF6", {{Qt::Key_F6, kNone, true, true}}},
    {32810, nullptr, {{Qt::Key_F6, kShift, true, true}}},
    {32781, "Select Pre&vious Sibling\tF7", {{Qt::Key_F7, kNone, true, true}}},
    {32808, nullptr, {{Qt::Key_F7, kShift, true, true}}},
    {32780, "Select Next Siblin&g\tF8", {{Qt::Key_F8, kNone, true, true}}},
    {32811, nullptr, {{Qt::Key_F8, kShift, true, true}}},
    {32784, "Cen&ter on Node\tF2", {{Qt::Key_F2, kNone, true, true}}},
    {32782, "Center on &Root Node\tShift+F2", {{Qt::Key_F2, kShift, true, true}}},
    {32799, "&Node Properties", {}},
    {32788, "Capti&on Properties", {}},
    {32772, "G&lobal Properties", {}},
    {32791, "&Import Branch...", {}},
    {32821, "Import &QMF File...", {}},
    {32822, "&Export to QMF File...", {}},
    {32793, "&Publish for the Web...", {}},
    {59392, "&Toolbar", {}},
    {59393, "&Status Bar", {}},
    {57650, "&Cascade", {}},
    {57651, "&Tile", {}},
    {57670, "&Contents", {}},
    {32802, "&Send Us Feedback", {}},
    {57664, "&About Quillmap Studio...", {}},
};

// Each string holds the status-bar prompt, a newline and then the tooltip. The texts are compared
// character by character, so even the doubled space in the prompt of 32822 has to match. Commands
// without a row here, such as 57600, are checked only for having both parts, in
// everyCommandHasPromptAndTooltip.
const std::vector<std::pair<unsigned, const char*>> kPrompts = {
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
    {32787,
     "Insert references to the nodes copied on the clipboard as children\nPaste as Duplicate"},
    {32789, "Deletes the selected branches\nDelete Branch"},
    {32791, "Imports from a file\nImport"},
    {32807, "Inserts a new node between the selected nodes and their parents\nInsert Parent"},
    {32822, "Exports the tree to a *.qmf file (Quillmap in  XML format)\nExport to XML"},
    {57634, "Copy the selection and put it on the Clipboard\nCopy"},
    {57635, "Cut the selection and put it on the Clipboard\nCut"},
    {57637, "Inserts clipboard contents as a child of the node\nPaste as Child"},
    {57643, "Undo the last action\nUndo"},
    {57644, "Redo the previously undone action\nRedo"},
    {57641, "Replace specific text with different text\nReplace"},
};

using KeyTriple = std::tuple<int, int, unsigned>; // key, modifiers, command

// Turns a table into a form that ignores the order of its entries but keeps repeats, so a key
// entered twice still shows as a difference. The modifiers become an int here and in the test that
// builds the expected side, which makes the tuples directly comparable.
std::multiset<KeyTriple> asSet(const AcceleratorTable& table)
{
    std::multiset<KeyTriple> s;
    for (const Accelerator& a : table)
        s.insert({a.key, int(a.modifiers.toInt()), a.command});
    return s;
}

// Every command entry of `menu`, depth first, with the title of the top pop-up it sits in.
void collect(const std::vector<MenuEntry>& entries, const std::string& top,
             std::vector<std::pair<std::string, const MenuEntry*>>& out)
{
    // `top` is empty only at the outermost call, so the first pop-up with a title names everything
    // beneath it and a nested pop-up's own title is dropped. Separators match neither branch and
    // are left out.
    for (const MenuEntry& e : entries) {
        if (e.kind == MenuEntry::Kind::Popup)
            collect(e.entries, top.empty() ? e.text : top, out);
        else if (e.kind == MenuEntry::Kind::Command)
            out.push_back({top, &e});
    }
}

// The result points into `menu` instead of copying its entries, so the menu has to stay alive and
// unchanged while the list is in use.
std::vector<std::pair<std::string, const MenuEntry*>> commandsOf(const Menu& menu)
{
    std::vector<std::pair<std::string, const MenuEntry*>> out;
    collect(menu, {}, out);
    return out;
}

// Reads the top level only, in order, without looking at the kind of an entry.
std::vector<std::string> titlesOf(const Menu& menu)
{
    std::vector<std::string> titles;
    for (const MenuEntry& e : menu)
        titles.push_back(e.text);
    return titles;
}

// The pop-up titled `title`, as (id, text) pairs; a separator is (0, "").
std::vector<std::pair<unsigned, std::string>> itemsOf(const Menu& menu, const std::string& title)
{
    // Unlike commandsOf, this keeps separators, so a test can check where the groups are divided.
    // It takes only the direct entries of the pop-up. A title that is not found gives an empty
    // list, which fails any comparison with a filled one.
    std::vector<std::pair<unsigned, std::string>> items;
    for (const MenuEntry& e : menu)
        if (e.text == title)
            for (const MenuEntry& i : e.entries)
                items.push_back({i.id, i.text});
    return items;
}

// Loads the resources once for the whole suite and hands them to the tests through table(), which
// is const, so no test can change through it what the next one sees. The tests then compare the
// loaded menus, key tables, strings, pictures and form with values written out in this file.
class StudioResources : public testing::Test {
protected:
    // Static, so that it runs once before the first test of the suite and not before each one. The
    // application is set up ahead of the table, and TearDownTestSuite undoes the two in reverse.
    static void SetUpTestSuite()
    {
        // Qt allows one application object per process, so one that already exists is used as it
        // is. In that case s_app stays null and the teardown leaves the other object alone.
        if (!QGuiApplication::instance()) {
            // QGuiApplication keeps referring to argc and argv after its constructor returns. They
            // are static because plain locals would be gone at the end of this block while the
            // application lives on.
            static int argc = 1;
            static char name[] = "studio_resources_test";
            static char* argv[] = {name, nullptr};
            s_app = std::make_unique<QGuiApplication>(argc, argv);
        }
        s_table = std::make_unique<ResourceTable>();
        qm::studio::loadStudioResources(*s_table);
    }
    static void TearDownTestSuite()
    {
        // The table goes first, so the images it holds are released while the application is still
        // there.
        s_table.reset();
        s_app.reset();
    }

    // Valid only between SetUpTestSuite and TearDownTestSuite; outside that span the pointer is
    // null.
    const ResourceTable& table() const { return *s_table; }

    // Owned here only when the suite created the application itself.
    static std::unique_ptr<QGuiApplication> s_app;
    static std::unique_ptr<ResourceTable> s_table;
};

// Static members that are not inline need one definition outside the class. Both start out null.
std::unique_ptr<QGuiApplication> StudioResources::s_app;
std::unique_ptr<ResourceTable> StudioResources::s_table;

// Checks menu 115 in two passes: every row of kCommands is looked up by its id, and then View and
// Tools are compared as lists, which also fixes the order of their items.
TEST_F(StudioResources, documentMenuShowsEveryCommandWithItsText)
{
    const Menu* menu = table().menu(115);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(titlesOf(*menu), (std::vector<std::string>{"&File", "&Edit", "&Quillmap", "&Tools",
                                                         "&View", "&Window", "&Help"}));
    const auto items = commandsOf(*menu);
    for (const Command& c : kCommands) {
        SCOPED_TRACE(c.id);
        // The property commands stand in Quillmap and again, with other texts, in View.
        const bool property = c.id == 32799 || c.id == 32788 || c.id == 32772;
        // Takes the first item with this id. For the three property commands the items under View
        // are passed over, so 32788 is matched to "Capti&on Properties" in Quillmap and not to
        // "&Caption Properties", which the View list below covers.
        auto found = std::find_if(items.begin(), items.end(), [&](const auto& i) {
            return i.second->id == c.id && !(property && i.first == "&View");
        });
        // A command known only by its key, such as 57641 with Ctrl+H, must not turn up in the menu
        // at all. The `continue` is needed because `found` is then the end iterator and must not
        // be dereferenced.
        if (!c.menuText) {
            EXPECT_EQ(found, items.end());
            continue;
        }
        ASSERT_NE(found, items.end());
        EXPECT_EQ(found->second->text, c.menuText);
    }
    // The whole pop-up is compared, separator included, since the texts of two of the property
    // commands differ here from those in kCommands.
    EXPECT_EQ(itemsOf(*menu, "&View"),
              (std::vector<std::pair<unsigned, std::string>>{{59392, "&Toolbar"},
                                                             {59393, "&Status Bar"},
                                                             {0, ""},
                                                             {32799, "&Node Properties"},
                                                             {32788, "&Caption Properties"},
                                                             {32772, "&Global Properties"}}));
    // Only the order of the commands matters for Tools: separators have id 0 and are dropped, so
    // the grouping is left open.
    std::vector<unsigned> tools;
    for (const auto& [id, text] : itemsOf(*menu, "&Tools"))
        if (id)
            tools.push_back(id);
    EXPECT_EQ(tools, (std::vector<unsigned>{32791, 32821, 32822, 32793}));
    // The recent-file placeholder the framework replaces.
    EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                            [](const auto& i) { return i.second->id == 57616; }));
}

// Compares the complete list of commands in menu 114, each with its top pop-up. An extra, missing
// or moved command fails the test, so a command added to this menu has to be added here too.
TEST_F(StudioResources, mainFrameMenuHoldsOnlyTheCommandsWithoutADocument)
{
    const Menu* menu = table().menu(114);
    ASSERT_NE(menu, nullptr);
    std::vector<std::pair<std::string, unsigned>> found;
    for (const auto& [top, entry] : commandsOf(*menu))
        found.push_back({top, entry->id});
    // The texts are not compared here, and separators never reach the list because commandsOf
    // skips them. View comes before Tools in this menu, the other way round from menu 115.
    EXPECT_EQ(found, (std::vector<std::pair<std::string, unsigned>>{{"&File", 57600},
                                                                    {"&File", 57601},
                                                                    {"&File", 57616},
                                                                    {"&File", 57665},
                                                                    {"&View", 59392},
                                                                    {"&View", 59393},
                                                                    {"&Tools", 32821},
                                                                    {"&Help", 57670},
                                                                    {"&Help", 32802},
                                                                    {"&Help", 57664}}));
}

// The items sit one level down, inside the first entry of menu 147, which is why the test reads
// `front().entries` and first makes sure that the menu is not empty.
TEST_F(StudioResources, contextMenuListsTheNodeCommandsInOrder)
{
    const Menu* menu = table().menu(147);
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->empty());
    std::vector<std::pair<unsigned, std::string>> items;
    // Separators are kept as (0, ""), so the grouping is checked along with the order.
    for (const MenuEntry& e : menu->front().entries)
        items.push_back({e.id, e.text});
    // The texts are written out again instead of being taken from kCommands because they may
    // differ: 32807 is "Insert &Parent" here but "I&nsert Parent" in menu 115.
    EXPECT_EQ(items, (std::vector<std::pair<unsigned, std::string>>{
                         {57635, "Cu&t\tCtrl+X"},
                         {57634, "&Copy\tCtrl+C"},
                         {57637, "&Paste as Child\tCtrl+V"},
                         {32773, "P&aste as Sibling"},
                         {32787, "Paste as &Duplicate"},
                         {0, ""},
                         {32785, "&Add Child\tCtrl+A"},
                         {32786, "&Insert Sibling\tCtrl+I"},
                         {32807, "Insert &Parent\tShift+Ctrl+I"},
                         {0, ""},
                         {32789, "&Delete Branch\tCtrl+D"},
                         {32774, "D&elete Only Selected Node\tShift+Ctrl+D"},
                         {32823, "&Remove Duplicate From This Parent\tCtrl+R"},
                         {0, ""},
                         {32776, "Select &Children\tF3"},
                         {32777, "Select &Branch\tF4"},
                         {0, ""},
                         {32784, "Cen&ter on Node\tF2"},
                         {32782, "Center on &Root Node\tShift+F2"},
                         {0, ""},
                         {32791, "&Import Branch..."},
                         {0, ""},
                         {32799, "&Node Properties"},
                     }));
}

// Sorts the keys of kCommands into three expected sets and compares each with the loaded table.
// Every key goes into `doc`, and the flags decide about the other two: Ctrl+N lands in all three,
// Ctrl+D in `doc` and `panes`, plain Delete in `doc` only.
TEST_F(StudioResources, acceleratorTablesHoldExactlyTheirKeys)
{
    std::multiset<KeyTriple> doc, main, panes;
    for (const Command& c : kCommands)
        for (const Key& k : c.keys) {
            const KeyTriple t{k.key, int(k.modifiers.toInt()), c.id};
            doc.insert(t);
            if (k.in114)
                main.insert(t);
            if (k.in208)
                panes.insert(t);
        }
    // The pairs hold pointers to the sets, so nothing is copied for the loop.
    for (auto [id, expected] : {std::pair{115u, &doc}, {114u, &main}, {208u, &panes}}) {
        SCOPED_TRACE(id);
        const AcceleratorTable* t = table().accelerators(id);
        ASSERT_NE(t, nullptr);
        // Equality of multisets catches a missing key, an extra key, a doubled key and a key bound
        // to another command, whatever the order of the table.
        EXPECT_EQ(asSet(*t), *expected);
    }
}

// The panes' edit boxes must keep the clipboard keys and Delete.
TEST_F(StudioResources, paneTableLeavesClipboardKeysAndDeleteToEditBoxes)
{
    const AcceleratorTable* t = table().accelerators(208);
    ASSERT_NE(t, nullptr);
    // This list is kept apart from the in208 flags on purpose of the check: if a flag in kCommands
    // and the table were both changed to take Ctrl+C, the accelerator test would still pass but
    // this one would fail. Ctrl+Z is not listed, since table 208 does hold it.
    const std::pair<int, Qt::KeyboardModifiers> editKeys[] = {
        {Qt::Key_C, kCtrl},       {Qt::Key_V, kCtrl},      {Qt::Key_X, kCtrl},
        {Qt::Key_Delete, kShift}, {Qt::Key_Insert, kCtrl}, {Qt::Key_Insert, kShift},
        {Qt::Key_Delete, kNone},
    };
    // Each key is held against every entry, whichever command the entry runs. The message turns a
    // clash into readable text such as "Ctrl+C".
    for (const auto& [key, modifiers] : editKeys)
        for (const Accelerator& a : *t)
            EXPECT_FALSE(a.key == key && a.modifiers == modifiers)
                << QKeySequence(key | modifiers.toInt()).toString().toStdString();
}

// A key column shown in a menu must name a key of table 115 that runs the item's command.
TEST_F(StudioResources, shownKeysRunTheirItems)
{
    // Table 115 serves as the reference for all three menus, including 114 and 147, because it
    // holds the full set of keys.
    const AcceleratorTable* t = table().accelerators(115);
    ASSERT_NE(t, nullptr);
    for (unsigned menuId : {115u, 114u, 147u}) {
        for (const auto& [top, e] : commandsOf(*table().menu(menuId))) {
            // The key column is whatever follows the tab. Items without a tab promise no key and
            // are skipped.
            const auto tab = e->text.find('\t');
            if (tab == std::string::npos)
                continue;
            SCOPED_TRACE(e->text);
            const QKeySequence shown = QKeySequence::fromString(
                QString::fromUtf8(e->text.substr(tab + 1)), QKeySequence::PortableText);
            // Has to hold before `shown[0]` is read, since an empty column would give a sequence
            // of no keys.
            ASSERT_EQ(shown.count(), 1);
            const QKeyCombination combo = shown[0];
            // Key, modifiers and command must agree in one and the same entry; a key that exists
            // but runs another command does not count.
            EXPECT_TRUE(std::any_of(t->begin(), t->end(), [&](const Accelerator& a) {
                return a.key == combo.key() && a.modifiers == combo.keyboardModifiers() &&
                       a.command == e->id;
            }));
        }
    }
}

TEST_F(StudioResources, promptsOfTheCommandTableStandAsWritten)
{
    for (const auto& [id, text] : kPrompts) {
        SCOPED_TRACE(id);
        // An ASSERT, because the next line dereferences the optional and must not run when the
        // string is absent.
        ASSERT_TRUE(table().string(id).has_value());
        EXPECT_EQ(table().string(id)->toStdString(), text);
    }
}

// Every item of the menus and every toolbar button has a status-bar prompt and a tooltip.
TEST_F(StudioResources, everyCommandHasPromptAndTooltip)
{
    // A set merges the commands that appear both on the toolbar and in several menus, so each id
    // is checked once.
    std::set<unsigned> ids(table().toolbar(114)->buttons.begin(),
                           table().toolbar(114)->buttons.end());
    // The toolbar marks its separators with 0, which is no command and has no string.
    ids.erase(0);
    for (unsigned menuId : {115u, 114u, 147u})
        for (const auto& [top, e] : commandsOf(*table().menu(menuId)))
            ids.insert(e->id);
    for (unsigned id : ids) {
        SCOPED_TRACE(id);
        const auto text = table().string(id);
        // This applies to the recent-file placeholder as well; only the check for two parts is
        // waived for it.
        ASSERT_TRUE(text.has_value());
        if (id == 57616) // a recent file: no tooltip, it has no button
            continue;
        // Exactly one newline may occur. With none the tooltip is missing, and a second one would
        // give three parts and fail too.
        const QStringList parts = text->split(QLatin1Char('\n'));
        ASSERT_EQ(parts.size(), 2);
        EXPECT_FALSE(parts[0].isEmpty());
        EXPECT_FALSE(parts[1].isEmpty());
    }
}

TEST_F(StudioResources, toolbarButtonsInOrderWithOneCellEach)
{
    const plat::appfw::Toolbar* bar = table().toolbar(114);
    ASSERT_NE(bar, nullptr);
    // The zeros are separators and take no cell in the strip. Of the 25 entries 6 are zeros, which
    // leaves the 19 buttons that the strip and the loop below count on. Adding a button means
    // raising both numbers.
    EXPECT_EQ(bar->buttons,
              (std::vector<unsigned>{57600, 57601, 57603, 57607, 32793, 0,     57635, 57634, 57637,
                                     32773, 0,     57643, 57644, 0,     32776, 32777, 0,     32785,
                                     32786, 32807, 0,     32789, 32774, 0,     57670}));
    EXPECT_EQ(bar->cellWidth, 16);
    EXPECT_EQ(bar->cellHeight, 15);
    EXPECT_EQ(bar->strip.size(), QSize(19 * 16, 15));
    // Every cell holds a picture.
    for (int cell = 0; cell < 19; ++cell) {
        // Counts the pixels of one cell that are not fully transparent. Cell 18, the last, covers
        // columns 288 to 303. A cell has 16 x 15 = 240 pixels and needs at least 21 painted ones.
        int painted = 0;
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 16; ++x)
                painted += qAlpha(bar->strip.pixel(cell * 16 + x, y)) != 0;
        EXPECT_GT(painted, 20) << "cell " << cell;
    }
}

// The colour dialog's geometry rests on these pictures: the wheel's centre, radius and hues, the
// cube's corner and axis ends, and the light grey that the dialog takes over.
TEST_F(StudioResources, colourDialogBitmapsFollowTheirGeometry)
{
    const QImage* wheel = table().bitmap(130);
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->size(), QSize(202, 201));
    // Allows a difference of up to 7 in each colour channel, since the drawn hues need not be
    // exact at a given pixel. Alpha is not compared.
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) < 8 && std::abs(qGreen(a) - qGreen(b)) < 8 &&
               std::abs(qBlue(a) - qBlue(b)) < 8;
    };
    EXPECT_TRUE(near(wheel->pixel(100, 100), qRgb(255, 255, 255))) << "white at the centre";
    // The sample points lie about 99 pixels from the centre (100, 100). Angles run anticlockwise
    // while y grows downwards, so 120 degrees is at the upper left: (50, 14) is 50 to the left and
    // 86 up. Blue at (50, 186) is its mirror image below.
    EXPECT_TRUE(near(wheel->pixel(199, 100), qRgb(255, 0, 0))) << "red at 0 degrees";
    EXPECT_TRUE(near(wheel->pixel(50, 14), qRgb(0, 255, 0))) << "green at 120 degrees";
    EXPECT_TRUE(near(wheel->pixel(50, 186), qRgb(0, 0, 255))) << "blue at 240 degrees";
    // pixel() returns alpha in the top byte; the mask removes it so that only the colour is
    // compared. The greys must match exactly, with no tolerance.
    EXPECT_EQ(wheel->pixel(0, 0) & 0xFFFFFF, 0xC0C0C0u);
    // This point is 101 pixels right of the centre, just past the rim.
    EXPECT_EQ(wheel->pixel(201, 100) & 0xFFFFFF, 0xC0C0C0u) << "outside radius 100";

    const QImage* cube = table().bitmap(131);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->size(), QSize(190, 190));
    EXPECT_EQ(cube->pixel(0, 0) & 0xFFFFFF, 0xC0C0C0u);
    // The axis points are compared exactly, while the faces go through `near`. The black sample
    // below is one pixel right and two down from here, so it misses the white line.
    EXPECT_EQ(cube->pixel(102, 108) & 0xFFFFFF, 0xFFFFFFu) << "the axes meet at the black corner";
    EXPECT_TRUE(near(cube->pixel(103, 110), qRgb(0, 0, 0)));
    EXPECT_TRUE(near(cube->pixel(26, 50), qRgb(250, 250, 0))) << "yellow at the upper left";
    EXPECT_TRUE(near(cube->pixel(178, 52), qRgb(220, 0, 224))) << "magenta at the right";
    EXPECT_TRUE(near(cube->pixel(102, 183), qRgb(0, 200, 200))) << "cyan at the bottom";
    // Same column as the meeting point and 48 pixels above it, which is what makes the axis
    // vertical.
    EXPECT_EQ(cube->pixel(102, 60) & 0xFFFFFF, 0xFFFFFFu) << "the red axis runs straight up";
}

TEST_F(StudioResources, formHoldsTheControlAlone)
{
    const plat::appfw::DialogTemplate* form = table().dialog(101);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(std::tuple(form->cx, form->cy), std::tuple(320, 232));
    EXPECT_TRUE(form->style & 0x40000000); // a child form
    // Stops the test unless there is exactly one control, so reading `controls[0]` is sound.
    ASSERT_EQ(form->controls.size(), 1u);
    const DialogControl& c = form->controls[0];
    EXPECT_EQ(c.kind, DialogControl::Kind::ActiveX);
    EXPECT_EQ(c.id, 1020);
    EXPECT_EQ(std::tuple(c.x, c.y, c.cx, c.cy), std::tuple(13, 12, 300, 213));
    EXPECT_EQ(c.clsid, plat::com::guid("E21EE2E3-E606-11D2-814A-00C04F6D8726"));
    // The control starts from the properties the form was saved with.
    std::ifstream stream(QM_SOURCE_DIR "/data/control-studio.stream", std::ios::binary);
    // istreambuf_iterator hands over the raw bytes, whitespace included, and the empty braces
    // stand for the end of the stream.
    const std::vector<std::uint8_t> saved{std::istreambuf_iterator<char>(stream), {}};
    // A file that cannot be opened also yields no bytes. Without this line, a missing file and a
    // control with no data would compare equal and the test would pass.
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(c.initData, saved);
}

TEST_F(StudioResources, imagesHaveTheirSizes)
{
    // Each pointer is asserted before it is dereferenced, because a picture that was not loaded
    // would otherwise crash the run instead of failing the test.
    ASSERT_NE(table().icon(114), nullptr);
    EXPECT_EQ(table().icon(114)->size(), QSize(32, 32));
    ASSERT_NE(table().bitmap(105), nullptr);
    EXPECT_EQ(table().bitmap(105)->size(), QSize(400, 250));
}

} // namespace
