// SPDX-License-Identifier: MIT
// The custom colour dialog on its real layout: the colour models, the geometry of both pictures,
// drags, typing, the markers and the notifications.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include "platform/appfw/resources.h"
#include "platform/appfw/updown.h"
#include "studio/panes/customcolordlg.h"
#include "studio/res/resources.h"

using namespace qm::panes;

namespace {

// The conversions cut fractions instead of rounding, so the expected numbers are exact, and a
// switch to rounding would break several rows. The two directions have separate tables because a
// round trip need not return the same values.
TEST(ColorModels, ConvertExactlyAsTheDialogCutsThem)
{
    struct RgbCase {
        Rgb rgb;
        Hsb hsb;
    };
    // For {10, 20, 30} the spread is 20, so saturation is 20 * 255 / 30 = 170 and hue is 240 + 60
    // * (10 - 20) / 20 = 210. Greys have no spread and get hue 0 and saturation 0. {63, 128, 128}
    // gives 65 * 255 / 128 = 129.49, cut to 129.
    const RgbCase toHsb[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{255, 255, 255}, {0, 0, 255}},
        {{128, 128, 128}, {0, 0, 128}},
        {{10, 20, 30}, {210, 170, 30}},
        {{255, 255, 0}, {60, 255, 255}},
        {{0, 255, 255}, {180, 255, 255}},
        {{255, 0, 255}, {300, 255, 255}},
        {{255, 0, 1}, {359, 255, 255}}, // wrapped, then cut
        {{255, 128, 0}, {30, 255, 255}},
        {{255, 0, 0}, {0, 255, 255}},
        {{63, 128, 128}, {180, 129, 128}},
    };
    for (const auto& c : toHsb)
        EXPECT_EQ(rgbToHsb(c.rgb), c.hsb) << c.rgb.red << "," << c.rgb.green << "," << c.rgb.blue;

    // At hue 61 red is 255 * 59 / 60 = 250.75, cut to 250, and hue 360 is accepted as hue 0.
    // Saturation 128 at level 128 leaves a lowest component of 63.7, cut to 63, which the table
    // above turns back into saturation 129.
    const RgbCase toRgb[] = {
        {{255, 127, 0}, {30, 255, 255}},  {{250, 255, 0}, {61, 255, 255}},
        {{127, 255, 0}, {90, 255, 255}},  {{4, 255, 0}, {119, 255, 255}},
        {{255, 0, 250}, {301, 255, 255}}, {{255, 0, 4}, {359, 255, 255}},
        {{255, 0, 0}, {360, 255, 255}},   {{63, 128, 128}, {180, 128, 128}},
    };
    for (const auto& c : toRgb)
        EXPECT_EQ(hsbToRgb(c.hsb), c.rgb) << c.hsb.hue << "," << c.hsb.saturation;
    // Brightness 0 has to be black at every hue, both ends of the range included.
    for (int hue = 0; hue <= 360; ++hue)
        ASSERT_EQ(hsbToRgb({hue, 200, 0}), (Rgb{0, 0, 0})) << hue;
}

TEST(ColorModels, WheelOffsetsGiveHueAndSaturation)
{
    struct Case {
        int dx, dy, hue, saturation;
        bool inside;
    };
    // Offsets count from the wheel's centre with y growing downwards, so (0, 100) is hue 90. The
    // radius is 100: 50 pixels give 127.5, cut to 127. The angle of (50, -1) is -1.15, cut to -1
    // and wrapped to 359, while (70, -1) has -0.82, cut to 0. Outside the radius the result is
    // false, but the hue is still set and saturation is held at 255.
    const Case cases[] = {
        {100, 0, 0, 255, true},   {0, 100, 90, 255, true}, {-50, 0, 180, 127, true},
        {50, -1, 359, 127, true}, {70, -1, 0, 178, true}, // the angle is cut before it wraps
        {0, 0, 0, 0, true},       {101, 0, 0, 255, false}, {0, -140, 270, 255, false},
    };
    for (const auto& c : cases) {
        // -1 lies outside both ranges, so an output left unwritten fails the comparison, also for
        // points off the wheel.
        int hue = -1, saturation = -1;
        EXPECT_EQ(CustomColorDialog::wheelValue(c.dx, c.dy, hue, saturation), c.inside);
        EXPECT_EQ(hue, c.hue) << c.dx << "," << c.dy;
        EXPECT_EQ(saturation, c.saturation) << c.dx << "," << c.dy;
    }
}

// Records the colours the dialog posts.
class Recorder : public plat::ui::Window {
public:
    std::vector<std::pair<WPARAM, LPARAM>> posts;
    // The window exists from construction on, so its handle can be given to a dialog before that
    // dialog is created.
    Recorder() { create(); }
    ~Recorder() override { destroy(); }
    LRESULT windowProc(UINT message, WPARAM w, LPARAM l) override
    {
        // This number has to match the one open() passes to SetNotify. Other messages are dropped,
        // which keeps the counts in the tests exact.
        if (message == WM_APP + 1)
            posts.emplace_back(w, l);
        return 0;
    }
};

class CustomColorTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qm::studio::loadStudioResources(plat::appfw::programResources());
    }

    std::unique_ptr<CustomColorDialog> open(COLORREF colour, Recorder* recorder = nullptr)
    {
        // The target is set before create(), so the notification for the opening reaches the
        // recorder too. EXPECT is used because ASSERT returns without a value and does not compile
        // in a function that has a result.
        auto dlg = std::make_unique<CustomColorDialog>(colour);
        if (recorder)
            dlg->SetNotify(recorder->hwnd(), WM_APP + 1);
        EXPECT_TRUE(dlg->create());
        dlg->show();
        return dlg;
    }
    static void mouse(QWidget* w, QEvent::Type type, QPoint at)
    {
        // Qt's convention: a move names no button but lists left as held, while a release names
        // left and no longer lists it. sendEvent delivers at once, so callers can check the dialog
        // right afterwards.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    static void drag(QWidget* w, QPoint from, std::initializer_list<QPoint> path)
    {
        // An empty path makes this a plain click, with the release at the starting point.
        mouse(w, QEvent::MouseButtonPress, from);
        QPoint last = from;
        for (QPoint p : path)
            mouse(w, QEvent::MouseMove, last = p);
        mouse(w, QEvent::MouseButtonRelease, last);
    }
    static QLineEdit* edit(CustomColorDialog& d, int id)
    {
        // The cast gives null if the item is not a line edit. Callers use the result unchecked, so
        // the id must be that of an edit.
        return qobject_cast<QLineEdit*>(d.item(id));
    }
};

TEST_F(CustomColorTest, WhitePutsTheHandlesAndBoxWhereTheCubeSays)
{
    auto dlg = open(RGB(255, 255, 255));
    // Points are compared relative to the picture's origin, so the numbers hold wherever the
    // layout puts the frame. With white every handle stands at the far end of its axis: red is 108
    // - 9 = 99 rows above the centre.
    const QPoint o = dlg->cubeOrigin();
    EXPECT_EQ(dlg->cubeCentre() - o, QPoint(102, 108));
    EXPECT_EQ(dlg->axisLength(CustomColorDialog::Red), 99);
    EXPECT_EQ(dlg->axisLength(CustomColorDialog::Green), 88);
    EXPECT_EQ(dlg->axisLength(CustomColorDialog::Blue), 88);
    EXPECT_EQ(dlg->handlePoint(CustomColorDialog::Red) - o, QPoint(102, 9));
    EXPECT_EQ(dlg->handlePoint(CustomColorDialog::Green) - o, QPoint(23, 146));
    EXPECT_EQ(dlg->handlePoint(CustomColorDialog::Blue) - o, QPoint(180, 146));
    // Adding the handles' whole-pixel offsets would give (23, 47) here and (101, 85) for boxRGB,
    // one row higher than expected. The corners are therefore not plain sums of the handle points.
    EXPECT_EQ(dlg->boxRG() - o, QPoint(23, 48));
    EXPECT_EQ(dlg->boxRB() - o, QPoint(180, 47));
    EXPECT_EQ(dlg->boxGB() - o, QPoint(101, 184));
    EXPECT_EQ(dlg->boxRGB() - o, QPoint(101, 86));
    // The pictures sit inside their frames, the bar beside the wheel.
    EXPECT_TRUE(dlg->item(1000)->geometry().contains(QRect(o, QSize(190, 190))));
    const QRect bar = dlg->barRect();
    EXPECT_EQ(bar.topLeft(), dlg->wheelOrigin() + QPoint(222, 0));
    EXPECT_EQ(bar.size(), QSize(20, 201));
    EXPECT_TRUE(dlg->item(1001)->geometry().contains(bar));
    EXPECT_EQ(edit(*dlg, 1014)->text().toStdString(), "255");

    // A colour with a component 0 has that handle on the centre.
    auto black = open(RGB(0, 40, 0));
    EXPECT_EQ(black->handlePoint(CustomColorDialog::Red), black->cubeCentre());
    EXPECT_EQ(black->handlePoint(CustomColorDialog::Blue), black->cubeCentre());
}

TEST_F(CustomColorTest, TheBarRunsFrom253DownAndItsTopRowIsFull)
{
    auto dlg = open(RGB(128, 128, 128));
    const QRect bar = dlg->barRect();
    // Rows count from 0 at the top to 200 at the bottom. The top row is painted 253, yet the press
    // on it below sets 255, so the value is not simply the colour shown.
    EXPECT_EQ(dlg->barColor(0), qRgb(253, 253, 253));
    EXPECT_EQ(dlg->barColor(200), qRgb(0, 0, 0));
    // The picture shows the palette.
    EXPECT_EQ(dlg->backing().pixel(bar.left() + 3, bar.top()), qRgb(253, 253, 253));

    // A press alone sets the level here, unlike on the cube's handles, which wait for a move.
    // Saturation is 0, so full brightness is white.
    drag(dlg.get(), bar.topLeft() + QPoint(5, 0), {});
    EXPECT_EQ(dlg->hsb().brightness, 255);
    EXPECT_EQ(dlg->rgb(), (Rgb{255, 255, 255}));
    EXPECT_EQ(dlg->hsbDrag(), CustomColorDialog::HsbDrag::None);
    // Dragged below the bar it stops at 0; the marker follows the level.
    drag(dlg.get(), bar.topLeft() + QPoint(5, 100), {bar.bottomLeft() + QPoint(5, 30)});
    EXPECT_EQ(dlg->hsb().brightness, 0);
    // QRect takes both corners as inside, so the marker is 24 pixels wide and 8 high.
    // QRect::bottom() is the last row within the bar, hence the + 1: level 0 sits one row below
    // it.
    EXPECT_EQ(dlg->barMarker(), QRect(QPoint(bar.left() - 2, bar.bottom() + 1 - 4),
                                      QPoint(bar.right() + 2, bar.bottom() + 1 + 3)));
}

TEST_F(CustomColorTest, TheWheelTakesHueAndSaturationAndTheCubeFollows)
{
    auto dlg = open(RGB(10, 20, 30));
    const QPoint c = dlg->wheelCentre();
    // The dialog opens at {210, 170, 30}. The centre sets hue and saturation to 0, and the
    // brightness of 30 stays because the wheel does not touch it.
    drag(dlg.get(), c, {});
    EXPECT_EQ(dlg->hsb(), (Hsb{0, 0, 30}));
    // The press lands on hue 270 at full saturation, then the move replaces it with hue 180 and 50
    // / 100 * 255, cut to 127. The last point wins.
    drag(dlg.get(), c + QPoint(0, -100), {c + QPoint(-50, 0)});
    EXPECT_EQ(dlg->hsb(), (Hsb{180, 127, 30}));
    EXPECT_EQ(dlg->rgb(), hsbToRgb({180, 127, 30}));
    // A second dialog opened on the resulting colour serves as the reference. Each handle is taken
    // relative to its own cube origin before comparing.
    EXPECT_EQ(dlg->handlePoint(CustomColorDialog::Green), [&] {
        auto other = open(RGB(dlg->red(), dlg->green(), dlg->blue()));
        return other->handlePoint(CustomColorDialog::Green) - other->cubeOrigin() +
               dlg->cubeOrigin();
    }());
    // The wheel marker stands on the colour's point.
    EXPECT_EQ(dlg->wheelMarker().topLeft() + QPoint(5, 5), c + QPoint(-49, 0)); // 127 is 49.8 px
    // Off the wheel and off the bar a press starts nothing; moves after the release do nothing.
    const Hsb before = dlg->hsb();
    drag(dlg.get(), c + QPoint(101, 0), {c});
    // mouse() marks the left button as held on every move, so the dialog has to go by its own drag
    // state and not by the event's buttons.
    mouse(dlg.get(), QEvent::MouseMove, c + QPoint(20, 0));
    EXPECT_EQ(dlg->hsb(), before);
}

TEST_F(CustomColorTest, HandleDragsKeepToTheirAxes)
{
    auto dlg = open(RGB(100, 100, 100));
    const QPoint centre = dlg->cubeCentre();
    const QPoint red = dlg->handlePoint(CustomColorDialog::Red);
    // Nothing changes on the press alone.
    mouse(dlg.get(), QEvent::MouseButtonPress, red + QPoint(3, -2));
    EXPECT_TRUE(dlg->draggingHandle());
    EXPECT_EQ(dlg->red(), 100);
    // The red axis runs straight up, so the 40 pixels sideways do not count and a point below the
    // centre is held at 0.
    mouse(dlg.get(), QEvent::MouseMove, centre + QPoint(40, 30)); // below the centre
    EXPECT_EQ(dlg->red(), 0);
    EXPECT_EQ(dlg->handlePoint(CustomColorDialog::Red), centre);
    mouse(dlg.get(), QEvent::MouseMove, centre + QPoint(0, -150)); // past the axis end
    EXPECT_EQ(dlg->red(), 255);
    EXPECT_EQ(dlg->handlePoint(CustomColorDialog::Red), centre + QPoint(0, -99));
    mouse(dlg.get(), QEvent::MouseMove, centre + QPoint(0, -50));
    EXPECT_EQ(dlg->red(), 128); // trunc(50 / 99 * 255)
    mouse(dlg.get(), QEvent::MouseButtonRelease, centre + QPoint(0, -50));
    EXPECT_FALSE(dlg->draggingHandle());
    // After a change on the cube the HSB values are derived from RGB, the reverse of what a change
    // on the wheel does.
    EXPECT_EQ(dlg->hsb(), rgbToHsb(dlg->rgb()));

    // Right of the centre the green handle keeps the centre's x: only its own height counts.
    const QPoint green = dlg->handlePoint(CustomColorDialog::Green);
    drag(dlg.get(), green, {centre + QPoint(60, -80)});
    // Uses the handle's height from before the drag, because the pointer's own height is ignored
    // once it crosses the centre. If that height is 15 rows, the value is 15 / 88 * 255 = 43.47,
    // cut to 43.
    const int dy = green.y() - centre.y();
    EXPECT_EQ(dlg->green(), int(double(dy) / 88 * 255));
    // The blue handle likewise keeps the centre's x on the left.
    const QPoint blue = dlg->handlePoint(CustomColorDialog::Blue);
    drag(dlg.get(), blue + QPoint(2, 2), {centre + QPoint(-70, 0)});
    const int blueValue = int(double(blue.y() - centre.y()) / 88 * 255);
    EXPECT_EQ(dlg->blue(), blueValue);
    EXPECT_EQ(edit(*dlg, 1006)->text().toInt(), blueValue);
}

TEST_F(CustomColorTest, TypedValuesAreWholeNumbersHeldToTheirRange)
{
    auto dlg = open(RGB(10, 20, 30));
    struct Case {
        int id;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {1002, "300", "255"}, {1010, "400", "359"}, {1004, "", "0"},
        {1006, "abc", "0"},   {1012, "-5", "0"},    {1002, " 77 ", "77"},
    };
    // setText emits textChanged but not textEdited, and the corrected text must be there when the
    // call returns. The rows share one dialog, so the last one leaves red at 77.
    for (const auto& c : cases) {
        edit(*dlg, c.id)->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(edit(*dlg, c.id)->text().toStdString(), c.shown) << c.typed;
    }
    EXPECT_EQ(dlg->red(), 77);
    EXPECT_EQ(dlg->hsb(), rgbToHsb(dlg->rgb()));

    // A spin past 359 stays at 359.
    edit(*dlg, 1010)->setText(QStringLiteral("359"));
    auto* hueSpin = dynamic_cast<plat::appfw::UpDown*>(dlg->item(1011));
    ASSERT_NE(hueSpin, nullptr);
    // One step up from 359 would be 360, which the field's limit brings back.
    QTest::mouseClick(hueSpin->upButton(), Qt::LeftButton);
    EXPECT_EQ(edit(*dlg, 1010)->text().toStdString(), "359");
    EXPECT_EQ(dlg->hsb().hue, 359);
    // Typing a hue moves the cube's handles.
    edit(*dlg, 1010)->setText(QStringLiteral("120"));
    EXPECT_EQ(dlg->rgb(), hsbToRgb(dlg->hsb()));
    EXPECT_EQ(edit(*dlg, 1002)->text().toInt(), dlg->red());
}

TEST_F(CustomColorTest, MarkersDrawnTwiceLeaveNoTrace)
{
    auto dlg = open(RGB(200, 120, 40));
    // The picture already holds one set of markers, so the first extra drawing removes them and
    // the second brings them back. copy() takes its own pixels, which later drawing cannot alter.
    const QImage clean = dlg->backing().copy();
    dlg->drawRgbMarkers();
    EXPECT_NE(dlg->backing(), clean);
    dlg->drawRgbMarkers();
    EXPECT_EQ(dlg->backing(), clean);
    dlg->drawHsbMarkers();
    EXPECT_NE(dlg->backing(), clean);
    dlg->drawHsbMarkers();
    EXPECT_EQ(dlg->backing(), clean);
    // After a drag the picture is again its bitmap with one set of markers.
    drag(dlg.get(), dlg->wheelCentre() + QPoint(30, 30), {dlg->wheelCentre() + QPoint(-20, 40)});
    const QImage dragged = dlg->backing().copy();
    auto fresh = open(RGB(dlg->red(), dlg->green(), dlg->blue()));
    // Brightness is the largest component, so it survives the trip through RGB. Hue and saturation
    // may shift by a step, which is why just the cube's part of the two pictures is compared
    // below.
    EXPECT_EQ(fresh->hsb().brightness, dlg->hsb().brightness);
    const QRect cube(dlg->cubeOrigin(), QSize(190, 190));
    EXPECT_EQ(dragged.copy(cube), fresh->backing().copy(cube));
}

TEST_F(CustomColorTest, NotifiesTheOpeningThenEveryChange)
{
    Recorder recorder;
    auto dlg = open(RGB(0x12, 0x34, 0x56), &recorder);
    // Posted messages wait in the queue until events are processed.
    QCoreApplication::processEvents();
    ASSERT_EQ(recorder.posts.size(), 1u);
    // WPARAM is 1 for the opening and 0 for a later change. LPARAM holds 0x02 in the top byte,
    // then blue, green and red, so red 0x12 comes last.
    EXPECT_EQ(recorder.posts[0], (std::pair<WPARAM, LPARAM>{1, 0x02563412}));
    edit(*dlg, 1002)->setText(QStringLiteral("255"));
    QCoreApplication::processEvents();
    ASSERT_EQ(recorder.posts.size(), 2u);
    // One typed value gives exactly one post, although several fields are refreshed with it.
    EXPECT_EQ(recorder.posts[1], (std::pair<WPARAM, LPARAM>{0, 0x025634FF}));
    EXPECT_EQ(dlg->paletteColor(), 0x025634FFu);

    // Without a window nothing is posted, and a dialog of its own starts from its colour again.
    auto quiet = open(0x02FFFFFF);
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.posts.size(), 2u);
    EXPECT_EQ(quiet->rgb(), (Rgb{255, 255, 255}));
}

} // namespace
