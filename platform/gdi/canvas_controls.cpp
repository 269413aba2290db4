// SPDX-License-Identifier: MIT
// The canvas's frame controls, edges and image lists, painted in the system colours.
#include "platform/gdi/canvas.h"
#include "platform/gdi/color.h"

namespace plat::gdi {

// Fills in the copy mode whatever the canvas's current raster operation is. The painter does the
// work when fillSolid declines.
void Canvas::paintRect(const RECT& rect, COLORREF colour)
{
    QPainter* p = painter();
    if (!p || rect.isEmpty())
        return;
    const QRect r = toDeviceRect(rect.left, rect.top, rect.right, rect.bottom);
    if (fillSolid(r, colour))
        return;
    const COLORREF rgb = rgbOf(colour);
    applyRop(p, R2_COPYPEN);
    p->fillRect(r, QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)));
}

void Canvas::paintEdgeRing(RECT& r, UINT flags, COLORREF topLeft, COLORREF bottomRight)
{
    // The right and bottom sides own the corners they share with the left and top ones.
    if (flags & BF_LEFT)
        paintRect({r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    if (flags & BF_TOP)
        paintRect({r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    if (flags & BF_RIGHT)
        paintRect({r.right - 1, r.top, r.right, r.bottom}, bottomRight);
    if (flags & BF_BOTTOM)
        paintRect({r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    // The rectangle shrinks after the four sides are drawn, since they measure from the same outer
    // bounds. With BF_RECT, {0, 0, 10, 10} becomes {1, 1, 9, 9}, ready for the next ring.
    if (flags & BF_LEFT)
        ++r.left;
    if (flags & BF_TOP)
        ++r.top;
    if (flags & BF_RIGHT)
        --r.right;
    if (flags & BF_BOTTOM)
        --r.bottom;
}

bool Canvas::drawEdge(RECT* rect, UINT edge, UINT flags)
{
    if (!rect)
        return false;
    // The rings shrink this copy; the caller's rectangle changes only when BF_ADJUST is given.
    RECT r = *rect;
    const bool soft = flags & BF_SOFT;
    // Outer ring, then inner ring; a soft edge swaps the lighter shades of the two top-left sides.
    if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) {
        // If both outer bits are set, raised wins; the inner ring below decides the same way.
        if (edge & BDR_RAISEDOUTER)
            paintEdgeRing(r, flags, GetSysColor(soft ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT),
                          GetSysColor(COLOR_3DDKSHADOW));
        else
            paintEdgeRing(r, flags, GetSysColor(soft ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW),
                          GetSysColor(COLOR_BTNHIGHLIGHT));
    }
    if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) {
        if (edge & BDR_RAISEDINNER)
            paintEdgeRing(r, flags, GetSysColor(soft ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT),
                          GetSysColor(COLOR_BTNSHADOW));
        else
            paintEdgeRing(r, flags, GetSysColor(soft ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW),
                          GetSysColor(COLOR_3DLIGHT));
    }
    // By now r is what the rings left over, so the face colour does not cover them.
    if (flags & BF_MIDDLE)
        paintRect(r, GetSysColor(COLOR_BTNFACE));
    if (flags & BF_ADJUST)
        *rect = r;
    return true;
}

bool Canvas::drawFrameControl(const RECT& rect, UINT type, UINT state)
{
    // Push buttons are the one kind drawn here; false tells the caller that nothing was painted.
    if (type != DFC_BUTTON || !(state & DFCS_BUTTONPUSH))
        return false;
    RECT r = rect;
    // EDGE_RAISED and EDGE_SUNKEN each set an outer and an inner bit, which gives two rings around
    // the face.
    return Canvas::drawEdge(&r, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED,
                            BF_RECT | BF_SOFT | BF_MIDDLE);
}

bool Canvas::drawImageList(const ImageList& list, int index, int x, int y, UINT /*style*/)
{
    // A null image, as for an index without a picture, is reported as failure. The image's pixel
    // size is passed as a logical size, so a scaled canvas stretches it.
    const QImage img = list.image(index);
    if (img.isNull())
        return false;
    return Canvas::stretchImage(x, y, img.width(), img.height(), img, 0, 0, img.width(),
                                img.height(), SRCCOPY);
}

} // namespace plat::gdi
