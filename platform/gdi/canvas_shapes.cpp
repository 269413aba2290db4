// SPDX-License-Identifier: MIT
// The canvas's lines and shapes: lines, polygons, rectangles, ellipses, arcs and the region fills
// and frames of rectangles and polygons.
#include "platform/gdi/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <QPainterPath>
#include <QRegion>

#include "platform/gdi/bandwriter.h"
#include "platform/gdi/color.h"
#include "platform/gdi/pixelwrites.h"

namespace plat::gdi {

namespace {

QColor qcolor(COLORREF c)
{
    COLORREF rgb = rgbOf(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

} // namespace

// ---------------------------------------------------------------- lines and shapes

bool Canvas::moveToEx(int x, int y, POINT* old)
{
    if (old)
        *old = m_state.position;
    m_state.position = {x, y};
    return true;
}

bool Canvas::lineTo(int x, int y)
{
    POINT pts[2] = {m_state.position, {x, y}};
    m_state.position = {x, y};
    return Canvas::polyline(pts, 2);
}

bool Canvas::thinLineIntoPixels(const POINT& from, const POINT& to)
{
    // A link is one short line; the engine's set-up for it costs more than its pixels. A thin
    // solid line in the copy mode inside the image is written straight into the pixels, the
    // same ones the engine would pick.
    PenObject* pn = pen();
    if (!m_direct || m_antialias || !pn || pn->style != PS_SOLID || m_state.rop2 != R2_COPYPEN)
        return false;
    if (pn->width > 1 && pn->width * std::abs(scaleX()) > 1.0)
        return false;
    const QPoint a = toDeviceRounded(from.x, from.y), b = toDeviceRounded(to.x, to.y);
    const QRect inside(0, 0, m_width, m_height);
    if (a == b || !inside.contains(a) || !inside.contains(b))
        return false;
    const COLORREF rgb = rgbOf(pn->color);
    const quint32 value = qRgb(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
    if (m_bands) {
        m_bands->line(a, b, value);
        return true;
    }
    uchar* const bits = m_bits;
    const qsizetype stride = m_stride;
    detail::thinLinePixels(a, b, [&](int x, int y) {
        if (x != b.x() || y != b.y()) // the system leaves out the end pixel
            *reinterpret_cast<quint32*>(bits + y * stride + qsizetype(x) * 4) = value;
    });
    return true;
}

bool Canvas::polyline(const POINT* points, int count)
{
    if (!points || count < 2)
        return false;
    if (!begun())
        return false;
    if (count == 2 && thinLineIntoPixels(points[0], points[1]))
        return true;
    QPainter* p = painter();
    const bool ownEnds = m_image && !m_antialias; // see below
    applyPen(p, false, ownEnds ? Qt::SquareCap : Qt::FlatCap);
    if (p->pen().style() == Qt::NoPen)
        return true;
    bool thin = p->pen().widthF() == 0.0;
    if (thin && ownEnds) {
        // The engine leaves out the last pixel of a flat-capped cosmetic line in its own
        // drawing order, which is the start pixel for lines it draws backwards. The system
        // always leaves out the end pixel: draw both ends, then put the end pixel back.
        QPoint first = toDeviceRounded(points[0].x, points[0].y);
        QPoint end = toDeviceRounded(points[count - 1].x, points[count - 1].y);
        bool restore = end != first && m_image->rect().contains(end);
        QRgb saved = restore ? m_image->pixel(end) : 0;
        if (count == 2) {
            p->drawLine(first, end);
        } else {
            QPolygon poly(count);
            for (int i = 0; i < count; ++i)
                poly[i] = toDeviceRounded(points[i].x, points[i].y);
            p->drawPolyline(poly);
        }
        if (restore)
            m_image->setPixel(end, saved);
        return true;
    }
    std::vector<QPointF> pts(count);
    for (int i = 0; i < count; ++i) {
        QPoint d = toDeviceRounded(points[i].x, points[i].y);
        pts[i] = thin && !m_antialias ? QPointF(d) : QPointF(d) + QPointF(0.5, 0.5);
    }
    p->drawPolyline(pts.data(), count);
    return true;
}

bool Canvas::polygon(const POINT* points, int count)
{
    if (!points || count < 2)
        return false;
    QPainter* p = painter();
    if (!p)
        return false;
    std::vector<QPointF> pts(count);
    for (int i = 0; i < count; ++i)
        pts[i] = QPointF(toDeviceRounded(points[i].x, points[i].y));
    applyPen(p);
    applyBrush(p, brush());
    p->drawPolygon(pts.data(), count, Qt::OddEvenFill);
    return true;
}

bool Canvas::rectangle(int left, int top, int right, int bottom)
{
    QPainter* p = painter();
    if (!p)
        return false;
    QRect r = toDeviceRect(left, top, right, bottom);
    if (r.width() < 1 || r.height() < 1)
        return true;
    applyPen(p);
    // The outline runs through the outermost pixels; the fill of a pen-less rectangle stops one
    // pixel short of the right and bottom edges, as the system's does.
    const QRect inner(r.x(), r.y(), r.width() - 1, r.height() - 1);
    if (p->pen().style() == Qt::NoPen) {
        BrushObject* b = brush();
        if (b && b->style == BS_SOLID && m_state.rop2 == R2_COPYPEN && fillSolid(inner, b->color))
            return true;
        if (b && b->style != BS_NULL) {
            applyBrush(p, b);
            p->fillRect(inner, p->brush());
        }
        return true;
    }
    applyBrush(p, brush());
    p->drawRect(QRectF(inner));
    return true;
}

bool Canvas::ellipse(int left, int top, int right, int bottom)
{
    QPainter* p = painter();
    if (!p)
        return false;
    QRect r = toDeviceRect(left, top, right, bottom);
    if (r.width() < 1 || r.height() < 1)
        return true;
    applyPen(p);
    applyBrush(p, brush());
    p->drawEllipse(QRectF(r.x(), r.y(), r.width() - 1, r.height() - 1));
    return true;
}

bool Canvas::arc(int left, int top, int right, int bottom, int xs, int ys, int xe, int ye)
{
    QPainter* p = painter();
    if (!p)
        return false;
    QRect r = toDeviceRect(left, top, right, bottom);
    if (r.width() < 1 || r.height() < 1)
        return true;
    applyPen(p);
    if (p->pen().style() == Qt::NoPen)
        return true;
    QRectF box(r.x(), r.y(), r.width() - 1, r.height() - 1);
    if (p->pen().widthF() > 0 || m_antialias)
        box.translate(0.5, 0.5);
    QPointF c = box.center();
    double rx = box.width() / 2, ry = box.height() / 2;
    // Angles of the rays through the two points, as parameters of the ellipse (y up).
    auto angleOf = [&](int x, int y) {
        QPointF d = toDevice(x, y) - c;
        return std::atan2(-d.y() * rx, d.x() * ry) * 180.0 / M_PI;
    };
    double a0 = angleOf(xs, ys);
    double a1 = angleOf(xe, ye);
    double span = a1 - a0;
    while (span <= 0)
        span += 360.0;
    QPainterPath path;
    path.arcMoveTo(box, a0);
    path.arcTo(box, a0, span);
    p->setBrush(Qt::NoBrush);
    p->drawPath(path);
    return true;
}

bool Canvas::fillRect(const RECT& rect, HBRUSH brushHandle)
{
    auto* b = GdiObject::fromHandleAs<BrushObject>(brushHandle);
    if (!b)
        return false;
    if (!begun())
        return false;
    QRect r = toDeviceRect(rect.left, rect.top, rect.right, rect.bottom);
    if (rect.right <= rect.left || (m_state.mapMode == MM_TEXT && rect.bottom <= rect.top))
        return true;
    if (b->style == BS_NULL)
        return true;
    if (b->style == BS_SOLID && fillSolid(r, b->color))
        return true;
    QPainter* p = painter();
    applyRop(p, R2_COPYPEN);
    if (b->style == BS_SOLID) {
        p->fillRect(r, qcolor(b->color));
        return true;
    }
    applyBrush(p, b);
    p->fillRect(r, p->brush());
    return true;
}

bool Canvas::fillPolygon(const POINT* points, int count, HBRUSH brushHandle)
{
    auto* b = GdiObject::fromHandleAs<BrushObject>(brushHandle);
    if (!b || !points || count < 3)
        return false;
    if (!begun())
        return false;
    if (b->style == BS_SOLID && !m_antialias && m_state.rop2 != R2_BLACK &&
        m_state.rop2 != R2_WHITE && directPixels()) {
        // Marks of the same shape are filled at many places. An aliased fill of a polygon with
        // whole-pixel corners moves with it pixel for pixel, so the painter's pixels for the
        // shape are found once (drawn into a scratch image) and kept as rectangles relative to
        // the first vertex, then written straight into the image. A shape found costs no
        // allocation: the key is built in a buffer kept for the purpose.
        std::vector<int>& key = m_frameKey;
        key.clear();
        key.push_back(-1); // not a frame size: fills and frames share the store
        key.push_back(-1);
        const QPoint origin = toDeviceRounded(points[0].x, points[0].y);
        for (int i = 0; i < count; ++i) {
            const QPoint q = toDeviceRounded(points[i].x, points[i].y);
            key.push_back(q.x() - origin.x());
            key.push_back(q.y() - origin.y());
        }
        auto it = m_frames.find(key);
        if (it == m_frames.end()) {
            if (m_frames.size() >= 256) {
                if (m_bands)
                    m_bands->settle(); // gathered writes may read the lists
                m_frames.clear();
            }
            QPolygon shape(count);
            for (int i = 0; i < count; ++i)
                shape[i] = QPoint(key[std::size_t(2 + 2 * i)], key[std::size_t(3 + 2 * i)]);
            const QRect box = shape.boundingRect().adjusted(-1, -1, 1, 1);
            QImage scratch(box.size(), QImage::Format_RGB32);
            scratch.fill(0);
            {
                QPainter sp(&scratch);
                sp.setClipRect(scratch.rect());
                sp.translate(-box.topLeft());
                sp.setPen(Qt::NoPen);
                sp.setBrush(Qt::white);
                sp.drawPolygon(shape, Qt::OddEvenFill);
            }
            std::vector<QRect> spans;
            for (int y = 0; y < scratch.height(); ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
                for (int x = 0; x < scratch.width();) {
                    if (qRed(row[x]) == 0) {
                        ++x;
                        continue;
                    }
                    int end = x;
                    while (end < scratch.width() && qRed(row[end]) != 0)
                        ++end;
                    spans.emplace_back(x + box.x(), y + box.y(), end - x, 1);
                    x = end;
                }
            }
            it = m_frames.emplace(key, std::move(spans)).first;
        }
        fillSolidRects(it->second, origin, b->color);
        return true;
    }
    QPolygon poly(count);
    for (int i = 0; i < count; ++i)
        poly[i] = toDeviceRounded(points[i].x, points[i].y);
    QPainter* p = painter();
    applyRop(p, R2_COPYPEN);
    p->setRenderHint(QPainter::Antialiasing, m_antialias);
    p->setPen(Qt::NoPen);
    applyBrush(p, b);
    p->drawPolygon(poly, Qt::OddEvenFill);
    return true;
}

bool Canvas::framePolygon(const POINT* points, int count, HBRUSH brushHandle, int w, int h)
{
    auto* b = GdiObject::fromHandleAs<BrushObject>(brushHandle);
    if (!b || !points || count < 3)
        return false;
    if (!begun())
        return false;
    const bool pixels = m_state.mapMode == MM_TEXT; // a scale of 1: no rounding to do
    int dw = std::max(1, pixels ? w : int(std::lround(w * std::abs(scaleX()))));
    int dh = std::max(1, pixels ? h : int(std::lround(h * std::abs(scaleY()))));
    // The frame depends only on the polygon's shape and the frame's size, and callers frame the
    // same few marks at many places: its rectangles are kept relative to the first vertex. The
    // key is built in a buffer kept for the purpose, so a frame found costs no allocation.
    std::vector<int>& key = m_frameKey;
    key.clear();
    key.push_back(dw);
    key.push_back(dh);
    const QPoint origin = toDeviceRounded(points[0].x, points[0].y);
    for (int i = 0; i < count; ++i) {
        QPoint q = toDeviceRounded(points[i].x, points[i].y);
        key.push_back(q.x() - origin.x());
        key.push_back(q.y() - origin.y());
    }
    auto it = m_frames.find(key);
    if (it == m_frames.end()) {
        if (m_frames.size() >= 256) {
            if (m_bands)
                m_bands->settle(); // gathered writes may read the lists
            m_frames.clear();
        }
        QPolygon poly(count);
        for (int i = 0; i < count; ++i)
            poly[i] = QPoint(key[std::size_t(2 + 2 * i)], key[std::size_t(3 + 2 * i)]);
        // The border is the part of the region that a cross of the frame's size, moved over
        // it, cannot cover without leaving the region.
        QRegion region(poly, Qt::OddEvenFill);
        QRegion inner = region & region.translated(dw, 0) & region.translated(-dw, 0) &
                        region.translated(0, dh) & region.translated(0, -dh);
        QRegion frame = region - inner;
        it = m_frames.emplace(key, std::vector<QRect>(frame.begin(), frame.end())).first;
    }
    if (b->style == BS_SOLID && m_state.rop2 != R2_BLACK && m_state.rop2 != R2_WHITE &&
        directPixels()) {
        fillSolidRects(it->second, origin, b->color);
        return true;
    }
    QPainter* p = painter();
    applyRop(p, R2_COPYPEN);
    if (b->style == BS_SOLID && m_state.rop2 != R2_BLACK && m_state.rop2 != R2_WHITE) {
        QColor colour = qcolor(b->color);
        for (const QRect& r : it->second)
            p->fillRect(r.translated(origin), colour);
        return true;
    }
    applyBrush(p, b);
    QBrush qb = p->brush();
    for (const QRect& r : it->second)
        p->fillRect(r.translated(origin), qb);
    return true;
}

} // namespace plat::gdi
