// SPDX-License-Identifier: MIT
// Canvas: a device context with the drawing semantics callers of the system's GDI expect, painted
// with QPainter onto a QImage (a memory canvas or a caller's image) or any QPaintDevice.
//
//   plat::gdi::Canvas dc;                                       // a memory canvas
//   HBITMAP bmp = plat::gdi::createCompatibleBitmap(dc.hdc(), 640, 480);
//   HGDIOBJ oldBmp = dc.selectObject(bmp);
//   dc.setBkColor(RGB(255, 255, 255));
//   RECT r{10, 10, 100, 30};
//   dc.extTextOut(10, 10, ETO_OPAQUE, &r, "Hello");
//   dc.selectObject(oldBmp);                                   // bmp now holds the drawing
//
// Semantics kept from GDI:
// - integer rectangles exclude their right and bottom edges; LineTo leaves out its end pixel;
// - a fresh canvas has the black pen, the white brush, the system font, black text on a white
//   background in OPAQUE mode, R2_COPYPEN, MM_TEXT, TA_LEFT | TA_TOP, origins at 0;
// - text is placed by the top-left of its character cell (TA_TOP), not by its baseline;
// - pens of width 0 or 1 are one device pixel wide; wider pens have round caps and joins and
//   are always solid (a dotted pen wider than 1 draws solid); a dotted thin pen draws one pixel
//   on, one off; the gaps are left alone in TRANSPARENT mode and filled with the background
//   colour in OPAQUE mode;
// - every colour input accepts 0x02BBGGRR (palette-relative) as plain RGB;
// - map modes MM_TEXT and the fixed metric modes (MM_LOMETRIC to MM_TWIPS, y up) with window
//   and viewport origins; LPtoDP/DPtoLP round to the nearest device or logical unit.
// Text is UTF-8 everywhere (the module's form of the system's single-byte strings).
//
// Anti-aliasing is off by default, which keeps every pixel where GDI puts it; with
// setAntialiasing(true) curves, wide lines and polygons are smoothed (the geometry is the same).
#pragma once

#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QPainter>

#include "platform/gdi/imagelist.h"
#include "platform/gdi/objects.h"

class QPaintDevice;

namespace plat::gdi {

namespace detail {
class BandWriter;
}

class Canvas {
public:
    // A memory canvas: it holds a 1 x 1 bitmap until a bitmap is selected into it.
    explicit Canvas(int dpiX = 96, int dpiY = 96, int technology = DT_RASDISPLAY);
    // A canvas that draws on `target`, which the caller owns and keeps alive.
    explicit Canvas(QImage* target, int dpiX = 96, int dpiY = 96, int technology = DT_RASDISPLAY);
    // A canvas on any paint device (a printer, a PDF writer); it cannot answer getPixel.
    Canvas(QPaintDevice* device, int dpiX, int dpiY, int technology);
    virtual ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC hdc() const { return reinterpret_cast<HDC>(this); }
    // The canvas a handle names; null for 0.
    static Canvas* fromHdc(HDC hdc);

    // ---- objects and state
    // Selects a pen, brush, font or (memory canvases only) bitmap; answers the object it
    // replaced, or 0 when the handle is not a selectable object. A bitmap already selected into
    // another canvas is refused.
    HGDIOBJ selectObject(HGDIOBJ object);
    HGDIOBJ currentObject(ObjectKind kind) const;
    COLORREF setTextColor(COLORREF c) { return std::exchange(m_state.textColor, c); }
    COLORREF textColor() const { return m_state.textColor; }
    COLORREF setBkColor(COLORREF c) { return std::exchange(m_state.bkColor, c); }
    COLORREF bkColor() const { return m_state.bkColor; }
    // TRANSPARENT or OPAQUE; answers the previous mode, 0 for anything else.
    int setBkMode(int mode);
    int bkMode() const { return m_state.bkMode; }
    int setROP2(int rop);
    int rop2() const { return m_state.rop2; }
    UINT setTextAlign(UINT align);
    UINT textAlign() const { return m_state.textAlign; }
    // Answers the previous mode, or 0 (and keeps the mode) for MM_ISOTROPIC, MM_ANISOTROPIC and
    // values outside 1..8.
    int setMapMode(int mode);
    int mapMode() const { return m_state.mapMode; }
    bool setWindowOrgEx(int x, int y, POINT* old = nullptr);
    bool setViewportOrgEx(int x, int y, POINT* old = nullptr);
    bool setBrushOrgEx(int x, int y, POINT* old = nullptr);
    // COLORONCOLOR (3, nearest pixel, the default) or HALFTONE (4, smoothed).
    int setStretchBltMode(int mode);
    // LOGPIXELSX/Y, HORZRES/VERTRES, HORZSIZE/VERTSIZE, BITSPIXEL, PLANES, TECHNOLOGY,
    // RASTERCAPS (no palette), NUMCOLORS -1, SIZEPALETTE 0.
    int getDeviceCaps(int index) const;
    bool lPtoDP(POINT* points, int count) const;
    bool dPtoLP(POINT* points, int count) const;
    // Pushes the whole state (objects, colours, modes, origins, current position); answers the
    // new depth. restoreDC(-1) pops the last, restoreDC(n) returns to depth n - 1.
    int saveDC();
    bool restoreDC(int saved);
    void setAntialiasing(bool on) { m_antialias = on; }
    bool antialiasing() const { return m_antialias; }

    // ---- drawing (virtual: the recording canvas records them)
    virtual bool moveToEx(int x, int y, POINT* old = nullptr);
    virtual bool lineTo(int x, int y);
    virtual bool polyline(const POINT* points, int count);
    // Outline with the pen, inside with the brush (alternate fill).
    virtual bool polygon(const POINT* points, int count);
    virtual bool rectangle(int left, int top, int right, int bottom);
    virtual bool ellipse(int left, int top, int right, int bottom);
    // Counter-clockwise from the ray through (xs, ys) to the ray through (xe, ye).
    virtual bool arc(int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
    virtual bool fillRect(const RECT& rect, HBRUSH brush);
    // The polygon's region filled with a brush, without outline (FillRgn of a polygon region).
    virtual bool fillPolygon(const POINT* points, int count, HBRUSH brush);
    // The polygon region's border painted with a brush, `w` wide on the sides and `h` high at
    // the top and bottom, inside the region (FrameRgn of a polygon region).
    virtual bool framePolygon(const POINT* points, int count, HBRUSH brush, int w, int h);
    virtual bool patBlt(int x, int y, int w, int h, DWORD rop);
    virtual bool stretchBlt(int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh,
                            DWORD rop);
    bool bitBlt(int x, int y, int w, int h, HDC source, int sx, int sy, DWORD rop)
    {
        return stretchBlt(x, y, w, h, source, sx, sy, w, h, rop);
    }
    // Copies part of an image (negative source extents mirror it); SRCCOPY blends an image that
    // has an alpha channel over the destination.
    virtual bool stretchImage(int x, int y, int w, int h, const QImage& image, int sx, int sy,
                              int sw, int sh, DWORD rop);
    // Draws an icon at its own size (cx, cy 0) or stretched.
    virtual bool drawIconEx(int x, int y, HICON icon, int cx, int cy);
    // Plays a recorded drawing into the rectangle.
    virtual bool playMetafile(HMETAFILE metafile, const RECT& rect);
    // Text at (x, y) by the text alignment; ETO_OPAQUE fills `rect` with the background colour,
    // ETO_CLIPPED clips the text to it. An empty text with ETO_OPAQUE is a fast rectangle fill.
    virtual bool extTextOut(int x, int y, UINT options, const RECT* rect, std::string_view text);
    bool textOut(int x, int y, std::string_view text) { return extTextOut(x, y, 0, nullptr, text); }
    // Formats text into a rectangle: DT_LEFT/CENTER/RIGHT, DT_TOP/VCENTER/BOTTOM (the last two
    // with DT_SINGLELINE), DT_SINGLELINE, DT_WORDBREAK, DT_NOPREFIX (else "&x" underlines x and
    // "&&" is "&"), DT_NOCLIP, DT_CALCRECT (only measures: sets the rectangle's right and
    // bottom), DT_END_ELLIPSIS, DT_EXPANDTABS. Answers the text's height, 0 on failure.
    virtual int drawText(std::string_view text, RECT* rect, UINT format);
    virtual COLORREF setPixel(int x, int y, COLORREF c);
    // A control's frame: DFC_BUTTON with DFCS_BUTTONPUSH draws a push button's soft edge, raised,
    // or sunken with DFCS_PUSHED, and fills the inside with the button face. False for other
    // kinds and states.
    virtual bool drawFrameControl(const RECT& rect, UINT type, UINT state);
    // Three-dimensional edges in the system colours: `edge` of the BDR_ bits (outer ring, then
    // inner), `flags` the BF_ sides to draw, BF_SOFT, BF_MIDDLE (fills the inside with the button
    // face) and BF_ADJUST (leaves in `rect` what is inside the edges drawn). False for a null
    // rectangle.
    virtual bool drawEdge(RECT* rect, UINT edge, UINT flags);
    // Draws image `index` of `list` at (x, y) at its own size, blending its transparent pixels
    // (ILD_NORMAL and ILD_TRANSPARENT alike: lists have no background colour). False for an index
    // out of range.
    virtual bool drawImageList(const ImageList& list, int index, int x, int y, UINT style);
    // The pixel's colour; CLR_INVALID outside the bitmap or on a canvas without one.
    COLORREF getPixel(int x, int y);

    // ---- text measures (logical units)
    bool getTextExtentPoint32(std::string_view text, SIZE* size) const;
    bool getTextMetrics(TEXTMETRIC* tm) const;

    // The image this canvas draws on (the selected bitmap's, or the caller's), null for other
    // devices. Finish drawing with flush() before reading it from elsewhere.
    QImage* image() const;
    void flush();

    // From setBandedWrites(true) until setBandedWrites(false) or the end of the painter, the
    // pixels the canvas writes itself (opaque fills, copies of labels and icons, thin lines)
    // are gathered and written band by band of rows on a few worker threads, while the caller
    // goes on drawing. Anything that draws through the paint engine or reads the pixels first
    // has the gathered writes made, so the picture is the one writing at once gives. A canvas
    // gathers only on an image of at least two bands, when there are workers and no other
    // canvas is gathering.
    void setBandedWrites(bool on);
    // What setBandedWrites was last told (false for a new canvas).
    bool bandedWrites() const { return m_bandsWanted; }
    // Worker threads for banded writes (tests): 0 writes at once; negative restores the
    // default (QM_CANVAS_BAND_WORKERS, else one fewer than the cores, at most three).
    static void setBandWorkers(int count);

    // Number of canvases alive (leak checks in tests).
    static long liveCount();

    // The resolved Qt font of a font object at a device height (internal, shared with the
    // font object of platform/ole).
    static QFont resolveFont(FontObject* font, LONG deviceHeight);

protected:
    struct State {
        GdiObject* pen = nullptr;
        GdiObject* brush = nullptr;
        GdiObject* font = nullptr;
        GdiObject* bitmap = nullptr;
        COLORREF textColor = 0;
        COLORREF bkColor = RGB(255, 255, 255);
        int bkMode = OPAQUE;
        int rop2 = R2_COPYPEN;
        int mapMode = MM_TEXT;
        UINT textAlign = 0;
        int stretchMode = 3;
        POINT windowOrg;
        POINT viewportOrg;
        POINT brushOrg;
        POINT position;
    };
    const State& state() const { return m_state; }
    PenObject* pen() const { return static_cast<PenObject*>(m_state.pen); }
    BrushObject* brush() const { return static_cast<BrushObject*>(m_state.brush); }
    FontObject* font() const { return static_cast<FontObject*>(m_state.font); }

    // Logical to device coordinates.
    QPointF toDevice(double x, double y) const;
    QPoint toDeviceRounded(int x, int y) const;
    QRect toDeviceRect(int l, int t, int r, int b) const;
    // The rectangle between two corners given in any order.
    static QRect normalized(int l, int t, int r, int b);
    double scaleX() const;
    double scaleY() const;
    QFont deviceFont() const;
    // The selected font object, resolved at the canvas's device height.
    FontObject* resolvedFont() const;

private:
    void init(int dpiX, int dpiY, int technology);
    // The painter on the device, begun when it is not yet; any gathered writes are made first.
    QPainter* painter();
    // The painter begun, gathered writes left gathered: for the roads that write pixels
    // themselves.
    QPainter* begun();
    void endPainter();
    // Between calls the painter holds no clip of the canvas's own (see painter()).
    void resetClip();
    // Thin pens get `thinCap`: flat leaves out a line's last pixel, square keeps both ends.
    void applyPen(QPainter* p, bool forFill = false, Qt::PenCapStyle thinCap = Qt::FlatCap);
    void applyBrush(QPainter* p, BrushObject* b);
    void applyRop(QPainter* p, int rop);
    void setTarget(QImage* image);
    // Whether the target is an image whose pixels the canvas may write itself (32 bits per
    // pixel, no device pixel ratio that would scale the painter).
    bool directPixels() const;
    // Fills a device rectangle (clipped to the image) with an opaque colour, writing the pixels
    // straight into the image; false, with nothing drawn, when !directPixels() and the caller
    // must go through the painter.
    bool fillSolid(QRect r, COLORREF colour);
    // fillSolid of [left, right) x [top, bottom), given in that order, while the painter is
    // active on an image the canvas writes itself (m_direct). Defined in canvasfill.h.
    inline void fillBox(int left, int top, int right, int bottom, COLORREF colour);
    // extTextOut past its road for the strips that nodes are made of.
    bool extTextOutGeneral(int x, int y, UINT options, const RECT* rect, std::string_view text);
    // fillSolid of each rectangle moved by `offset`; callers have checked directPixels(). The
    // list is one of m_frames (gathered writes read it later).
    void fillSolidRects(const std::vector<QRect>& rects, QPoint offset, COLORREF colour);
    // Draws a line of the selected pen from `from` to `to` (logical units, end pixel left out)
    // straight into the pixels when it is thin, solid, in R2_COPYPEN and inside the image; false,
    // with nothing drawn, otherwise.
    bool thinLineIntoPixels(const POINT& from, const POINT& to);
    void holdState(const State& s, int delta);
    static void retain(GdiObject* o);
    static void drop(GdiObject* o);
    // The text's cell (OPAQUE mode) and glyphs at a device position, through the painter.
    void drawTextAt(QPainter* p, FontObject* fo, std::string_view text, double left,
                    double baseline, const QRectF& cell);
    // The pixels of a label of `size` with the text at (textX, baseline) in it, in the current
    // colours and background mode, rendered on first use and kept with the font.
    const QImage& labelOf(FontObject* fo, std::string_view text, QSize size, double textX,
                          double baseline);
    // Copies an image of the target's format into the target at `at`, clipped to the target.
    void blit(const QImage& image, QPoint at);
    void drawTextLine(QPainter* p, const QFont& f, double x, double baseline, const QString& text,
                      int underlineAt);
    // Fills a logical rectangle with a colour, as a solid-brush FillRect does.
    void paintRect(const RECT& rect, COLORREF colour);
    // One ring of an edge: the top and left sides in `topLeft`, the others in `bottomRight`.
    void paintEdgeRing(RECT& r, UINT flags, COLORREF topLeft, COLORREF bottomRight);

    State m_state;
    std::vector<State> m_saved;
    QImage* m_image = nullptr;
    QPaintDevice* m_device = nullptr;
    std::unique_ptr<QPainter> m_painter;
    uchar* m_bits = nullptr; // the image's pixels while the painter is active
    qsizetype m_stride = 0;
    // While the painter is active on an image the canvas may write itself (directPixels()): its
    // size, so that the many small fills of a pass need ask the image nothing.
    bool m_direct = false;
    // Gathered writes while the painter is active (see setBandedWrites).
    std::unique_ptr<detail::BandWriter> m_bands;
    bool m_bandsWanted = false;
    int m_width = 0;
    int m_height = 0;
    bool m_memory = false;
    bool m_antialias = false;
    int m_dpiX = 96;
    int m_dpiY = 96;
    int m_technology = DT_RASDISPLAY;
    int m_composition = -1;
    // Frames of polygons already worked out, by frame size and shape (see framePolygon).
    struct FrameKeyHash {
        std::size_t operator()(const std::vector<int>& key) const
        {
            std::size_t h = key.size();
            for (int v : key)
                h = (h ^ std::size_t(unsigned(v))) * 0x100000001B3ull;
            return h;
        }
    };
    std::unordered_map<std::vector<int>, std::vector<QRect>, FrameKeyHash> m_frames;
    std::vector<int> m_frameKey;
};

// A new memory canvas with the device's resolution (CreateCompatibleDC); 0 for a bad handle.
// Delete it with deleteDC.
HDC createCompatibleDC(HDC hdc);
bool deleteDC(HDC hdc);
// A canvas on the screen (a 96-dpi display, 1 x 1 pixel); release it with releaseDC.
HDC getScreenDC();
bool releaseDC(HDC hdc);

} // namespace plat::gdi
