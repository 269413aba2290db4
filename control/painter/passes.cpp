// SPDX-License-Identifier: MIT
// The drawing pass: its bracket and top-order queue, the background and caption, links, the
// text rectangle of a node and the hit tests against the regions painted.
#include <cmath>

#include "control/geometry/moebius.h"
#include "control/module/errors.h"
#include "control/painter/painterstandard.h"
#include "platform/gdi/color.h"

namespace arbrix {

using plat::gdi::Canvas;

namespace {

COLORREF drawn(OLE_COLOR value)
{
    COLORREF c = 0;
    plat::gdi::OleTranslateColor(value, 0, &c);
    return c;
}

struct Point {
    double x, y;
};

// A point of a link's circle in the circle's own unit coordinates.
Point normalised(float qx, float qy, float bx, float by, float bw, float bh)
{
    return {(qx - bx) / (bw / 2.0) - 1.0, (qy - by) / std::trunc(bh / 2.0) - 1.0};
}

bool orderTest(Point a, Point b)
{
    return ArcSideTest(a.x, a.y, b.x, b.y);
}

} // namespace

// ---------------------------------------------------------------- the pass

HRESULT ArPainterStandard::BeginDraw(HDC hdc, LONG mode)
{
    Canvas* c = Canvas::fromHdc(hdc);
    if (!c)
        return E_INVALIDARG;
    m_mode = mode;
    HRESULT h = ResetDraw();
    if (FAILED(h))
        return h;
    // The pass's fills, labels, icons and short lines are written band by band on the
    // canvas's workers while the nodes are worked out; EndDraw has them all made.
    c->setBandedWrites(true);
    return prepare(c);
}

HRESULT ArPainterStandard::ResetDraw()
{
    m_queue.clear();
    m_paintingQueue = false;
    m_lastLink.startX = 0;
    m_lastLink.startY = 0;
    m_regions.clear();
    return S_OK;
}

HRESULT ArPainterStandard::EndDraw(HDC hdc)
{
    m_paintingQueue = true;
    HRESULT h = S_OK;
    // A queued node drawn now is not queued again, so the queue does not grow while it is read.
    for (std::size_t i = 0; i < m_queue.size() && SUCCEEDED(h); ++i) {
        const NodeInput in = m_queue[i];
        h = DrawNode(in.hdc, in.node, in.x, in.y, in.spaceX, in.spaceY, in.spaceW, in.spaceH,
                     in.flags);
    }
    if (Canvas* c = Canvas::fromHdc(hdc))
        c->setBandedWrites(false);
    return h;
}

// ---------------------------------------------------------------- background and caption

HRESULT ArPainterStandard::DrawBackground(HDC hdc, float x, float y, float w, float h)
{
    Canvas* c = Canvas::fromHdc(hdc);
    if (!c)
        return E_INVALIDARG;
    HRESULT result = prepare(c);
    if (FAILED(result))
        return result;
    c->setBkMode(TRANSPARENT);
    m_viewX = x;
    m_viewY = y;
    m_viewW = w;
    m_viewH = h;
    LONG l = LONG(x), t = LONG(y);
    // The whole view's fill is shared out among the canvas's band workers (the caption drawn
    // next waits for it).
    const bool banded = c->bandedWrites();
    c->setBandedWrites(true);
    c->fillRect(RECT{l, t, l + LONG(w), t + LONG(h)}, m_backBrush);
    HGDIOBJ oldFont = selectNodeFont(c, m_captionFont);
    if (m_caption && !m_caption->empty()) {
        c->setTextColor(drawn(m_captionColor));
        RECT r{16 * m_sx, 16 * m_sy, LONG(x + w) - 32 * m_sx, LONG(y + h) - 32 * m_sy};
        c->drawText(*m_caption, &r, DT_SINGLELINE | DT_NOPREFIX);
    }
    if (oldFont)
        c->selectObject(oldFont);
    if (!banded)
        c->setBandedWrites(false);
    return S_OK;
}

// ---------------------------------------------------------------- links

HRESULT ArPainterStandard::DrawLink(HDC hdc, TreeNodeId link, float bx, float by, float bw,
                                    float bh, float x1, float y1, float x2, float y2, LONG flags)
{
    if (!(m_style & arLinks))
        return S_OK;
    Canvas* c = Canvas::fromHdc(hdc);
    if (!c)
        return E_INVALIDARG;
    if (!m_data)
        return reportModuleError(arObjectImproperlyInitialized, IArPaint::iid,
                                 classSource(CLSID_ArPainterStandard));
    bool straight = m_linkShape == arAlwaysLines || (m_linkShape == arLinesInMotion && (flags & 1));
    bool sameStart = x1 == m_lastLink.startX && y1 == m_lastLink.startY;
    OLE_COLOR colour = 0;
    LONG style = 0, thickness = 1;
    HRESULT h = m_data->GetLinkPaintData(link, &colour, &style, &thickness);
    if (FAILED(h))
        return h;
    int penStyle = style == arDotted ? PS_DOT : PS_SOLID;
    int width = style == arSolid ? thickness * ((m_sx + m_sy) / 2) : thickness;
    HGDIOBJ oldPen = c->selectObject(cachedPen(penStyle, width, drawn(colour)));

    bool arc = false;
    if (!straight) {
        bool chord = std::fabs(x2 - x1) / bw > 0.1 || std::fabs(y2 - y1) / bh > 0.1;
        bool size = bw / m_viewW > 0.1 && bh / m_viewH > 0.1;
        if (flags & 4) {
            arc = chord && (bw < 8000 || bh < 8000) && size;
        } else {
            arc = chord && size;
            if (sameStart && arc != m_lastLink.arc) {
                // Continuity: siblings drawn from the same start keep the previous link's
                // decision when their end points fall on the same side of its arc.
                const LinkMemory& p = m_lastLink;
                bool thisIsArc = arc;
                float cbx = thisIsArc ? bx : p.boxX, cby = thisIsArc ? by : p.boxY;
                float cbw = thisIsArc ? bw : p.boxW, cbh = thisIsArc ? bh : p.boxH;
                Point s = normalised(x1, y1, cbx, cby, cbw, cbh);
                Point A = thisIsArc ? normalised(x2, y2, cbx, cby, cbw, cbh)
                                    : normalised(p.endX, p.endY, cbx, cby, cbw, cbh);
                Point B = thisIsArc ? normalised(p.endX, p.endY, cbx, cby, cbw, cbh)
                                    : normalised(x2, y2, cbx, cby, cbw, cbh);
                bool o = orderTest(s, A);
                double dot = (B.x - s.x) * s.x + (B.y - s.y) * s.y;
                double cross = (A.y - s.y) * (B.x - s.x) - (A.x - s.x) * (B.y - s.y);
                if ((!o && (dot >= 0 || cross >= 0)) || (o && (dot <= 0 || cross <= 0)))
                    arc = p.arc;
            }
            if (bw >= 8000 || bh >= 8000 || !size)
                arc = false;
        }
    }

    if (arc) {
        LONG l = LONG(bx), t = LONG(by);
        RECT box{l, t, l + LONG(bw), t + LONG(bh)};
        Point ns = normalised(x1, y1, bx, by, bw, bh);
        Point ne = normalised(x2, y2, bx, by, bw, bh);
        if (orderTest(ns, ne))
            c->arc(box.left, box.top, box.right, box.bottom, LONG(x1), LONG(y1), LONG(x2),
                   LONG(y2));
        else
            c->arc(box.left, box.top, box.right, box.bottom, LONG(x2), LONG(y2), LONG(x1),
                   LONG(y1));
    } else {
        c->moveToEx(LONG(x1), LONG(y1));
        c->lineTo(LONG(x2), LONG(y2));
    }
    m_lastLink = {bx, by, bw, bh, x1, y1, x2, y2, arc};
    c->selectObject(oldPen);
    return S_OK;
}

// ---------------------------------------------------------------- text rectangle, hit tests

HRESULT ArPainterStandard::GetTextRect(TreeNodeId node, float* x, float* y, float* w, float* h)
{
    if (!x || !y || !w || !h)
        return E_POINTER;
    if (!(m_style & arText))
        return reportModuleError(arNoTextData, IArPaint::iid, classSource(CLSID_ArPainterStandard));
    if (const internal::HitRegion* r = m_regions.newest(node, arHitText)) {
        *x = r->x;
        *y = r->y;
        *w = r->w;
        *h = r->h;
        return S_OK;
    }
    *x = *y = *w = *h = 0;
    return S_FALSE;
}

HRESULT ArPainterStandard::HitTest(float x, float y, TreeNodeId* node)
{
    if (!node)
        return E_POINTER;
    *node = m_regions.hitTest(x, y);
    return S_OK;
}

HRESULT ArPainterStandard::HitTestNode(float x, float y, TreeNodeId node, LONG* flags)
{
    if (!flags)
        return E_POINTER;
    return m_regions.hitTestNode(x, y, node, flags) ? S_OK : S_FALSE;
}

} // namespace arbrix
