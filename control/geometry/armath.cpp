// SPDX-License-Identifier: MIT
// ArMath: the object, its record factory and the layout half of IArMath.
#include "control/geometry/armath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>
#include <numbers>

#include "control/geometry/fnn.h"
#include "control/module/errors.h"

namespace arbrix {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRootChildRadius = 0.7;
constexpr double kMinRingRadius = 0.3;
constexpr double kMaxChildShare = 3.141492653589793; // pi - 0.0001
constexpr double kWedgeTolerance = 1e-05;
constexpr double kDiskEdge = 0.99999;

HRESULT raise(LONG id)
{
    return reportModuleError(id, IArNodeInfo::iid, classSource(CLSID_ArMath));
}

Complex layoutPosition(const MathNodeRecord& r)
{
    return r.view() ? r.view()->position : kOne;
}
Complex layoutOrientation(const MathNodeRecord& r)
{
    return r.view() ? r.view()->orientation : kZero;
}

} // namespace

ArMath::ArMath()
{
    // No rectangle yet: as if an empty one had been set, so nothing maps as visible.
    SetMapRect(0, 0, 0, 0, tagSIZEL{0, 0});
}

ArMath::~ArMath() = default;

HRESULT ArMath::InterfaceSupportsErrorInfo(REFIID riid)
{
    return riid == IArMath::iid ? S_OK : S_FALSE;
}

HRESULT ArMath::GetNodeInfoFlag(BYTE* flag)
{
    *flag = 0;
    return S_OK;
}

HRESULT ArMath::ReservedQuery(NodeInfoHandle, LONG, LONG* value)
{
    if (value)
        *value = 0;
    return raise(arNotImpl);
}

HRESULT ArMath::CreateNodeInfo(NodeInfoHandle* handle)
{
    // A large tree makes these by the million: past the first ones they come from chunks.
    MathNodeRecord* r = m_records.make();
    *handle = reinterpret_cast<NodeInfoHandle>(r);
    if (!r)
        return raise(arOutofMemory);
    ++m_liveRecords;
    return S_OK;
}

HRESULT ArMath::DeleteNodeInfo(NodeInfoHandle handle)
{
    // A null handle stands for a record that was never made: nothing to free or count.
    if (!handle)
        return S_OK;
    dropView(*mathRecord(handle));
    m_records.release(mathRecord(handle));
    --m_liveRecords;
    return S_OK;
}

HRESULT ArMath::GetNodeInfoCount(LONG* count)
{
    *count = m_liveRecords;
    return S_OK;
}

HRESULT ArMath::ReservedTest(NodeInfoHandle, LONG, BYTE* flag)
{
    if (flag)
        *flag = 1;
    return raise(arNotImpl);
}

HRESULT ArMath::SetSecondaryResolution(double resolution)
{
    m_coarseResolution = resolution;
    m_paintableSq = (1.0 - resolution) * (1.0 - resolution);
    return S_OK;
}

HRESULT ArMath::GetSecondaryResolution(double* resolution)
{
    *resolution = m_coarseResolution;
    return S_OK;
}

HRESULT ArMath::GetRequestedSpace(LONG childCount, double* angle, double* radius)
{
    requestedSpace(childCount, angle, radius);
    return S_OK;
}

HRESULT ArMath::LayoutRoot(double angleWidth, BYTE, NodeInfoHandle rootInfo)
{
    MathNodeRecord& r = *mathRecord(rootInfo);
    r.setRoot(true);
    r.childRadius = static_cast<float>(kRootChildRadius);
    r.halfWedge = static_cast<float>(angleWidth * 0.5);
    return S_OK;
}

HRESULT ArMath::LayoutChildren(NodeInfoHandle parentInfo, LONG count, const double* angles,
                               double* radii, const NodeInfoHandle* childInfos, BYTE* again)
{
    layoutChildren(*mathRecord(parentInfo), count, angles, radii, childInfos, again);
    return S_OK;
}

void ArMath::layoutChildren(MathNodeRecord& parent, LONG count, const double* angles, double* radii,
                            const NodeInfoHandle* childInfos, BYTE* again)
{
    *again = 0;
    if (count < 1) {
        parent.childRadius = parent.root() ? static_cast<float>(kRootChildRadius) : 0.0f;
        return;
    }
    const double halfWedge = parent.halfWedge;
    m_shares.resize(static_cast<std::size_t>(count));
    double* share = m_shares.data();

    // Each child asks for room in two metrics: its radius (as sinh) and its own wedge (as
    // tan(angle / 4)). Between two neighbours the larger sum of the two metrics decides the gap,
    // and each child's share is its value in the metric that decided its gaps.
    //
    // Siblings mostly ask alike: a child asking what the one before it asked (to the bit) takes
    // the values found for that one, which the memos would give again.
    double total = 0, sPrev = 0, tPrev = 0;
    std::uint64_t radiusBits = 0, angleBits = 0;
    for (LONG k = 0; k < count; ++k) {
        double s = sPrev, t = tPrev;
        const auto rBits = std::bit_cast<std::uint64_t>(radii[k]);
        if (k == 0 || rBits != radiusBits) {
            s = *m_sinhOf.get({radii[k]}, [](const auto& x, double* v) { v[0] = std::sinh(x[0]); });
            radiusBits = rBits;
        }
        const auto aBits = std::bit_cast<std::uint64_t>(angles[k]);
        if (k == 0 || aBits != angleBits) {
            t = *m_tanQuarterOf.get({angles[k]},
                                    [](const auto& x, double* v) { v[0] = std::tan(x[0] * 0.25); });
            angleBits = aBits;
        }
        const double a = s + sPrev, b = t + tPrev;
        double gap;
        if (a <= b) {
            gap = b;
            share[k] = t;
            if (k > 0 && tPrev < share[k - 1])
                share[k - 1] = tPrev;
        } else {
            gap = a;
            share[k] = s;
            if (k > 0 && sPrev < share[k - 1])
                share[k - 1] = sPrev;
        }
        radii[k] = gap;
        total += gap;
        sPrev = s;
        tPrev = t;
    }
    const double last = std::max(sPrev, tPrev);
    total += last;
    share[count - 1] = std::min(share[count - 1], last);
    if (!(total > 0)) {
        // Every child asks for no room (a subtree shrunk to nothing while it animates): spread
        // them as equal children would be spread, instead of dividing by zero.
        for (LONG k = 0; k < count; ++k) {
            radii[k] = k == 0 ? 1.0 : 2.0;
            share[k] = 1.0;
        }
        total = 2.0 * count;
    }

    const double ring = *m_ringOf.get({total / (2 * halfWedge)}, [](const auto& x, double* v) {
        const double r = std::tanh(std::asinh(x[0]) * 0.5);
        v[0] = r > kMinRingRadius ? r : kMinRingRadius;
    });
    parent.childRadius = static_cast<float>(ring);

    // The child's wedge and room depend on its share of the ring and the ring alone.
    const auto wedge = [](const auto& x, double* v) {
        const double theta = x[0], ring = x[1];
        // The child's wedge: how wide its share of the ring looks from the child itself, the
        // argument of the ring point e^(i theta) carried by the translation that takes the ring
        // radius to the origin. (The argument of a quotient is taken as that of the numerator
        // times the conjugate denominator, which saves the division.)
        const double clipped = std::min(theta, kMaxChildShare);
        const double sinClipped = std::sin(clipped);
        const Complex e(std::cos(clipped), sinClipped);
        double h = std::arg((e - ring) * std::conj(kOne - ring * e));
        if (h >= kPi / 2 || std::isnan(h))
            h = kPi / 2;
        double space = ring;
        if (theta <= kPi / 2) {
            // A child with no share of the ring has no room beside it (the limit of the formula,
            // which would divide by sin 0).
            if (theta > 0) {
                const double q = ((1 - ring * ring) / (2 * ring)) / sinClipped;
                space = std::sqrt(q * q + 1) - q;
            } else {
                space = 0;
            }
        }
        v[0] = h;
        v[1] = space;
    };
    double angle = -halfWedge;
    double h = 0, space = 0;
    std::uint64_t thetaBits = 0;
    for (LONG k = 0; k < count; ++k) {
        MathNodeRecord& child = *mathRecord(childInfos[k]);
        angle += radii[k] / total * (2 * halfWedge);
        child.angle = static_cast<float>(angle);
        child.setRoot(false);
        const double theta = 2 * halfWedge * share[k] / total;
        if (const auto bits = std::bit_cast<std::uint64_t>(theta); k == 0 || bits != thetaBits) {
            const double* w = m_wedgeOf.get({theta, ring}, wedge);
            h = w[0];
            space = w[1];
            thetaBits = bits;
        }
        if (std::fabs(child.halfWedge - h) > kWedgeTolerance)
            *again = 1;
        child.halfWedge = static_cast<float>(h);
        child.spaceRadius = static_cast<float>(space);
    }
}

HRESULT ArMath::OrientRoot(double angle, NodeInfoHandle rootInfo)
{
    MathViewData* v = view(*mathRecord(rootInfo));
    if (!v)
        return reportModuleError(arOutofMemory, IArMath::iid, classSource(CLSID_ArMath));
    v->position = kZero;
    v->orientation = Rotate(kI, angle, true);
    return S_OK;
}

HRESULT ArMath::OrientChild(NodeInfoHandle parentInfo, NodeInfoHandle childInfo)
{
    const MathNodeRecord& parent = *mathRecord(parentInfo);
    MathNodeRecord& child = *mathRecord(childInfo);
    const Complex d = Rotate(layoutOrientation(parent), child.angle, true);
    GeodesicPoint g = GeodesicStep(layoutPosition(parent), d, parent.childRadius);
    if (std::norm(g.point) > kDiskEdge)
        g.direction = UnitDirection(g.point);
    MathViewData* v = view(child);
    if (!v)
        return reportModuleError(arOutofMemory, IArMath::iid, classSource(CLSID_ArMath));
    v->orientation = g.direction;
    v->position = g.point;
    return S_OK;
}

HRESULT createArMath(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    auto* math = new (std::nothrow) ArMath;
    if (!math)
        return E_OUTOFMEMORY;
    math->AddRef();
    const HRESULT h = math->QueryInterface(riid, ppv);
    math->Release();
    return h;
}

} // namespace arbrix
