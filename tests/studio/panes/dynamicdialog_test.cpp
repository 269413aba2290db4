// SPDX-License-Identifier: MIT
// The panes' dialogs: controls following the size (the real grip dragged), the tracking limits,
// the held redraws and the placement kept in the profile.
#include "studio/panes/dynamicdialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include "platform/appfw/application.h"
#include "platform/appfw/framewnd.h"
#include "platform/appfw/profile.h"
#include "studio/panes/placement.h"
#include "tests/platform/scratch.h"
#include "tests/support/desktopworld.h"

namespace {

using namespace qm::panes;
using plat::appfw::DialogControl;
using plat::appfw::DialogTemplate;

// A pop-up of five edits (ids 1001-1005), 120 × 80 dialog units (180 × 130 pixels).
DialogTemplate fiveEdits()
{
    DialogTemplate d;
    d.cx = 120;
    d.cy = 80;
    // The edits form a staircase, each 20 units right of and 10 below the one before. At 16 by 8
    // units they do not overlap, and the last ends at (100, 52), inside the template.
    for (int i = 0; i < 5; ++i)
        d.controls.push_back(plat::appfw::dialogControl(DialogControl::Kind::Edit, 1001 + i, {},
                                                        4 + 20 * i, 4 + 10 * i, 16, 8));
    return d;
}

// A dialog exactly `size` pixels large at initialisation.
class SizedDialog : public cdxCDynamicDialog {
public:
    SizedDialog(QSize size, unsigned id, QWidget* parent, unsigned freedom, unsigned flags)
        : cdxCDynamicDialog(fiveEdits(), id, parent, freedom, flags)
        , m_size(size)
    {}

protected:
    bool onInitDialog() override
    {
        // resize() is bounded by the minimum and maximum size, so both are lifted first. The base
        // initialisation runs last and therefore finds the dialog at the wanted size.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(m_size);
        return cdxCDynamicDialog::onInitDialog();
    }

private:
    QSize m_size;
};

void dragGrip(QWidget* dialog, QPoint by)
{
    // Needs a dialog that has been shown, because windowHandle() is null before the native window
    // exists. A failed ASSERT leaves just this helper, and the calling test goes on.
    QWidget* grip = dialog->findChild<QWidget*>(QStringLiteral("sizeGrip"));
    ASSERT_NE(grip, nullptr);
    QWindow* window = dialog->windowHandle();
    ASSERT_NE(window, nullptr);
    // The events go to the window and not to the grip itself, so Qt has to find the widget under
    // the pointer as with a real mouse. That is why the start is given in the dialog's
    // coordinates.
    const QPoint start = grip->mapTo(dialog, grip->rect().center());
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    QTest::mouseMove(window, start + by / 2);
    QTest::mouseMove(window, start + by);
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + by);
}

TEST(DialogLayout, PositionsFollowTheModesAndTooSmallControlsLeaveTheView)
{
    struct Row {
        const char* name;
        LayoutMode x, y;
        int dx, dy;
        QRect expected; // from (10, 20, 30 × 40) with no minimum unless said
        QSize minimum = QSize(0, 0);
    } rows[] = {
        {"fixed", LayoutMode::Fixed, LayoutMode::Fixed, 41, 30, QRect(10, 20, 30, 40)},
        {"stretch/fixed", LayoutMode::Stretch, LayoutMode::Fixed, 41, 30, QRect(10, 20, 71, 40)},
        {"move/move", LayoutMode::Move, LayoutMode::Move, 41, 30, QRect(51, 50, 30, 40)},
        {"relative", LayoutMode::Relative, LayoutMode::Relative, 41, 31, QRect(30, 35, 30, 40)},
        {"fixed/stretch", LayoutMode::Fixed, LayoutMode::Stretch, 41, 30, QRect(10, 20, 30, 70)},
        // Shrinking truncates towards zero: −41 × 50% is −20.
        {"relative shrink", LayoutMode::Relative, LayoutMode::Fixed, -41, 0,
         QRect(-10, 20, 30, 40)},
        {"stretch to nothing", LayoutMode::Stretch, LayoutMode::Fixed, -30, 0,
         QRect(-10, 20, 0, 40)},
        {"too small for its minimum", LayoutMode::Stretch, LayoutMode::Stretch, -5, -5,
         QRect(-10 - 28, -10 - 36, 28, 36), QSize(28, 36)},
    };
    for (const Row& row : rows) {
        // The record holds edges, not a size: left 10, top 20, right 40, bottom 60. Each edge
        // moves by its percentage of the growth, so Stretch adds all 41 pixels to the right edge
        // alone (71 wide), and Relative moves both by 41 * 50% = 20.
        ControlRecord r{10, 20, 40, 60};
        std::tie(r.leftPercent, r.rightPercent) = modePercents(row.x);
        std::tie(r.topPercent, r.bottomPercent) = modePercents(row.y);
        r.minWidth = row.minimum.width();
        r.minHeight = row.minimum.height();
        // An axis that gets too small is set to its minimum and placed at -10 minus that minimum,
        // outside the view. A width of 30 - 5 = 25 is below 28, so x becomes -38. The axes are
        // handled apart: in "stretch to nothing" y stays 20.
        EXPECT_EQ(layoutRect(r, row.dx, row.dy), row.expected) << row.name;
    }
}

TEST(DynamicDialog, DraggingTheGripMovesAndStretchesTheRegisteredControls)
{
    cdxCDynamicDialog dialog(fiveEdits(), 0, nullptr, kFreedomBoth, kLayoutSizeIcon);
    ASSERT_TRUE(dialog.create());
    const LayoutMode modes[5][2] = {{LayoutMode::Stretch, LayoutMode::Fixed},
                                    {LayoutMode::Move, LayoutMode::Move},
                                    {LayoutMode::Relative, LayoutMode::Relative},
                                    {LayoutMode::Fixed, LayoutMode::Stretch},
                                    {LayoutMode::Fixed, LayoutMode::Fixed}};
    std::vector<QRect> before;
    for (int i = 0; i < 5; ++i) {
        // Registered after create(), when the child controls exist, and before any resizing, so
        // the rectangles kept here are those of the template.
        dialog.addControl(1001 + i, modes[i][0], modes[i][1]);
        before.push_back(dialog.item(1001 + i)->geometry());
    }
    dialog.addControl(4711, LayoutMode::Move, LayoutMode::Move); // names no child: ignored
    // kLayoutSizeIcon adds the grip as a sixth record, and the unknown id 4711 adds none.
    EXPECT_EQ(dialog.layoutInfo().controls, 6);                  // five edits and the grip
    dialog.move(100, 100);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QSize start = dialog.size();
    // 41 is odd on purpose for the relative control: half of it is cut to 20, while half of 30 is
    // exactly 15.
    dragGrip(&dialog, QPoint(41, 30));
    ASSERT_EQ(dialog.size(), start + QSize(41, 30));
    EXPECT_EQ(dialog.item(1001)->geometry(), before[0].adjusted(0, 0, 41, 0));
    EXPECT_EQ(dialog.item(1002)->geometry(), before[1].translated(41, 30));
    EXPECT_EQ(dialog.item(1003)->geometry(), before[2].translated(20, 15));
    EXPECT_EQ(dialog.item(1004)->geometry(), before[3].adjusted(0, 0, 0, 30));
    EXPECT_EQ(dialog.item(1005)->geometry(), before[4]);
    // The grip stays in the corner.
    QWidget* grip = dialog.sizeGrip();
    EXPECT_EQ(grip->geometry().bottomRight(), dialog.rect().bottomRight());

    // Never smaller than the layout: a drag far up and left stops at the template's size.
    dragGrip(&dialog, QPoint(-400, -400));
    // Back at the starting size, the stretched edit must have its first rectangle again, with no
    // pixels lost on the way.
    EXPECT_EQ(dialog.size(), start);
    EXPECT_EQ(dialog.item(1001)->geometry(), before[0]);

    // Maximised, the grip shows nothing.
    dialog.showMaximized();
    // The window system may answer later than the call returns, so both states are polled instead
    // of checked once.
    QTRY_VERIFY(dialog.isMaximized());
    QTRY_VERIFY(!grip->isVisible());
}

TEST(DynamicDialog, LimitsFollowTheFreedomAndAMaximum)
{
    cdxCDynamicDialog across(fiveEdits(), 0, nullptr, kFreedomHorizontal, 0);
    ASSERT_TRUE(across.create());
    // Horizontal freedom leaves the width open upwards and pins the height: minimum and maximum
    // are both 130. QWIDGETSIZE_MAX is Qt's value for no limit.
    EXPECT_EQ(across.minimumSize(), QSize(180, 130));
    EXPECT_EQ(across.maximumSize(), QSize(QWIDGETSIZE_MAX, 130));
    // The 0 for the height sets no new limit there, so the height stays pinned at 130 while the
    // width now ends at 300.
    across.setMaximumClientSize(QSize(300, 0));
    EXPECT_EQ(across.maximumSize(), QSize(300, 130));

    cdxCDynamicDialog down(fiveEdits(), 0, nullptr, kFreedomVertical, 0);
    ASSERT_TRUE(down.create());
    EXPECT_EQ(down.maximumSize(), QSize(180, QWIDGETSIZE_MAX));
}

TEST(DynamicDialog, DraggingTheRightOrBottomEdgeHoldsTheRedrawUntilTheTimerFires)
{
    cdxCDynamicDialog dialog(fiveEdits(), 0, nullptr, kFreedomBoth, kLayoutNoFlicker);
    std::vector<std::pair<int, int>> timers;
    // The starter records the request instead of starting a timer, so nothing fires by itself and
    // the test decides when the redraw is released. It is set before create() so that no request
    // escapes it.
    dialog.setTimerStarter([&](int id, int ms) { timers.emplace_back(id, ms); });
    ASSERT_TRUE(dialog.create());
    dialog.setGeometry(100, 100, 180, 130);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const std::uint32_t all = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    ASSERT_EQ(dialog.classStyle(), all);

    // Each geometry builds on the one before. In "left edge" x drops from 100 to 90 while the
    // width grows from 230 to 240, so the right edge stays at 330. In "top edge" the bottom
    // likewise stays at 270. A moving left or top edge brings the full redraw style back.
    struct Step {
        const char* name;
        QRect geometry;
        std::uint32_t style;
    } steps[] = {
        {"right edge", QRect(100, 100, 220, 130), CS_DBLCLKS},
        {"bottom-right corner", QRect(100, 100, 230, 150), CS_DBLCLKS},
        {"left edge", QRect(90, 100, 240, 150), all},
        {"bottom edge", QRect(90, 100, 240, 170), CS_DBLCLKS},
        {"top edge", QRect(90, 90, 240, 180), all},
    };
    for (const Step& step : steps) {
        // Cleared for each step, so the count below shows that one resize asks for exactly one
        // timer, also when the redraw is not held.
        timers.clear();
        dialog.setGeometry(step.geometry);
        EXPECT_EQ(dialog.classStyle(), step.style) << step.name;
        // WA_StaticContents tells Qt to repaint just the newly exposed part on a resize. It has to
        // be set exactly while the redraw styles are off.
        EXPECT_EQ(dialog.testAttribute(Qt::WA_StaticContents), step.style != all) << step.name;
        ASSERT_EQ(timers.size(), 1u) << step.name;
        EXPECT_EQ(timers[0], std::make_pair(29028, 120)) << step.name;
    }
    // The last step left the full style in place. Without another held resize, the timer call
    // below would have nothing to restore and the check would prove nothing.
    dialog.setGeometry(90, 90, 260, 180); // the right edge again
    ASSERT_EQ(dialog.classStyle(), CS_DBLCLKS);
    dialog.onRedrawTimer();
    EXPECT_EQ(dialog.classStyle(), all);
    EXPECT_FALSE(dialog.testAttribute(Qt::WA_StaticContents));
}

// The frame's route: 1002 and 1004 disabled, 1003 enabled.
class UpdatingFrame : public plat::appfw::FrameWnd {
public:
    UpdatingFrame()
    {
        onUpdate(1002, [](plat::appfw::CmdUI& ui) { ui.enable(false); });
        onUpdate(1003, [](plat::appfw::CmdUI& ui) { ui.enable(true); });
        onUpdate(1004, [](plat::appfw::CmdUI& ui) { ui.enable(false); });
    }
};

// A dialog that enables 1002 itself.
class UpdatingDialog : public cdxCDynamicDialog {
public:
    UpdatingDialog()
        : cdxCDynamicDialog(fiveEdits(), 0, nullptr)
    {
        // The frame disables the same id, so the final state of 1002 shows which of the two was
        // asked first.
        onUpdate(1002, [](plat::appfw::CmdUI& ui) { ui.enable(true); });
    }
};

TEST(DynamicDialog, ControlUpdatesAskTheDialogThenTheFrameAndLeaveOthersAlone)
{
    UpdatingFrame frame;
    UpdatingDialog dialog;
    ASSERT_TRUE(dialog.create());
    // These start disabled and 1004 and 1005 start enabled. That way every handled control has to
    // change, and the unhandled 1001 and 1005 show that both states are left as they were.
    for (int id : {1001, 1002, 1003})
        dialog.item(id)->setEnabled(false);
    // The frame runs this callback from updateControlBars(). The dialog passes the frame on as the
    // second place to look for a handler.
    frame.addUpdateClient(&dialog, [&] { dialog.updateDialogControls(&frame); });
    frame.updateControlBars();
    EXPECT_FALSE(dialog.item(1001)->isEnabled()); // nobody handles it
    EXPECT_TRUE(dialog.item(1002)->isEnabled());  // the dialog before the frame
    EXPECT_TRUE(dialog.item(1003)->isEnabled());
    EXPECT_FALSE(dialog.item(1004)->isEnabled());
    EXPECT_TRUE(dialog.item(1005)->isEnabled());
}

// ---------------------------------------------------------------- placement

class PlacementTest : public testing::Test {
protected:
    PlacementTest()
    {
        app.setRegistryKey(QStringLiteral("Corvane"));
        owner.setGeometry(100, 100, 600, 500);
    }
    plat::appfw::Profile& profile() { return app.profile(); }
    // 0xca is 202, the default id of popup(), so the dialogs made there share this section.
    QString section() const { return QStringLiteral("WindowPositions\\ID=0x000000ca"); }
    int value(const char* name)
    {
        // -99 is the default for an entry that does not exist. None of the values used in these
        // tests equals it.
        return profile().profileInt(section(), QString::fromLatin1(name), -99);
    }
    std::unique_ptr<SizedDialog> popup(unsigned id = 202)
    {
        auto dialog = std::make_unique<SizedDialog>(QSize(200, 300), id, &owner, kFreedomBoth, 3);
        dialog->create();
        return dialog;
    }

    // Members are built in this order and destroyed in reverse. The owner comes after the
    // application because a QWidget needs an application object for its whole life.
    qmtest::ScratchDir scratch;
    qmtest::ProgramArgs args{"quillmap_test", {}};
    plat::appfw::Application app{args.argc, args.argv(), QStringLiteral("Quillmap Test")};
    QWidget owner;
};

TEST_F(PlacementTest, APopUpOpensCentredAndLargerFirstThenWhereItWasLeft)
{
    {
        // The dialog asks for 200 x 300 over an owner of 600 x 500, so it is centred (600 - 200) /
        // 2 = 200 across and (500 - 300) / 2 = 100 down. Growing to 220 x 330 then shifts it back
        // by 10 and 15, which keeps the centre in place.
        auto dialog = popup();
        // Centred over the owner's client area (200, 150 in from its corner), then 10% larger.
        EXPECT_EQ(dialog->geometry(), QRect(100 + 200 - 10, 100 + 100 - 15, 220, 330));
        dialog->show();
        // This geometry is stored when the dialog is destroyed at the end of the block.
        dialog->setGeometry(40, 60, 250, 310);
    }
    // Seven values, "(valid)" last.
    EXPECT_EQ(value("(valid)"), 1);
    EXPECT_EQ(value("Left"), 40);
    EXPECT_EQ(value("Top"), 60);
    // The edge is stored as left plus width, 40 + 250. QRect::right() would give 289, and using it
    // would shrink the window by a pixel on each reopening.
    EXPECT_EQ(value("Right"), 290);
    EXPECT_EQ(value("Bottom"), 370);
    EXPECT_EQ(value("Visibility"), 1);
    // -1 stands for a window neither maximised nor minimised; the cases of the next test use 1 and
    // 0 for those two.
    EXPECT_EQ(value("State"), -1);
    auto again = popup();
    EXPECT_EQ(again->geometry(), QRect(40, 60, 250, 310));
    // Nothing called show() on this dialog: the stored visibility alone brings it up.
    EXPECT_TRUE(again->isVisible());
}

TEST_F(PlacementTest, StoredValuesAreReadAsTheyStand)
{
    const auto write = [&](const char* name, int v) {
        ASSERT_TRUE(profile().writeProfileInt(section(), QString::fromLatin1(name), v));
    };
    // The place a dialog gets when no stored placement is usable, the same as at a first opening.
    const QRect centred(290, 185, 220, 330);
    // A case without Visibility or State leaves those entries out of the profile altogether. In
    // the first one, left 300 and right 50 are swapped to give x 50 and width 250.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> values;
        QRect geometry;
        int visible; // -1: left alone (hidden, as made)
        bool maximised = false;
        bool minimised = false;
    } cases[] = {
        {"reversed edges are swapped",
         {{"(valid)", 1}, {"Left", 300}, {"Top", 400}, {"Right", 50}, {"Bottom", 80}},
         QRect(50, 80, 250, 320),
         -1},
        {"visibility 0 hides",
         {{"(valid)", 1},
          {"Left", 10},
          {"Top", 20},
          {"Right", 230},
          {"Bottom", 340},
          {"Visibility", 0}},
         QRect(10, 20, 220, 320),
         0},
        {"state 1 maximises",
         {{"(valid)", 1},
          {"Left", 10},
          {"Top", 20},
          {"Right", 230},
          {"Bottom", 340},
          {"State", 1},
          {"Visibility", 1}},
         QRect(),
         1,
         true},
        {"state 0 minimises",
         {{"(valid)", 1},
          {"Left", 10},
          {"Top", 20},
          {"Right", 230},
          {"Bottom", 340},
          {"State", 0},
          {"Visibility", 1}},
         QRect(10, 20, 220, 320),
         1,
         false,
         true},
        {"(valid) 0 is ignored",
         {{"(valid)", 0}, {"Left", 10}, {"Top", 20}, {"Right", 230}, {"Bottom", 340}},
         centred,
         -1},
        {"off every screen is ignored",
         {{"(valid)", 1}, {"Left", -5000}, {"Top", -5000}, {"Right", -4800}, {"Bottom", -4700}},
         centred,
         -1},
    };
    for (const Case& c : cases) {
        // The dialog of the case before stored its own visibility and state when it was destroyed.
        // Without removing both, they would leak into cases that do not set them.
        ASSERT_TRUE(profile().removeProfileEntry(section(), QStringLiteral("Visibility")));
        ASSERT_TRUE(profile().removeProfileEntry(section(), QStringLiteral("State")));
        for (const auto& [name, v] : c.values)
            write(name, v);
        auto dialog = popup();
        // The size of a maximised window depends on the screen, so no fixed rectangle is compared.
        if (!c.maximised) {
            EXPECT_EQ(dialog->geometry(), c.geometry) << c.name;
        }
        EXPECT_EQ(dialog->isMaximized(), c.maximised) << c.name;
        EXPECT_EQ(dialog->isMinimized(), c.minimised) << c.name;
        // Both 0 and -1 expect a hidden dialog: one is hidden by the stored value, the other was
        // not shown at all.
        EXPECT_EQ(dialog->isVisible(), c.visible == 1) << c.name;
        dialog->hide();
        dialog.reset();
        // Left hidden, the next open keeps it hidden: start every case afresh.
        write("(valid)", 0);
    }
}

TEST_F(PlacementTest, AReadOnlyRegistryKeepsTheOldPlacement)
{
    {
        auto dialog = popup();
        dialog->setGeometry(40, 60, 250, 310);
    }
    // Makes sure there is an old placement to keep; otherwise the checks at the end would mean
    // nothing.
    ASSERT_EQ(value("Left"), 40);
    const std::filesystem::path file = scratch.registry() / "user.qmreg";
    ASSERT_TRUE(std::filesystem::exists(file));
    // permissions() replaces the whole set by default, so this leaves reading alone and takes
    // writing from the owner too.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    {
        auto dialog = popup();
        dialog->setGeometry(400, 300, 250, 310);
        // The call has to report the failure. The destructor at the end of the block comes after
        // it, and the old values must outlast both.
        EXPECT_FALSE(dialog->savePlacement());
    }
    // Still 1, so the failed attempt has not marked the stored placement as unusable.
    EXPECT_EQ(value("(valid)"), 1);
    EXPECT_EQ(value("Left"), 40);
    EXPECT_EQ(value("Top"), 60);
    // Gives the owner full access again before the scratch directory is cleaned up.
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

TEST_F(PlacementTest, AChildDialogWritesNothing)
{
    {
        // The id is that of the pop-ups, so anything this dialog stored would show up in the
        // section that value() reads.
        cdxCDynamicChildDlg child(fiveEdits(), 202, &owner);
        ASSERT_TRUE(child.create());
        EXPECT_TRUE(child.placementKey().isEmpty());
        EXPECT_FALSE(child.isWindow());
        EXPECT_FALSE(child.savePlacement());
    }
    // Checked after the block, so that destroying the child is covered as well as the explicit
    // call.
    EXPECT_EQ(value("(valid)"), -99);
    // The key itself can be formed for 202, as eight hexadecimal digits. The child's empty key
    // therefore comes from its being a child and not from its id.
    EXPECT_EQ(placementKey(202), QStringLiteral("ID=0x000000ca"));
}

} // namespace
