// SPDX-License-Identifier: MIT
#include "viewer/res/resources.h"

#include <gtest/gtest.h>

#include "platform/appfw/resources.h"

namespace {

using plat::appfw::MenuEntry;
using plat::appfw::ResourceTable;

// Pins the viewer's menu, accelerators, toolbar, strings and dialogs to literal ids and texts, so
// that a renumbered or reordered resource fails here. The table is loaded once, on first use, into
// a function-local static that all the tests share. They only read it, so they can run in any
// order or alone.
const ResourceTable& table()
{
    static const ResourceTable t = [] {
        ResourceTable r;
        qm::viewer::loadViewerResources(r);
        return r;
    }();
    return t;
}

// The ids of a pop-up's entries in order, 0 for a separator.
std::vector<unsigned> ids(const MenuEntry& popup)
{
    // Only the direct entries are listed; a nested pop-up would add its own id and nothing from
    // inside it. Because separators count as 0, the comparisons check the grouping as well as the
    // order.
    std::vector<unsigned> out;
    for (const MenuEntry& e : popup.entries)
        out.push_back(e.kind == MenuEntry::Kind::Separator ? 0 : e.id);
    return out;
}

TEST(ViewerResources, MenuHoldsTheLibraryPlaceholderAndTheHelpOrder)
{
    const plat::appfw::Menu* menu = table().menu(qm::viewer::kMainFrame);
    ASSERT_NE(menu, nullptr);
    // Fatal, because the checks below index all five pop-ups.
    ASSERT_EQ(menu->size(), 5u);
    EXPECT_EQ((*menu)[0].text, "&File");
    EXPECT_EQ(ids((*menu)[0]),
              (std::vector<unsigned>{57601, 57604, 0, 57607, 0, 57612, 0, 57616, 0, 57665}));
    EXPECT_EQ(ids((*menu)[1]), (std::vector<unsigned>{57643, 0, 57635, 57634, 57637}));
    // The library's placeholder is the first item of Trees, then the web gallery.
    EXPECT_EQ(ids((*menu)[2]), (std::vector<unsigned>{32791, 0, 32851}));
    // The placeholder's id 32791 is also that of the first library tree: the list test finds its
    // second path at 32792. The two have to change together.
    EXPECT_EQ((*menu)[2].entries[0].text, "Trees");
    EXPECT_EQ(ids((*menu)[3]), (std::vector<unsigned>{32785, 32784, 0, 59392, 59393}));
    EXPECT_EQ(ids((*menu)[4]), (std::vector<unsigned>{32786, 0, 32772, 32787, 0, 32774, 0, 57664}));
}

TEST(ViewerResources, AcceleratorsToolbarAndStrings)
{
    const plat::appfw::AcceleratorTable* keys = table().accelerators(qm::viewer::kMainFrame);
    ASSERT_NE(keys, nullptr);
    auto command = [&](int key, Qt::KeyboardModifiers mods) -> unsigned {
        // Key and modifiers must both match exactly, and the first entry found wins. 0 stands for
        // a combination that is not bound, which is what the Ctrl+S check expects.
        for (const auto& a : *keys)
            if (a.key == key && a.modifiers == mods)
                return a.command;
        return 0;
    };
    EXPECT_EQ(command(Qt::Key_Backspace, Qt::AltModifier), 57643u);
    EXPECT_EQ(command(Qt::Key_Insert, Qt::ShiftModifier), 57637u);
    EXPECT_EQ(command(Qt::Key_Delete, Qt::ShiftModifier), 57635u);
    EXPECT_EQ(command(Qt::Key_F1, Qt::NoModifier), 57670u);
    EXPECT_EQ(command(Qt::Key_F6, Qt::ShiftModifier), 57681u);
    EXPECT_EQ(command(Qt::Key_S, Qt::ControlModifier), 0u); // the viewer never saves

    const plat::appfw::Toolbar* bar = table().toolbar(qm::viewer::kMainFrame);
    ASSERT_NE(bar, nullptr);
    // The list has eleven commands and no 0 among them, so an inserted gap would fail here just as
    // a moved button would.
    EXPECT_EQ(bar->buttons, (std::vector<unsigned>{57601, 57607, 57612, 32788, 32781, 32785, 32784,
                                                   32789, 32778, 32780, 32786}));
    EXPECT_EQ(bar->cellWidth, 17);
    EXPECT_EQ(bar->cellHeight, 16);

    // Texts that other code formats or compares.
    const std::pair<unsigned, const char*> strings[] = {
        {57344, "Corvane Quillmap Viewer"},
        {121, "Corvane Quillmap Viewer\n\nViewer\nQuillmaps (*.qmk)\n.qmk\nQuillmap.Document\n"
              "Quillmap"},
        {104, "%1!d! nodes\n"},
        {105, "%1!d! nodes, %2!d! spotlighted\n"},
        {118, "*.qmk"},
        {119, ".qmk"},
        {130, "%1!d!.%2!d!.%3!d!.%4!d!"},
        {139, "No file opened"},
    };
    for (const auto& [id, text] : strings)
        EXPECT_EQ(table().string(id).value_or(QStringLiteral("<none>")), QString::fromUtf8(text))
            << id;
    // Every web address is on the maker's example host.
    for (unsigned id : {107u, 117u, 123u, 125u, 128u, 138u})
        EXPECT_TRUE(table().string(id).value_or(QString()).startsWith(
            QLatin1String("https://www.quillmap.example/")))
            << id;
}

TEST(ViewerResources, FormHostsTheControlWithItsStoredProperties)
{
    const plat::appfw::DialogTemplate* form = table().dialog(qm::viewer::kFormView);
    ASSERT_NE(form, nullptr);
    // Exactly one control, which makes controls[0] below the whole content of the form.
    ASSERT_EQ(form->controls.size(), 1u);
    const plat::appfw::DialogControl& control = form->controls[0];
    EXPECT_EQ(control.kind, plat::appfw::DialogControl::Kind::ActiveX);
    EXPECT_EQ(control.id, 1000);
    EXPECT_EQ(control.clsid, plat::com::guid("E21EE2E3-E606-11D2-814A-00C04F6D8726"));
    // Only the presence of the stored properties is checked here, not what they contain.
    EXPECT_FALSE(control.initData.empty());
    // These dialogs need only exist; their controls are not looked at in this test.
    for (unsigned id : {100u, 125u, 128u, 132u})
        EXPECT_NE(table().dialog(id), nullptr) << id;
}

} // namespace
