// SPDX-License-Identifier: MIT
// The studio's property bars on a real main frame: first start, minimums, separator drags,
// toggling, floating, the caption's pixels, keys of table 208 inside panes, and the sizes and
// dock state kept between two runs of the studio.
#include "studio/panes/sizingbar.h"

#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>

#include "platform/appfw/accelerators.h"
#include "platform/appfw/mdiframe.h"
#include "platform/appfw/profile.h"
#include "platform/appfw/resources.h"
#include "platform/shell/workarea.h"
#include "studio/app/app.h"
#include "studio/app/mainframe.h"
#include "studio/panes/dockstate.h"
#include "studio/res/panedialogs.h"
#include "studio/res/resources.h"
#include "tests/studio/studiofixture.h"

namespace {

using namespace qm::panes;
using qm::studio::CMainFrame;
using qm::studio::CQuillmapStudioApp;

// The sections used below start with this name. The dock state lies in BarState itself and in
// BarState\Bar0, Bar1 and so on, numbered by row; the sizes lie in BarState-SCBar- followed by the
// bar's id.
const QString kBarState = QStringLiteral("BarState");

// A studio started in process and shut down as the user would, its frame closed.
class Studio {
public:
    // When initInstance() fails, started stays false and the frame is not touched. Each test that
    // makes a Studio asserts on started before it calls frame().
    Studio()
    {
        app = std::make_unique<CQuillmapStudioApp>(args.argc, args.argv());
        started = app->initInstance();
        if (started) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(frame()));
        }
    }
    // The frame has to close while the application is still running, so exitInstance() comes
    // second. With started false both calls are skipped, which lets a test that has shut the
    // studio down by hand clear the flag and avoid a second shutdown.
    ~Studio()
    {
        if (started) {
            frame()->close();
            app->exitInstance();
        }
    }
    CMainFrame* frame() const { return app->mainFrame(); }
    plat::appfw::Profile& profile() { return app->profile(); }
    // Runs the events already waiting, so that pending layout work and posted messages take effect
    // before a test reads geometry or flags.
    void settle() { QApplication::processEvents(); }

    // Declared before app and so destroyed after it: the application is built on this argc and
    // argv.
    qmtest::Args args{{QStringLiteral("--no-splash")}};
    std::unique_ptr<CQuillmapStudioApp> app;
    bool started = false;
};

// Both points are in the frame's coordinates. The events go to the QWindow and not to a widget,
// because a dock separator has no widget of its own: QMainWindow finds it from the mouse position.
void dragOnFrame(QMainWindow* frame, QPoint from, QPoint to)
{
    QWindow* window = frame->windowHandle();
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    // Moving to the midpoint first gives the drag two steps, so it is under way before the final
    // position arrives.
    QTest::mouseMove(window, (from + to) / 2);
    QTest::mouseMove(window, to);
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    QApplication::processEvents();
}

// ---------------------------------------------------------------- one run

TEST(StudioBars, AFirstStartShowsNodePropertiesAloneAtTheBottomAtItsMinimumHeight)
{
    // The world is declared before the studio here and in the tests below, so it outlives the
    // studio and is still there while the studio's destructor closes the frame.
    qmtest::StudioWorld world;
    Studio studio;
    ASSERT_TRUE(studio.started);
    CMainFrame* frame = studio.frame();
    cdxCDynamicBar* node = frame->nodePropertiesBar();
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->isVisible());
    EXPECT_FALSE(node->isFloating());
    EXPECT_EQ(frame->dockWidgetArea(node), Qt::BottomDockWidgetArea);
    EXPECT_TRUE(frame->captionPropertiesBar()->isHidden());
    EXPECT_TRUE(frame->globalPropertiesBar()->isHidden());
    EXPECT_EQ(node->windowTitle(), QStringLiteral("Node Properties"));
    EXPECT_EQ(frame->captionPropertiesBar()->windowTitle(), QStringLiteral("Caption Properties"));
    EXPECT_EQ(frame->globalPropertiesBar()->windowTitle(), QStringLiteral("Global Properties"));
    // Template 173 is 258 × 83 units, 387 × 135 pixels; docked along the bottom the bar adds
    // 5 + 14 on the left (the turned caption) and 5 on the other sides.
    EXPECT_EQ(node->minimumFor(BarMode::Horizontal), QSize(411, 145));
    // Floating, the frame is 3 pixels wide at the sides and the bottom, and the caption lies on
    // top: 387 + 3 + 3 = 393 wide and 135 + 5 + 14 + 3 = 157 high.
    EXPECT_EQ(node->minimumFor(BarMode::Floating), QSize(393, 157));
    EXPECT_EQ(node->height(), 145);
    // The dialog fills what the docked bar's edges and turned caption leave: 5 + 14 + 5 = 24
    // pixels less in width, and 145 - 5 - 5 = 135 in height.
    EXPECT_EQ(node->dialog()->geometry().size(), QSize(node->width() - 24, 135));
    // The commands check the bars that show.
    frame->updateControlBars();
    // 32799 is the command that toggles Node Properties and 32788 the one for Caption Properties.
    // Routing a CmdUI through the frame's router fills in the enabled and check state a menu or
    // toolbar would show.
    plat::appfw::CmdUI ui(32799);
    frame->router().update(ui);
    EXPECT_TRUE(ui.isEnabled());
    EXPECT_EQ(ui.check(), 1);
    plat::appfw::CmdUI caption(32788);
    frame->router().update(caption);
    EXPECT_EQ(caption.check(), 0);
}

TEST(StudioBars, ASeparatorDragKeepsThePairsTotalAndStopsAtTheMinimum)
{
    qmtest::StudioWorld world;
    Studio studio;
    ASSERT_TRUE(studio.started);
    CMainFrame* frame = studio.frame();
    cdxCDynamicBar* node = frame->nodePropertiesBar();
    cdxCDynamicBar* caption = frame->captionPropertiesBar();
    // Caption Properties is hidden at first start, so one run of its toggle command shows it.
    // Without a second bar in the row there would be no separator to drag.
    ASSERT_TRUE(frame->executeCommand(32788));
    studio.settle();
    ASSERT_TRUE(caption->isVisible());
    // Caption Properties stands beside Node Properties, in its row.
    ASSERT_EQ(caption->geometry().top(), node->geometry().top());
    ASSERT_GT(caption->geometry().left(), node->geometry().right());
    const int total = node->width() + caption->width();
    // QRect::right() is the last column inside the rectangle, hence the extra 1. With right() at
    // 499 and the next left() at 505, the columns 500 to 504 lie between, and the gap is 5.
    const int gap = caption->geometry().left() - node->geometry().right() - 1;
    EXPECT_EQ(gap, kBarEdgeWidth);
    // right() + 1 is the first column of the gap, and half the gap more puts the press in its
    // middle.
    const QPoint separator(node->geometry().right() + 1 + gap / 2, node->geometry().center().y());
    const int nodeWidth = node->width();
    // Sixty pixels to the left: Node Properties loses 60, Caption Properties gains 60, and the sum
    // of their widths stays as it was.
    dragOnFrame(frame, separator, separator + QPoint(-60, 0));
    EXPECT_EQ(node->width(), nodeWidth - 60);
    EXPECT_EQ(node->width() + caption->width(), total);
    // Far to the left the drag stops at Node Properties' minimum.
    const QPoint again(node->geometry().right() + 1 + gap / 2, node->geometry().center().y());
    // The first drag moved the separator, so its position is worked out anew. Column 5 asks for a
    // bar far narrower than 411, and the width has to stop there with the total still unchanged.
    dragOnFrame(frame, again, QPoint(5, again.y()));
    EXPECT_EQ(node->width(), 411);
    EXPECT_EQ(node->width() + caption->width(), total);
}

TEST(StudioBars, TogglingTwiceDoubleClickingTheCaptionAndClosing)
{
    qmtest::StudioWorld world;
    Studio studio;
    ASSERT_TRUE(studio.started);
    CMainFrame* frame = studio.frame();
    cdxCDynamicBar* node = frame->nodePropertiesBar();
    frame->executeCommand(32788);
    studio.settle();
    // The rectangles are taken with both bars showing, because the toggles below must bring back
    // exactly this layout.
    const QRect nodeAt = node->geometry();
    const QRect captionAt = frame->captionPropertiesBar()->geometry();
    // Each id comes twice in a row: the first run hides the bar, the second shows it. The other
    // bar may spread over the freed room in between, so comparing both rectangles afterwards shows
    // that the old split of the row returns.
    for (unsigned id : {32788u, 32788u, 32799u, 32799u}) {
        ASSERT_TRUE(frame->executeCommand(id));
        studio.settle();
    }
    EXPECT_EQ(node->geometry(), nodeAt);
    EXPECT_EQ(frame->captionPropertiesBar()->geometry(), captionAt);

    // A double-click on the caption floats the bar; one on its floating caption docks it again.
    const QPoint band = node->caption()->bandRect().center();
    // While the bar is docked its caption belongs to the frame's window, so the point is mapped to
    // the frame.
    QTest::mouseDClick(frame->windowHandle(), Qt::LeftButton, {},
                       node->caption()->mapTo(frame, band));
    studio.settle();
    ASSERT_TRUE(node->isFloating());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(node));
    // Now that it floats, the bar is a window of its own. The click goes to the bar's handle, with
    // the point mapped to the bar, and the band is read again because it has moved from the side
    // to the top.
    QTest::mouseDClick(node->windowHandle(), Qt::LeftButton, {},
                       node->caption()->mapTo(node, node->caption()->bandRect().center()));
    studio.settle();
    EXPECT_FALSE(node->isFloating());
    EXPECT_EQ(frame->dockWidgetArea(node), Qt::BottomDockWidgetArea);

    // The close button hides the bar and the command's check goes.
    const QPoint close = node->caption()->mapTo(frame, node->caption()->closeButtonRect().center());
    // The bar is docked again at this point, so the button's position is mapped to the frame once
    // more.
    QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, {}, close);
    studio.settle();
    EXPECT_TRUE(node->isHidden());
    plat::appfw::CmdUI ui(32799);
    frame->router().update(ui);
    EXPECT_EQ(ui.check(), 0);
}

TEST(StudioBars, AFloatingBarStopsAtItsMinimum)
{
    qmtest::StudioWorld world;
    Studio studio;
    ASSERT_TRUE(studio.started);
    cdxCDynamicBar* node = studio.frame()->nodePropertiesBar();
    node->setFloating(true);
    studio.settle();
    // Asks for far less than the minimum in both directions, so width and height each have to be
    // held back, at 393 and 157.
    node->resize(10, 10);
    studio.settle();
    EXPECT_EQ(node->size(), QSize(393, 157));
    // The frame's border and the band above the dialog.
    EXPECT_EQ(node->dialog()->mapTo(node, QPoint(0, 0)), QPoint(3, 5 + kCaptionBand));
}

// The colour of the caption's band `inset` pixels in from its start (its bottom on a turned
// caption) and its end.
std::pair<QColor, QColor> bandEnds(CSizingControlBar* bar, int inset)
{
    // Returns the colour at the band's start first and at its end second. With a turned band from
    // y = 0 to y = 134 and inset 0, the samples are taken at y = 134 and y = 14.
    BarCaption* caption = bar->caption();
    // The pixels come from a grab of the caption itself, so bandRect(), which is in the caption's
    // coordinates, can index the image directly.
    const QImage image = caption->grab().toImage();
    const QRect band = caption->bandRect();
    if (caption->isVertical())
        return {image.pixelColor(band.left() + 1, band.bottom() - inset),
                image.pixelColor(band.left() + 1, band.top() + 14 + inset)};
    // A band that is not turned starts at the left. The sample row is one pixel below the top
    // edge, and the end sample stops 14 pixels short of the right edge.
    return {image.pixelColor(band.left() + inset, band.top() + 1),
            image.pixelColor(band.right() - 14 - inset, band.top() + 1)};
}

TEST(StudioBars, TheCaptionIsAGradientOrSolidAndShowsWhereTheFocusIs)
{
    qmtest::StudioWorld world;
    Studio studio;
    ASSERT_TRUE(studio.started);
    CMainFrame* frame = studio.frame();
    cdxCDynamicBar* node = frame->nodePropertiesBar();
    ASSERT_TRUE(node->caption()->isVertical()); // docked at the bottom: the title is turned
    EXPECT_EQ(node->caption()->bandRect().width(), kCaptionBand);
    // The expected face depends on the fonts of the machine: Tahoma where it is installed, Arial
    // otherwise.
    EXPECT_EQ(node->captionFace(), QFontDatabase::hasFamily(QStringLiteral("Tahoma"))
                                       ? QStringLiteral("Tahoma")
                                       : QStringLiteral("Arial"));

    // Focus in the MDI area lies outside the bar, which is what makes the caption inactive for the
    // first set of checks.
    frame->mdiArea()->setFocus();
    studio.settle();
    ASSERT_FALSE(node->isActive());
    auto [start, end] = bandEnds(node, 0);
    EXPECT_EQ(start, QColor(128, 128, 128)); // inactive
    EXPECT_NE(start, end);
    // This setting is not tied to one bar, so it has to be turned back on below or later tests in
    // the same process would see solid captions. The check in between is an EXPECT, which does not
    // leave the function, so the restoring call is reached.
    setGradientCaptions(false);
    std::tie(start, end) = bandEnds(node, 0);
    // With the gradient off, both ends of the band must have the same colour; with it on they had
    // to differ.
    EXPECT_EQ(start, end);
    setGradientCaptions(true);

    // The frame's window is activated before the text field takes the focus, since a widget holds
    // the keyboard focus only within the active window.
    frame->activateWindow();
    frame->FocusNodeText();
    studio.settle();
    ASSERT_TRUE(node->isActive());
    std::tie(start, end) = bandEnds(node, 0);
    EXPECT_EQ(start, QColor(10, 36, 106)); // active
    // The title, in white on the active caption (whose red stays below 170), runs up the band:
    // turned.
    const QImage image = node->caption()->grab().toImage();
    const QRect band = node->caption()->bandRect();
    // The bounds start crossed, top at the lower edge and bottom at the upper one, and each white
    // pixel pulls them apart. If no title is found, bottom - top stays negative and the check
    // below fails.
    int top = band.bottom();
    int bottom = band.top();
    // Scans the whole band for bright pixels and leaves out the close button, whose own drawing
    // could otherwise be taken for text.
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (image.pixelColor(x, y).red() > 200 &&
                !node->caption()->closeButtonRect().contains(x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // With a band of 14 this asks for more than 42 pixels of height. A title written upright would
    // cover about one line of text and fall well short of that.
    EXPECT_GT(bottom - top, 3 * kCaptionBand);

    // Floating, the band lies along the top.
    node->setFloating(true);
    studio.settle();
    EXPECT_FALSE(node->caption()->isVertical());
    EXPECT_EQ(node->caption()->bandRect().height(), kCaptionBand);
}

// ---------------------------------------------------------------- sizes and state read back

TEST(StudioBars, StoredSizesAreClampedToTheMinimumAndTheWorkArea)
{
    // This test needs no studio, just an application with a profile and one bar. The scratch
    // directory is declared first and so outlives both.
    qmtest::ScratchDir scratch;
    qmtest::ProgramArgs args{"quillmap_test", {}};
    plat::appfw::Application app{args.argc, args.argv(), QStringLiteral("Quillmap Test")};
    app.setRegistryKey(QStringLiteral("Corvane"));
    plat::appfw::Profile& profile = app.profile();
    QMainWindow frame;
    auto* bar = new CSizingControlBarCF;
    // Created with a default QSize and id 7. The expectations below show that a dimension with no
    // usable stored value comes out as 200.
    ASSERT_TRUE(bar->Create(QStringLiteral("Bar"), &frame, QSize(), 7));
    const QString section = CSizingControlBar::stateSection(kBarState, 7);
    EXPECT_EQ(section, QStringLiteral("BarState-SCBar-7"));
    // The limit is read from the running system, so the expected height holds on a screen of any
    // size.
    const QSize area = plat::shell::workArea().size();
    profile.writeProfileInt(section, QStringLiteral("sizeHorzCX"), 5);   // below 33
    profile.writeProfileInt(section, QStringLiteral("sizeHorzCY"), 120); // kept
    // The type of the entry counts as well as its value: a number stored as text is not taken, so
    // the vertical width is 200 and not 300.
    profile.writeProfileString(section, QStringLiteral("sizeVertCX"), QStringLiteral("300"));
    profile.writeProfileInt(section, QStringLiteral("sizeVertCY"), 100000); // past the screen
    // A negative number is raised to the minimum like one that is merely too small. That minimum
    // differs by mode, 33 wide when docked horizontally and 37 when floating. The floating height
    // is not written at all.
    profile.writeProfileInt(section, QStringLiteral("sizeFloatCX"), -4);
    bar->LoadState(profile, kBarState);
    EXPECT_EQ(bar->sizeFor(BarMode::Horizontal), QSize(33, 120));
    EXPECT_EQ(bar->sizeFor(BarMode::Vertical), QSize(200, area.height()));
    EXPECT_EQ(bar->sizeFor(BarMode::Floating), QSize(37, 200));
    // Saving writes the sizes the bar now holds, not the entries it read. The text entry is
    // replaced by the integer 200, and the floating height, which had no entry, gets one. The
    // default of 0 in the reads below would give away an absent value.
    ASSERT_TRUE(bar->SaveState(profile, kBarState));
    EXPECT_EQ(profile.profileInt(section, QStringLiteral("sizeVertCX"), 0), 200);
    EXPECT_EQ(profile.profileInt(section, QStringLiteral("sizeFloatCY"), 0), 200);
}

class DockStateRows : public testing::Test {
public:
    // The key is set in the fixture's constructor, before a test touches the profile. GoogleTest
    // builds a new fixture for each test, so tests do not share their entries.
    DockStateRows() { app.setRegistryKey(QStringLiteral("Corvane")); }
    plat::appfw::Profile& profile() { return app.profile(); }
    // Version 1 and the three bars of a good state: Node at the top, Caption floating, Global
    // at the left.
    void writeGood()
    {
        // Writes all the values a complete state has. Running it again also undoes a spoiled
        // entry, because each case below changes or removes a value that is written here.
        profile().writeProfileInt(kBarState, QStringLiteral("Version"), 1);
        profile().writeProfileInt(kBarState, QStringLiteral("Bars"), 3);
        // The columns follow the order of the names below. Side 0 is the top and 2 the left; the
        // second bar floats at 300, 200, and the third is stored as hidden.
        const int rows[3][8] = {{59424, 0, 0, 0, 0, 1, 0, 0},
                                {59425, 1, 0, 0, 1, 1, 300, 200},
                                {59426, 2, 0, 0, 0, 0, 0, 0}};
        const char* names[8] = {"BarID",    "Side",    "Row",       "Pos",
                                "Floating", "Visible", "FloatLeft", "FloatTop"};
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 8; ++k)
                setBar(i, names[k], rows[i][k]);
    }
    // The index is the position of the row in the state, not the bar's id, which is itself a value
    // of the row.
    void setBar(int index, const char* name, int value)
    {
        profile().writeProfileInt(QStringLiteral("BarState\\Bar%1").arg(index),
                                  QString::fromLatin1(name), value);
    }
    // The list holds the ids the loader accepts. An empty optional means the state was refused as
    // a whole.
    std::optional<DockState> load()
    {
        return loadDockState(profile(), kBarState, {59424, 59425, 59426});
    }

    qmtest::ScratchDir scratch;
    qmtest::ProgramArgs args{"quillmap_test", {}};
    plat::appfw::Application app{args.argc, args.argv(), QStringLiteral("Quillmap Test")};
};

TEST_F(DockStateRows, AnyBadRowRefusesTheWholeState)
{
    // Each case spoils one thing in an otherwise good state. The function receives the fixture as
    // a parameter, so the lambdas need no capture.
    struct Case {
        const char* name;
        std::function<void(DockStateRows&)> spoil;
    } cases[] = {
        {"unknown id", [](DockStateRows& t) { t.setBar(1, "BarID", 59427); }},
        {"side 7", [](DockStateRows& t) { t.setBar(2, "Side", 7); }},
        {"a value missing",
         [](DockStateRows& t) {
             // Removing the entry differs from storing 0: an absent value must not be read as a
             // default.
             t.profile().removeProfileEntry(QStringLiteral("BarState\\Bar1"),
                                            QStringLiteral("Row"));
         }},
        {"a value as text",
         [](DockStateRows& t) {
             // The text spells the very number the good state holds, so the refusal can come from
             // nothing but its type.
             t.profile().writeProfileString(QStringLiteral("BarState\\Bar0"), QStringLiteral("Pos"),
                                            QStringLiteral("0"));
         }},
        {"count 0",
         [](DockStateRows& t) {
             t.profile().writeProfileInt(kBarState, QStringLiteral("Bars"), 0);
         }},
        {"count 1000",
         [](DockStateRows& t) {
             t.profile().writeProfileInt(kBarState, QStringLiteral("Bars"), 1000);
         }},
        {"one bar more than written",
         [](DockStateRows& t) {
             // Rows Bar0 to Bar2 are the ones written, so a count of 4 sends the loader to a Bar3
             // that does not exist.
             t.profile().writeProfileInt(kBarState, QStringLiteral("Bars"), 4);
         }},
        {"duplicate", [](DockStateRows& t) { t.setBar(2, "BarID", 59424); }},
        {"floating 2", [](DockStateRows& t) { t.setBar(0, "Floating", 2); }},
        {"version 2",
         [](DockStateRows& t) {
             t.profile().writeProfileInt(kBarState, QStringLiteral("Version"), 2);
         }},
    };
    // The unspoiled state has to load first. Otherwise a mistake in writeGood() would make each
    // refusal below pass for the wrong reason.
    writeGood();
    ASSERT_TRUE(load());
    for (const Case& c : cases) {
        // Restores the good state, so that no refusal is due to the case before.
        writeGood();
        c.spoil(*this);
        EXPECT_FALSE(load()) << c.name;
    }
    // An id past 16 bits names the bar of its low word.
    writeGood();
    // 59424 + 65536 = 124960, and its low 16 bits are 59424 again, so the row still names Node
    // Properties.
    setBar(0, "BarID", 59424 + 65536);
    const auto state = load();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->bars[0].id, 59424u);
    EXPECT_EQ(state->bars[1].floatPos, QPoint(300, 200));
}

TEST(StudioBars, ACorruptStateLeavesTheFirstPlacesButTheSizesAreLoaded)
{
    // The world stands outside the inner block: the first studio is destroyed at the end of the
    // block, and the second one starts on the same stored entries.
    qmtest::StudioWorld world;
    {
        Studio studio;
        ASSERT_TRUE(studio.started);
        // A state naming a bar the studio does not have, and a taller Node Properties bar.
        plat::appfw::Profile& profile = studio.profile();
        DockState state;
        // This row is good by itself and asks for the top. If the loader took good rows and
        // dropped bad ones, Node Properties would move there and the area check below would fail.
        state.bars.push_back({59424, BarSide::Top, 0, 0, false, true, {}});
        state.bars.push_back({12345, BarSide::Left, 0, 0, false, true, {}});
        // The frame is closed before the entries are written, so that what closing it stores
        // cannot overwrite them.
        studio.frame()->close();
        ASSERT_TRUE(saveDockState(profile, kBarState, state));
        ASSERT_TRUE(profile.writeProfileInt(QStringLiteral("BarState-SCBar-59424"),
                                            QStringLiteral("sizeHorzCY"), 200));
        // The frame is closed already and exitInstance() follows here, so the destructor must do
        // neither again.
        studio.started = false;
        studio.app->exitInstance();
    }
    Studio studio;
    ASSERT_TRUE(studio.started);
    cdxCDynamicBar* node = studio.frame()->nodePropertiesBar();
    // The unknown id 12345 refuses the whole state, and the bar is at the bottom as in a first
    // start. Its height of 200, above the minimum of 145, still comes through, since sizes are
    // read from sections of their own.
    EXPECT_EQ(studio.frame()->dockWidgetArea(node), Qt::BottomDockWidgetArea);
    EXPECT_EQ(node->height(), 200);
}

// ---------------------------------------------------------------- two runs

// What a run leaves to compare: per bar its area, floating flag, visibility, rectangle.
QString describeBars(CMainFrame* frame)
{
    QString text;
    // The order of the bars is fixed, so the texts of two runs can be compared as they are.
    for (cdxCDynamicBar* bar : {frame->nodePropertiesBar(), frame->captionPropertiesBar(),
                                frame->globalPropertiesBar()}) {
        // For a docked bar this is relative to the frame, for a floating one to the screen.
        // Comparing it therefore covers both the layout and the position of the floating window.
        const QRect g = bar->geometry();
        // Flags print as 0 or 1 and the area as its Qt number, 4 for the top. Visibility is taken
        // from isHidden(), which tells whether the bar itself was hidden, whatever the state of
        // its parent.
        text += QStringLiteral("%1 area %2 floating %3 visible %4 rect %5,%6 %7x%8\n")
                    .arg(bar->barId())
                    .arg(int(frame->dockWidgetArea(bar)))
                    .arg(bar->isFloating())
                    .arg(!bar->isHidden())
                    .arg(g.x())
                    .arg(g.y())
                    .arg(g.width())
                    .arg(g.height());
    }
    return text;
}

// Run by TwoStarts below in a process of its own; skipped when run directly.
TEST(StudioBarsRun, FirstRunMovesTheBars)
{
    const QByteArray out = qgetenv("QM_BARS_RUN_OUTPUT");
    // Both tests of this suite match the filter of the child process, and the variable picks the
    // one that acts. In a direct run neither value is set and both skip.
    if (qgetenv("QM_BARS_RUN") != "1")
        GTEST_SKIP() << "run by TwoStarts";
    // The presenter is in place before the studio starts and, being declared first, is destroyed
    // after the studio has shut down.
    plat::appfw::RecordingPresenter presenter;
    plat::appfw::PresenterOverride use(&presenter);
    Studio studio;
    ASSERT_TRUE(studio.started);
    CMainFrame* frame = studio.frame();
    cdxCDynamicBar* node = frame->nodePropertiesBar();
    cdxCDynamicBar* caption = frame->captionPropertiesBar();
    cdxCDynamicBar* global = frame->globalPropertiesBar();
    frame->addDockWidget(Qt::TopDockWidgetArea, node);
    frame->executeCommand(32788);
    // Floating comes before the move, because a docked bar's position belongs to the frame's
    // layout.
    caption->setFloating(true);
    caption->move(300, 200);
    // Shows Global Properties, which is hidden at first start, before it is docked at the left.
    frame->executeCommand(32772);
    frame->addDockWidget(Qt::LeftDockWidgetArea, global);
    studio.settle();
    // A drag of Node Properties' row edge: the separator below it, 40 pixels down.
    const QPoint edge(node->geometry().center().x(), node->geometry().bottom() + 3);
    // bottom() is the last row of pixels inside the bar, so the press 3 below it lands in the
    // separator.
    const int height = node->height();
    dragOnFrame(frame, edge, edge + QPoint(0, 40));
    EXPECT_EQ(node->height(), height + 40);
    // The description is written while the studio is still open; its destructor closes the frame
    // afterwards. The path comes from the parent process, so the second run can read the same
    // file.
    QFile file(QString::fromLocal8Bit(out));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(describeBars(frame).toUtf8());
}

TEST(StudioBarsRun, SecondRunFindsThemAsLeft)
{
    if (qgetenv("QM_BARS_RUN") != "2")
        GTEST_SKIP() << "run by TwoStarts";
    plat::appfw::RecordingPresenter presenter;
    plat::appfw::PresenterOverride use(&presenter);
    Studio studio;
    ASSERT_TRUE(studio.started);
    studio.settle();
    QFile file(QString::fromLocal8Bit(qgetenv("QM_BARS_RUN_OUTPUT")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compares all three bars with the first run at once. The checks after it name the expected
    // places outright, so two runs that agree on a wrong layout still fail.
    EXPECT_EQ(describeBars(studio.frame()), QString::fromUtf8(file.readAll()));
    cdxCDynamicBar* node = studio.frame()->nodePropertiesBar();
    EXPECT_EQ(studio.frame()->dockWidgetArea(node), Qt::TopDockWidgetArea);
    EXPECT_TRUE(studio.frame()->captionPropertiesBar()->isFloating());
    EXPECT_EQ(studio.frame()->captionPropertiesBar()->pos(), QPoint(300, 200));
}

// Starts this test program twice, one run after the other, so that nothing but the stored entries
// and the text file can carry the layout across. Both children get their environment from the one
// world.
TEST(StudioBars, TwoStartsOnOneRegistryFindEveryBarAsLeft)
{
    qmtest::StudioWorld world;
    const QString expected = QString::fromStdString(world.scratch().path() / "bars.txt");
    for (const char* run : {"1", "2"}) {
        QProcess process;
        QStringList env = world.processEnvironment();
        // Added to the world's own environment. The offscreen platform lets the children run
        // without a display.
        env << QStringLiteral("QM_BARS_RUN=") + QLatin1String(run)
            << QStringLiteral("QM_BARS_RUN_OUTPUT=") + expected
            << QStringLiteral("QT_QPA_PLATFORM=offscreen");
        process.setEnvironment(env);
        // Puts error output into the same stream, so a failing child's messages show up in the
        // text printed below.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_filter=StudioBarsRun.*")});
        // Waits up to 60 seconds. The result is also false when the child could not be started,
        // and the ASSERT then ends the test before a second run.
        ASSERT_TRUE(process.waitForFinished(60000));
        const QByteArray output = process.readAll();
        // GoogleTest returns 0 for skipped tests too, so the exit code does not prove that a run
        // did its work. That is why the summary text is checked as well.
        EXPECT_EQ(process.exitCode(), 0) << run << "\n" << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 2 tests") ||
                    output.contains("[  PASSED  ] 1 test"))
            << output.toStdString();
        // One of the two tests skips in each run as intended. Two skipped would mean that the
        // variable did not reach the child.
        EXPECT_FALSE(output.contains("SKIPPED ] 2")) << output.toStdString();
    }
}

// ---------------------------------------------------------------- keys inside panes

// A frame that records every command that reaches it.
class RecordingFrame : public plat::appfw::MDIFrame {
public:
    RecordingFrame()
    {
        // The range covers every nonzero 16-bit id, so a command ends up in the list whatever its
        // number, and in order of arrival.
        onCommandRange(1, 0xFFFF, [this](unsigned id) { commands.push_back(id); });
    }
    std::vector<unsigned> commands;
};

TEST(PaneKeys, Table208ReachesTheFrameFromDockedFloatingAndPopUpPanesButClipboardKeysStay)
{
    // No studio is started here, so its resources, with the dialogs and table 208, are loaded by
    // hand before the frame and panes are made.
    qm::studio::loadStudioResources(plat::appfw::programResources());
    RecordingFrame frame;
    ASSERT_TRUE(frame.loadFrame(114));
    frame.setGeometry(50, 50, 900, 600);
    auto* docked =
        new cdxCDynamicBar(new cdxCDynamicBarDlg(qm::studio::kNodePropertiesDialog, nullptr));
    ASSERT_TRUE(docked->Create(QStringLiteral("Node"), &frame, 59424));
    frame.addDockWidget(Qt::BottomDockWidgetArea, docked);
    auto* floating =
        new cdxCDynamicBar(new cdxCDynamicBarDlg(qm::studio::kCaptionPropertiesDialog, nullptr));
    ASSERT_TRUE(floating->Create(QStringLiteral("Caption"), &frame, 59425));
    frame.addDockWidget(Qt::BottomDockWidgetArea, floating);
    floating->setFloating(true);
    // Declared after the frame it is given, so it is destroyed before it.
    cdxCDynamicDialog popup(qm::studio::kGlobalPropertiesDialog, &frame, kFreedomBoth, 3);
    ASSERT_TRUE(popup.create());
    frame.show();
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(floating));

    const plat::appfw::AcceleratorTable* table = plat::appfw::programResources().accelerators(208);
    ASSERT_NE(table, nullptr);
    // An empty or very short table would let the loop below pass while checking next to nothing.
    ASSERT_GE(table->size(), 20u);
    struct Pane {
        const char* name;
        QWidget* edit;
    } panes[] = {{"docked", docked->dialog()->item(1046)},
                 {"floating", floating->dialog()->item(1156)},
                 {"pop-up", popup.item(1157)}};
    for (const Pane& pane : panes) {
        ASSERT_NE(pane.edit, nullptr) << pane.name;
        // The three edits sit in three different windows: the frame, the floating bar and the
        // pop-up. Each window has to be activated before its edit can take the keys.
        pane.edit->window()->activateWindow();
        pane.edit->setFocus();
        QApplication::processEvents();
        for (const plat::appfw::Accelerator& a : *table) {
            frame.commands.clear();
            QTest::keyClick(pane.edit, Qt::Key(a.key), a.modifiers);
            // The comparison is with a list of exactly one id, so a key that reaches the frame
            // twice fails just like one that is swallowed by the edit.
            EXPECT_EQ(frame.commands, std::vector<unsigned>{a.command})
                << pane.name << " key " << a.key << " command " << a.command;
        }
        // The clipboard keys and Delete stay with the edit.
        auto* edit = qobject_cast<QLineEdit*>(pane.edit);
        ASSERT_NE(edit, nullptr);
        frame.commands.clear();
        edit->setText(QStringLiteral("abcdef"));
        // Selects "ab". Cutting it leaves "cdef", and pasting at position 4, the end, gives
        // "cdefab".
        edit->setSelection(0, 2);
        QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(edit->text(), QStringLiteral("cdef")) << pane.name;
        edit->setCursorPosition(4);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit->text(), QStringLiteral("cdefab")) << pane.name;
        // Selects "c" and copies it, which changes no text. Delete at position 0 then removes that
        // letter, and "defab" is left.
        edit->setSelection(0, 1);
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        edit->setCursorPosition(0);
        QTest::keyClick(edit, Qt::Key_Delete);
        EXPECT_EQ(edit->text(), QStringLiteral("defab")) << pane.name;
        // The list was cleared before the first of these keys, so it being empty shows that none
        // of the four was also turned into a command.
        EXPECT_TRUE(frame.commands.empty()) << pane.name;
    }

    // Enter, Escape and a close request leave a bar's dialog open.
    cdxCDynamicBarDlg* dialog = docked->dialog();
    // The pop-up was the last active window, so the frame is made active again before the docked
    // edit takes the focus.
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    docked->dialog()->item(1046)->setFocus();
    // A plain dialog would close on these keys or on the request below. Inside a bar that would
    // leave an empty pane behind.
    QTest::keyClick(dialog->item(1046), Qt::Key_Return);
    QTest::keyClick(dialog->item(1046), Qt::Key_Escape);
    dialog->close();
    QApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(docked->isVisible());

    // A click on the dialog's own surface takes the focus from the edit.
    const QPoint surface(dialog->width() / 2, dialog->height() - 2);
    // Makes sure that the point, 2 pixels above the lower edge, is bare dialog. A control lying
    // there would take the click and the focus check would test something else.
    ASSERT_EQ(dialog->childAt(surface), nullptr);
    QTest::mouseClick(frame.windowHandle(), Qt::LeftButton, {}, dialog->mapTo(&frame, surface));
    EXPECT_EQ(QApplication::focusWidget(), dialog);
    frame.commands.clear();
    // With the focus on the dialog itself and no longer on an edit, keys of the table still have
    // to reach the frame.
    QTest::keyClick(dialog, Qt::Key_F4);
    EXPECT_EQ(frame.commands, std::vector<unsigned>{32777});
}

} // namespace
