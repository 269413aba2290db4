// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/gdi/canvas.h"
#include "platform/gdi/color.h"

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
