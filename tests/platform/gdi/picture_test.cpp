// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QBuffer>

#include "platform/com/comptr.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/picture.h"

using namespace plat::gdi;
using plat::com::ComPtr;

namespace {

// 4 x 2 pixels: top row red, green, blue, white; bottom row black.
QImage sample()
{
    // The fill makes the whole image black, so only the top row needs its pixels set.
    QImage img(4, 2, QImage::Format_RGB32);
    img.fill(Qt::black);
    img.setPixel(0, 0, qRgb(255, 0, 0));
    img.setPixel(1, 0, qRgb(0, 255, 0));
    img.setPixel(2, 0, qRgb(0, 0, 255));
    img.setPixel(3, 0, qRgb(255, 255, 255));
    return img;
}

// The canvas draws into image through a pointer, so image must stay declared before it: members
// are built in that order and destroyed in reverse. The grey of 200 marks pixels that no drawing
// has touched.
struct Target {
    QImage image{16, 16, QImage::Format_RGB32};
    Canvas canvas{&image};
    Target() { image.fill(qRgb(200, 200, 200)); }
    COLORREF at(int x, int y) { return canvas.getPixel(x, y); }
};

} // namespace

TEST(Picture, BitmapPictureReportsTypeAndHimetricSize)
{
    ComPtr<IPicture> pic;
    ASSERT_EQ(createPictureFromImage(sample(), pic.put()), S_OK);
    SHORT type = 0;
    OLE_XSIZE_HIMETRIC w = 0;
    OLE_YSIZE_HIMETRIC h = 0;
    pic->get_Type(&type);
    pic->get_Width(&w);
    pic->get_Height(&h);
    EXPECT_EQ(type, PICTYPE_BITMAP);
    EXPECT_EQ(w, 106); // 4 px at 96 dpi = 105.8 HIMETRIC, rounded
    // 2 px at 96 dpi is 2 * 2540 / 96 = 52.9, rounded to 53.
    EXPECT_EQ(h, 53);
    OLE_HANDLE handle = 0;
    pic->get_Handle(&handle);
    EXPECT_NE(bitmapImage(handle), nullptr);
    // Starts at a value other than the expected 0, so a call that writes nothing fails the check.
    DWORD attributes = 99;
    pic->get_Attributes(&attributes);
    EXPECT_EQ(attributes, 0u);
}

TEST(Picture, RenderWithTheFlippedSourceIsUprightAndTheOtherIsUpsideDown)
{
    ComPtr<IPicture> pic;
    ASSERT_EQ(createPictureFromImage(sample(), pic.put()), S_OK);
    LONG w, h;
    pic->get_Width(&w);
    pic->get_Height(&h);

    Target upright;
    // HIMETRIC heights count upwards from the bottom edge. Starting at h and running -h therefore
    // reads the picture from its top row down. The 4 x 2 pixels are stretched over x 2..9 and y
    // 2..5.
    ASSERT_EQ(pic->Render(upright.canvas.hdc(), 2, 2, 8, 4, 0, h, w, -h, nullptr), S_OK);
    EXPECT_EQ(upright.at(2, 2), RGB(255, 0, 0)); // stretched 2x: red covers 2..3
    EXPECT_EQ(upright.at(3, 3), RGB(255, 0, 0));
    EXPECT_EQ(upright.at(4, 2), RGB(0, 255, 0));
    // The last column drawn: (9 - 2) / 2 = 3 picks the white source pixel, and (3 - 2) / 2 = 0 the
    // top row.
    EXPECT_EQ(upright.at(9, 3), RGB(255, 255, 255));
    EXPECT_EQ(upright.at(2, 4), RGB(0, 0, 0)); // bottom row
    // x = 10 and, below, y = 6 are the first positions outside the drawn area and keep the
    // background.
    EXPECT_EQ(upright.at(10, 2), RGB(200, 200, 200));
    EXPECT_EQ(upright.at(2, 6), RGB(200, 200, 200));

    Target flipped;
    // Starting at 0 with a positive height reads from the bottom row up, so the black row lands at
    // y = 0.
    ASSERT_EQ(pic->Render(flipped.canvas.hdc(), 0, 0, 4, 2, 0, 0, w, h, nullptr), S_OK);
    EXPECT_EQ(flipped.at(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(flipped.at(0, 1), RGB(255, 0, 0));
}

TEST(Picture, RenderRefusesABadCanvasAndZeroSizes)
{
    ComPtr<IPicture> pic;
    ASSERT_EQ(createPictureFromImage(sample(), pic.put()), S_OK);
    Target t;
    // Only the canvas handle is wrong here. The source rectangle is the full 106 x 53 of the
    // sample, so the error can't come from it.
    EXPECT_EQ(pic->Render(0, 0, 0, 4, 4, 0, 53, 106, -53, nullptr), E_INVALIDARG);
    EXPECT_EQ(pic->Render(t.canvas.hdc(), 0, 0, 0, 4, 0, 53, 106, -53, nullptr), E_INVALIDARG);
}

TEST(Picture, IconPictureLetsTheDestinationShowWhereTransparent)
{
    // The format needs an alpha channel: pixel 0 is opaque blue, pixel 1 fully transparent.
    QImage img(2, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(0, 0, 255, 255));
    img.setPixel(1, 0, qRgba(0, 0, 0, 0));
    ComPtr<IPicture> pic;
    ASSERT_EQ(createIconPictureFromImage(img, pic.put()), S_OK);
    SHORT type = 0;
    pic->get_Type(&type);
    EXPECT_EQ(type, PICTYPE_ICON);
    LONG w, h;
    pic->get_Width(&w);
    pic->get_Height(&h);
    Target t;
    pic->Render(t.canvas.hdc(), 0, 0, 2, 1, 0, h, w, -h, nullptr);
    EXPECT_EQ(t.at(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(t.at(1, 0), RGB(200, 200, 200));
}

TEST(Picture, IconFromMasksDrawsAndThenXors)
{
    // 2 x 1: pixel 0 opaque red (AND 0), pixel 1 inverts the destination (AND 1, XOR white).
    const BYTE andBits[4] = {0x40, 0, 0, 0};
    // Mask bits run from the highest down, so 0x40 (binary 01000000) gives pixel 0 a 0 and pixel 1
    // a 1. The colour bytes are in blue, green, red order, which makes 0, 0, 255 red.
    const BYTE xorBits[8] = {0, 0, 255, 0, 255, 255, 255, 0};
    HICON icon = createIcon(2, 1, 1, 32, andBits, xorBits);
    ASSERT_NE(icon, 0u);
    PICTDESC d;
    d.picType = PICTYPE_ICON;
    d.icon.hicon = icon;
    ComPtr<IPicture> pic;
    // TRUE hands the icon over to the picture, so the test doesn't destroy it.
    ASSERT_EQ(OleCreatePictureIndirect(&d, IPicture::iid, TRUE, pic.putVoid()), S_OK);
    Target t;
    // The source size is that of 2 x 1 pixels in HIMETRIC: 52.9 rounds to 53 and 26.5 (26.46) to
    // 26.
    pic->Render(t.canvas.hdc(), 0, 0, 2, 1, 0, 26, 53, -26, nullptr);
    EXPECT_EQ(t.at(0, 0), RGB(255, 0, 0));
    // The AND bit keeps the grey and white then inverts it: 200 XOR 255 = 55.
    EXPECT_EQ(t.at(1, 0), RGB(55, 55, 55));
}

TEST(Picture, OwningPictureDeletesItsHandleAndABorrowingOneDoesNot)
{
    // Counts are compared with this starting value, so objects left alive elsewhere don't matter.
    long before = GdiObject::liveCount();
    HBITMAP owned = createBitmapFromImage(sample());
    HBITMAP borrowed = createBitmapFromImage(sample());
    {
        PICTDESC d;
        d.picType = PICTYPE_BITMAP;
        d.bmp.hbitmap = owned;
        ComPtr<IPicture> a;
        ASSERT_EQ(OleCreatePictureIndirect(&d, IPicture::iid, TRUE, a.putVoid()), S_OK);
        d.bmp.hbitmap = borrowed;
        ComPtr<IPicture> b;
        ASSERT_EQ(OleCreatePictureIndirect(&d, IPicture::iid, FALSE, b.putVoid()), S_OK);
    }
    // Both pictures were released at the end of the block. Two bitmaps were made and one went with
    // its owning picture, which leaves before + 1.
    EXPECT_EQ(GdiObject::liveCount(), before + 1);
    EXPECT_NE(bitmapImage(borrowed), nullptr);
    // The borrowed bitmap still belongs to the test, which must delete it to bring the count back.
    deleteObject(borrowed);
    EXPECT_EQ(GdiObject::liveCount(), before);
}

TEST(Picture, CreationChecksTheHandleKindAndTheInterface)
{
    HBRUSH brush = createSolidBrush(0);
    PICTDESC d;
    d.picType = PICTYPE_BITMAP;
    d.bmp.hbitmap = brush;
    // A pointer that isn't null, and is never followed, shows that a failed call clears the
    // output.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(OleCreatePictureIndirect(&d, IPicture::iid, TRUE, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    // Creation failed, so ownership didn't pass despite the TRUE, and the brush is still the
    // test's to delete.
    deleteObject(brush);

    ComPtr<IPicture> empty;
    // A null description is allowed and makes an empty picture, which reports PICTYPE_NONE and
    // whose Render succeeds.
    ASSERT_EQ(OleCreatePictureIndirect(nullptr, IPicture::iid, FALSE, empty.putVoid()), S_OK);
    SHORT type = 9;
    empty->get_Type(&type);
    EXPECT_EQ(type, PICTYPE_NONE);
    Target t;
    EXPECT_EQ(empty->Render(t.canvas.hdc(), 0, 0, 4, 4, 0, 0, 1, 1, nullptr), S_OK);

    ComPtr<IPictureDisp> disp = empty.as<IPictureDisp>();
    ASSERT_TRUE(disp);
    // Both interfaces must lead to one COM object, not to a second picture.
    EXPECT_TRUE(plat::com::sameObject(disp.get(), empty.get()));
}

TEST(Picture, LoadsImageBytesAndRefusesOthers)
{
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(sample().save(&buf, "PNG"));
    ComPtr<IPicture> pic;
    ASSERT_EQ(loadPicture(png.constData(), std::size_t(png.size()), pic.put()), S_OK);
    LONG w = 0;
    pic->get_Width(&w);
    EXPECT_EQ(w, 106);

    const char junk[] = "not an image";
    ComPtr<IPicture> none;
    // sizeof counts the closing NUL as well, so 13 bytes are passed.
    EXPECT_EQ(loadPicture(junk, sizeof junk, none.put()), CTL_E_INVALIDPICTURE);
    EXPECT_FALSE(none);
    EXPECT_EQ(loadPicture(nullptr, 0, none.put()), CTL_E_INVALIDPICTURE);
}
