// SPDX-License-Identifier: MIT
// System and icon cursors, and the cursor a window class shares among its widgets.
#include "platform/ui/cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "platform/gdi/objects.h"

namespace plat::ui::test {
namespace {

Qt::CursorShape shapeOf(HCURSOR cursor)
{
    // CustomCursor stands for a handle that names no cursor. No expected shape in these tests uses
    // it, so a dead handle cannot pass for a live one.
    std::optional<QCursor> c = qtCursor(cursor);
    return c ? c->shape() : Qt::CustomCursor;
}

bool hasOwnCursor(const QWidget& w)
{
    // QWidget::cursor() falls back to the parent's cursor when the widget has none, so it cannot
    // tell the two cases apart. Qt sets this attribute in setCursor and clears it in unsetCursor.
    return w.testAttribute(Qt::WA_SetCursor);
}

TEST(CursorTest, SystemCursorsAreSharedHandlesOfTheirQtShapes)
{
    struct Case {
        int id;
        Qt::CursorShape shape;
    };
    const Case cases[] = {
        {IDC_ARROW, Qt::ArrowCursor},      {IDC_CROSS, Qt::CrossCursor},
        {IDC_IBEAM, Qt::IBeamCursor},      {IDC_ICON, Qt::ArrowCursor},
        {IDC_SIZE, Qt::SizeAllCursor},     {IDC_SIZENESW, Qt::SizeBDiagCursor},
        {IDC_SIZENS, Qt::SizeVerCursor},   {IDC_SIZENWSE, Qt::SizeFDiagCursor},
        {IDC_SIZEWE, Qt::SizeHorCursor},   {IDC_UPARROW, Qt::UpArrowCursor},
        {IDC_WAIT, Qt::WaitCursor},        {IDC_NO, Qt::ForbiddenCursor},
        {IDC_APPSTARTING, Qt::BusyCursor}, {IDC_HELP, Qt::WhatsThisCursor},
        {IDC_SIZEALL, Qt::SizeAllCursor},
    };
    // Handles are compared across ids because shapes are not unique: IDC_ARROW and IDC_ICON both
    // show an arrow, yet each id needs its own handle.
    std::vector<HCURSOR> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        HCURSOR h = loadCursor(c.id);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(loadCursor(c.id), h) << "one handle per id";
        EXPECT_EQ(shapeOf(h), c.shape);
        EXPECT_TRUE(destroyCursor(h));
        EXPECT_EQ(shapeOf(h), c.shape) << "a system cursor outlives destroyCursor";
        EXPECT_EQ(std::find(seen.begin(), seen.end(), h), seen.end()) << "ids share no handle";
        seen.push_back(h);
    }
    // Ids outside the table give null rather than falling back to the arrow.
    for (int id : {0, 1, 32511, 32517, 32647, 32649, 32652})
        EXPECT_EQ(loadCursor(id), nullptr) << id;
    EXPECT_FALSE(qtCursor(nullptr));
}

TEST(CursorTest, ClassCursorChangesEveryWidgetOfTheClassAtOnce)
{
    // Controls are child windows of their host.
    QWidget host;
    // Children without a cursor of their own inherit this one. It differs from the class cursors
    // set below, so a widget whose class cursor was removed can be recognised.
    host.setCursor(Qt::PointingHandCursor);
    // The children are declared after the host so that they are destroyed first. Otherwise the
    // host's destructor would delete these stack objects as its children.
    QWidget first(&host), second(&host), otherClass(&host), unregistered(&host);
    registerClassWidget("SharedCursorClass", &first);
    registerClassWidget("SharedCursorClass", &second);
    registerClassWidget("OtherCursorClass", &otherClass);
    EXPECT_FALSE(hasOwnCursor(first)) << "a class without a cursor leaves the widget alone";

    ASSERT_TRUE(setClassCursor("SharedCursorClass", loadCursor(IDC_WAIT)));
    EXPECT_EQ(first.cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(second.cursor().shape(), Qt::WaitCursor);
    EXPECT_FALSE(hasOwnCursor(otherClass));
    EXPECT_FALSE(hasOwnCursor(unregistered));
    EXPECT_EQ(classCursor("sharedcursorclass"), loadCursor(IDC_WAIT)) << "names ignore case";

    QWidget late(&host);
    registerClassWidget("SHAREDCURSORCLASS", &late);
    EXPECT_EQ(late.cursor().shape(), Qt::WaitCursor) << "a new widget takes the class cursor";

    // From here the old class holds only late: second was unregistered, and registering first
    // under another name moved it without an explicit unregister. Neither step resets the cursor
    // already shown, so both keep the wait cursor.
    unregisterClassWidget(&second);
    registerClassWidget("OtherCursorClass", &first); // a widget has one class
    ASSERT_TRUE(setClassCursor("SharedCursorClass", loadCursor(IDC_CROSS)));
    EXPECT_EQ(late.cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(second.cursor().shape(), Qt::WaitCursor) << "unregistered: keeps what it showed";
    EXPECT_EQ(first.cursor().shape(), Qt::WaitCursor) << "moved to the other class";

    // Null removes the cursor from the registered widgets instead of setting an arrow, which lets
    // the parent's cursor through again.
    ASSERT_TRUE(setClassCursor("SharedCursorClass", nullptr));
    EXPECT_FALSE(hasOwnCursor(late));
    EXPECT_EQ(late.cursor().shape(), Qt::PointingHandCursor) << "the host's cursor shows";
    EXPECT_EQ(classCursor("SharedCursorClass"), nullptr);
}

TEST(CursorTest, RefusedClassCursorChangesNothing)
{
    QWidget w;
    registerClassWidget("RefusingClass", &w);
    ASSERT_TRUE(setClassCursor("RefusingClass", loadCursor(IDC_IBEAM)));

    // An all-ones pointer is not null but names no cursor, so it must be refused by looking the
    // handle up, never by dereferencing it.
    const HCURSOR stale = reinterpret_cast<HCURSOR>(~std::uintptr_t(0));
    EXPECT_FALSE(setClassCursor("RefusingClass", stale));
    EXPECT_FALSE(setClassCursor("", loadCursor(IDC_ARROW)));
    // A refusal must leave both places alone: the cursor stored for the class and the one its
    // widget already shows.
    EXPECT_EQ(classCursor("RefusingClass"), loadCursor(IDC_IBEAM));
    EXPECT_EQ(w.cursor().shape(), Qt::IBeamCursor);
    EXPECT_EQ(classCursor("NeverUsedClass"), nullptr);
}

// A widget destroyed while registered must be dropped, not written to.
TEST(CursorTest, WidgetDestroyedBeforeTheChangeIsNotTouched)
{
    auto doomed = std::make_unique<QWidget>();
    auto kept = std::make_unique<QWidget>();
    registerClassWidget("DoomedClass", doomed.get());
    registerClassWidget("DoomedClass", kept.get());
    // Destroyed without unregisterClassWidget on purpose: the registry has to notice the widget's
    // end by itself, while kept still receives the change.
    doomed.reset();

    ASSERT_TRUE(setClassCursor("DoomedClass", loadCursor(IDC_SIZEWE)));
    EXPECT_EQ(kept->cursor().shape(), Qt::SizeHorCursor);
    unregisterClassWidget(kept.get());
}

// An icon image: the left half opaque blue, the right half transparent.
QImage halfIcon()
{
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x)
            img.setPixel(x, y, qRgb(0, 0, 255));
    return img;
}

// The same icon through its masks: AND bit 1 keeps the screen, colour B, G, R, x.
HICON halfIconFromMasks()
{
    // The AND mask has one bit per pixel, so a row of 32 takes 4 bytes; the colour data takes 4
    // bytes per pixel.
    std::vector<BYTE> andBits(32 * 4, 0);
    std::vector<BYTE> xorBits(32 * 32 * 4, 0);
    for (int y = 0; y < 32; ++y) {
        // Bytes 2 and 3 of a row cover x 16 to 31, the right half. Its colour stays 0, and AND 1
        // with colour 0 leaves the screen unchanged, which means transparent.
        andBits[y * 4 + 2] = andBits[y * 4 + 3] = 0xFF;
        // Only the blue byte is set. The fourth byte stays 0, so the opacity of the left half has
        // to come from the AND mask and not from that byte.
        for (int x = 0; x < 16; ++x)
            xorBits[(y * 32 + x) * 4] = 255;
    }
    return gdi::createIcon(32, 32, 1, 32, andBits.data(), xorBits.data());
}

TEST(CursorTest, IconCursorShowsTheIconImage)
{
    struct Case {
        const char* name;
        HICON icon;
    };
    const Case cases[] = {
        {"image with alpha", gdi::createIconFromImage(halfIcon())},
        {"AND and colour masks", halfIconFromMasks()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.icon, 0u);
        HCURSOR h = createCursorFromIcon(c.icon);
        gdi::destroyIcon(c.icon); // the cursor keeps its own copy
        ASSERT_NE(h, nullptr);
        std::optional<QCursor> qc = qtCursor(h);
        ASSERT_TRUE(qc);
        EXPECT_EQ(qc->shape(), Qt::BitmapCursor);
        // A pixmap may hand back another pixel format, so it is converted before exact ARGB values
        // are compared.
        QImage img = qc->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(img.size(), QSize(32, 32));
        EXPECT_EQ(img.pixel(4, 20), qRgba(0, 0, 255, 255));
        // Only alpha is checked here, since the colour beneath a fully transparent pixel has no
        // visible meaning.
        EXPECT_EQ(qAlpha(img.pixel(28, 20)), 0);
        // The hot spot is the centre of the image: 32 / 2 = 16 on both axes.
        EXPECT_EQ(qc->hotSpot(), QPoint(16, 16));
        EXPECT_TRUE(destroyCursor(h));
        EXPECT_FALSE(qtCursor(h)) << "destroyed and held by no class";
        EXPECT_FALSE(destroyCursor(h));
    }
    EXPECT_EQ(createCursorFromIcon(0), nullptr);
    // A brush handle is accepted by the compiler here, so the kind of object must be checked at
    // run time.
    HBRUSH brush = gdi::createSolidBrush(0);
    EXPECT_EQ(createCursorFromIcon(brush), nullptr) << "not an icon";
    gdi::deleteObject(brush);
}

TEST(CursorTest, IconCursorLivesWhileItIsAClassCursor)
{
    HICON icon = gdi::createIconFromImage(halfIcon());
    HCURSOR own = createCursorFromIcon(icon);
    gdi::destroyIcon(icon);
    QWidget w;
    registerClassWidget("IconCursorClass", &w);
    ASSERT_TRUE(setClassCursor("IconCursorClass", own));
    EXPECT_EQ(w.cursor().shape(), Qt::BitmapCursor);

    // Succeeds although the class still uses the cursor: destroying gives up the creator's hold,
    // and the class's own hold keeps the handle valid.
    EXPECT_TRUE(destroyCursor(own));
    EXPECT_EQ(classCursor("IconCursorClass"), own);
    EXPECT_TRUE(qtCursor(own)) << "the class still holds it";
    // The class is now the only holder. Releasing the old cursor before taking the new one would
    // destroy the very cursor being set.
    ASSERT_TRUE(setClassCursor("IconCursorClass", own)) << "setting it again keeps it alive";
    EXPECT_TRUE(qtCursor(own));
    QWidget late;
    registerClassWidget("IconCursorClass", &late);
    EXPECT_EQ(late.cursor().shape(), Qt::BitmapCursor);

    ASSERT_TRUE(setClassCursor("IconCursorClass", loadCursor(IDC_ARROW)));
    EXPECT_FALSE(qtCursor(own)) << "the last holder let it go";
    // The refused call must also leave the arrow from the previous change in place, as the last
    // check shows.
    EXPECT_FALSE(setClassCursor("IconCursorClass", own)) << "its handle names nothing now";
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
}

} // namespace
} // namespace plat::ui::test
