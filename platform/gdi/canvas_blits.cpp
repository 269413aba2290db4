// SPDX-License-Identifier: MIT
// The canvas's blits: pattern fills of a rectangle, copies of images and other canvases, icons,
// recorded drawings and single pixels.
#include "platform/gdi/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/color.h"

namespace plat::gdi {

// ---------------------------------------------------------------- blits

bool Canvas::patBlt(int x, int y, int w, int h, DWORD rop)
{
    QPainter* p = painter();
    if (!p)
        return false;
    // An empty rectangle leaves nothing to paint and counts as success. A raster operation this
    // switch does not know returns false instead.
    QRect r = toDeviceRect(x, y, x + w, y + h);
    if (r.isEmpty())
        return true;
    switch (rop) {
    case WHITENESS:
        if (fillSolid(r, RGB(255, 255, 255)))
            return true;
        applyRop(p, R2_COPYPEN);
        p->fillRect(r, Qt::white);
        return true;
    case BLACKNESS:
        if (fillSolid(r, 0))
            return true;
        applyRop(p, R2_COPYPEN);
        p->fillRect(r, Qt::black);
        return true;
    case DSTINVERT:
        // R2_NOT takes its result from the destination alone, so the white passed to fillRect has
        // no effect on the outcome.
        applyRop(p, R2_NOT);
        p->fillRect(r, Qt::white);
        return true;
    case PATCOPY:
    case PATINVERT: {
        BrushObject* b = brush();
        if (!b || b->style == BS_NULL)
            return true;
        applyRop(p, rop == PATCOPY ? R2_COPYPEN : R2_XORPEN);
        applyBrush(p, b);
        p->fillRect(r, p->brush());
        return true;
    }
    default:
        return false;
    }
}

bool Canvas::stretchBlt(int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh,
                        DWORD rop)
{
    // These operations read no source, so they go to patBlt before the source handle is looked at,
    // and a null source is fine for them.
    if (rop == WHITENESS || rop == BLACKNESS || rop == DSTINVERT || rop == PATCOPY ||
        rop == PATINVERT)
        return Canvas::patBlt(x, y, w, h, rop);
    Canvas* src = fromHdc(source);
    if (!src || !src->m_image)
        return false;
    // Drawing still pending on the source must reach its image before the pixels are read. A blit
    // onto itself flushes in its own branch below.
    if (src != this)
        src->flush();
    // Both corners are converted and then subtracted, so neighbouring pieces meet without a gap.
    // At a scale of 1.5, sx = 2 and sw = 2 give 3 and 6, an extent of 3 pixels.
    QPoint a = src->toDeviceRounded(sx, sy);
    QPoint b = src->toDeviceRounded(sx + sw, sy + sh);
    if (src == this) {
        flush();
        // Source and target may overlap within one image. A deep copy keeps the pixels still to be
        // read from being overwritten.
        QImage copy = m_image->copy();
        return Canvas::stretchImage(x, y, w, h, copy, a.x(), a.y(), b.x() - a.x(), b.y() - a.y(),
                                    rop);
    }
    return Canvas::stretchImage(x, y, w, h, *src->m_image, a.x(), a.y(), b.x() - a.x(),
                                b.y() - a.y(), rop);
}

bool Canvas::stretchImage(int x, int y, int w, int h, const QImage& image, int sx, int sy, int sw,
                          int sh, DWORD rop)
{
    if (!begun() || image.isNull())
        return false;
    QPoint a = toDeviceRounded(x, y);
    QPoint b = toDeviceRounded(x + w, y + h);
    int dw = b.x() - a.x(), dh = b.y() - a.y();
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0)
        return true;
    // Mirroring: a negative extent on one side only flips the image on that axis.
    bool flipX = (dw < 0) != (sw < 0);
    bool flipY = (dh < 0) != (sh < 0);
    // The signs now live in flipX and flipY, so both rectangles can be made upright. With dw = -10
    // and sw = 10 the image is mirrored; with both negative the two flips cancel.
    QRect target = normalized(a.x(), a.y(), b.x(), b.y());
    QRect from = normalized(sx, sy, sx + sw, sy + sh);
    if (rop == SRCCOPY && m_direct && !flipX && !flipY && from == image.rect() &&
        target.size() == from.size() && image.format() == QImage::Format_RGB32) {
        // An opaque image at its own size is a copy of its pixels (its alpha bytes are all
        // set, as the target's are): the icons of nodes, without the engine's set-up.
        blit(image, target.topLeft());
        return true;
    }
    QPainter* p = painter();
    QPainter::CompositionMode mode;
    switch (rop) {
    // An image with alpha is blended over the target; one without replaces it.
    case SRCCOPY:
        mode = image.hasAlphaChannel() ? QPainter::CompositionMode_SourceOver
                                       : QPainter::CompositionMode_Source;
        break;
    case SRCINVERT:
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
    case SRCAND:
        mode = QPainter::RasterOp_SourceAndDestination;
        break;
    case SRCPAINT:
        mode = QPainter::RasterOp_SourceOrDestination;
        break;
    case NOTSRCCOPY:
        mode = QPainter::RasterOp_NotSource;
        break;
    default:
        return false;
    }
    p->setCompositionMode(mode);
    m_composition = int(mode);
    p->setRenderHint(QPainter::SmoothPixmapTransform, m_state.stretchMode == 4);
    if (flipX || flipY) {
        p->save();
        // QRect's right() is left + width - 1, so the sum is 2 * left + width. For left 10 and
        // width 20 it is 40, and x becomes 40 - x, which swaps the edges 10 and 30 and keeps the
        // image in place.
        p->translate(flipX ? target.left() + target.right() + 1 : 0,
                     flipY ? target.top() + target.bottom() + 1 : 0);
        p->scale(flipX ? -1 : 1, flipY ? -1 : 1);
        p->drawImage(target, image, from);
        p->restore();
        m_composition = -1;
    } else {
        p->drawImage(target, image, from);
    }
    return true;
}

bool Canvas::drawIconEx(int x, int y, HICON iconHandle, int cx, int cy)
{
    auto* icon = GdiObject::fromHandleAs<IconObject>(iconHandle);
    if (!icon)
        return false;
    // A size of zero or less stands for the icon's own size on that axis.
    if (cx <= 0)
        cx = icon->width();
    if (cy <= 0)
        cy = icon->height();
    if (!icon->argb.isNull())
        return Canvas::stretchImage(x, y, cx, cy, icon->argb, 0, 0, icon->width(), icon->height(),
                                    SRCCOPY);
    // The mask must go first. Where it is black, AND clears the target and XOR then puts the
    // colour there; where it is white and the colour black, both steps leave the target as it was.
    return Canvas::stretchImage(x, y, cx, cy, icon->mask, 0, 0, icon->width(), icon->height(),
                                SRCAND) &&
           Canvas::stretchImage(x, y, cx, cy, icon->color, 0, 0, icon->width(), icon->height(),
                                SRCINVERT);
}

bool Canvas::playMetafile(HMETAFILE metafile, const RECT& rect)
{
    auto* mf = GdiObject::fromHandleAs<MetafileObject>(metafile);
    if (!mf)
        return false;
    QPainter* p = painter();
    if (!p)
        return false;
    QRect target = toDeviceRect(rect.left, rect.top, rect.right, rect.bottom);
    // The bounds are divisors in the scale below, so empty ones have to leave here.
    QRect bounds = mf->picture.boundingRect();
    if (bounds.isEmpty() || target.isEmpty())
        return true;
    p->save();
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The last transform applies first: the picture's corner moves to the origin, is scaled, then
    // moves to the target. With bounds from 5, 100 wide, and a target from 20, 50 wide, x = 105
    // becomes 100, then 50, then 70.
    p->translate(target.topLeft());
    p->scale(double(target.width()) / bounds.width(), double(target.height()) / bounds.height());
    p->translate(-bounds.topLeft());
    p->drawPicture(0, 0, mf->picture);
    p->restore();
    m_composition = -1;
    return true;
}

COLORREF Canvas::setPixel(int x, int y, COLORREF c)
{
    QPoint d = toDeviceRounded(x, y);
    if (!m_image || !m_image->rect().contains(d))
        return CLR_INVALID;
    // Pending drawing goes in first; otherwise it would land over the new pixel later.
    flush();
    COLORREF rgb = rgbOf(c);
    m_image->setPixel(d, qRgb(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)));
    return rgb;
}

COLORREF Canvas::getPixel(int x, int y)
{
    QPoint d = toDeviceRounded(x, y);
    if (!m_image || !m_image->rect().contains(d))
        return CLR_INVALID;
    flush();
    QRgb v = m_image->pixel(d);
    return RGB(qRed(v), qGreen(v), qBlue(v));
}

} // namespace plat::gdi
