// SPDX-License-Identifier: MIT
// ArMath: the mapping half of IArMath. The disk is stretched onto the map rectangle; between the
// layout and the screen sit the stretch factor and the two focus transforms that keep the
// anchored node where it was put while the rest of the tree is stretched around it.
#include <algorithm>
#include <climits>
#include <cmath>

#include "control/geometry/armath.h"
#include "control/module/errors.h"

namespace arbrix {

namespace {

HRESULT outOfMemory()
{
    return reportModuleError(arOutofMemory, IArMath::iid, classSource(CLSID_ArMath));
}

constexpr double kDiskEdge = 0.99999;
constexpr double kScreenPullBack = 0.95; // squared radius beyond which a screen point is pulled in
constexpr double kScreenEdge = 0.94999;  // ... to this squared radius
constexpr double kOrientationProbe = 0.12; // length of the step that carries a node's direction
constexpr double kFramesPerUnit = 8.333333333333334;

Complex layoutPosition(const MathNodeRecord& r)
{
    return r.view() ? r.view()->position : kOne;
}
Complex layoutOrientation(const MathNodeRecord& r)
{
    return r.view() ? r.view()->orientation : kZero;
}
Complex mappedPosition(const MathNodeRecord& r)
{
    return r.view() ? Complex(r.view()->mappedX, r.view()->mappedY) : kOne;
}

bool finite(Complex z)
{
    return std::isfinite(z.real()) && std::isfinite(z.imag());
}

// A step ends so near the rim that its direction is lost: fall back on the radial direction.
Complex directionOrRadial(const GeodesicPoint& g)
{
    return finite(g.direction) ? g.direction : UnitDirection(g.point);
}

} // namespace

MathViewData* ArMath::view(MathNodeRecord& r)
{
    if (!r.view())
        r.setView(m_views.make());
    return r.view();
}

void ArMath::dropView(MathNodeRecord& r)
{
    m_views.release(r.view());
    r.setView(nullptr);
}

bool ArMath::copyRecord(MathNodeRecord& to, const MathNodeRecord& from)
{
    MathViewData* own = to.view();
    to = from;
    to.setView(own);
    if (!from.view()) {
        dropView(to);
        return true;
    }
    if (!view(to))
        return false;
    *to.view() = *from.view();
    return true;
}

HRESULT ArMath::SetMapRect(float x, float y, float w, float h, tagSIZEL dot)
{
    if (dot.cx <= 0 || dot.cy <= 0)
        dot = tagSIZEL{1, 1};
    m_dot = dot;
    m_border = 3.0 * std::max(dot.cx, dot.cy);
    m_centreX = static_cast<float>(x + m_border);
    m_centreY = static_cast<float>(y + m_border);
    m_halfWidth = static_cast<float>(w * 0.5 - m_border);
    m_halfHeight = static_cast<float>(h * 0.5 - m_border);
    // A rectangle that leaves no room inside its border (a control a few pixels wide) shows an
    // empty disk. So does one where a dot is wider than a tenth of the half-size: the visible
    // radius 1 - resolution would otherwise turn negative and its square grow again.
    m_hasRoom = m_halfWidth > 0 && m_halfHeight > 0;
    double resolution = 1.0;
    if (m_hasRoom)
        resolution =
            std::min(1.0, std::min(dot.cx * 10.0 / m_halfWidth, dot.cy * 10.0 / m_halfHeight));
    SetVisibleResolution(resolution);
    SetSecondaryResolution(std::min(1.0, 3 * resolution));
    return S_OK;
}

HRESULT ArMath::GetMapRect(float* x, float* y, float* w, float* h, tagSIZEL* dot)
{
    const auto b = static_cast<float>(m_border);
    *x = m_centreX - b;
    *y = m_centreY - b;
    *w = 2 * (m_halfWidth + b);
    *h = 2 * (m_halfHeight + b);
    *dot = m_dot;
    return S_OK;
}

HRESULT ArMath::GetVisibleResolution(double* resolution)
{
    *resolution = m_resolution;
    return S_OK;
}

HRESULT ArMath::SetVisibleResolution(double resolution)
{
    m_resolution = resolution;
    m_visibleSq = (1.0 - resolution) * (1.0 - resolution);
    return S_OK;
}

Complex ArMath::screenToDisk(float x, float y) const
{
    if (!m_hasRoom)
        return kZero;
    Complex p((x - m_centreX) / static_cast<double>(m_halfWidth) - 1.0,
              (y - m_centreY) / static_cast<double>(m_halfHeight) - 1.0);
    const double q = std::norm(p);
    if (q > kScreenPullBack)
        p *= std::sqrt(kScreenEdge / q);
    return p;
}

Complex ArMath::stretched(Complex p) const
{
    return m_focusB.Apply(RadialStretch(m_focusA.Apply(p), m_stretch));
}

Complex ArMath::unmapLayoutPoint(Complex p) const
{
    if (m_stretch == 1.0)
        return p;
    return Moebius::Inverse(m_focusA).Apply(
        RadialStretch(Moebius::Inverse(m_focusB).Apply(p), 1.0 / m_stretch));
}

ArMath::MapResult ArMath::mapNodeCore(MathNodeRecord& r, double back, double side)
{
    const Complex m = mapLayoutPoint(layoutPosition(r));
    const double d = std::norm(m);
    MathViewData& v = *r.view();
    v.mappedX = static_cast<float>(m.real());
    v.mappedY = static_cast<float>(m.imag());
    const MapResult result{d < m_visibleSq, d < kDiskEdge};
    if (back != 0) {
        r.setPaintable(d < m_paintableSq);
        if (r.paintable()) {
            if (r.root())
                rootSpace(r, HalfRadius(r.childRadius));
            else
                nodeSpace(r, m, back, side);
        }
    }
    return result;
}

// The room of a node: an ellipse between the points half-way back to its parent and half-way on
// to its children, as wide as its share of the parent's ring, all mapped to the view.
void ArMath::nodeSpace(MathNodeRecord& r, Complex m, double back, double side)
{
    MathViewData& v = *r.view();
    const Complex pos = v.position, o = v.orientation;
    const double ahead = r.childRadius == 0 ? back : HalfRadius(r.childRadius);
    const Complex p1 = mapLayoutPoint(GeodesicStep(pos, -o, back).point);
    const Complex p2 = mapLayoutPoint(GeodesicStep(pos, o, ahead).point);
    const Complex p3 = mapLayoutPoint(GeodesicStep(pos, kI * o, side).point);
    const Complex c = (p1 + p2) / 2.0;
    const Complex u = p1 - c;
    const double ux = u.real(), uy = u.imag();
    const double l = std::norm(u);
    const double h = ((p3.real() - m.real()) * uy - ux * (p3.imag() - m.imag())) / std::sqrt(l);
    double ex = 0, ey = 0;
    // A node with no length or no width (a child that has shrunk to nothing) gets no room; the
    // formulas would divide by zero there.
    if (l > 0 && h != 0) {
        ex = std::sqrt(l / (ux * ux / l + uy * uy / (h * h)));
        const double eyFull = std::sqrt(l / (uy * uy / l + ux * ux / (h * h)));
        const double k0 = (h * h + l) * (h * h + l) / (4 * h * h * l);
        const double k = k0 * k0;
        const double g =
            std::sqrt(l / ((std::fabs(ux) + std::fabs(uy)) * (std::fabs(ux) + std::fabs(uy))));
        ey = ((k - 1) * g + 1) / k * eyFull;
        if (!std::isfinite(ex) || !std::isfinite(ey))
            ex = ey = 0;
    }
    v.spaceX = static_cast<float>(finite(c) ? c.real() : m.real());
    v.spaceY = static_cast<float>(finite(c) ? c.imag() : m.imag());
    v.spaceHalfX = static_cast<float>(ex);
    v.spaceHalfY = static_cast<float>(ey);
}

// The root's room: the box through the points at its children's half radius in the four axis
// directions.
void ArMath::rootSpace(MathNodeRecord& r, double radius)
{
    MathViewData& v = *r.view();
    const Complex pos = v.position;
    const Complex pm1 = mapLayoutPoint(GeodesicStep(pos, -kOne, radius).point);
    const Complex pp1 = mapLayoutPoint(GeodesicStep(pos, kOne, radius).point);
    const Complex pi = mapLayoutPoint(GeodesicStep(pos, kI, radius).point);
    const Complex pmi = mapLayoutPoint(GeodesicStep(pos, -kI, radius).point);
    v.spaceX = static_cast<float>((pp1.real() + pm1.real()) / 2);
    v.spaceY = static_cast<float>((pi.imag() + pmi.imag()) / 2);
    v.spaceHalfX = static_cast<float>((pp1.real() - pm1.real()) / 2);
    v.spaceHalfY = static_cast<float>((pi.imag() - pmi.imag()) / 2);
}

HRESULT ArMath::MapNode(float x, float y, double newStretch, NodeInfoHandle info,
                        NodeInfoHandle rootInfo, BYTE* visible)
{
    MathNodeRecord& node = *mathRecord(info);
    if (newStretch != 0)
        m_stretch = newStretch;
    const Complex s = screenToDisk(x, y);
    Complex old = layoutPosition(node);
    const Complex c = layoutPosition(*mathRecord(rootInfo));
    auto buildFocus = [&] {
        m_focusA = Moebius::FromPoints(s, old, c);
        m_focusB = Moebius::FromPoints(RadialStretch(old, m_stretch), s, c);
    };
    MathViewData* v = view(node);
    if (!v)
        return outOfMemory();
    buildFocus();
    v->position = s;
    if (!node.root()) {
        if (std::norm(old) > kDiskEdge) {
            old *= 1.0 - m_resolution;
            buildFocus();
        }
        // Carry a point just ahead of the node along with it to find its new direction.
        const Complex q = GeodesicStep(old, v->orientation, kOrientationProbe).point;
        const Moebius f = Moebius::FromPoints(old, s, c);
        v->orientation = UnitDirection(Moebius::Translation(s).Apply(f.Apply(q)));
    }
    // The root anchored in place gets its room as it does when reached from a child; otherwise
    // it would never be paintable while it is the node the view is anchored at.
    const double room = node.root() ? HalfRadius(node.childRadius) : 0.0;
    *visible = mapNodeCore(node, room, room).visible;
    return S_OK;
}

HRESULT ArMath::MapChild(NodeInfoHandle parentInfo, NodeInfoHandle childInfo, BYTE* visible,
                         BYTE* precise)
{
    const MathNodeRecord& parent = *mathRecord(parentInfo);
    MathNodeRecord& child = *mathRecord(childInfo);
    const Complex d = Rotate(layoutOrientation(parent), child.angle, true);
    const GeodesicPoint g = GeodesicStep(layoutPosition(parent), d, parent.childRadius);
    MathViewData* v = view(child);
    if (!v)
        return outOfMemory();
    v->orientation = directionOrRadial(g);
    v->position = g.point;
    const MapResult r = mapNodeCore(child, HalfRadius(parent.childRadius), child.spaceRadius);
    *visible = r.visible;
    *precise = r.precise;
    return S_OK;
}

HRESULT ArMath::MapParent(NodeInfoHandle childInfo, NodeInfoHandle parentInfo, BYTE* visible,
                          BYTE* precise)
{
    const MathNodeRecord& child = *mathRecord(childInfo);
    MathNodeRecord& parent = *mathRecord(parentInfo);
    const GeodesicPoint g =
        GeodesicStep(layoutPosition(child), -layoutOrientation(child), parent.childRadius);
    MathViewData* v = view(parent);
    if (!v)
        return outOfMemory();
    v->orientation = Rotate(-directionOrRadial(g), child.angle, false);
    v->position = g.point;
    const double room = parent.root() ? HalfRadius(parent.childRadius) : 0.0;
    const MapResult r = mapNodeCore(parent, room, room);
    *visible = r.visible;
    *precise = r.precise;
    return S_OK;
}

HRESULT ArMath::IsNodeVisible(NodeInfoHandle info, BYTE* visible)
{
    *visible = std::norm(mapLayoutPoint(layoutPosition(*mathRecord(info)))) < m_visibleSq;
    return S_OK;
}

HRESULT ArMath::GetNodeGeometry(NodeInfoHandle info, BYTE* paintable, float* x, float* y,
                                float* spaceX, float* spaceY, float* spaceW, float* spaceH)
{
    const MathNodeRecord& r = *mathRecord(info);
    const Complex m = mappedPosition(r);
    *x = static_cast<float>(screenX(m.real()));
    *y = static_cast<float>(screenY(m.imag()));
    *paintable = r.paintable();
    if (r.paintable() && r.view()) {
        const double sx = r.view()->spaceHalfX * static_cast<double>(m_halfWidth);
        const double sy = r.view()->spaceHalfY * static_cast<double>(m_halfHeight);
        *spaceX = static_cast<float>(screenX(r.view()->spaceX) - sx);
        *spaceY = static_cast<float>(screenY(r.view()->spaceY) - sy);
        *spaceW = static_cast<float>(2 * sx);
        *spaceH = static_cast<float>(2 * sy);
    }
    return S_OK;
}

HRESULT ArMath::GetLinkPosition(NodeInfoHandle fromInfo, NodeInfoHandle toInfo, float* x, float* y,
                                float* w, float* h, float* srcX, float* srcY, float* dstX,
                                float* dstY)
{
    const Complex a = mappedPosition(*mathRecord(fromInfo));
    const Complex b = mappedPosition(*mathRecord(toInfo));
    const Complex c = GeodesicCentre(a, b).centre;
    const double radius = std::abs(a - c);
    const double left = screenX(c.real() - radius), top = screenY(c.imag() - radius);
    *x = static_cast<float>(left);
    *y = static_cast<float>(top);
    *w = static_cast<float>(screenX(c.real() + radius) - left);
    *h = static_cast<float>(screenY(c.imag() + radius) - top);
    *srcX = static_cast<float>(screenX(a.real()));
    *srcY = static_cast<float>(screenY(a.imag()));
    *dstX = static_cast<float>(screenX(b.real()));
    *dstY = static_cast<float>(screenY(b.imag()));
    return S_OK;
}

HRESULT ArMath::CalcStretch(float x, float y, float px, float py, double* stretch)
{
    const double r = std::abs(screenToDisk(x, y));
    const double rp = std::abs(screenToDisk(px, py));
    // Both points at the centre: one radius, no stretch (the formula gives 0 / 0).
    if (r == rp) {
        *stretch = 1.0;
        return S_OK;
    }
    *stretch = r * (1 - rp * rp) / ((1 - r * r) * rp);
    return S_OK;
}

HRESULT ArMath::trajectory(MathNodeRecord& node, Complex target, LONG* steps,
                           const NodeInfoHandle* frames)
{
    const Complex m = mappedPosition(node);
    const Moebius move = Moebius::FromPoints(m, target, kZero);
    if (*steps <= 0) {
        // Only the count: the motion's length (its rotation and its translation, measured
        // along the way) at about eight frames per unit.
        const double a = std::abs(move.P());
        const double b = std::abs(move.O() - kOne);
        const double c = std::abs(move.O() + kOne);
        const double d = 4 * a * a - b * b;
        const double w = std::sqrt(std::fabs(d));
        double len;
        if (w < 1e-6)
            len = 2 * a / c;
        else
            len = 2 * (a / w) * (d <= 0 ? std::atan2(w, c) : std::atanh(w / c));
        const double frames = (std::atan2(b, c) + len + 0.06) * kFramesPerUnit;
        // A move from the rim has no finite length; it still ends in a countable number of
        // frames.
        LONG n = frames < static_cast<double>(INT32_MAX) ? static_cast<LONG>(frames) : INT32_MAX;
        *steps = n < 2 ? 1 : n;
        return S_OK;
    }
    m_stretch = 1.0;
    const LONG n = *steps;
    const Moebius step = Moebius::Root(move, n);
    Moebius g;
    auto frame = [&](LONG k, Complex p) {
        MathNodeRecord& f = *mathRecord(frames[k]);
        if (!copyRecord(f, node) || !view(f))
            return false;
        f.view()->position = p;
        mapNodeCore(f, 0, 0);
        return true;
    };
    for (LONG k = 1; k < n; ++k) {
        g = Moebius::Compose(step, g);
        if (!frame(k - 1, g.Apply(m)))
            return outOfMemory();
    }
    if (!frame(n - 1, target))
        return outOfMemory();
    return S_OK;
}

HRESULT ArMath::MapNodeTrajectory(NodeInfoHandle info, float x, float y, double, LONG* steps,
                                  const NodeInfoHandle* frames)
{
    return trajectory(*mathRecord(info), screenToDisk(x, y), steps, frames);
}

HRESULT ArMath::MapPointTrajectory(float x1, float y1, float x2, float y2, double,
                                   NodeInfoHandle nearInfo, LONG* steps,
                                   const NodeInfoHandle* frames)
{
    MathNodeRecord& nearNode = *mathRecord(nearInfo);
    const Complex p1 = screenToDisk(x1, y1), p2 = screenToDisk(x2, y2);
    if (p1 != m_lastDragPoint)
        m_dragOffset = Moebius::Translation(p1).Apply(mappedPosition(nearNode));
    const Complex target = GeodesicStep(p2, m_dragOffset).point;
    m_lastDragPoint = p2;
    return trajectory(nearNode, target, steps, frames);
}

HRESULT ArMath::ClearViewData(NodeInfoHandle info)
{
    MathNodeRecord& r = *mathRecord(info);
    dropView(r);
    // The room that made the node paintable went with the view data.
    r.setPaintable(false);
    return S_OK;
}

} // namespace arbrix
