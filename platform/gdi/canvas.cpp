// SPDX-License-Identifier: MIT
// The canvas's state and mapping: construction, the selected objects and modes, coordinates,
// saved states and the painter's set-up (lines and shapes, blits and text live beside it).
#include "platform/gdi/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/bandwriter.h"
#include "platform/gdi/canvasfill.h"
#include "platform/gdi/color.h"
#include "platform/gdi/pixelwrites.h"

namespace plat::gdi {

namespace {

// Keeps a GDI-style drawing context on top of QPainter: the selected objects, modes and origins
// sit in m_state, and applyPen, applyBrush and applyRop carry them over to the painter. begun()
// opens the painter on first use and notes the image's address and size for direct pixel writes,
// which a band writer may gather. painter() and image() settle those writes before they hand
// anything out. The noted address is good just while the painter is open, so selectObject and
// restoreDC call endPainter() before they switch images. Saved states hold references on their
// objects through holdState.
std::atomic<long> g_canvases{0};

QColor qcolor(COLORREF c)
{
    COLORREF rgb = rgbOf(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// Logical units per inch of the fixed map modes (MM_TEXT is the device itself).
int unitsPerInch(int mode)
{
    switch (mode) {
    // A unit of 0.1 mm goes 254 times into an inch of 25.4 mm, one of 0.01 mm 2540 times; a twip
    // is 1/1440 inch.
    case MM_LOMETRIC:
        return 254;
    case MM_HIMETRIC:
        return 2540;
    case MM_LOENGLISH:
        return 100;
    case MM_HIENGLISH:
        return 1000;
    case MM_TWIPS:
        return 1440;
    default:
        return 0;
    }
}

QPainter::CompositionMode ropMode(int rop)
{
    // R2_BLACK and R2_WHITE have no mode of their own here: they paint as a plain copy, and
    // applyPen and applyBrush put black or white in place of the object's colour.
    switch (rop) {
    case R2_XORPEN:
        return QPainter::RasterOp_SourceXorDestination;
    case R2_NOT:
        return QPainter::RasterOp_NotDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

} // namespace

// ---------------------------------------------------------------- construction

Canvas::Canvas(int dpiX, int dpiY, int technology)
{
    init(dpiX, dpiY, technology);
    // selectObject takes a bitmap just for a canvas with this flag; the constructors for a given
    // image or device do not set it.
    m_memory = true;
    m_state.bitmap = GdiObject::fromHandle(getStockObject(-1));
    m_image = &static_cast<BitmapObject*>(m_state.bitmap)->image;
}

Canvas::Canvas(QImage* target, int dpiX, int dpiY, int technology)
{
    init(dpiX, dpiY, technology);
    // The image is borrowed: it has to outlive the canvas or at least its painter, and the
    // destructor does not free it.
    m_image = target;
}

Canvas::Canvas(QPaintDevice* device, int dpiX, int dpiY, int technology)
{
    init(dpiX, dpiY, technology);
    // With no image behind it directPixels() answers false, so fillSolid leaves its rectangles to
    // the caller.
    m_device = device;
}

void Canvas::init(int dpiX, int dpiY, int technology)
{
    ++g_canvases;
    // The fallback also keeps zero out of the divisions in getDeviceCaps and dPtoLP.
    m_dpiX = dpiX > 0 ? dpiX : 96;
    m_dpiY = dpiY > 0 ? dpiY : 96;
    m_technology = technology;
    m_state.pen = GdiObject::fromHandle(getStockObject(BLACK_PEN));
    m_state.brush = GdiObject::fromHandle(getStockObject(WHITE_BRUSH));
    m_state.font = GdiObject::fromHandle(getStockObject(SYSTEM_FONT));
}

Canvas::~Canvas()
{
    // Comes first: dropping the references below may free the bitmap whose image the painter and
    // the band writer still use.
    endPainter();
    for (State& s : m_saved)
        holdState(s, -1);
    m_saved.clear();
    // The mark is cleared while this canvas still holds its reference; after the drop the bitmap
    // may be gone.
    if (auto* bm = static_cast<BitmapObject*>(m_state.bitmap); bm && bm->selectedInto == this)
        bm->selectedInto = nullptr;
    holdState(m_state, -1);
    --g_canvases;
}

long Canvas::liveCount()
{
    // init() raises the count and the destructor lowers it, so a canvas from createCompatibleDC or
    // getScreenDC stays in it until deleteDC or releaseDC.
    return g_canvases.load();
}

Canvas* Canvas::fromHdc(HDC hdc)
{
    // The handle is taken as the canvas's address without a check, so it must belong to a live
    // canvas; createCompatibleDC and deleteDC test for zero before they come here.
    return reinterpret_cast<Canvas*>(hdc);
}

void Canvas::retain(GdiObject* o)
{
    // Stock objects are never deleted, so their count is never read: callers swap their own
    // objects with the stock ones around every part they draw, and each count is an atomic
    // operation.
    if (o && !o->isStock())
        o->addRef();
}

void Canvas::drop(GdiObject* o)
{
    if (o)
        o->release();
}

void Canvas::holdState(const State& s, int delta)
{
    // Just the sign of `delta` counts: above zero adds one reference to each object, anything else
    // drops one. Empty slots are passed over.
    for (GdiObject* o : {s.pen, s.brush, s.font, s.bitmap})
        delta > 0 ? retain(o) : drop(o);
}

QPainter* Canvas::painter()
{
    // Gathered writes have to be in the image before the painter draws, or they would land later
    // on top of newer drawing. Code that writes pixels itself calls begun() instead and lets the
    // gathering go on.
    QPainter* p = begun();
    if (m_bands && !m_bands->empty())
        m_bands->settle();
    return p;
}

QPainter* Canvas::begun()
{
    if (m_painter)
        return m_painter.get();
    // An image goes before a device when both are set.
    QPaintDevice* dev = m_image ? static_cast<QPaintDevice*>(m_image) : m_device;
    if (!dev)
        return nullptr;
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(dev)) {
        m_painter.reset();
        return nullptr;
    }
    // No composition mode has this number, so the first applyRop on the new painter hands its mode
    // on.
    m_composition = -1;
    resetClip();
    // While a painter is active Qt copies the image rather than share it, so its pixels stay
    // where they are until the painter ends: the direct writes keep their address.
    if (m_image) {
        m_bits = m_image->bits();
        m_stride = m_image->bytesPerLine();
        m_width = m_image->width();
        m_height = m_image->height();
        m_direct = directPixels();
        // create() may answer null, for instance while another canvas's writer has the workers;
        // fillSolidRects then writes its pixels at once.
        if (m_direct && m_bandsWanted)
            m_bands = detail::BandWriter::create(m_bits, m_stride, m_width, m_height);
    }
    return m_painter.get();
}

void Canvas::resetClip()
{
    // The paint engine's fast road for thin solid lines (straight into the pixels) is only
    // taken under a rectangular clip: clipping to the whole device draws the same pixels as no
    // clip at all, several times faster.
    if (m_image)
        m_painter->setClipRect(m_image->rect());
    else
        m_painter->setClipping(false);
}

void Canvas::endPainter()
{
    // The writer keeps m_bits for itself, so it has to finish before the painter ends and the
    // image is free to move its pixels.
    m_bands.reset(); // makes the gathered writes
    m_bits = nullptr;
    m_direct = false;
    if (m_painter) {
        m_painter->end();
        m_painter.reset();
    }
}

void Canvas::flush()
{
    // The next begun() opens a fresh painter, with pen, brush and clip set up anew.
    endPainter();
}

QImage* Canvas::image() const
{
    // The caller sees finished pixels, though the painter stays open.
    if (m_bands && !m_bands->empty())
        m_bands->settle();
    return m_image;
}

void Canvas::setBandedWrites(bool on)
{
    // Before a painter is open this is just a wish that begun() acts on. Switching off makes the
    // gathered writes, as the writer settles when it is destroyed; switching on twice keeps the
    // writer there is.
    m_bandsWanted = on;
    if (!on)
        m_bands.reset();
    else if (m_direct && !m_bands)
        m_bands = detail::BandWriter::create(m_bits, m_stride, m_width, m_height);
}

void Canvas::setBandWorkers(int count)
{
    // The count is shared by all canvases and read when a writer is created, so a writer already
    // at work keeps the number it started with.
    detail::BandWriter::setWorkers(count);
}

// ---------------------------------------------------------------- objects and state

HGDIOBJ Canvas::selectObject(HGDIOBJ object)
{
    GdiObject* o = GdiObject::fromHandle(object);
    if (!o)
        return 0;
    GdiObject** slot = nullptr;
    switch (o->kind()) {
    case ObjectKind::Pen:
        slot = &m_state.pen;
        break;
    case ObjectKind::Brush:
        slot = &m_state.brush;
        break;
    case ObjectKind::Font:
        slot = &m_state.font;
        break;
    case ObjectKind::Bitmap: {
        auto* bm = static_cast<BitmapObject*>(o);
        // A bitmap can be selected into one canvas at a time; a second canvas gets 0 and nothing
        // changes.
        if (!m_memory || (bm->selectedInto && bm->selectedInto != this))
            return 0;
        // The open painter and m_bits belong to the old image.
        endPainter();
        auto* old = static_cast<BitmapObject*>(m_state.bitmap);
        if (old && old->selectedInto == this)
            old->selectedInto = nullptr;
        // Stock bitmaps stay unmarked, so several canvases can hold the same one.
        if (!bm->isStock())
            bm->selectedInto = this;
        m_image = &bm->image;
        slot = &m_state.bitmap;
        break;
    }
    default:
        return 0;
    }
    GdiObject* previous = *slot;
    // The slot already holds its reference, so counting again would leave one too many.
    if (previous == o)
        return object;
    retain(o);
    *slot = o;
    HGDIOBJ answer = previous ? previous->handle() : 0;
    drop(previous); // a deleted object that was selected goes now; its handle is only a token
    return answer;
}

HGDIOBJ Canvas::currentObject(ObjectKind kind) const
{
    GdiObject* o = nullptr;
    switch (kind) {
    case ObjectKind::Pen:
        o = m_state.pen;
        break;
    case ObjectKind::Brush:
        o = m_state.brush;
        break;
    case ObjectKind::Font:
        o = m_state.font;
        break;
    case ObjectKind::Bitmap:
        o = m_state.bitmap;
        break;
    default:
        break;
    }
    return o ? o->handle() : 0;
}

int Canvas::setBkMode(int mode)
{
    // As in the other checked mode setters, 0 means refused with the state unchanged, else the
    // answer is the previous mode.
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    return std::exchange(m_state.bkMode, mode);
}

int Canvas::setROP2(int rop)
{
    if (rop < R2_BLACK || rop > R2_WHITE)
        return 0;
    return std::exchange(m_state.rop2, rop);
}

UINT Canvas::setTextAlign(UINT align)
{
    return std::exchange(m_state.textAlign, align);
}

int Canvas::setMapMode(int mode)
{
    // MM_TEXT has 0 units per inch just as an unknown mode does, so it is let through by name.
    if (mode != MM_TEXT && unitsPerInch(mode) == 0)
        return 0;
    return std::exchange(m_state.mapMode, mode);
}

bool Canvas::setWindowOrgEx(int x, int y, POINT* old)
{
    if (old)
        *old = m_state.windowOrg;
    m_state.windowOrg = {x, y};
    return true;
}

bool Canvas::setViewportOrgEx(int x, int y, POINT* old)
{
    if (old)
        *old = m_state.viewportOrg;
    m_state.viewportOrg = {x, y};
    return true;
}

bool Canvas::setBrushOrgEx(int x, int y, POINT* old)
{
    if (old)
        *old = m_state.brushOrg;
    // Kept in device pixels: applyBrush hands it to the painter unmapped, for pattern brushes.
    m_state.brushOrg = {x, y};
    return true;
}

int Canvas::setStretchBltMode(int mode)
{
    if (mode < 1 || mode > 4)
        return 0;
    return std::exchange(m_state.stretchMode, mode);
}

int Canvas::getDeviceCaps(int index) const
{
    int w = 0, h = 0;
    if (m_image) {
        w = m_image->width();
        h = m_image->height();
    } else if (m_device) {
        w = m_device->width();
        h = m_device->height();
    }
    switch (index) {
    case LOGPIXELSX:
        return m_dpiX;
    case LOGPIXELSY:
        return m_dpiY;
    case HORZRES:
        return w;
    case VERTRES:
        return h;
    case HORZSIZE:
        // Millimetres are pixels / dpi * 25.4, kept in whole numbers: 1920 pixels at 96 dpi give
        // 1920 * 254 / 960 = 508.
        return MulDiv(w, 254, m_dpiX * 10);
    case VERTSIZE:
        return MulDiv(h, 254, m_dpiY * 10);
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    case TECHNOLOGY:
        return m_technology;
    case RASTERCAPS:
        return RC_BITBLT | RC_STRETCHBLT;
    case NUMCOLORS:
        // GDI's answer for a device with more than 8 bits per pixel.
        return -1;
    case SIZEPALETTE:
        return 0;
    default:
        return 0;
    }
}

double Canvas::scaleX() const
{
    int u = unitsPerInch(m_state.mapMode);
    // Pixels per logical unit: MM_LOENGLISH at 96 dpi gives 96 / 100 = 0.96.
    return u ? double(m_dpiX) / u : 1.0;
}

double Canvas::scaleY() const
{
    int u = unitsPerInch(m_state.mapMode);
    // Negative because y grows upwards in the fixed modes and downwards on the device.
    return u ? -double(m_dpiY) / u : 1.0;
}

QPointF Canvas::toDevice(double x, double y) const
{
    const State& s = m_state;
    if (s.mapMode == MM_TEXT)
        return QPointF(x - s.windowOrg.x + s.viewportOrg.x, y - s.windowOrg.y + s.viewportOrg.y);
    // Keeps the fractions, so it can differ by part of a pixel from toDeviceRounded for the same
    // point.
    return QPointF((x - s.windowOrg.x) * scaleX() + s.viewportOrg.x,
                   (y - s.windowOrg.y) * scaleY() + s.viewportOrg.y);
}

QPoint Canvas::toDeviceRounded(int x, int y) const
{
    const State& s = m_state;
    if (s.mapMode == MM_TEXT)
        return QPoint(x - s.windowOrg.x + s.viewportOrg.x, y - s.windowOrg.y + s.viewportOrg.y);
    // Shares lPtoDP's rounding, so a point lands on the same pixel by either road: 100 twips at 96
    // dpi are 6.67 pixels and become 7.
    POINT p{x, y};
    lPtoDP(&p, 1);
    return QPoint(p.x, p.y);
}

QRect Canvas::normalized(int l, int t, int r, int b)
{
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    // Right and bottom are exclusive: edges 10 and 4 give left 4 and width 6, and equal edges give
    // an empty rectangle.
    return QRect(l, t, r - l, b - t);
}

QRect Canvas::toDeviceRect(int l, int t, int r, int b) const
{
    QPoint a = toDeviceRounded(l, t);
    QPoint c = toDeviceRounded(r, b);
    // The fixed modes turn y over, so a logical top above its bottom can arrive here in either
    // order.
    return normalized(a.x(), a.y(), c.x(), c.y());
}

bool Canvas::lPtoDP(POINT* points, int count) const
{
    // Null is refused even for a count of 0; an array with a count of 0 succeeds untouched.
    if (!points || count < 0)
        return false;
    const State& s = m_state;
    int u = unitsPerInch(s.mapMode);
    for (int i = 0; i < count; ++i) {
        POINT& p = points[i];
        if (u == 0) {
            p.x = p.x - s.windowOrg.x + s.viewportOrg.x;
            p.y = p.y - s.windowOrg.y + s.viewportOrg.y;
        } else {
            p.x = MulDiv(p.x - s.windowOrg.x, m_dpiX, u) + s.viewportOrg.x;
            // In MM_HIENGLISH at 96 dpi with the window origin at 0 and the viewport origin at
            // 200, y = 500 gives -48 + 200 = 152.
            p.y = -MulDiv(p.y - s.windowOrg.y, m_dpiY, u) + s.viewportOrg.y;
        }
    }
    return true;
}

bool Canvas::dPtoLP(POINT* points, int count) const
{
    if (!points || count < 0)
        return false;
    const State& s = m_state;
    int u = unitsPerInch(s.mapMode);
    for (int i = 0; i < count; ++i) {
        POINT& p = points[i];
        if (u == 0) {
            p.x = p.x - s.viewportOrg.x + s.windowOrg.x;
            p.y = p.y - s.viewportOrg.y + s.windowOrg.y;
        } else {
            // Undoes lPtoDP only to the nearest pixel: 100 twips go to pixel 7 at 96 dpi, and
            // pixel 7 comes back as 7 * 1440 / 96 = 105.
            p.x = MulDiv(p.x - s.viewportOrg.x, u, m_dpiX) + s.windowOrg.x;
            p.y = MulDiv(-(p.y - s.viewportOrg.y), u, m_dpiY) + s.windowOrg.y;
        }
    }
    return true;
}

int Canvas::saveDC()
{
    // The saved copy needs references of its own, so its objects live on when others are selected
    // in their place.
    holdState(m_state, +1);
    m_saved.push_back(m_state);
    // The depth is also the number restoreDC takes for this state, counted from 1.
    return int(m_saved.size());
}

bool Canvas::restoreDC(int saved)
{
    int depth = int(m_saved.size());
    // With three states saved, -1 gives index 2, the latest, and 1 gives index 0, the first; 0
    // gives -1 and is refused.
    int target = saved < 0 ? depth + saved : saved - 1; // index of the state to return to
    if (target < 0 || target >= depth)
        return false;
    // Copied out first, since the resize below removes the target's entry too; its references pass
    // to this copy.
    State restored = m_saved[target];
    // The states above the target are dropped; the target itself becomes current.
    for (int i = depth - 1; i > target; --i)
        holdState(m_saved[i], -1);
    m_saved.resize(target);
    if (restored.bitmap != m_state.bitmap) {
        auto* bm = static_cast<BitmapObject*>(restored.bitmap);
        // The bitmap may have been selected into another canvas since the save. The current state
        // then stays, while the saved one and those above it are given up.
        if (bm && bm->selectedInto && bm->selectedInto != this) {
            holdState(restored, -1);
            return false;
        }
        // Has to come before m_image changes, as in selectObject.
        endPainter();
        if (auto* old = static_cast<BitmapObject*>(m_state.bitmap);
            old && old->selectedInto == this)
            old->selectedInto = nullptr;
        if (bm && !bm->isStock())
            bm->selectedInto = this;
        m_image = bm ? &bm->image : m_image;
    }
    // An object in both states survives this, because the restored copy has its own reference.
    holdState(m_state, -1);
    m_state = restored; // keeps the references the saved copy held
    return true;
}

// ---------------------------------------------------------------- painter set-up

bool Canvas::directPixels() const
{
    // At another ratio the painter scales its coordinates, so they would no longer be pixel
    // positions.
    if (!m_image || m_image->devicePixelRatio() != 1.0)
        return false;
    // These formats keep a pixel in one 32-bit word, and an opaque colour is the same word in all
    // three.
    switch (m_image->format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return true;
    default:
        return false;
    }
}

bool Canvas::fillSolid(QRect r, COLORREF colour)
{
    // A small opaque rectangle costs the painter far more in set-up than in pixels, and nodes
    // are made of many of them. Between calls the painter holds no clip narrower than the image
    // and no transform, and an opaque colour copies the same under every composition the
    // canvas uses for fills, so writing the pixels gives exactly what the painter would.
    if (!m_direct && (!directPixels() || !begun()))
        return false;
    // The intersection turns a negative width or height the right way round, which the corners
    // passed to fillBox need.
    if (r.width() < 0 || r.height() < 0)
        r &= QRect(0, 0, m_width, m_height);
    // An empty rectangle draws nothing but still answers true; false is kept for targets whose
    // pixels cannot be written directly, and then nothing has been drawn.
    if (r.width() > 0 && r.height() > 0)
        fillBox(r.left(), r.top(), r.left() + r.width(), r.top() + r.height(), colour);
    return true;
}

void Canvas::fillSolidRects(const std::vector<QRect>& rects, QPoint offset, COLORREF colour)
{
    // The frames and fills of marks are dozens of one-pixel rectangles each: one colour and one
    // set-up for them all.
    if (!m_direct && (!directPixels() || !begun()))
        return;
    const quint32 value = detail::pixelOf(colour);
    if (m_bands) {
        // The writer keeps the address of the list, not a copy, so the caller must leave `rects`
        // alive and unchanged until the gathered writes are settled.
        m_bands->rects(&rects, offset, value);
        return;
    }
    detail::fillPixelRects(m_bits, m_stride, rects, offset, m_width, 0, m_height, value);
}

void Canvas::applyRop(QPainter* p, int rop)
{
    QPainter::CompositionMode mode = ropMode(rop);
    // m_composition mirrors the painter's mode. Code that sets the mode on the painter itself must
    // keep it in step, or a needed change is skipped here.
    if (m_composition != int(mode)) {
        p->setCompositionMode(mode);
        m_composition = int(mode);
    }
}

void Canvas::applyPen(QPainter* p, bool, Qt::PenCapStyle thinCap)
{
    PenObject* pn = pen();
    // Every state change makes the paint engine re-derive its pen and blending set-up, which
    // costs more than the short lines themselves: only what differs is handed on.
    if (p->testRenderHint(QPainter::Antialiasing) != m_antialias)
        p->setRenderHint(QPainter::Antialiasing, m_antialias);
    applyRop(p, m_state.rop2);
    if (!pn || pn->style == PS_NULL) {
        if (p->pen().style() != Qt::NoPen)
            p->setPen(Qt::NoPen);
        return;
    }
    COLORREF c = pn->color;
    if (m_state.rop2 == R2_BLACK)
        c = 0;
    else if (m_state.rop2 == R2_WHITE)
        c = RGB(255, 255, 255);
    // The width in device pixels: 30 twips at 96 dpi are 2 and make a wide pen, 15 twips are 1 and
    // stay thin.
    double w = pn->width * std::abs(scaleX());
    if (pn->width <= 1 || w <= 1.0) {
        // Width 0 is Qt's cosmetic pen, one pixel wide under any transform.
        QPen qp(qcolor(c), 0);
        qp.setCapStyle(thinCap);
        qp.setJoinStyle(Qt::MiterJoin);
        if (pn->style == PS_DOT)
            qp.setDashPattern({1.0, 1.0});
        else if (pn->style == PS_DASH)
            qp.setDashPattern({6.0, 2.0});
        if (p->pen() != qp)
            p->setPen(qp);
        // Only broken lines have gaps to fill; a solid pen leaves the background transparent in
        // OPAQUE mode too.
        bool opaqueGaps = pn->style != PS_SOLID && m_state.bkMode == OPAQUE;
        Qt::BGMode mode = opaqueGaps ? Qt::OpaqueMode : Qt::TransparentMode;
        if (p->backgroundMode() != mode)
            p->setBackgroundMode(mode);
        if (opaqueGaps)
            p->setBackground(qcolor(m_state.bkColor));
    } else {
        // A wide pen is drawn solid with round ends whatever its style, and `thinCap` plays no
        // part.
        QPen qp(qcolor(c), std::round(w), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        if (p->pen() != qp)
            p->setPen(qp);
        if (p->backgroundMode() != Qt::TransparentMode)
            p->setBackgroundMode(Qt::TransparentMode);
    }
}

void Canvas::applyBrush(QPainter* p, BrushObject* b)
{
    if (!b || b->style == BS_NULL) {
        p->setBrush(Qt::NoBrush);
        return;
    }
    switch (b->style) {
    case BS_PATTERN: {
        QBrush qb(b->pattern);
        p->setBrush(qb);
        p->setBrushOrigin(m_state.brushOrg.x, m_state.brushOrg.y);
        break;
    }
    case BS_HATCHED: {
        static const Qt::BrushStyle hatches[] = {Qt::HorPattern,   Qt::VerPattern,
                                                 Qt::BDiagPattern, Qt::FDiagPattern,
                                                 Qt::CrossPattern, Qt::DiagCrossPattern};
        // The hatch number indexes the table directly, so it has to lie between 0 and 5.
        p->setBrush(QBrush(qcolor(b->color), hatches[b->hatch]));
        // The gaps between a hatch's lines take the background colour in OPAQUE mode.
        if (m_state.bkMode == OPAQUE) {
            // Background colour and mode belong to the painter and are shared with applyPen, so
            // the later of the two calls decides them.
            p->setBackground(qcolor(m_state.bkColor));
            p->setBackgroundMode(Qt::OpaqueMode);
        } else {
            p->setBackgroundMode(Qt::TransparentMode);
        }
        break;
    }
    default: {
        COLORREF c = b->color;
        // The painter copies here, so the colour itself has to carry these two modes, as in
        // applyPen.
        if (m_state.rop2 == R2_BLACK)
            c = 0;
        else if (m_state.rop2 == R2_WHITE)
            c = RGB(255, 255, 255);
        p->setBrush(qcolor(c));
        break;
    }
    }
}

HDC createCompatibleDC(HDC hdc)
{
    int dpiX = 96, dpiY = 96, tech = DT_RASDISPLAY;
    if (hdc) {
        Canvas* c = Canvas::fromHdc(hdc);
        dpiX = c->getDeviceCaps(LOGPIXELSX);
        dpiY = c->getDeviceCaps(LOGPIXELSY);
        tech = c->getDeviceCaps(TECHNOLOGY);
    }
    // Only resolution and technology are taken over; the new canvas starts with the stock bitmap
    // and default state, and is the caller's to end with deleteDC.
    return (new Canvas(dpiX, dpiY, tech))->hdc();
}

bool deleteDC(HDC hdc)
{
    if (!hdc)
        return false;
    // The destructor makes any gathered writes and drops the references of the current and saved
    // states.
    delete Canvas::fromHdc(hdc);
    return true;
}

HDC getScreenDC()
{
    // Each call makes a separate memory canvas at 96 dpi, not a view of a real screen, so each
    // needs its own releaseDC.
    return (new Canvas(96, 96, DT_RASDISPLAY))->hdc();
}

bool releaseDC(HDC hdc)
{
    return deleteDC(hdc);
}

} // namespace plat::gdi
