// SPDX-License-Identifier: MIT
// ArMath: the geometry component (class CLSID_ArMath). It offers IArMath and, as its record
// factory, IArNodeInfo (with the two extra members of IArMathNodeInfo).
//
//   ComPtr<IArMath> math;
//   createArMath(IArMath::iid, math.putVoid());
//   ComPtr<IArNodeInfo> records = math.as<IArNodeInfo>();
//
// The layout half (records, requested space, spreading children, orientation) is in armath.cpp,
// the mapping half (map rectangle, mapping, motion, trajectories) in armathmap.cpp and the
// nearest-node search in fnn.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "control/geometry/moebius.h"
#include "control/geometry/nodeinfopool.h"
#include "control/interfaces/math.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"

namespace arbrix {

// What a record holds of the node's place in the current view. The layout values are in the
// disk, the mapped ones after the focus transforms and the stretch.
struct MathViewData {
    Complex position{};    // layout position
    Complex orientation{}; // unit direction away from the parent
    float mappedX = 0, mappedY = 0;
    float spaceX = 0, spaceY = 0;         // centre of the node's room, mapped
    float spaceHalfX = 0, spaceHalfY = 0; // half extents of that room, in disk units
};

// One node's geometry in one view. Its handle is its address. The layout results are kept in
// single precision: callers see exactly the float values stored here. Every node of a large
// tree has one, but only the nodes a drawing pass reaches have a place in the view: the view
// data is a record of its own, made when the node is first placed and freed with ClearViewData.
// The record is four floats and one word: the two marks ride in the low bits of the view data's
// address, which its alignment leaves free, so a million nodes cost 24 MB rather than 32.
struct MathNodeRecord {
    // Its value-initialised form is all zero bytes (a pool hands zeroed memory out as is).
    static constexpr bool kZeroIsBlank = true;
    float halfWedge = 0;   // half the angle over which the children are spread
    float childRadius = 0; // disk radius of the children, in the node's own frame
    float spaceRadius = 0; // sideways room, from the node's wedge
    float angle = 0;       // direction from the parent, relative to the parent's orientation

    // The node's place in the view, owned by the record; null reads as position (1, 0), no
    // direction.
    MathViewData* view() const { return reinterpret_cast<MathViewData*>(m_bits & ~kMarkBits); }
    void setView(MathViewData* v)
    {
        m_bits = reinterpret_cast<std::uintptr_t>(v) | (m_bits & kMarkBits);
    }
    // 1 after LayoutRoot, 0 once laid out as a child.
    BYTE root() const { return (m_bits & kRootBit) ? 1 : 0; }
    void setRoot(bool on) { setMark(kRootBit, on); }
    // Set by the mapping: the node gets a room on screen.
    BYTE paintable() const { return (m_bits & kPaintableBit) ? 1 : 0; }
    void setPaintable(bool on) { setMark(kPaintableBit, on); }

private:
    static constexpr std::uintptr_t kRootBit = 1;
    static constexpr std::uintptr_t kPaintableBit = 2;
    static constexpr std::uintptr_t kMarkBits = kRootBit | kPaintableBit;
    static_assert(alignof(MathViewData) > kMarkBits);
    void setMark(std::uintptr_t bit, bool on) { m_bits = on ? (m_bits | bit) : (m_bits & ~bit); }
    std::uintptr_t m_bits = 0; // view data's address | marks
};
static_assert(sizeof(MathNodeRecord) == 24);

inline MathNodeRecord* mathRecord(NodeInfoHandle h)
{
    return reinterpret_cast<MathNodeRecord*>(h);
}

namespace internal {
struct FnnIterator;

// Values of a pure function of doubles, kept by the exact bits of the arguments. A large tree asks
// the layout for the same few values over and over (its leaves, siblings alike in shape), and a
// kept value is the very value the function gave, so nothing changes by a bit.
template <std::size_t Args, std::size_t Values>
class ExactMemo {
public:
    using ArgList = std::array<double, Args>;
    // The function's values at `args`: kept ones, else those `compute(args, values)` writes.
    template <class F>
    const double* get(const ArgList& args, F&& compute)
    {
        std::array<std::uint64_t, Args> key;
        for (std::size_t i = 0; i < Args; ++i)
            key[i] = std::bit_cast<std::uint64_t>(args[i]);
        // One family after another asks the same: the entry found last is tried first.
        if (const Entry& last = m_entries[m_last]; last.used && last.key == key)
            return last.values.data();
        std::uint64_t mixed = 0;
        for (std::size_t i = 0; i < Args; ++i)
            mixed = (mixed ^ key[i] ^ (key[i] >> 31)) * 0x9E3779B97F4A7C15ull;
        m_last = static_cast<std::size_t>(mixed >> 58);
        Entry& e = m_entries[m_last];
        if (!e.used || e.key != key) {
            compute(args, e.values.data());
            e.key = key;
            e.used = true;
        }
        return e.values.data();
    }

private:
    struct Entry {
        std::array<std::uint64_t, Args> key{};
        std::array<double, Values> values{};
        bool used = false;
    };
    std::array<Entry, 64> m_entries{};
    std::size_t m_last = 0; // the entry found last
};
} // namespace internal

class ArMath : public plat::com::Object<ArMath, IArMathNodeInfo, IArMath, ISupportErrorInfo> {
public:
    ArMath();
    ~ArMath() override;

    // ISupportErrorInfo: S_OK for IArMath, S_FALSE for any other interface.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // IArNodeInfo
    HRESULT GetNodeInfoFlag(BYTE* flag) override;
    HRESULT ReservedQuery(NodeInfoHandle handle, LONG what, LONG* value) override;
    HRESULT CreateNodeInfo(NodeInfoHandle* handle) override;
    HRESULT DeleteNodeInfo(NodeInfoHandle handle) override;
    HRESULT GetNodeInfoCount(LONG* count) override;
    HRESULT ReservedTest(NodeInfoHandle handle, LONG what, BYTE* flag) override;
    // IArMathNodeInfo
    HRESULT SetSecondaryResolution(double resolution) override;
    HRESULT GetSecondaryResolution(double* resolution) override;

    // IArMath
    HRESULT CalcStretch(float x, float y, float px, float py, double* stretch) override;
    HRESULT FnnBegin(TreeNodeId root, NodeInfoHandle rootInfo, float x, float y,
                     FnnIteratorHandle* iterator) override;
    HRESULT FnnNext(FnnIteratorHandle iterator, const TreeNodeId* children,
                    const NodeInfoHandle* childInfos, LONG count, BYTE* done,
                    TreeNodeId* next) override;
    HRESULT GetLinkPosition(NodeInfoHandle fromInfo, NodeInfoHandle toInfo, float* x, float* y,
                            float* w, float* h, float* srcX, float* srcY, float* dstX,
                            float* dstY) override;
    HRESULT GetNodeGeometry(NodeInfoHandle info, BYTE* paintable, float* x, float* y, float* spaceX,
                            float* spaceY, float* spaceW, float* spaceH) override;
    HRESULT GetRequestedSpace(LONG childCount, double* angle, double* radius) override;
    HRESULT GetVisibleResolution(double* resolution) override;
    HRESULT IsNodeVisible(NodeInfoHandle info, BYTE* visible) override;
    HRESULT LayoutChildren(NodeInfoHandle parentInfo, LONG count, const double* angles,
                           double* radii, const NodeInfoHandle* childInfos, BYTE* again) override;
    HRESULT LayoutRoot(double angleWidth, BYTE circleMode, NodeInfoHandle rootInfo) override;
    HRESULT MapChild(NodeInfoHandle parentInfo, NodeInfoHandle childInfo, BYTE* visible,
                     BYTE* precise) override;
    HRESULT MapNode(float x, float y, double newStretch, NodeInfoHandle info,
                    NodeInfoHandle rootInfo, BYTE* visible) override;
    HRESULT MapNodeTrajectory(NodeInfoHandle info, float x, float y, double newStretch, LONG* steps,
                              const NodeInfoHandle* frames) override;
    HRESULT MapParent(NodeInfoHandle childInfo, NodeInfoHandle parentInfo, BYTE* visible,
                      BYTE* precise) override;
    HRESULT MapPointTrajectory(float x1, float y1, float x2, float y2, double newStretch,
                               NodeInfoHandle nearInfo, LONG* steps,
                               const NodeInfoHandle* frames) override;
    HRESULT OrientChild(NodeInfoHandle parentInfo, NodeInfoHandle childInfo) override;
    HRESULT OrientRoot(double angle, NodeInfoHandle rootInfo) override;
    HRESULT GetMapRect(float* x, float* y, float* w, float* h, tagSIZEL* dot) override;
    HRESULT SetMapRect(float x, float y, float w, float h, tagSIZEL dot) override;
    HRESULT SetVisibleResolution(double resolution) override;
    HRESULT ClearViewData(NodeInfoHandle info) override;

    // What GetRequestedSpace and LayoutChildren do, for a caller that knows the geometry is this
    // class (the walker laying out a whole tree): no call through the interface per child.
    static void requestedSpace(LONG childCount, double* angle, double* radius)
    {
        constexpr double pi = std::numbers::pi;
        constexpr double requestedRadius = 0.7;
        // A negative count asks for no room rather than a negative wedge.
        *angle = std::min(pi, std::max<LONG>(childCount, 0) * pi * 0.1);
        *radius = requestedRadius;
    }
    // May throw std::bad_alloc (its scratch list grows to the largest family laid out).
    void layoutChildren(MathNodeRecord& parent, LONG count, const double* angles, double* radii,
                        const NodeInfoHandle* childInfos, BYTE* again);

private:
    struct MapResult {
        bool visible = false;
        bool precise = false;
    };

    Complex screenToDisk(float x, float y) const;
    // Layout frame to view: untouched while unstretched, else through the focus transforms.
    Complex mapLayoutPoint(Complex p) const { return m_stretch == 1.0 ? p : stretched(p); }
    Complex stretched(Complex p) const;
    Complex unmapLayoutPoint(Complex p) const;
    double screenX(double x) const { return m_halfWidth * (x + 1.0) + m_centreX; }
    double screenY(double y) const { return m_halfHeight * (y + 1.0) + m_centreY; }
    // The record's view data, made (as defaults) when it has none; null when memory ran out.
    MathViewData* view(MathNodeRecord& r);
    void dropView(MathNodeRecord& r);
    // Makes `to` hold what `from` holds, in view data of its own; false when memory ran out.
    bool copyRecord(MathNodeRecord& to, const MathNodeRecord& from);
    // Expects the record's view data to be there.
    MapResult mapNodeCore(MathNodeRecord& r, double back, double side);
    void nodeSpace(MathNodeRecord& r, Complex m, double back, double side);
    void rootSpace(MathNodeRecord& r, double radius);
    HRESULT trajectory(MathNodeRecord& node, Complex target, LONG* steps,
                       const NodeInfoHandle* frames);
    void releaseIterator(internal::FnnIterator* it);

    // Resolutions: a dot's share of the half-size sets how near the rim nodes stay visible and
    // paintable; the squares bound the mapped squared radius.
    double m_resolution = 0;
    double m_coarseResolution = 0;
    double m_visibleSq = 1;
    double m_paintableSq = 1;
    // Map rectangle: the disk's centre is (m_centreX + m_halfWidth, m_centreY + m_halfHeight).
    double m_border = 3.0;
    float m_centreX = 0, m_centreY = 0, m_halfWidth = 0, m_halfHeight = 0;
    tagSIZEL m_dot{1, 1};
    bool m_hasRoom = false; // a rectangle with positive half-sizes inside the border
    // Stretch and the focus transforms that apply it (A before the stretch, B after).
    double m_stretch = 1.0;
    Moebius m_focusA, m_focusB;
    // Drag grip: where the dragged node sits relative to the pointer, and the last drag point.
    Complex m_dragOffset{}, m_lastDragPoint{};

    LONG m_liveRecords = 0;
    // Owns every record handed out; a handle stays valid until DeleteNodeInfo.
    internal::NodeInfoPool<MathNodeRecord> m_records;
    internal::NodeInfoPool<MathViewData> m_views; // the records' view data
    std::vector<std::unique_ptr<internal::FnnIterator>> m_iterators;
    std::vector<double> m_shares; // LayoutChildren's per-child shares, reused across calls
    // LayoutChildren's transcendental values by their exact arguments: a child's radius and
    // wedge metrics, the ring radius of a family's total, a child's wedge and room on a ring.
    internal::ExactMemo<1, 1> m_sinhOf, m_tanQuarterOf, m_ringOf;
    internal::ExactMemo<2, 2> m_wedgeOf;
};

// Makes an ArMath and answers its interface `riid` in *ppv (the caller owns the reference).
// E_NOINTERFACE for an interface it does not offer, E_POINTER for a null `ppv`.
HRESULT createArMath(REFIID riid, void** ppv);

} // namespace arbrix
