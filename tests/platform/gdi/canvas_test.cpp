// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/canvas.h"
#include "platform/gdi/color.h"
#include "platform/gdi/pixelwrites.h"

using namespace plat::gdi;

namespace {

struct Surface {
    QImage image{40, 40, QImage::Format_RGB32};
    Canvas canvas{&image};
    Surface() { image.fill(qRgb(255, 255, 255)); }
    COLORREF at(int x, int y) { return canvas.getPixel(x, y); }
};

} // namespace

TEST(Canvas, FreshStateIsTheSystemDefault)
{
    Canvas dc;
    EXPECT_EQ(dc.mapMode(), MM_TEXT);
    EXPECT_EQ(dc.textAlign(), TA_LEFT | TA_TOP);
    EXPECT_EQ(dc.bkMode(), OPAQUE);
    EXPECT_EQ(dc.textColor(), RGB(0, 0, 0));
    EXPECT_EQ(dc.bkColor(), RGB(255, 255, 255));
    EXPECT_EQ(dc.currentObject(ObjectKind::Pen), getStockObject(BLACK_PEN));
    EXPECT_EQ(dc.currentObject(ObjectKind::Brush), getStockObject(WHITE_BRUSH));
    EXPECT_EQ(dc.getDeviceCaps(LOGPIXELSX), 96);
    EXPECT_EQ(dc.getDeviceCaps(TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_EQ(dc.getDeviceCaps(RASTERCAPS) & RC_PALETTE, 0);
}

TEST(Canvas, RectangleFillsExcludeRightAndBottomEdges)
{
    Surface s;
    HBRUSH red = createSolidBrush(0x020000FF); // palette-relative red
    s.canvas.fillRect(RECT{2, 3, 6, 8}, red);
    EXPECT_EQ(s.at(2, 3), RGB(255, 0, 0));
    EXPECT_EQ(s.at(5, 7), RGB(255, 0, 0));
    EXPECT_EQ(s.at(6, 7), RGB(255, 255, 255));
    EXPECT_EQ(s.at(5, 8), RGB(255, 255, 255));
    EXPECT_EQ(s.at(1, 3), RGB(255, 255, 255));
    deleteObject(red);
}

TEST(Canvas, HimetricMapModeConvertsWithRoundingAndFlipsY)
{
    Canvas dc(96, 96);
    ASSERT_EQ(dc.setMapMode(MM_HIMETRIC), MM_TEXT);
    POINT p[2] = {{1000, -1000}, {2540, 0}};
    ASSERT_TRUE(dc.lPtoDP(p, 2));
    EXPECT_EQ(p[0], (POINT{38, 38}));
    EXPECT_EQ(p[1], (POINT{96, 0}));
    ASSERT_TRUE(dc.dPtoLP(p, 1));
    EXPECT_EQ(p[0], (POINT{1005, -1005}));
    dc.setViewportOrgEx(10, 20);
    POINT q{0, 0};
    dc.lPtoDP(&q, 1);
    EXPECT_EQ(q, (POINT{10, 20}));
    EXPECT_EQ(dc.setMapMode(MM_ANISOTROPIC), 0);
    EXPECT_EQ(dc.mapMode(), MM_HIMETRIC);
}

TEST(Canvas, BitmapSelectedIntoAMemoryCanvasReceivesTheDrawing)
{
    long before = GdiObject::liveCount();
    {
        Canvas dc;
        HBITMAP bmp = createCompatibleBitmap(dc.hdc(), 8, 8);
        HGDIOBJ old = dc.selectObject(bmp);
        ASSERT_NE(old, 0u);
        EXPECT_TRUE(dc.patBlt(0, 0, 8, 8, WHITENESS));
        Canvas other;
        EXPECT_EQ(other.selectObject(bmp), 0u) << "a bitmap lives in one canvas at a time";
        dc.selectObject(old);
        EXPECT_EQ(bitmapImage(bmp)->pixel(7, 7), qRgb(255, 255, 255));
        EXPECT_NE(other.selectObject(bmp), 0u);
        deleteObject(bmp); // still selected into `other`: goes with it
    }
    EXPECT_EQ(GdiObject::liveCount(), before);
}

// A thin LineTo leaves out its end pixel in every direction, and a dotted one draws every
// other pixel from its start; both move the current position to the end.
TEST(Canvas, LineToLeavesOutTheEndPixel)
{
    struct Row {
        const char* name;
        POINT from, to;
        POINT lastDrawn, left;
    };
    const Row rows[] = {
        {"right", {2, 5}, {9, 5}, {8, 5}, {9, 5}},
        {"left", {9, 6}, {2, 6}, {3, 6}, {2, 6}},
        {"down", {4, 10}, {4, 20}, {4, 19}, {4, 20}},
        {"diagonal", {10, 10}, {20, 20}, {19, 19}, {20, 20}},
    };
    for (const Row& row : rows) {
        Surface s;
        s.canvas.moveToEx(row.from.x, row.from.y);
        s.canvas.lineTo(row.to.x, row.to.y);
        EXPECT_EQ(s.at(row.from.x, row.from.y), RGB(0, 0, 0)) << row.name;
        EXPECT_EQ(s.at(row.lastDrawn.x, row.lastDrawn.y), RGB(0, 0, 0)) << row.name;
        EXPECT_EQ(s.at(row.left.x, row.left.y), RGB(255, 255, 255)) << row.name;
        POINT now{};
        s.canvas.moveToEx(0, 0, &now);
        EXPECT_EQ(now.x, row.to.x) << row.name;
    }
    Surface s;
    HPEN dot = createPen(PS_DOT, 1, RGB(0, 0, 255));
    s.canvas.setBkMode(TRANSPARENT);
    HGDIOBJ old = s.canvas.selectObject(dot);
    s.canvas.moveToEx(2, 5);
    s.canvas.lineTo(12, 5);
    s.canvas.selectObject(old);
    for (int x = 2; x < 12; ++x)
        EXPECT_EQ(s.at(x, 5), (x - 2) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 255)) << x;
    deleteObject(dot);
}

// Thin solid lines inside the image are written into the pixels by the canvas itself; they must
// be the very pixels the paint engine draws, which an image the canvas cannot write itself
// (24 bits per pixel) still gets. Every slope class, ends on the image's edges, lines that leave
// it, pens of width 0 and 1 and palette-relative colours, then many random lines.
TEST(Canvas, ThinLinesWrittenIntoThePixelsAreThoseThePaintEngineDraws)
{
    struct Pair {
        QImage direct{64, 48, QImage::Format_RGB32};
        QImage engine{64, 48, QImage::Format_RGB888};
        Canvas onDirect{&direct};
        Canvas onEngine{&engine};
        Pair()
        {
            direct.fill(qRgb(255, 255, 255));
            engine.fill(qRgb(255, 255, 255));
        }
        void line(POINT from, POINT to, HPEN pen)
        {
            for (Canvas* c : {&onDirect, &onEngine}) {
                HGDIOBJ old = c->selectObject(pen);
                c->moveToEx(from.x, from.y);
                c->lineTo(to.x, to.y);
                c->selectObject(old);
                c->flush();
            }
        }
        bool same() const { return direct == engine.convertToFormat(QImage::Format_RGB32); }
    };
    struct Row {
        const char* name;
        POINT from, to;
        int width;
        COLORREF colour;
    };
    const Row rows[] = {
        {"one step right", {10, 10}, {11, 10}, 0, RGB(0, 0, 0)},
        {"one step up-left", {10, 10}, {9, 9}, 1, RGB(0, 0, 0)},
        {"horizontal left", {40, 7}, {3, 7}, 1, RGB(200, 10, 10)},
        {"vertical up", {5, 40}, {5, 2}, 0, RGB(10, 200, 10)},
        {"diagonal down-right", {2, 2}, {40, 40}, 1, 0x02FF0000},
        {"diagonal up-right", {2, 45}, {45, 2}, 0, 0x02123456},
        {"shallow", {1, 20}, {62, 27}, 1, RGB(1, 2, 3)},
        {"shallow backwards", {62, 27}, {1, 20}, 1, RGB(1, 2, 3)},
        {"steep", {30, 1}, {36, 46}, 1, RGB(90, 90, 250)},
        {"steep backwards", {36, 46}, {30, 1}, 0, RGB(90, 90, 250)},
        {"two to one", {3, 3}, {43, 23}, 1, RGB(0, 0, 0)},
        {"one to two, leftwards", {43, 3}, {23, 43}, 1, RGB(0, 0, 0)},
        {"along the top edge", {0, 0}, {63, 0}, 1, RGB(0, 0, 0)},
        {"corner to corner", {63, 47}, {0, 0}, 1, RGB(0, 0, 0)},
        {"down the right edge", {63, 0}, {63, 47}, 1, RGB(0, 0, 0)},
        {"leaves on the right", {50, 10}, {90, 30}, 1, RGB(0, 0, 0)},
        {"comes in from above", {20, -30}, {27, 20}, 1, RGB(0, 0, 0)},
        {"passes outside", {-10, -5}, {80, -2}, 1, RGB(0, 0, 0)},
        {"crosses the image", {-20, 50}, {90, -10}, 1, RGB(0, 0, 0)},
    };
    for (const Row& row : rows) {
        Pair pair;
        HPEN pen = createPen(PS_SOLID, row.width, row.colour);
        pair.line(row.from, row.to, pen);
        EXPECT_TRUE(pair.same()) << row.name;
        deleteObject(pen);
    }

    // Lines drawn over each other under a moved origin; compared after each one.
    std::mt19937 random(11);
    Pair pair;
    pair.onDirect.setViewportOrgEx(3, -2);
    pair.onEngine.setViewportOrgEx(3, -2);
    HPEN pens[] = {createPen(PS_SOLID, 1, RGB(0, 0, 0)), createPen(PS_SOLID, 0, RGB(250, 0, 0)),
                   createPen(PS_SOLID, 1, 0x0200FF00)};
    for (int i = 0; i < 600; ++i) {
        const int reach = i % 3 == 0 ? 4 : 70;
        const POINT from{int(random() % 70) - 3, int(random() % 54) - 3};
        const POINT to{from.x + int(random() % (2 * reach + 1)) - reach,
                       from.y + int(random() % (2 * reach + 1)) - reach};
        pair.line(from, to, pens[i % 3]);
        ASSERT_TRUE(pair.same()) << "line " << i << " from " << from.x << "," << from.y << " to "
                                 << to.x << "," << to.y;
    }
    for (HPEN pen : pens)
        deleteObject(pen);
}

// A polygon's frame lies inside the polygon, w wide at the sides and h high at top and bottom,
// and the same shape framed elsewhere gets the same pixels moved along.
TEST(Canvas, FramePolygonIsTheInnerBorderWherever)
{
    Surface s;
    HBRUSH red = createSolidBrush(RGB(255, 0, 0));
    auto framed = [&](int ox, int oy) {
        POINT square[] = {{ox, oy}, {ox + 10, oy}, {ox + 10, oy + 10}, {ox, oy + 10}};
        s.canvas.framePolygon(square, 4, red, 2, 1);
    };
    framed(2, 2);
    framed(22, 25);
    for (auto [ox, oy] : {std::pair{2, 2}, std::pair{22, 25}}) {
        EXPECT_EQ(s.at(ox, oy + 5), RGB(255, 0, 0)) << ox;
        EXPECT_EQ(s.at(ox + 1, oy + 5), RGB(255, 0, 0)) << ox;
        EXPECT_EQ(s.at(ox + 2, oy + 5), RGB(255, 255, 255)) << ox;
        EXPECT_EQ(s.at(ox + 5, oy), RGB(255, 0, 0)) << ox;
        EXPECT_EQ(s.at(ox + 5, oy + 1), RGB(255, 255, 255)) << ox;
        EXPECT_EQ(s.at(ox + 5, oy - 1), RGB(255, 255, 255)) << ox << " outside";
    }
    deleteObject(red);
}

// Labels drawn on their opaque rectangle are rendered once and copied after. Whatever changes
// between two drawings at the same place, the result must be exactly what the painter draws on
// a canvas that copies nothing (a canvas on a plain paint device).
TEST(Canvas, LabelsShowEveryChangeAndMatchThePainter)
{
    struct Look {
        const char* text;
        COLORREF ink, paper;
        LONG height;
        RECT box;
        int x;
        UINT options = ETO_OPAQUE | ETO_CLIPPED;
    };
    const Look base{"Gamma node", RGB(0, 0, 0), RGB(255, 255, 192), -11, {4, 4, 70, 22}, 8};
    auto with = [&](auto change) {
        Look l = base;
        change(l);
        return l;
    };
    struct Row {
        const char* name;
        Look second;
    };
    const Row rows[] = {
        {"same", base},
        {"text colour", with([](Look& l) { l.ink = RGB(200, 0, 0); })},
        {"background", with([](Look& l) { l.paper = RGB(192, 255, 192); })},
        {"font", with([](Look& l) { l.height = -14; })},
        {"text", with([](Look& l) { l.text = "Gamma nodf"; })},
        {"narrower box, text cut", with([](Look& l) { l.box.right = 40; })},
        {"text moved in its box", with([](Look& l) { l.x = 9; })},
        {"not clipped, inside its box", with([](Look& l) { l.options = ETO_OPAQUE; })},
        {"not clipped, past its box", with([](Look& l) {
             l.options = ETO_OPAQUE;
             l.box.right = 40;
         })},
    };
    // Font objects by height, kept through the whole run as a painter keeps its node font: what
    // a font remembers of its labels must not leak into the next drawing.
    std::map<LONG, HFONT> fonts;
    auto fontOf = [&](LONG height) {
        HFONT& f = fonts[height];
        if (!f) {
            LOGFONT lf;
            lf.lfHeight = height;
            std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
            f = createFontIndirect(lf);
        }
        return f;
    };
    auto draw = [&](Canvas& c, const Look& l) {
        HGDIOBJ old = c.selectObject(fontOf(l.height));
        c.setTextColor(l.ink);
        c.setBkColor(l.paper);
        c.setBkMode(TRANSPARENT);
        c.extTextOut(l.x, l.box.top + 2, l.options, &l.box, l.text);
        c.selectObject(old);
    };
    for (const Row& row : rows) {
        QImage fast(80, 30, QImage::Format_RGB32);
        fast.fill(qRgb(255, 255, 255));
        {
            Canvas c(&fast);
            draw(c, base);
            draw(c, row.second);
            c.flush();
        }
        QImage slow(80, 30, QImage::Format_RGB32);
        slow.fill(qRgb(255, 255, 255));
        {
            Canvas c(static_cast<QPaintDevice*>(&slow), 96, 96, DT_RASDISPLAY);
            draw(c, base);
            draw(c, row.second);
            c.flush();
        }
        EXPECT_EQ(fast, slow) << row.name;
    }
    for (auto& [height, f] : fonts)
        deleteObject(f);
}

// Filled polygons are kept by shape and written straight into the image: the same shape at
// another place, cut by the image's edge, or a self-crossing one must get exactly the painter's
// pixels (as drawn by a canvas on a plain paint device).
TEST(Canvas, FilledPolygonsMatchThePainterWherever)
{
    const std::vector<std::vector<POINT>> shapes = {
        {{10, 4}, {4, 10}, {10, 16}, {16, 10}},      // a diamond
        {{30, 3}, {22, 11}, {30, 19}},               // a wedge
        {{-3, 30}, {8, 24}, {8, 39}},                // cut by the left edge
        {{30, 18}, {36, 38}, {20, 25}, {40, 25}, {24, 38}}, // a star: its centre stays empty
        {{33, 30}, {27, 36}, {33, 42}, {39, 36}},    // the diamond again, past the bottom
    };
    HBRUSH blue = createSolidBrush(RGB(0, 0, 255));
    QImage fast(40, 40, QImage::Format_RGB32), slow(40, 40, QImage::Format_RGB32);
    fast.fill(qRgb(255, 255, 255));
    slow.fill(qRgb(255, 255, 255));
    {
        Canvas a(&fast);
        Canvas b(static_cast<QPaintDevice*>(&slow), 96, 96, DT_RASDISPLAY);
        for (const auto& shape : shapes) {
            a.fillPolygon(shape.data(), int(shape.size()), blue);
            b.fillPolygon(shape.data(), int(shape.size()), blue);
        }
    }
    EXPECT_EQ(fast, slow);
    deleteObject(blue);
}

// An opaque image at its own size is copied into the pixels: wherever it lands, cut by the
// image's edges or not, the result must be the painter's (a canvas on a plain paint device).
TEST(Canvas, OpaqueImagesAtTheirOwnSizeGiveThePaintersPixels)
{
    QImage icon(12, 9, QImage::Format_RGB32);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
            icon.setPixel(x, y, qRgb(x * 20, y * 25, (x * y) % 256));
    QImage fast(40, 30, QImage::Format_RGB32), slow(40, 30, QImage::Format_RGB32);
    fast.fill(qRgb(255, 255, 255));
    slow.fill(qRgb(255, 255, 255));
    {
        Canvas a(&fast);
        Canvas b(static_cast<QPaintDevice*>(&slow), 96, 96, DT_RASDISPLAY);
        a.setViewportOrgEx(1, 2);
        b.setViewportOrgEx(1, 2);
        const POINT at[] = {{5, 4}, {-6, 10}, {33, -3}, {20, 25}, {-20, 5}, {2, 18}};
        for (const POINT p : at)
            for (Canvas* c : {&a, &b})
                c->stretchImage(p.x, p.y, 12, 9, icon, 0, 0, 12, 9, SRCCOPY);
    }
    EXPECT_EQ(fast, slow);
}

namespace {

// Draws `draw` once straight into a white image, then with banded writes and each count of
// workers: every picture and every pixel read back on the way must equal the straight one's.
template <class Draw>
void expectBandedDrawsAsOnce(QSize size, std::initializer_list<int> workerCounts, Draw draw)
{
    QImage once(size, QImage::Format_RGB32);
    once.fill(qRgb(255, 255, 255));
    std::vector<COLORREF> onceReads;
    {
        Canvas c(&once);
        draw(c, false, onceReads);
    }
    for (int workers : workerCounts) {
        Canvas::setBandWorkers(workers);
        QImage banded(size, QImage::Format_RGB32);
        banded.fill(qRgb(255, 255, 255));
        std::vector<COLORREF> reads;
        {
            Canvas c(&banded);
            draw(c, true, reads);
        }
        EXPECT_TRUE(banded == once) << workers << " workers";
        EXPECT_EQ(reads, onceReads) << workers << " workers";
    }
    Canvas::setBandWorkers(-1);
}

} // namespace

// Gathered writes: a long mixed drawing on an image of several bands (opaque strips and fills,
// labels, icons, short and long lines, filled and framed marks in more shapes than the canvas
// keeps, with arcs, wide lines, lines leaving the image, formatted text and pixel reads in
// between) must give the pixels and the reads of writing at once, with no worker, one or three.
TEST(Canvas, BandedWritesGiveThePixelsOfWritingAtOnce)
{
    QImage icon(13, 10, QImage::Format_RGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 13; ++x)
            icon.setPixel(x, y, qRgb(x * 19, y * 25, (x * y * 7) % 256));
    LOGFONT lf;
    lf.lfHeight = -11;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
    HFONT font = createFontIndirect(lf);
    HPEN thin = createPen(PS_SOLID, 1, RGB(20, 20, 160));
    HPEN wide = createPen(PS_SOLID, 3, RGB(0, 120, 0));
    HBRUSH fill = createSolidBrush(RGB(250, 200, 0));
    HBRUSH mark = createSolidBrush(RGB(200, 0, 0));
    const char* texts[] = {"Alpha", "Beta", "Gamma node", "Delta", "Epsilon text"};

    auto draw = [&](Canvas& c, bool banded, std::vector<COLORREF>& reads) {
        std::mt19937 random(5);
        auto pick = [&](int from, int to) { return from + int(random() % unsigned(to - from)); };
        if (banded)
            c.setBandedWrites(true);
        c.selectObject(font);
        c.setBkMode(TRANSPARENT);
        for (int i = 0; i < 6000; ++i) {
            const int x = pick(-30, 320), y = pick(-30, 360);
            switch (pick(0, 20)) {
            case 0:
            case 1:
            case 2:
            case 3:
            case 4: { // strips, a few running over many bands
                const int h = i % 50 == 0 ? pick(60, 300) : pick(1, 24);
                RECT r{x, y, x + pick(1, 60), y + h};
                c.setBkColor(RGB(pick(0, 256), pick(0, 256), pick(0, 256)));
                c.extTextOut(r.left, r.top, ETO_OPAQUE, &r, {});
                break;
            }
            case 5:
                c.fillRect(RECT{x, y, x + pick(1, 40), y + pick(1, 40)}, fill);
                break;
            case 6:
            case 7:
            case 8: { // labels, clipped or inside their box
                RECT r{x, y, x + pick(20, 90), y + pick(10, 20)};
                c.setTextColor(RGB(0, 0, pick(0, 256)));
                c.setBkColor(RGB(255, 255, pick(150, 256)));
                c.extTextOut(r.left + pick(0, 6), r.top + 1,
                             pick(0, 3) ? ETO_OPAQUE | ETO_CLIPPED : ETO_OPAQUE, &r,
                             texts[pick(0, 5)]);
                break;
            }
            case 9:
                c.stretchImage(x, y, 13, 10, icon, 0, 0, 13, 10, SRCCOPY);
                break;
            case 10:
            case 11:
            case 12: { // lines inside the image, short ones and long ones
                const int reach = pick(0, 4) ? 12 : 300;
                const int x1 = std::clamp(x, 0, 300), y1 = std::clamp(y, 0, 332);
                c.selectObject(thin);
                c.moveToEx(x1, y1);
                c.lineTo(std::clamp(x1 + pick(-reach, reach), 0, 300),
                         std::clamp(y1 + pick(-reach, reach), 0, 332));
                break;
            }
            case 13:
            case 14: { // marks: a few shapes often, and some of many sizes
                const int s = i % 7 == 0 ? pick(2, 60) : 4 + 2 * (i % 3);
                const int t = i % 7 == 0 ? pick(2, 60) : s;
                const POINT diamond[] = {
                    {x + s, y}, {x, y + t}, {x + s, y + 2 * t}, {x + 2 * s, y + t}};
                if (i % 2)
                    c.fillPolygon(diamond, 4, mark);
                else
                    c.framePolygon(diamond, 4, mark, 1 + i % 2, 1);
                break;
            }
            case 15: // through the engine
                c.selectObject(thin);
                c.arc(x, y, x + pick(10, 200), y + pick(10, 200), x, y, x + 40, y + 90);
                break;
            case 16:
                c.selectObject(wide);
                c.moveToEx(x, y);
                c.lineTo(x + pick(-50, 50), y + pick(-50, 50));
                break;
            case 17: // leaves the image: the engine draws it
                c.selectObject(thin);
                c.moveToEx(x, y);
                c.lineTo(x + pick(-400, 400), -5);
                break;
            case 18: {
                RECT r{x, y, x + 80, y + 16};
                c.setTextColor(RGB(90, 0, 0));
                c.drawText(texts[pick(0, 5)], &r, DT_SINGLELINE | DT_NOPREFIX);
                break;
            }
            default:
                if (i % 4 == 0)
                    reads.push_back(c.getPixel(pick(0, 301), pick(0, 333)));
                else if (i % 4 == 1)
                    reads.push_back(c.image()->pixel(pick(0, 301), pick(0, 333)));
                break;
            }
        }
        if (banded)
            c.setBandedWrites(false);
        c.selectObject(getStockObject(BLACK_PEN));
        c.selectObject(getStockObject(SYSTEM_FONT));
        c.flush();
    };

    expectBandedDrawsAsOnce(QSize(301, 333), {0, 1, 3}, draw);
    for (HGDIOBJ o : {HGDIOBJ(font), HGDIOBJ(thin), HGDIOBJ(wide), HGDIOBJ(fill), HGDIOBJ(mark)})
        deleteObject(o);
}

// A band walks only its own rows of a line: the pixels it gets, in their order, are the whole
// line's walk kept to those rows, for every slope and direction and rows above, across and
// below the line.
TEST(Canvas, ALineWalkedInOneBandIsThatBandsPartOfTheWholeLine)
{
    struct Row {
        const char* name;
        QPoint a, b;
    };
    const Row rows[] = {
        {"horizontal", {3, 40}, {250, 40}},    {"vertical", {40, 3}, {40, 250}},
        {"vertical up", {40, 250}, {40, 3}},   {"diagonal", {0, 0}, {200, 200}},
        {"anti-diagonal", {200, 0}, {0, 200}}, {"shallow", {0, 10}, {290, 70}},
        {"shallow up", {290, 10}, {0, 70}},    {"steep", {10, 0}, {70, 290}},
        {"steep up", {70, 290}, {10, 0}},      {"one step", {5, 63}, {6, 64}},
        {"two steps down", {5, 62}, {6, 64}},
    };
    const std::pair<int, int> windows[] = {{0, 64},    {64, 128},   {62, 66}, {-50, 0},
                                           {300, 400}, {-64, 1000}, {40, 41}};
    auto check = [](QPoint a, QPoint b, int top, int bottom) {
        std::vector<QPoint> whole, part;
        detail::thinLinePixels(a, b, [&](int x, int y) {
            if (y >= top && y < bottom)
                whole.emplace_back(x, y);
        });
        detail::thinLinePixelsInRows(a, b, top, bottom,
                                     [&](int x, int y) { part.emplace_back(x, y); });
        return part == whole;
    };
    for (const Row& row : rows)
        for (const auto& [top, bottom] : windows)
            EXPECT_TRUE(check(row.a, row.b, top, bottom))
                << row.name << " in rows " << top << ".." << bottom;
    std::mt19937 random(23);
    for (int i = 0; i < 5000; ++i) {
        const QPoint a(int(random() % 300), int(random() % 300));
        const QPoint b(int(random() % 300), int(random() % 300));
        const int top = int(random() % 340) - 20, bottom = top + 1 + int(random() % 100);
        if (a == b)
            continue;
        ASSERT_TRUE(check(a, b, top, bottom)) << a.x() << "," << a.y() << " to " << b.x() << ","
                                              << b.y() << " in rows " << top << ".." << bottom;
    }
}

// Gathered writes piled on each other, as the outer nodes of a large tree are: strips, labels,
// icons, lines and marks crowded on a small area across the edges of bands (every 64 rows) and
// of the cover's words (every 64 columns), with reads between them now and then, must leave
// every pixel as the last write made it, with one worker or three.
TEST(Canvas, BandedWritesPiledOnEachOtherLeaveTheLastWrite)
{
    QImage icon(13, 10, QImage::Format_RGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 13; ++x)
            icon.setPixel(x, y, qRgb(x * 19, y * 25, (x * y * 7) % 256));
    LOGFONT lf;
    lf.lfHeight = -11;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
    HFONT font = createFontIndirect(lf);
    HPEN thin = createPen(PS_SOLID, 1, RGB(20, 20, 160));
    HBRUSH mark = createSolidBrush(RGB(200, 0, 0));

    auto draw = [&](Canvas& c, bool banded, std::vector<COLORREF>& reads) {
        std::mt19937 random(7);
        auto pick = [&](int from, int to) { return from + int(random() % unsigned(to - from)); };
        if (banded)
            c.setBandedWrites(true);
        c.selectObject(font);
        c.setBkMode(TRANSPARENT);
        for (int i = 0; i < 4000; ++i) {
            // Corners near the edges of bands and words, and anywhere in the crowd.
            const int edges[] = {0, 62, 63, 64, 65, 127, 128, 129, 191, 192};
            const int x = i % 3 ? pick(40, 200) : edges[pick(0, 10)] + pick(-2, 3);
            const int y = i % 3 ? pick(40, 200) : edges[pick(0, 10)] + pick(-2, 3);
            switch (pick(0, 12)) {
            case 0:
            case 1:
            case 2: { // strips, some a whole word wide or a row high
                const int w = pick(0, 4) ? pick(1, 70) : 64, h = pick(0, 4) ? pick(1, 40) : 1;
                RECT r{x, y, x + w, y + h};
                c.setBkColor(RGB(pick(0, 256), pick(0, 256), pick(0, 256)));
                c.extTextOut(r.left, r.top, ETO_OPAQUE, &r, {});
                break;
            }
            case 3:
            case 4: { // a node's text: its strip, then its label inside
                RECT box{x, y, x + pick(30, 90), y + pick(14, 30)};
                const COLORREF fill = RGB(255, pick(150, 256), pick(150, 256));
                c.setBkColor(fill);
                c.extTextOut(box.left, box.top, ETO_OPAQUE, &box, {});
                RECT area{box.left + 4, box.top + 4, box.right - 4, box.bottom};
                c.setTextColor(RGB(0, 0, pick(0, 256)));
                c.extTextOut(area.left + 2, area.top, ETO_OPAQUE | ETO_CLIPPED, &area,
                             pick(0, 2) ? "Gamma node" : "Beta");
                break;
            }
            case 5:
                c.stretchImage(x, y, 13, 10, icon, 0, 0, 13, 10, SRCCOPY);
                break;
            case 6:
            case 7: { // lines under and over the rest
                c.selectObject(thin);
                c.moveToEx(x, y);
                c.lineTo(std::clamp(x + pick(-90, 90), 0, 300),
                         std::clamp(y + pick(-90, 90), 0, 249));
                break;
            }
            case 8:
            case 9: { // marks of a few shapes
                const int s = 4 + 2 * (i % 3);
                const POINT diamond[] = {
                    {x + s, y}, {x, y + s}, {x + s, y + 2 * s}, {x + 2 * s, y + s}};
                if (i % 2)
                    c.fillPolygon(diamond, 4, mark);
                else
                    c.framePolygon(diamond, 4, mark, 1, 1);
                break;
            }
            case 10:
                c.fillRect(RECT{x, y, x + pick(1, 40), y + pick(1, 40)}, mark);
                break;
            default:
                if (i % 10 == 0)
                    reads.push_back(c.getPixel(pick(40, 200), pick(40, 200)));
                break;
            }
        }
        if (banded)
            c.setBandedWrites(false);
        c.selectObject(getStockObject(BLACK_PEN));
        c.selectObject(getStockObject(SYSTEM_FONT));
        c.flush();
    };

    expectBandedDrawsAsOnce(QSize(301, 250), {1, 3}, draw);
    for (HGDIOBJ o : {HGDIOBJ(font), HGDIOBJ(thin), HGDIOBJ(mark)})
        deleteObject(o);
}

// Strips that meet at the edges of the band writer's words of 64 columns and bands of 64 rows,
// in both orders: each keeps the pixels it was last to write.
TEST(Canvas, BandedStripsMeetingAtWordAndBandEdgesKeepTheirPixels)
{
    struct Row {
        const char* name;
        std::vector<RECT> strips; // in drawing order
    };
    const Row rows[] = {
        {"a word's first columns, then the rest of it", {{64, 10, 68, 20}, {68, 10, 128, 20}}},
        {"a word's last columns, then the rest of it", {{124, 10, 128, 20}, {64, 10, 124, 20}}},
        {"the rest of a word, then its first columns", {{68, 10, 128, 20}, {64, 10, 68, 20}}},
        {"a word in two halves over a wide strip",
         {{0, 10, 200, 20}, {64, 10, 96, 20}, {96, 10, 128, 20}}},
        {"a wide strip over a word in two halves",
         {{64, 10, 96, 20}, {96, 10, 128, 20}, {0, 12, 200, 18}}},
        {"three words, the middle one taken first", {{64, 10, 128, 20}, {30, 10, 150, 20}}},
        {"three words, the middle one taken last", {{30, 10, 150, 20}, {64, 10, 128, 20}}},
        {"one column at each word edge", {{63, 5, 64, 30}, {64, 5, 65, 30}, {0, 15, 130, 16}}},
        {"across a band's edge", {{20, 60, 90, 70}, {40, 63, 70, 65}, {10, 64, 100, 200}}},
        {"the image's last columns", {{200, 10, 201, 20}, {192, 10, 256, 20}, {250, 0, 301, 30}}},
    };
    Canvas::setBandWorkers(1);
    for (const Row& row : rows) {
        QImage once(301, 200, QImage::Format_RGB32), banded(301, 200, QImage::Format_RGB32);
        for (QImage* image : {&once, &banded}) {
            image->fill(qRgb(255, 255, 255));
            Canvas c(image);
            c.setBandedWrites(image == &banded);
            int shade = 0;
            for (const RECT& r : row.strips) {
                shade += 40;
                c.setBkColor(RGB(shade, 0, 255 - shade));
                c.extTextOut(r.left, r.top, ETO_OPAQUE, &r, {});
            }
            c.setBandedWrites(false);
            c.flush();
        }
        EXPECT_TRUE(banded == once) << row.name;
    }
    Canvas::setBandWorkers(-1);
}

// A fill of a whole large view, gathered and handed to the workers when the engine next
// draws (a caption over a background), is in the image before the engine's text.
TEST(Canvas, ABackgroundSharedOutIsWrittenBeforeTheCaptionOverIt)
{
    HFONT font = 0;
    {
        LOGFONT lf;
        lf.lfHeight = -13;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
        font = createFontIndirect(lf);
    }
    HBRUSH back = createSolidBrush(RGB(250, 240, 200));
    for (int workers : {1, 3}) {
        Canvas::setBandWorkers(workers);
        QImage once(1024, 400, QImage::Format_RGB32), banded(1024, 400, QImage::Format_RGB32);
        for (QImage* image : {&once, &banded}) {
            image->fill(qRgb(0, 0, 0));
            Canvas c(image);
            c.selectObject(font);
            c.setBandedWrites(image == &banded);
            c.fillRect(RECT{0, 0, 1024, 400}, back);
            c.setBkMode(TRANSPARENT);
            RECT r{16, 16, 1000, 380};
            c.drawText("Caption", &r, DT_SINGLELINE | DT_NOPREFIX);
            c.setBandedWrites(false);
            c.selectObject(getStockObject(SYSTEM_FONT));
            c.flush();
        }
        EXPECT_TRUE(banded == once) << workers << " workers";
    }
    Canvas::setBandWorkers(-1);
    deleteObject(font);
    deleteObject(back);
}
