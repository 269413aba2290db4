// SPDX-License-Identifier: MIT
// Frame controls, edges, hatches and image lists: what the recording canvas writes down, and the
// pixels they leave.
#include <gtest/gtest.h>

#include "platform/gdi/canvas.h"
#include "platform/gdi/color.h"
#include "platform/gdi/recordingcanvas.h"

using namespace plat::gdi;

namespace {

// Exercises the drawing calls in two ways: through a RecordingCanvas, whose text records are
// compared with expected strings, and through a real Canvas over a small white image, whose pixels
// are read back. Each pixel test builds its own surface, so white means that nothing was drawn
// there. Expected colours of frames and edges come from GetSysColor rather than literals, while
// hatch and image list tests choose their own colours.
struct Surface {
    QImage image{40, 40, QImage::Format_RGB32};
    // Must stay below image: members are initialised in declaration order, and the canvas receives
    // a pointer to an image that has to exist by then.
    Canvas canvas{&image};
    Surface() { image.fill(qRgb(255, 255, 255)); }
    COLORREF at(int x, int y) { return canvas.getPixel(x, y); }
};

QImage solid(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

} // namespace

TEST(CanvasControls, RecordingRows)
{
    ImageList icons(16, 15);
    // A 48-pixel strip makes three 16-pixel cells, so indexes 0 to 2 exist; add returns the index
    // of the first new one. The rows below use 2 as the last valid index and 3 as the first
    // invalid one.
    ASSERT_EQ(icons.add(solid(48, 15, qRgb(1, 2, 3))), 0);
    RecordingCanvas rec;
    RECT adjusted{0, 0, 20, 10};
    struct Row {
        const char* name;
        // Returns true when the canvas call gave the expected result, so rows that expect a
        // refusal negate it.
        std::function<bool()> call;
        const char* record;
    };
    const Row rows[] = {
        {"push",
         [&] {
             return rec.drawFrameControl({1, 2, 30, 20}, DFC_BUTTON, DFCS_BUTTONPUSH);
         },
         "FrameControl [1,2,30,20] push"},
        {"pushed",
         [&] {
             return rec.drawFrameControl({1, 2, 30, 20}, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
         },
         "FrameControl [1,2,30,20] push pushed"},
        {"other frame",
         [&] {
             return !rec.drawFrameControl({0, 0, 5, 5}, 3, 0);
         },
         "FrameControl [0,0,5,5] type=3 state=0x0"},
        {"edge", [&] { return rec.drawEdge(&adjusted, EDGE_SUNKEN, BF_RECT | BF_ADJUST); },
         "Edge [0,0,20,10] sunken flags=0x200F"},
        {"image", [&] { return rec.drawImageList(icons, 2, 4, 5, ILD_TRANSPARENT); },
         "ImageList #2 at 4,5 16x15"},
        {"image out of range", [&] { return !rec.drawImageList(icons, 3, 0, 0, ILD_NORMAL); },
         "ImageList #3 at 0,0 16x15"},
    };
    for (const Row& row : rows) {
        // Clearing first lets each row demand exactly one record. The refused calls must leave one
        // too, so a record alone does not mean that the drawing succeeded.
        rec.clear();
        EXPECT_TRUE(row.call()) << row.name;
        ASSERT_EQ(rec.calls().size(), 1u) << row.name;
        EXPECT_EQ(rec.calls()[0], row.record) << row.name;
    }
    // Two rings of an edge take two pixels off every side.
    EXPECT_EQ(adjusted, (RECT{2, 2, 18, 8}));
}

TEST(CanvasControls, PushFrameIsRaisedAndPushedFrameSunken)
{
    Surface s;
    ASSERT_TRUE(s.canvas.drawFrameControl({0, 0, 20, 10}, DFC_BUTTON, DFCS_BUTTONPUSH));
    EXPECT_EQ(s.at(0, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
    // Right and bottom are exclusive: a 20 by 10 frame ends at pixel (19, 9), with the inner
    // shadow ring one pixel further in at (18, 8).
    EXPECT_EQ(s.at(19, 9), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(s.at(18, 8), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(s.at(10, 5), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(s.at(20, 5), RGB(255, 255, 255)); // the right edge is outside

    // Drawn over the raised frame in the same rectangle, so the corner checks below pass only if
    // the pushed frame repaints those pixels.
    ASSERT_TRUE(
        s.canvas.drawFrameControl({0, 0, 20, 10}, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED));
    EXPECT_EQ(s.at(0, 0), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(s.at(19, 9), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(s.at(10, 5), GetSysColor(COLOR_BTNFACE));
}

TEST(CanvasControls, EdgeDrawsOnlyTheSidesAsked)
{
    Surface s;
    RECT r{2, 2, 12, 12};
    ASSERT_TRUE(s.canvas.drawEdge(&r, BDR_RAISEDOUTER, BF_LEFT | BF_BOTTOM | BF_ADJUST));
    // BF_ADJUST moves only the sides that were drawn, by one pixel for this single ring: left goes
    // from 2 to 3 and bottom from 12 to 11, while top and right stay.
    EXPECT_EQ(r, (RECT{3, 2, 12, 11}));
    EXPECT_EQ(s.at(2, 5), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(s.at(5, 11), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(s.at(5, 2), RGB(255, 255, 255));  // no top
    EXPECT_EQ(s.at(11, 5), RGB(255, 255, 255)); // no right
    EXPECT_FALSE(s.canvas.drawEdge(nullptr, EDGE_RAISED, BF_RECT));
}

TEST(CanvasControls, DiagonalCrossHatchFillsItsGapsOnlyWhenOpaque)
{
    HBRUSH hatch = createHatchBrush(HS_DIAGCROSS, RGB(0, 0, 0));
    for (int mode : {OPAQUE, TRANSPARENT}) {
        // A new white surface for each mode, because the transparent pass recognises gaps by the
        // white left underneath.
        Surface s;
        s.canvas.setBkMode(mode);
        s.canvas.setBkColor(RGB(0, 255, 0));
        ASSERT_TRUE(s.canvas.fillRect({0, 0, 16, 16}, hatch));
        int black = 0, gaps = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const COLORREF c = s.at(x, y);
                black += c == RGB(0, 0, 0);
                gaps += c == (mode == OPAQUE ? RGB(0, 255, 0) : RGB(255, 255, 255));
            }
        EXPECT_GT(black, 16) << mode;
        // The 16 by 16 area has 256 pixels, so this sum leaves no room for a third colour: a pixel
        // is either ink or the gap colour of the mode.
        EXPECT_EQ(black + gaps, 256) << mode;
        // A diagonal cross: both diagonals of an 8-pixel cell are inked.
        EXPECT_EQ(s.at(0, 0), RGB(0, 0, 0)) << mode;
        EXPECT_EQ(s.at(3, 3), RGB(0, 0, 0)) << mode;
    }
    deleteObject(hatch);
}

TEST(CanvasControls, ImageListCutsStripsAndMasksAColour)
{
    ImageList list(4, 3);
    EXPECT_EQ(list.add(solid(3, 3, qRgb(0, 0, 0))), -1); // narrower than a cell
    EXPECT_EQ(list.add(solid(8, 4, qRgb(0, 0, 0))), -1); // wrong height
    QImage strip = solid(9, 3, qRgb(255, 0, 255));
    strip.setPixel(1, 1, qRgb(10, 20, 30));
    // Nine columns hold two whole 4-pixel cells, numbered 0 and 1, which is why the next add
    // returns 2.
    EXPECT_EQ(list.addMasked(strip, RGB(255, 0, 255)), 0);
    EXPECT_EQ(list.count(), 2); // the ninth column is a part of a cell
    EXPECT_EQ(list.add(solid(4, 3, qRgb(0, 0, 255))), 2);

    Surface s;
    ASSERT_TRUE(s.canvas.drawImageList(list, 0, 5, 6, ILD_TRANSPARENT));
    // Cell 0 is drawn at (5, 6), so the strip's one unmasked pixel at (1, 1) lands on (6, 7).
    EXPECT_EQ(s.at(6, 7), RGB(10, 20, 30));
    EXPECT_EQ(s.at(5, 6), RGB(255, 255, 255)); // the mask colour shows what lies below
    ASSERT_TRUE(s.canvas.drawImageList(list, 2, 20, 20, ILD_NORMAL));
    // The last pixel of a 4 by 3 cell placed at (20, 20).
    EXPECT_EQ(s.at(23, 22), RGB(0, 0, 255));
    // With three cells stored, 3 is just past the end; both it and a negative index must be
    // refused.
    EXPECT_FALSE(s.canvas.drawImageList(list, 3, 0, 0, ILD_NORMAL));
    EXPECT_FALSE(s.canvas.drawImageList(list, -1, 0, 0, ILD_NORMAL));
}
