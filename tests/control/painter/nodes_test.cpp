// SPDX-License-Identifier: MIT
// Node drawing: the calls each kind of node makes, and the hit regions it leaves.
#include "tests/control/painter/painterfixture.h"

#include <cmath>

#include "control/module/errors.h"
#include "platform/com/errorinfo.h"

using namespace painter_test;
using namespace arbrix;

namespace {

// Asks for the full form of a node. The tests OR single state bits onto it, so full | 4 is 2052,
// and SmallForms leaves it out to get the reduced marks.
constexpr LONG full = 2048;
// Colours are spelled as the recorder prints them, six hex digits in RRGGBB order, because
// expected calls are compared as whole strings.
const std::string white = "FFFFFF", grey = "C0C0C0", black = "000000", red = "FF0000";

// Each test sets a style, starts a pass with beginPass, draws through draw(), then checks two
// results of the same DrawNode call: the ordered list of recorded GDI calls and the regions that
// hit tests consult. textBox() and textCall() recompute the expected geometry from the font's
// measured sizes, so no pixel positions depend on the installed font.
struct NodeDrawing : PainterFixture {
    // A node centred on (200, 200) in a 100 x 60 space, text boxes sized by N widths.
    static constexpr float X = 200, Y = 200;
    NodeDrawing()
    {
        // A width fixed by character count makes the text box predictable from referenceWidth().
        // textBox() repeats the 6 set here, so the two must change together.
        painter->put_TextSizeMode(arExactlyNChars);
        painter->put_NChars(6);
        // Node 5 is the default of draw() and needs an entry in the data: an unknown node makes
        // DrawNode fail, as NodeDataFailureDrawsNothing shows.
        data->nodes[5] = NodeData{};
    }
    HRESULT draw(LONG flags, TreeNodeId node = 5, float x = X, float y = Y)
    {
        // The space is always 100 x 60 around the given point, even when a test moves the node.
        // The status is returned so that a test can check for failure.
        return painter->DrawNode(rec.hdc(), node, x, y, x - 50, y - 30, 100, 60, flags);
    }
    // The text box of the centred node: its width by NChars, at least twice its height.
    RECT textBox(int w0, int h)
    {
        // Six reference widths plus a margin of 8 scaled pixels, but never narrower than twice the
        // height.
        double w = std::max(painter->referenceWidth() * 6.0 + 8 * sx(), 2.0 * h);
        (void)w0;
        double L = X - w / 2;
        LONG l = LONG(L), t = LONG(Y - h / 2.0);
        // The corner is truncated first and the truncated size added to it, so rounding never
        // changes the size. With h = 17 the top is LONG(191.5) = 191 and the bottom 208.
        return RECT{l, t, l + LONG(w), t + h};
    }
    std::string textCall(const RECT& r, const std::string& fill, int extraTop = 0)
    {
        // The text area is inset by 4 at the left, right and top but reaches down to the box's
        // bottom edge. extraTop moves only the top.
        RECT area{r.left + 4, r.top + 4 + extraTop, r.right - 4, r.bottom};
        // Centres the text with integer division: an area 80 wide and a text of 31 give an offset
        // of 24. Text wider than the area would give a negative offset, so it is held at 0 and
        // starts at the left edge.
        LONG offset = std::max<LONG>(0, (area.right - area.left - textWidth("Hello")) / 2);
        return "ExtTextOut opaque clipped " + box(area.left, area.top, area.right, area.bottom) +
               " at " + std::to_string(area.left + offset) + "," + std::to_string(area.top) +
               " \"Hello\" fg=000000 bk=" + fill;
    }
    LONG hit(float x, float y)
    {
        // Starts at -1 because 0 is the answer for a miss; a HitTest that never wrote its result
        // would otherwise pass as one.
        TreeNodeId n = -1;
        painter->HitTest(x, y, &n);
        return n;
    }
    LONG hitFlags(float x, float y, TreeNodeId node = 5)
    {
        // -1 again keeps an unwritten result apart from 0, which means that no part of the node
        // lies at the point.
        LONG f = -1;
        painter->HitTestNode(x, y, node, &f);
        return f;
    }
};

} // namespace

TEST_F(NodeDrawing, TextOnly)
{
    painter->put_Style(arText);
    beginPass();
    ASSERT_EQ(draw(full), S_OK);
    RECT r = textBox(0, sizes().baseH);
    // The order matters as much as the content: frame, then background, then text. Comparing the
    // whole vector also catches any additional call.
    std::vector<std::string> expected = frameAround(r.left, r.top, r.right, r.bottom, 1, 1, white);
    expected.push_back(strip(r.left, r.top, r.right, r.bottom, grey));
    expected.push_back(textCall(r, grey));
    EXPECT_EQ(rec.calls(), expected);

    ASSERT_EQ(painter->regions().size(), 1u);
    // Edges belong to the region; a hair outside does not.
    EXPECT_EQ(hit(r.left, r.top), 5);
    EXPECT_EQ(hit(r.right, r.bottom), 5);
    EXPECT_EQ(hit(r.left - 0.1f, r.top), 0);
    EXPECT_EQ(hit(r.right + 0.1f, r.bottom), 0);
    EXPECT_EQ(hit(r.left, r.bottom + 0.1f), 0);
    EXPECT_EQ(hitFlags(r.left + 1, r.top + 1), arHitText);
    float x, y, w, h;
    ASSERT_EQ(painter->GetTextRect(5, &x, &y, &w, &h), S_OK);
    EXPECT_EQ(LONG(x), r.left);
    EXPECT_EQ(LONG(w), r.right - r.left);
}

TEST_F(NodeDrawing, SelectedNodeGetsAnOuterAndAnInnerHighlightFrame)
{
    painter->put_Style(arText);
    beginPass();
    // Flag 4 selects the node. Both the outer frame, two pixels further out at the left and top,
    // and the frame next to the box turn red.
    draw(full | 4);
    RECT r = textBox(0, sizes().baseH);
    std::vector<std::string> expected =
        frameAround(r.left - 2, r.top - 2, r.right + 1, r.bottom + 1, 1, 1, red);
    append(expected, frameAround(r.left, r.top, r.right, r.bottom, 1, 1, red));
    expected.push_back(strip(r.left, r.top, r.right, r.bottom, grey));
    expected.push_back(textCall(r, grey));
    EXPECT_EQ(rec.calls(), expected);
}

TEST_F(NodeDrawing, HighlightedNodeKeepsItsHalo)
{
    painter->put_Style(arText);
    beginPass();
    // Flag 8 colours only the outer frame red; the inner one stays white, which tells a
    // highlighted node from a selected one.
    draw(full | 8);
    RECT r = textBox(0, sizes().baseH);
    std::vector<std::string> expected =
        frameAround(r.left - 2, r.top - 2, r.right + 1, r.bottom + 1, 1, 1, red);
    append(expected, frameAround(r.left, r.top, r.right, r.bottom, 1, 1, white));
    // Only the first eight calls are compared, the two frames of four strips each. Background and
    // text come after them and are covered by TextOnly.
    EXPECT_EQ(std::vector<std::string>(rec.calls().begin(), rec.calls().begin() + 8), expected);
}

TEST_F(NodeDrawing, QuantityThermometerFillsByTheClampedValue)
{
    painter->put_Style(arText | arQuantity);
    struct Row {
        double value;
        double fraction;
    };
    // One value inside 0..1 and one beyond each end: 1.7 must fill the whole bar and -0.2 none of
    // it.
    for (Row row : {Row{0.5, 0.5}, Row{1.7, 1.0}, Row{-0.2, 0.0}}) {
        data->nodes[5].value = row.value;
        beginPass();
        draw(full);
        // The text box grows to the thermometer size; the bar lies in its bottom.
        RECT r = textBox(0, sizes().thermoTextH);
        ASSERT_EQ(r.bottom - r.top, sizes().baseH + 8);
        std::vector<std::string> expected =
            frameAround(r.left, r.top, r.right, r.bottom, 1, 1, white);
        expected.push_back(strip(r.left, r.top, r.right, r.bottom, grey));
        expected.push_back(textCall(r, grey));
        LONG qt = r.bottom - 8; // arHorizTop: 8 above the text box's bottom, 7 high
        expected.push_back(strip(r.left + 1, qt, r.right - 1, qt + 7, white));
        // The trough is inset by 1 from the text box and the filling by 1 more, hence 2 on each
        // side. A box 100 wide leaves 96, of which the value 0.5 fills 48.
        LONG inner = (r.right - 2) - (r.left + 2);
        LONG filled = LONG(inner * row.fraction);
        // An empty thermometer makes no call for the filling at all, so expecting a strip of zero
        // width would fail the comparison.
        if (filled > 0)
            expected.push_back(strip(r.left + 2, qt + 1, r.left + 2 + filled, qt + 6, "008C00"));
        EXPECT_EQ(rec.calls(), expected) << row.value;
        // The bar lies inside the text box, so a point on it reports both bits, while a point just
        // above it reports the text alone.
        EXPECT_EQ(hitFlags(r.left + 3, qt + 3), arHitText | arHitQuantity);
        EXPECT_EQ(hitFlags(r.left + 3, qt - 1), arHitText);
    }
}

TEST_F(NodeDrawing, WaferOnlyForPositiveValues)
{
    painter->put_Style(arText | arQuantity);
    painter->put_QuantityStyle(arWafer);
    // Zero is the boundary case: a wafer without area must not leave even an empty Ellipse call.
    data->nodes[5].value = 0;
    beginPass();
    draw(full);
    EXPECT_TRUE(rec.callsStartingWith("Ellipse").empty());

    data->nodes[5].value = 0.5; // 1 cm: 1000 HIMETRIC, 38 pixels at 96 dpi
    beginPass();
    draw(full);
    // The box keeps its plain height here; only the thermometer makes it grow to thermoTextH.
    RECT r = textBox(0, sizes().baseH);
    auto ellipses = rec.callsStartingWith("Ellipse");
    ASSERT_EQ(ellipses.size(), 1u);
    double cx = (r.left + r.right) / 2.0, cy = r.top - 1.0; // centred 1 above the text box
    // 1000 HIMETRIC is 1000 * 96 / 2540 = 37.8, rounded to 38 pixels. The left and top edges are
    // truncated before 38 is added, so the circle stays 38 across wherever its centre falls.
    EXPECT_EQ(ellipses[0],
              "Ellipse " +
                  box(LONG(cx - 19), LONG(cy - 19), LONG(cx - 19) + 38, LONG(cy - 19) + 38) +
                  " pen=solid/0/000000 brush=008C00");
    EXPECT_EQ(rec.calls()[0], ellipses[0]) << "the wafer lies under the rest";
    // 15 above the centre is still within the radius of 19 but clear of the text box, so the
    // quantity bit must come alone.
    EXPECT_EQ(hitFlags(LONG(cx), LONG(cy - 15)), arHitQuantity);
}

TEST_F(NodeDrawing, SpotlightedNodeShowsASolidMarkAndOneWithSpotlightedChildrenAHollowOne)
{
    painter->put_Style(arText | arSpotlights);
    for (LONG bits : {64, 128}) {
        beginPass();
        draw(full | bits);
        RECT t = textBox(0, sizes().baseH);
        int mw = (sizes().baseW + 1) / 2, mh = sizes().baseH + 1;
        // The mark ends one pixel short of the text box's left edge and is centred vertically on
        // the node, not on the truncated box.
        double mx = t.left - 1 - mw, my = Y - mh / 2.0;
        LONG x = LONG(mx), y = LONG(my), w = mw, h = mh;
        auto polygon = [](std::vector<POINT> p) {
            std::string s;
            for (POINT q : p)
                s += "(" + std::to_string(q.x) + "," + std::to_string(q.y) + ")";
            return s;
        };
        std::vector<std::string> expected = {
            "FramePolygon " + polygon({{x + w, y - 2}, {x - 1, y + h / 2}, {x + w, y + h + 1}}) +
                " 1x1 brush=FFFFFF",
            "FillPolygon " + polygon({{x + w, y - 1}, {x, y + h / 2}, {x + w, y + h}}) +
                " brush=FF0000",
        };
        // The hollow mark is the solid one with a smaller triangle in the background colour
        // painted over it, so it needs one more call, and that call must come last.
        if (bits == 128)
            expected.push_back(
                "FillPolygon " +
                polygon({{x + w - 1, y + 2}, {x + 2, y + h / 2}, {x + w - 1, y + h - 2}}) +
                " brush=FFFFFF");
        // The prefix picks out FramePolygon and FillPolygon in the order made and skips the text
        // output. A stray FillRect would also match and fail the test.
        EXPECT_EQ(rec.callsStartingWith("F"), expected) << bits;
        // The wedge: apex at the left middle, base on the right.
        EXPECT_EQ(hitFlags(mx + 1, my + mh / 2.0), arHitSpotlight);
        // One pixel from the apex the wedge is very thin, so a point near its top misses; at the
        // base the same height hits. A rectangular region would accept both.
        EXPECT_EQ(hitFlags(mx + 1, my + 1), 0);
        EXPECT_EQ(hitFlags(mx + mw - 0.5f, my + 1), arHitSpotlight);
    }
}

TEST_F(NodeDrawing, PlusMinusShowsAMinusWhenExpandedAndNothingWithFlag4096)
{
    painter->put_Style(arText | arPlusMinus);
    beginPass();
    draw(full);
    auto collapsed = rec.calls();
    const auto* pm = painter->regions().newest(5, arHitPlusMinus);
    ASSERT_NE(pm, nullptr);
    // Copied out of the region at once, since the later passes in this test record their regions
    // afresh.
    RECT b{LONG(pm->x), LONG(pm->y), LONG(pm->x) + LONG(pm->w), LONG(pm->y) + LONG(pm->h)};
    // Half the base width is rounded down to an even number before 3 is added, so the box is
    // always odd and has a true middle column: a baseW of 15 gives 7, then 6, then 9.
    int pmW = sizes().baseW / 2 - (sizes().baseW / 2) % 2 + 3;
    EXPECT_EQ(b.right - b.left, pmW);
    EXPECT_EQ(b.bottom - b.top, sizes().baseH / 2 + 1);
    // Integer division finds the middle row: a box 9 high has its bar 4 below the top, with 4 rows
    // on either side.
    LONG barTop = b.top + (b.bottom - b.top - 1) / 2;
    LONG barLeft = b.left + (b.right - b.left - 1) / 2;
    std::vector<std::string> tail = {
        strip(b.left + 3, b.top + 2, b.right - 3, b.bottom - 2, white),
        strip(b.left + 4, barTop, b.right - 4, barTop + 1, grey),
        strip(barLeft, b.top + 3, barLeft + 1, b.bottom - 3, grey),
    };
    // The box's inside, the horizontal bar and the vertical bar are the last things painted on a
    // collapsed node. An expanded one stops after the horizontal bar.
    EXPECT_EQ(std::vector<std::string>(collapsed.end() - 3, collapsed.end()), tail);

    beginPass();
    draw(full | 2);
    EXPECT_EQ(rec.calls().back(), tail[1]) << "expanded: the horizontal bar only";

    beginPass();
    draw(full | 4096);
    EXPECT_EQ(painter->regions().newest(5, arHitPlusMinus), nullptr);
    // With the box suppressed the text is the last call again. These 23 characters reach into
    // "clipped", which sets the text call apart from the plain strips.
    EXPECT_EQ(rec.calls().back().substr(0, 23), "ExtTextOut opaque clipp");
}

TEST_F(NodeDrawing, SmallForms)
{
    painter->put_Style(arText | arSpotlights | arTinyNodes);
    struct Row {
        const char* name;
        LONG flags;
        int shape;
        int w, h;
        std::vector<std::string> calls;
    };
    // Without the full bit the remaining flags pick the form: 512 the tiny node, 64 the diamond,
    // none the dot. Selection thickens the tiny node's frame to two pixels but leaves its hit
    // region at 8 x 8.
    const Row rows[] = {
        {"tiny node",
         512,
         internal::shapeRectangle,
         8,
         8,
         {strip(195, 195, 196, 205, white), strip(195, 195, 205, 196, white),
          strip(204, 195, 205, 205, white), strip(195, 204, 205, 205, white),
          strip(196, 196, 204, 204, grey)}},
        {"selected tiny node",
         512 | 4,
         internal::shapeRectangle,
         8,
         8,
         {strip(194, 194, 196, 206, red), strip(194, 194, 206, 196, red),
          strip(204, 194, 206, 206, red), strip(194, 204, 206, 206, red),
          strip(196, 196, 204, 204, grey)}},
        {"spotlight-only mark", 64, internal::shapeDiamond, 8, 8, {}},
        {"dot", 0, internal::shapeRectangle, 4, 4, {strip(198, 198, 202, 202, grey)}},
    };
    for (const Row& row : rows) {
        beginPass();
        ASSERT_EQ(draw(row.flags), S_OK) << row.name;
        ASSERT_EQ(painter->regions().size(), 1u) << row.name;
        const auto& r = painter->regions().all()[0];
        EXPECT_EQ(r.mask, 128) << row.name;
        EXPECT_EQ(r.shape, row.shape) << row.name;
        EXPECT_EQ(r.x, X - row.w / 2.0f) << row.name;
        EXPECT_EQ(r.w, row.w) << row.name;
        EXPECT_EQ(r.h, row.h) << row.name;
        // The diamond's row lists no calls, so only its region is checked.
        if (!row.calls.empty()) {
            EXPECT_EQ(rec.calls(), row.calls) << row.name;
        }
        EXPECT_EQ(hit(X, Y), 5) << row.name;
        // Half a pixel beyond the region must miss: x = 202.5 for the dot, 204.5 for the forms 8
        // wide.
        EXPECT_EQ(hit(X + row.w / 2.0f + 0.5f, Y), 0) << row.name;
    }
    // The diamond: mirrored points on either half hit alike, the corners do not.
    beginPass();
    draw(64);
    // The half axes are 4, so a point is inside while its two offsets add up to no more than 4: 2
    // + 1 = 3 hits, 3.9 + 3.9 = 7.8 does not.
    EXPECT_EQ(hit(X - 2, Y + 1), 5);
    EXPECT_EQ(hit(X + 2, Y + 1), 5);
    EXPECT_EQ(hit(X - 3.9f, Y - 3.9f), 0);
}

TEST_F(NodeDrawing, NCharsFixesTheWidthWhateverTheText)
{
    painter->put_Style(arText);
    painter->put_NChars(13);
    for (const char* text : {"x", "A much longer text than thirteen Ns"}) {
        data->nodes[5].display = text;
        // A wider pass with the node in its middle leaves room for 13 characters, so the rim of
        // the disc cannot shorten the box and hide the effect of NChars.
        beginPass(0, 800);
        painter->DrawNode(rec.hdc(), 5, 400, 400, 350, 370, 100, 60, full);
        const auto* t = painter->regions().newest(5, arHitText);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->w, painter->referenceWidth() * 13 + 8) << text;
    }
}

TEST_F(NodeDrawing, NearTheRimOfTheDiscTheTextBoxIsShorter)
{
    painter->put_Style(arText);
    painter->put_NChars(13);
    beginPass();
    draw(full, 5, 200, 200);
    // The width is copied as a number because the next pass replaces the regions that newest()
    // points into.
    float centreWidth = painter->regions().newest(5, arHitText)->w;
    beginPass();
    draw(full, 5, 200, 398); // near the bottom of the 400 x 400 disc: a short chord
    float rimWidth = painter->regions().newest(5, arHitText)->w;
    // The row loses twice its overhang over the chord's end: 2 * half chord remains.
    double halfChord = 200 * std::sqrt(1 - 0.99 * 0.99);
    EXPECT_NEAR(rimWidth, 2 * halfChord, 0.01);
    EXPECT_LT(rimWidth, centreWidth);
}

TEST_F(NodeDrawing, TopOrderNodesComeLastInTheirOrderAndWinTheHitTest)
{
    painter->put_Style(arText);
    data->nodes[6] = data->nodes[7] = data->nodes[8] = NodeData{};
    // Bit 16 in the node's data, not in the draw flags, puts nodes 6 and 8 in the top order.
    data->nodes[6].bits = 16;
    data->nodes[8].bits = 16;
    beginPass();
    // All four nodes share one spot, so the region recorded last decides the hit. Nodes 7 and 5
    // are recorded as drawn; 8 and 6 follow at EndDraw, keeping the order of their own calls.
    draw(full, 8);
    draw(full, 6);
    draw(full, 7);
    draw(full, 5);
    EXPECT_EQ(hit(X, Y), 5) << "before EndDraw the last drawn wins";
    ASSERT_EQ(painter->EndDraw(rec.hdc()), S_OK);
    EXPECT_EQ(hit(X, Y), 6) << "the last top-order node was painted last";
    std::vector<TreeNodeId> order;
    for (const auto& r : painter->regions().all())
        order.push_back(r.node);
    EXPECT_EQ(order, (std::vector<TreeNodeId>{7, 5, 8, 6}));
}

TEST_F(NodeDrawing, NodeDataFailureDrawsNothing)
{
    beginPass();
    // Node 99 has no data. The error must reach the caller, and neither a call nor a region may
    // remain from the failed node.
    EXPECT_EQ(draw(full, 99), moduleErrorCode(arInvalidLinkID));
    EXPECT_TRUE(rec.calls().empty());
    EXPECT_TRUE(painter->regions().empty());
}

TEST_F(NodeDrawing, NodeWithNothingToDrawIsStillHitAtItsPoint)
{
    painter->put_Style(arLinks); // no part of a node
    beginPass();
    draw(full);
    EXPECT_TRUE(rec.calls().empty());
    ASSERT_EQ(painter->regions().size(), 1u);
    // With no part drawn the node still leaves one region, with the same mask as the small forms,
    // so it can be found with the mouse.
    EXPECT_EQ(painter->regions().all()[0].mask, 128);
    EXPECT_EQ(hit(X + 1.9f, Y), 5);
}

TEST_F(NodeDrawing, ShowNodeAreaRecordsTheEllipse)
{
    painter->put_Style(arText);
    beginPass();
    draw(full);
    EXPECT_EQ(hitFlags(X - 45, Y), 0) << "the node area is no region unless shown";
    painter->put_ShowNodeArea(VARIANT_TRUE);
    beginPass();
    draw(full);
    EXPECT_EQ(rec.calls()[0], "Ellipse [150,170,250,230] pen=solid/0/000000 brush=FFFFFF");
    // The ellipse has half axes 50 and 30. 45 to the left gives 0.81, inside; going up 25 as well
    // adds 0.69 and passes 1, so the corner of the box misses.
    EXPECT_EQ(hitFlags(X - 45, Y), arHitNodeArea);
    EXPECT_EQ(hitFlags(X - 45, Y - 25), 0) << "outside the ellipse, inside its box";
}

TEST_F(NodeDrawing, DuplicateCues)
{
    painter->put_Style(arText | arDuplication);
    beginPass();
    RECT r = textBox(0, sizes().baseH);
    // The cue runs along the same rectangle as the outer frame of a selected or highlighted node.
    RECT g{r.left - 2, r.top - 2, r.right + 1, r.bottom + 1};
    draw(full | 131072);
    std::vector<std::string> dotted = {
        "MoveTo " + std::to_string(g.left) + "," + std::to_string(g.top),
        "LineTo " + std::to_string(g.right) + "," + std::to_string(g.top) + " pen=dot/1/000000",
        "LineTo " + std::to_string(g.right) + "," + std::to_string(g.bottom) + " pen=dot/1/000000",
        "LineTo " + std::to_string(g.left) + "," + std::to_string(g.bottom) + " pen=dot/1/000000",
        "LineTo " + std::to_string(g.left) + "," + std::to_string(g.top) + " pen=dot/1/000000",
    };
    EXPECT_EQ(std::vector<std::string>(rec.calls().begin(), rec.calls().begin() + 5), dotted);

    beginPass();
    // 65536 draws the cue as four solid strips instead of the dotted line; 262144 independently
    // fills the text box with a pattern.
    draw(full | 65536 | 262144);
    std::vector<std::string> framed = {
        strip(g.left, g.top, g.left + 1, g.bottom + 1, black),
        strip(g.left, g.top, g.right + 1, g.top + 1, black),
        strip(g.right, g.top, g.right + 1, g.bottom + 1, black),
        strip(g.left, g.bottom, g.right + 1, g.bottom + 1, black),
    };
    EXPECT_EQ(std::vector<std::string>(rec.calls().begin(), rec.calls().begin() + 4), framed);
    auto fills = rec.callsStartingWith("FillRect");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0], "FillRect " + box(r.left, r.top, r.right, r.bottom) + " brush=pattern");

    beginPass();
    draw(full | 65536 | 8); // the highlighted node shows no cue
    // The search includes the black colour because a highlighted node paints its red halo around
    // the same rectangle, where a black cue would compete with it.
    EXPECT_TRUE(rec.callsStartingWith("ExtTextOut opaque " +
                                      box(g.left, g.top, g.left + 1, g.bottom + 1) + " bk=000000")
                    .empty());
}
