// SPDX-License-Identifier: MIT
#include "platform/gdi/objects.h"

#include <cstring>

namespace plat::gdi {

namespace {
// Makes the drawing objects and manages their lifetime behind integer handles. Create calls that
// refuse their input answer 0; otherwise the handle carries the creator's reference. fromHandle()
// turns a handle back into an object after comparing its marker, and the typed lookups built on it
// also check the kind. deleteObject() gives up the creator's reference, and release() frees the
// object when the last one goes. Stock objects are built once, on the first request, and stay out
// of both the reference counting and g_live.
constexpr std::uint32_t liveMagic = 0x47444930; // "GDI0"
constexpr std::uint32_t deadMagic = 0xDEADBEEF;
std::atomic<long> g_live{0};
} // namespace

GdiObject::GdiObject(ObjectKind k)
    : m_kind(k)
    , m_magic(liveMagic)
{
    ++g_live;
}

GdiObject::~GdiObject()
{
    m_magic = deadMagic;
    // makeStock() has already taken a stock object out of g_live, so taking it off here too would
    // count it twice.
    if (!m_stock)
        --g_live;
}

long GdiObject::liveCount()
{
    return g_live.load();
}

GdiObject* GdiObject::fromHandle(HGDIOBJ h)
{
    if (h == 0)
        return nullptr;
    auto* o = reinterpret_cast<GdiObject*>(h);
    return o->m_magic == liveMagic ? o : nullptr;
}

// Gives up one reference and frees the object with the last one, after which the caller must not
// touch it. Stock objects ignore the call, so callers need not treat them differently.
void GdiObject::release()
{
    if (m_stock)
        return;
    if (--m_refs == 0)
        delete this;
}

GdiObject* makeStock(GdiObject* o)
{
    o->m_stock = true;
    --g_live;
    return o;
}

bool deleteObject(HGDIOBJ object)
{
    GdiObject* o = GdiObject::fromHandle(object);
    if (!o)
        return false;
    if (o->m_stock)
        return true;
    // A second delete must not take a reference that belongs to a canvas. With the creator and one
    // canvas the count is 2; the first call makes it 1 and sets the flag, and the second call
    // stops here with the object still alive.
    if (o->m_deleted)
        return false;
    o->m_deleted = true;
    o->release();
    return true;
}

HGDIOBJ getStockObject(int which)
{
    static auto brush = [](COLORREF c, UINT style) {
        auto* b = new BrushObject;
        b->color = c;
        b->style = style;
        return makeStock(b);
    };
    static auto font = [] {
        LOGFONT lf;
        lf.lfHeight = -11;
        std::strcpy(lf.lfFaceName, "MS Sans Serif");
        return makeStock(new FontObject(lf));
    };
    // The position in the table is the stock number, so the null entries must stay: they keep
    // SYSTEM_FONT at 13 and DEFAULT_GUI_FONT at 17. Being static, the table is filled on the first
    // call, and later calls answer the same handles.
    static GdiObject* const stock[] = {
        brush(RGB(255, 255, 255), BS_SOLID),                       // WHITE_BRUSH
        brush(RGB(192, 192, 192), BS_SOLID),                       // LTGRAY_BRUSH
        brush(RGB(128, 128, 128), BS_SOLID),                       // GRAY_BRUSH
        brush(RGB(64, 64, 64), BS_SOLID),                          // DKGRAY_BRUSH
        brush(RGB(0, 0, 0), BS_SOLID),                             // BLACK_BRUSH
        brush(0, BS_NULL),                                         // NULL_BRUSH
        makeStock(new PenObject(PS_SOLID, 0, RGB(255, 255, 255))), // WHITE_PEN
        makeStock(new PenObject(PS_SOLID, 0, 0)),                  // BLACK_PEN
        makeStock(new PenObject(PS_NULL, 0, 0)),                   // NULL_PEN
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        font(), // SYSTEM_FONT
        nullptr,
        nullptr,
        nullptr,
        font(), // DEFAULT_GUI_FONT
    };
    static GdiObject* const bitmap =
        makeStock(new BitmapObject(QImage(1, 1, QImage::Format_RGB32)));
    if (which == -1) // the 1 x 1 bitmap a new memory canvas holds
        return bitmap->handle();
    if (which < 0 || which >= int(std::size(stock)) || !stock[which])
        return 0;
    return stock[which]->handle();
}

HPEN createPen(int style, int width, COLORREF color)
{
    if (style != PS_SOLID && style != PS_DASH && style != PS_DOT && style != PS_NULL)
        return 0;
    return (new PenObject(style, width < 0 ? 0 : width, color))->handle();
}

HBRUSH createSolidBrush(COLORREF color)
{
    auto* b = new BrushObject;
    b->color = color;
    return b->handle();
}

HBRUSH createHatchBrush(int hatch, COLORREF color)
{
    if (hatch < 0 || hatch > 5)
        return 0;
    auto* b = new BrushObject;
    b->style = BS_HATCHED;
    b->hatch = hatch;
    b->color = color;
    return b->handle();
}

HBRUSH createPatternBrush(HBITMAP bitmap)
{
    auto* bm = GdiObject::fromHandleAs<BitmapObject>(bitmap);
    if (!bm)
        return 0;
    auto* b = new BrushObject;
    b->style = BS_PATTERN;
    // copy() detaches the tile from the bitmap, which may then change or go away. A 5 x 20 bitmap
    // gives a 5 x 8 tile, as min() limits the two sides separately.
    b->pattern =
        bm->image.copy(0, 0, std::min(8, bm->image.width()), std::min(8, bm->image.height()))
            .convertToFormat(QImage::Format_RGB32);
    return b->handle();
}

HFONT createFontIndirect(const LOGFONT& font)
{
    LOGFONT f = font;
    // A caller may fill the whole face name without a terminator; the copy gets one, at the cost
    // of its last character.
    f.lfFaceName[sizeof f.lfFaceName - 1] = 0;
    return (new FontObject(f))->handle();
}

HBITMAP createCompatibleBitmap(HDC, int width, int height)
{
    if (width < 1 || height < 1 || width > 32767 || height > 32767)
        return 0;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return 0;
    image.fill(0xFF000000u);
    return (new BitmapObject(std::move(image)))->handle();
}

HBITMAP createBitmapFromImage(const QImage& image)
{
    if (image.isNull())
        return 0;
    QImage copy = image.convertToFormat(
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return (new BitmapObject(std::move(copy)))->handle();
}

namespace {
bool maskBit(const BYTE* bits, int stride, int x, int y)
{
    // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 of the row, shifted
    // right by 5.
    return (bits[y * stride + x / 8] >> (7 - x % 8)) & 1;
}
} // namespace

HICON createIcon(int cx, int cy, BYTE planes, BYTE bitsPerPixel, const BYTE* andBits,
                 const BYTE* xorBits)
{
    if (cx < 1 || cy < 1 || planes != 1 || !andBits || !xorBits ||
        (bitsPerPixel != 1 && bitsPerPixel != 32))
        return 0;
    auto* icon = new IconObject;
    icon->mask = QImage(cx, cy, QImage::Format_RGB32);
    icon->color = QImage(cx, cy, QImage::Format_RGB32);
    // Rows are padded to 4 bytes: cx = 33 gives 64 / 32 * 4 = 8. One-bit colour rows share this
    // stride, while 32-bit rows need no padding.
    int maskStride = (cx + 31) / 32 * 4;
    for (int y = 0; y < cy; ++y) {
        auto* m = reinterpret_cast<QRgb*>(icon->mask.scanLine(y));
        auto* c = reinterpret_cast<QRgb*>(icon->color.scanLine(y));
        for (int x = 0; x < cx; ++x) {
            m[x] = maskBit(andBits, maskStride, x, y) ? 0xFFFFFFFFu : 0xFF000000u;
            if (bitsPerPixel == 32) {
                const BYTE* p = xorBits + (std::size_t(y) * cx + x) * 4;
                c[x] = qRgb(p[2], p[1], p[0]);
            } else {
                c[x] = maskBit(xorBits, maskStride, x, y) ? 0xFFFFFFFFu : 0xFF000000u;
            }
        }
    }
    return icon->handle();
}

HICON createIconFromImage(const QImage& image)
{
    if (image.isNull())
        return 0;
    auto* icon = new IconObject;
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    icon->mask = QImage(argb.size(), QImage::Format_RGB32);
    icon->color = QImage(argb.size(), QImage::Format_RGB32);
    for (int y = 0; y < argb.height(); ++y) {
        auto* s = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        auto* m = reinterpret_cast<QRgb*>(icon->mask.scanLine(y));
        auto* c = reinterpret_cast<QRgb*>(icon->color.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // The mask cannot hold partial transparency, so alpha splits at 128. Alpha 127 gives a
            // white mask and black colour, which leave the destination as it was after AND and
            // XOR; alpha 128 gives a black mask and the pixel's own colour.
            bool opaque = qAlpha(s[x]) >= 128;
            m[x] = opaque ? 0xFF000000u : 0xFFFFFFFFu;
            c[x] = opaque ? (s[x] | 0xFF000000u) : 0xFF000000u;
        }
    }
    // Ask the source image, since argb has an alpha channel by its format whatever it was made
    // from. A null icon->argb is what tells the drawing code to use mask and colour.
    if (image.hasAlphaChannel())
        icon->argb = argb.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return icon->handle();
}

bool destroyIcon(HICON icon)
{
    if (!GdiObject::fromHandleAs<IconObject>(icon))
        return false;
    return deleteObject(icon);
}

HMETAFILE createMetafileFromPicture(const QPicture& picture)
{
    return (new MetafileObject(picture))->handle();
}

bool getObject(HBITMAP bitmap, BITMAP* out)
{
    auto* bm = GdiObject::fromHandleAs<BitmapObject>(bitmap);
    if (!bm || !out)
        return false;
    out->bmWidth = bm->image.width();
    out->bmHeight = bm->image.height();
    out->bmWidthBytes = bm->image.width() * 4;
    out->bmPlanes = 1;
    out->bmBitsPixel = 32;
    return true;
}

bool getDIBits(HBITMAP bitmap, BITMAP* format, std::vector<BYTE>* bits)
{
    BITMAP f;
    if (!getObject(bitmap, &f))
        return false;
    if (format)
        *format = f;
    if (bits) {
        auto* bm = GdiObject::fromHandleAs<BitmapObject>(bitmap);
        QImage rgb = bm->image.convertToFormat(QImage::Format_RGB32);
        bits->resize(std::size_t(f.bmWidthBytes) * f.bmHeight);
        for (int y = 0; y < f.bmHeight; ++y) {
            auto* s = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            BYTE* d = bits->data() + std::size_t(y) * f.bmWidthBytes;
            for (int x = 0; x < f.bmWidth; ++x) {
                d[4 * x] = BYTE(qBlue(s[x]));
                d[4 * x + 1] = BYTE(qGreen(s[x]));
                d[4 * x + 2] = BYTE(qRed(s[x]));
                d[4 * x + 3] = 0;
            }
        }
    }
    return true;
}

// The pointer is lent from inside the bitmap object and is good only while that object lives.
const QImage* bitmapImage(HBITMAP bitmap)
{
    auto* bm = GdiObject::fromHandleAs<BitmapObject>(bitmap);
    return bm ? &bm->image : nullptr;
}

int getSystemMetrics(int index)
{
    switch (index) {
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CXSCREEN:
        return 1024;
    case SM_CYSCREEN:
        return 768;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    default:
        return 0;
    }
}

} // namespace plat::gdi
