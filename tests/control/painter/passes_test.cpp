// SPDX-License-Identifier: MIT
// The drawing pass, background and caption, links and the hit-region shapes.
#include "tests/control/painter/painterfixture.h"

#include "control/module/errors.h"
#include "platform/com/errorinfo.h"

using namespace painter_test;
using namespace arbrix;

TEST(HitRegion, ContainmentByShape)
{
    using internal::HitRegion;
    // Every shape in the box (10, 20, 40 x 20): middle row at y = 30.
    struct Row {
        const char* name;
        int shape;
        float x, y;
        bool inside;
    };
    const Row rows[] = {
        {"rectangle corner", internal::shapeRectangle, 10, 20, true},
        {"rectangle far corner", internal::shapeRectangle, 50, 40, true},
        {"rectangle past the right edge", internal::shapeRectangle, 50.01f, 30, false},
        {"ellipse centre", internal::shapeEllipse, 30, 30, true},
        {"ellipse left end", internal::shapeEllipse, 10, 30, true},
        {"ellipse box corner", internal::shapeEllipse, 11, 21, false},
        {"wedge apex", internal::shapeWedge, 10, 30, true},
        {"wedge base corner", internal::shapeWedge, 50, 20, true},
        {"wedge above the slope", internal::shapeWedge, 20, 22, false},
        {"wedge left of the apex", internal::shapeWedge, 9.9f, 30, false},
        // |py - cy| is truncated: 0.9 off the middle counts as on it.
        {"wedge apex, just off the middle", internal::shapeWedge, 10, 30.9f, true},
        {"diamond left corner", internal::shapeDiamond, 10, 30, true},
        {"diamond right corner", internal::shapeDiamond, 50, 30, true},
        {"diamond top corner", internal::shapeDiamond, 30, 20, true},
        {"diamond left half near top", internal::shapeDiamond, 20, 25, true},
        {"diamond right half, mirrored", internal::shapeDiamond, 40, 25, true},
        {"diamond outside corner", internal::shapeDiamond, 12, 21, false},
        {"unknown shape", 7, 30, 30, false},
    };
    for (const Row& r : rows) {
        HitRegion region{1, r.shape, 2, 10, 20, 40, 20};
        EXPECT_EQ(internal::regionContains(region, r.x, r.y), r.inside) << r.name;
    }
}

// Regions of a pass with thousands of nodes, a node's regions interleaved with others' (as the
// top-order queue adds them late), looked up by node after the index has grown and after a
// fresh pass over other ids.
TEST(HitRegion, LookupByNodeAcrossGrowthAndPasses)
{
    using internal::HitRegion;
    internal::HitRegions regions;
    for (int pass = 0; pass < 2; ++pass) {
        regions.clear();
        const TreeNodeId base = pass == 0 ? 1 : 100000;
        for (int round = 0; round < 3; ++round) {
            for (TreeNodeId n = base; n < base + 3000; ++n)
                regions.add(HitRegion{n, internal::shapeRectangle, LONG(1) << round, float(n % 100),
                                      float(round), 1, 1});
            // A query in the middle of the pass; the regions added after it are found too.
            if (round == 1) {
                ASSERT_NE(regions.newest(base + 7, 2), nullptr);
            }
        }
        for (TreeNodeId n : {base, base + 7, base + 1234, base + 2999}) {
            const HitRegion* r = regions.newest(n, 2);
            ASSERT_NE(r, nullptr) << n;
            EXPECT_EQ(r->node, n);
            EXPECT_EQ(r->y, 1.0f);
            ASSERT_NE(regions.newest(n, 4), nullptr) << n;
            EXPECT_EQ(regions.newest(n, 4)->y, 2.0f);
            LONG flags = 0;
            EXPECT_TRUE(regions.hitTestNode(float(n % 100), 1, n, &flags));
            EXPECT_EQ(flags, 1 | 2) << "the regions at y 0 and 1 hold the point, not the one at 2";
        }
        EXPECT_EQ(regions.newest(base + 3000, 1), nullptr);
        LONG flags = -1;
        EXPECT_FALSE(regions.hitTestNode(0, 0, pass == 0 ? 100000 : 1, &flags));
        EXPECT_EQ(flags, 0);
    }
}

TEST_F(PainterFixture, APassInMotionRecordsNoRegionsAndBeginDrawForgetsTheOldOnes)
{
    data->nodes[5] = NodeData{};
    beginPass();
    painter->DrawNode(rec.hdc(), 5, 200, 200, 150, 170, 100, 60, 2048);
    TreeNodeId n = 0;
    painter->HitTest(200, 200, &n);
    EXPECT_EQ(n, 5);
    beginPass(1);
    painter->DrawNode(rec.hdc(), 5, 200, 200, 150, 170, 100, 60, 2048);
    EXPECT_FALSE(rec.calls().empty()) << "drawn all the same";
    painter->HitTest(200, 200, &n);
    EXPECT_EQ(n, 0);
    LONG flags = -1;
    EXPECT_EQ(painter->HitTestNode(200, 200, 5, &flags), S_FALSE);
    EXPECT_EQ(flags, 0);

    beginPass();
    painter->DrawNode(rec.hdc(), 5, 200, 200, 150, 170, 100, 60, 2048);
    painter->ResetDraw();
    painter->HitTest(200, 200, &n);
    EXPECT_EQ(n, 0);
}

TEST_F(PainterFixture, TextRectNeedsTheTextStyle)
{
    data->nodes[5] = NodeData{};
    beginPass();
    float x = 1, y = 1, w = 1, h = 1;
    EXPECT_EQ(painter->GetTextRect(5, &x, &y, &w, &h), S_FALSE);
    EXPECT_EQ(x + y + w + h, 0);
    painter->put_Style(arIcons);
    EXPECT_EQ(painter->GetTextRect(5, &x, &y, &w, &h), hr(0x8004200F));
    plat::com::ErrorRecord e;
    ASSERT_TRUE(plat::com::takeErrorInfo(e));
    EXPECT_EQ(e.description, Bstr(u"There are no labels"));
}

TEST_F(PainterFixture, BackgroundAndCaption)
{
    painter->put_CaptionColor(0x020000FF);
    painter->DrawBackground(rec.hdc(), 0, 0, 300.7f, 200.2f);
    EXPECT_EQ(rec.calls(),
              (std::vector<std::string>{"FillRect [0,0,300,200] brush=FFFFFF",
                                        "DrawText \"Arbrix 2.1\" [16,16,268,168] fmt=0x820 "
                                        "fg=FF0000"}));
    rec.clear();
    painter->put_Caption(Bstr(u""));
    painter->DrawBackground(rec.hdc(), 0, 0, 300, 200);
    EXPECT_EQ(rec.calls(), std::vector<std::string>{"FillRect [0,0,300,200] brush=FFFFFF"});
    rec.clear();
    painter->put_Caption(Bstr(u"Moved"));
    painter->DrawBackground(rec.hdc(), 50, 40, 300, 200);
    EXPECT_EQ(rec.calls().back(), "DrawText \"Moved\" [16,16,318,208] fmt=0x820 fg=FF0000")
        << "the caption starts 16 from the corner whatever the view's origin";
}

TEST_F(PainterFixture, CaptionIsDrawnInTheCaptionFontAtTheCanvasResolution)
{
    plat::gdi::RecordingCanvas printer(600, 600);
    painter->DrawBackground(printer.hdc(), 0, 0, 4800, 3000);
    EXPECT_EQ(painter->scaleX(), 6);
    EXPECT_EQ(printer.calls().back(),
              "DrawText \"Arbrix 2.1\" [96,96,4608,2808] fmt=0x820 fg=000000");
    HFONT h = 0;
    font->get_hFont(&h);
    auto* f = plat::gdi::GdiObject::fromHandleAs<plat::gdi::FontObject>(h);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->logFont.lfHeight, -69) << "8.25 pt at 600 dpi";
    EXPECT_EQ(printer.currentObject(plat::gdi::ObjectKind::Font),
              plat::gdi::getStockObject(SYSTEM_FONT))
        << "the canvas's own font is back";
}

namespace {

struct LinkDrawing : PainterFixture {
    LinkDrawing()
    {
        data->links[3] = LinkData{};
        data->links[4] = LinkData{};
    }
};

} // namespace

TEST_F(LinkDrawing, ShortChordsAreStraightLongOnesArcs)
{
    beginPass();
    // Box 200 x 200: a chord under a tenth of it both ways is a line.
    painter->DrawLink(rec.hdc(), 3, 100, 100, 200, 200, 200, 100, 210, 101, 0);
    EXPECT_EQ(rec.calls(),
              (std::vector<std::string>{"MoveTo 200,100", "LineTo 210,101 pen=solid/1/808080"}));
    rec.clear();
    painter->DrawLink(rec.hdc(), 3, 100, 100, 200, 200, 200, 100, 300, 200, 4);
    ASSERT_EQ(rec.calls().size(), 1u);
    EXPECT_EQ(rec.calls()[0].substr(0, 22), "Arc [100,100,300,300] ");
}

TEST_F(LinkDrawing, LinesInMotionAreStraightWhileMoving)
{
    painter->put_LinkShape(arLinesInMotion);
    beginPass();
    painter->DrawLink(rec.hdc(), 3, 100, 100, 200, 200, 200, 100, 300, 200, 4);
    EXPECT_EQ(rec.calls()[0].substr(0, 4), "Arc ");
    rec.clear();
    painter->DrawLink(rec.hdc(), 3, 100, 100, 200, 200, 200, 100, 300, 200, 4 | 1);
    EXPECT_EQ(rec.calls()[0], "MoveTo 200,100");
    painter->put_LinkShape(arAlwaysLines);
    rec.clear();
    painter->DrawLink(rec.hdc(), 3, 100, 100, 200, 200, 200, 100, 300, 200, 4);
    EXPECT_EQ(rec.calls()[0], "MoveTo 200,100");
}

TEST_F(LinkDrawing, BoxesOfAtLeast8000AreArcsOnlyFromTheTopNode)
{
    beginPass();
    // A huge circle (8000 wide) whose chord is still long enough.
    painter->DrawLink(rec.hdc(), 3, -3800, 100, 8000, 900, 200, 100, 1200, 400, 0);
    EXPECT_EQ(rec.calls()[0].substr(0, 7), "MoveTo ");
    rec.clear();
    painter->ResetDraw();
    painter->DrawLink(rec.hdc(), 3, -3800, 100, 8000, 900, 200, 100, 1200, 400, 4);
    EXPECT_EQ(rec.calls()[0].substr(0, 4), "Arc ") << "one side below 8000 is enough";
}

TEST_F(LinkDrawing, ArcRunsCounterClockwiseFromTheRightEnd)
{
    beginPass();
    // Circle centred (200, 200), radius 100. A link from its top to its right point and the
    // same link reversed give the same arc call: the sweep always goes the short way.
    painter->DrawLink(rec.hdc(), 3, 100, 100, 200, 200, 200, 100, 300, 200, 4);
    painter->ResetDraw();
    painter->DrawLink(rec.hdc(), 3, 100, 100, 200, 200, 300, 200, 200, 100, 4);
    ASSERT_EQ(rec.calls().size(), 2u);
    EXPECT_EQ(rec.calls()[0], rec.calls()[1]);
}

TEST_F(LinkDrawing, PenFollowsStyleThicknessAndScale)
{
    data->links[3] = LinkData{0x020000FF, arSolid, 3};
    data->links[4] = LinkData{0x020000FF, arDotted, 3};
    plat::gdi::RecordingCanvas printer(200, 200); // device scale 2
    painter->DrawBackground(printer.hdc(), 0, 0, 800, 800);
    painter->BeginDraw(printer.hdc(), 0);
    printer.clear();
    painter->DrawLink(printer.hdc(), 3, 0, 0, 800, 800, 10, 10, 11, 11, 0);
    painter->DrawLink(printer.hdc(), 4, 0, 0, 800, 800, 20, 20, 21, 21, 0);
    auto lines = printer.callsStartingWith("LineTo");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "LineTo 11,11 pen=solid/6/FF0000") << "solid: thickness x scale";
    EXPECT_EQ(lines[1], "LineTo 21,21 pen=dot/3/FF0000") << "dotted: the thickness unscaled";
    // Wide pens are cached by width and colour: a wide dotted pen draws solid, so a solid link
    // of the same width may take it.
    data->links[3] = LinkData{0x020000FF, arSolid, 1};
    data->links[4] = LinkData{0x020000FF, arDotted, 2};
    printer.clear();
    painter->DrawLink(printer.hdc(), 4, 0, 0, 800, 800, 20, 20, 21, 21, 0);
    painter->DrawLink(printer.hdc(), 3, 0, 0, 800, 800, 10, 10, 11, 11, 0);
    EXPECT_EQ(printer.callsStartingWith("LineTo")[1], "LineTo 11,11 pen=dot/2/FF0000");
    painter->put_Style(arText);
    printer.clear();
    EXPECT_EQ(painter->DrawLink(printer.hdc(), 3, 0, 0, 800, 800, 10, 10, 11, 11, 0), S_OK);
    EXPECT_TRUE(printer.calls().empty()) << "without arLinks nothing is drawn";
}

TEST_F(LinkDrawing, LinkDataFailureIsReturned)
{
    beginPass();
    EXPECT_EQ(painter->DrawLink(rec.hdc(), 99, 0, 0, 100, 100, 0, 0, 1, 1, 0),
              moduleErrorCode(arInvalidLinkID));
    EXPECT_TRUE(rec.calls().empty());
}

TEST_F(LinkDrawing, SiblingsFromTheSameStartKeepTheFirstDecisionOnTheSameSide)
{
    beginPass();
    // First sibling: an arc of the circle centred (200, 200), radius 100, from its top.
    painter->DrawLink(rec.hdc(), 3, 100, 100, 200, 200, 200, 100, 300, 200, 0);
    ASSERT_EQ(rec.calls().back().substr(0, 4), "Arc ");
    // Second sibling from the same start, its own circle too small for an arc (size test
    // fails), so it is a line whatever the continuity rule says.
    painter->DrawLink(rec.hdc(), 4, 190, 90, 20, 20, 200, 100, 210, 110, 0);
    EXPECT_EQ(rec.calls().back(), "LineTo 210,110 pen=solid/1/808080");
}
