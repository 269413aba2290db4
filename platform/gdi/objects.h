// SPDX-License-Identifier: MIT
// Drawing objects (pens, brushes, fonts, bitmaps, icons, metafiles) and the calls that make,
// select and delete them. A handle is the address of its object.
//
//   HPEN pen = plat::gdi::createPen(PS_DOT, 1, RGB(255, 0, 0));
//   HGDIOBJ old = canvas.selectObject(pen);
//   ...
//   canvas.selectObject(old);
//   plat::gdi::deleteObject(pen);
//
// Objects are counted: the creator holds one reference, released by deleteObject, and every
// canvas that has the object selected (or saved in a state) holds another, so deleting an object
// that is still selected is safe: it lives until it is deselected. Stock objects are never
// deleted.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPicture>

#include "platform/gdi/gdi.h"

namespace plat::gdi {

class Canvas;

enum class ObjectKind { Pen, Brush, Font, Bitmap, Icon, Metafile };

class GdiObject {
public:
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    ObjectKind kind() const { return m_kind; }
    bool isStock() const { return m_stock; }
    HGDIOBJ handle() const { return reinterpret_cast<HGDIOBJ>(this); }
    // The object a handle names, or null for 0 or a handle of the wrong kind.
    static GdiObject* fromHandle(HGDIOBJ h);
    template <class T>
    static T* fromHandleAs(HGDIOBJ h)
    {
        GdiObject* o = fromHandle(h);
        return o && o->m_kind == T::objectKind ? static_cast<T*>(o) : nullptr;
    }

    void addRef() { ++m_refs; }
    void release();

    // Number of live objects that are not stock objects (leak checks in tests).
    static long liveCount();

protected:
    explicit GdiObject(ObjectKind k);
    virtual ~GdiObject();

private:
    friend GdiObject* makeStock(GdiObject*);
    friend bool deleteObject(HGDIOBJ);
    ObjectKind m_kind;
    bool m_stock = false;
    bool m_deleted = false;
    std::uint32_t m_magic;
    std::atomic<int> m_refs{1};
};

struct PenObject final : GdiObject {
    static constexpr ObjectKind objectKind = ObjectKind::Pen;
    PenObject(int s, LONG w, COLORREF c)
        : GdiObject(objectKind)
        , style(s)
        , width(w)
        , color(c)
    {}
    int style;
    LONG width;
    COLORREF color;
};

struct BrushObject final : GdiObject {
    static constexpr ObjectKind objectKind = ObjectKind::Brush;
    BrushObject()
        : GdiObject(objectKind)
    {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
    int hatch = 0;
    QImage pattern; // BS_PATTERN: the tile, copied when the brush was made
};

struct FontObject final : GdiObject {
    static constexpr ObjectKind objectKind = ObjectKind::Font;
    explicit FontObject(const LOGFONT& f)
        : GdiObject(objectKind)
        , logFont(f)
    {}
    LOGFONT logFont;
    // The resolved font and its metrics for one device height, kept for the last height asked.
    LONG cachedHeight = 0;
    QFont cachedFont;
    std::optional<QFontMetrics> cachedMetrics;
    int ascent = 0, descent = 0; // of cachedMetrics, which looks them up afresh on every call
    // Texts already measured or shaped in that font: labels are drawn again every frame, and
    // shaping is most of the cost of text. Emptied when the height changes, and when it grows
    // past a bound so that a stream of different texts cannot hoard memory.
    // A label as ExtTextOut left it on its opaque rectangle: the rectangle's size, the text's
    // place in it, the colours and the background mode name it; `image` holds its pixels.
    struct Label {
        int width = 0, height = 0;
        double textX = 0, baseline = 0;
        COLORREF ink = 0, paper = 0;
        int bkMode = 0;
        int format = 0;
        QImage image;
    };
    struct TextRun {
        int advance = -1;             // device pixels; -1 until measured
        bool shaped = false;
        QList<QGlyphRun> glyphs;      // relative to the top of the line
        double ascent = 0;            // the line's baseline below its top
        QRectF ink;                   // the glyphs' bounds, relative to the top-left of the line
        std::vector<Label> labels;    // newest last
    };
    // Looked up by string_view, so that a hit costs no copy of the text.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, TextRun, TextHash, std::equal_to<>> runs;
    // The run found last: a text is measured and drawn in turn, so the same one is asked for
    // several times running. Its key lives in `runs`; both are dropped whenever `runs` empties.
    std::string_view lastText;
    TextRun* lastRun = nullptr;
    // Bytes held by the labels of all runs, kept under a cap.
    std::size_t labelBytes = 0;
};

struct BitmapObject final : GdiObject {
    static constexpr ObjectKind objectKind = ObjectKind::Bitmap;
    explicit BitmapObject(QImage i)
        : GdiObject(objectKind)
        , image(std::move(i))
    {}
    QImage image;
    Canvas* selectedInto = nullptr; // a bitmap is selected into one memory canvas at most
};

// An icon: drawn as destination = (destination AND mask) XOR colour; an icon made from an image
// with an alpha channel is drawn by blending that image instead.
struct IconObject final : GdiObject {
    static constexpr ObjectKind objectKind = ObjectKind::Icon;
    IconObject()
        : GdiObject(objectKind)
    {}
    QImage mask;  // RGB32, white where the destination shows through
    QImage color; // RGB32
    QImage argb;  // set for icons made from images with alpha
    int width() const { return mask.width(); }
    int height() const { return mask.height(); }
};

// A recorded drawing, played back scaled into a rectangle.
struct MetafileObject final : GdiObject {
    static constexpr ObjectKind objectKind = ObjectKind::Metafile;
    explicit MetafileObject(QPicture p)
        : GdiObject(objectKind)
        , picture(std::move(p))
    {}
    QPicture picture;
};

HPEN createPen(int style, int width, COLORREF color);
HBRUSH createSolidBrush(COLORREF color);
// HS_HORIZONTAL 0, HS_VERTICAL 1, HS_FDIAGONAL 2, HS_BDIAGONAL 3, HS_CROSS 4, HS_DIAGCROSS 5.
HBRUSH createHatchBrush(int hatch, COLORREF color);
// A brush that tiles the bitmap (its top-left 8 x 8 pixels); the bitmap may be deleted after.
HBRUSH createPatternBrush(HBITMAP bitmap);
HFONT createFontIndirect(const LOGFONT& font);
// A 32-bit bitmap of w x h pixels, black. 0 for sizes below 1 or too large.
HBITMAP createCompatibleBitmap(HDC hdc, int width, int height);
// A bitmap holding a copy of `image` (alpha kept when it has one).
HBITMAP createBitmapFromImage(const QImage& image);
// An icon from monochrome AND bits (rows of (cx + 31) / 32 * 4 bytes, top row first, 1 = keep
// the destination) and colour bits (bitsPerPixel 32: 4 bytes B, G, R, x per pixel, top row first;
// bitsPerPixel 1: like the AND bits). 0 for an unsupported format.
HICON createIcon(int cx, int cy, BYTE planes, BYTE bitsPerPixel, const BYTE* andBits,
                 const BYTE* xorBits);
HICON createIconFromImage(const QImage& image);
bool destroyIcon(HICON icon);
HMETAFILE createMetafileFromPicture(const QPicture& picture);
// Releases the creator's reference; false for 0, stock objects answer true and stay.
bool deleteObject(HGDIOBJ object);
HGDIOBJ getStockObject(int which);
// The bitmap's format; false for a handle that is not a bitmap.
bool getObject(HBITMAP bitmap, BITMAP* out);
// The bitmap's format and its pixels as 32-bit B, G, R, x rows, top row first (GetDIBits with a
// 32-bit top-down request). `bits` may be null to read only the format.
bool getDIBits(HBITMAP bitmap, BITMAP* format, std::vector<BYTE>* bits);
// The bitmap's pixels as an image; null for a handle that is not a bitmap.
const QImage* bitmapImage(HBITMAP bitmap);

// SM_CXICON/SM_CYICON 32, SM_CXSMICON/SM_CYSMICON 16, SM_CXEDGE/SM_CYEDGE 2, the screen size
// 1024 x 768; 0 otherwise.
int getSystemMetrics(int index);

} // namespace plat::gdi
