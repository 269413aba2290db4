// SPDX-License-Identifier: MIT
// The geometry component's mapping onto the control's rectangle, its motions and the
// nearest-node search, driven through IArMath as the walker drives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "control/geometry/armath.h"
#include "tests/control/geometry/mathfixture.h"

using namespace arbrix;
using arbrix::test::TreeSpec;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kAll = TreeSpec::kAllChildren;
// The root, seven children and three grandchildren below the fourth child (index 4).
const TreeSpec kTree{{-1, kAll}, {0, 0}, {0, 10},   {0, 10},   {0, kAll}, {0, 0},
                     {0, 0},     {0, 8}, {4, kAll}, {4, kAll}, {4, kAll}};

struct Geometry {
    BYTE paintable = 0;
    float x = 0, y = 0;
    float spaceX = 0, spaceY = 0, spaceW = 0, spaceH = 0;
};

bool finite(float v)
{
    return std::isfinite(v);
}

// A 206 x 206 rectangle with 1-pixel dots: a border of 3, half-sizes of 100, resolution 0.1.
class MapFixture : public arbrix::test::MathFixture {
protected:
    static constexpr float kCentre = 103;

    void SetUp() override
    {
        MathFixture::SetUp();
        ASSERT_EQ(m_math->SetMapRect(0, 0, 206, 206, tagSIZEL{1, 1}), S_OK);
    }

    // Screen coordinate of a disk coordinate.
    static float screen(double v) { return static_cast<float>(100 * (v + 1) + 3); }

    Geometry geometry(NodeInfoHandle h)
    {
        Geometry g;
        EXPECT_EQ(m_math->GetNodeGeometry(h, &g.paintable, &g.x, &g.y, &g.spaceX, &g.spaceY,
                                          &g.spaceW, &g.spaceH),
                  S_OK);
        return g;
    }

    // One drawing pass as the walker makes it: the anchored node at (x, y), its ancestors up to
    // the root, then every node below the root from its parent.
    void mapAround(const std::vector<NodeInfoHandle>& h, int anchor, float x, float y,
                   double stretch = 0.0)
    {
        BYTE visible = 0, precise = 0;
        ASSERT_EQ(m_math->MapNode(x, y, stretch, h[anchor], h[0], &visible), S_OK);
        for (int i = anchor; i != 0; i = kTree.nodes[i].parent)
            m_math->MapParent(h[i], h[kTree.nodes[i].parent], &visible, &precise);
        for (std::size_t i = 1; i < h.size(); ++i)
            m_math->MapChild(h[kTree.nodes[i].parent], h[i], &visible, &precise);
    }

    // The walker's search loop: ids are index + 1.
    TreeNodeId nearest(const std::vector<NodeInfoHandle>& h, float x, float y)
    {
        FnnIteratorHandle it = 0;
        EXPECT_EQ(m_math->FnnBegin(1, h[0], x, y, &it), S_OK);
        TreeNodeId node = 1;
        for (int guard = 0; guard < 100; ++guard) {
            std::vector<TreeNodeId> ids;
            std::vector<NodeInfoHandle> infos;
            for (int k : kTree.childrenOf(node - 1)) {
                ids.push_back(k + 1);
                infos.push_back(h[k]);
            }
            BYTE done = 0;
            EXPECT_EQ(m_math->FnnNext(it, ids.data(), infos.data(), static_cast<LONG>(ids.size()),
                                      &done, &node),
                      S_OK);
            if (done)
                return node;
        }
        ADD_FAILURE() << "the search did not end";
        return 0;
    }
};

TEST_F(MapFixture, MapRectSetsTheVisibleAndPaintableDisks)
{
    float x, y, w, h;
    tagSIZEL dot;
    m_math->GetMapRect(&x, &y, &w, &h, &dot);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 206);
    EXPECT_EQ(h, 206);
    EXPECT_EQ(dot.cx, 1);
    double rho = 0, coarse = 0;
    m_math->GetVisibleResolution(&rho);
    m_nodeInfo->GetSecondaryResolution(&coarse);
    EXPECT_DOUBLE_EQ(rho, 0.1);
    EXPECT_DOUBLE_EQ(coarse, 0.3);

    // The root anchored at points along the x axis: visible inside radius 0.9, paintable inside
    // radius 0.7.
    const NodeInfoHandle root = make();
    m_math->LayoutRoot(2 * kPi, 1, root);
    m_math->OrientRoot(0, root);
    const struct {
        double radius;
        BYTE visible, paintable;
    } rows[] = {{0.0, 1, 1}, {0.69, 1, 1}, {0.71, 1, 0}, {0.89, 1, 0}, {0.91, 0, 0}};
    for (const auto& row : rows) {
        BYTE visible = 9;
        m_math->MapNode(screen(row.radius), kCentre, 0.0, root, root, &visible);
        EXPECT_EQ(visible, row.visible) << row.radius;
        EXPECT_EQ(geometry(root).paintable, row.paintable) << row.radius;
        m_math->IsNodeVisible(root, &visible);
        EXPECT_EQ(visible, row.visible) << row.radius;
    }

    // A point outside the ellipse inscribed in the rectangle is pulled back inside the disk.
    BYTE visible = 9;
    m_math->MapNode(0, 0, 0.0, root, root, &visible);
    const MathViewData& v = *mathRecord(root)->view();
    EXPECT_NEAR(double(v.mappedX) * v.mappedX + double(v.mappedY) * v.mappedY, 0.94999, 1e-6);
    EXPECT_EQ(visible, 0);

    // A dot size with a zero part counts as one pixel.
    m_math->SetMapRect(10, 20, 300, 200, tagSIZEL{0, 4});
    m_math->GetMapRect(&x, &y, &w, &h, &dot);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    EXPECT_EQ(dot.cx, 1);
    EXPECT_EQ(dot.cy, 1);
}

// One drawing pass worked out by an independent script
// (tests/control/geometry/geometry_layout_map_ref.py): per node what GetNodeGeometry answers
// (paintable, x, y, and the room's x, y, w, h when paintable), and per link from its parent the
// box of the link's arc.
struct MapCase {
    int anchor;
    float x, y;
    double stretch;
    float nodes[11][7];
    float links[10][4];
};
const MapCase kMapCases[] = {
#include "tests/control/geometry/geometry_layout_map_table.inc"
};

TEST_F(MapFixture, DrawingPassMatchesFiguresWorkedOutIndependently)
{
    // Rounding differences of the last bit in double precision are all that may separate the
    // two; a formula slip moves a figure by whole pixels.
    auto close = [](float actual, float expected) {
        return std::fabs(actual - expected) <= std::max(2e-3, 1e-5 * std::fabs(expected));
    };
    for (const MapCase& c : kMapCases) {
        SCOPED_TRACE(testing::Message() << "anchor " << c.anchor << " stretch " << c.stretch);
        // Each pass starts from a fresh layout: the anchored node's old place sets the focus.
        const std::vector<NodeInfoHandle> h = layOut(kTree, 2 * kPi, 0.0);
        mapAround(h, c.anchor, c.x, c.y, c.stretch);
        int paintable = 0;
        for (std::size_t i = 0; i < h.size(); ++i) {
            SCOPED_TRACE(i);
            const Geometry g = geometry(h[i]);
            const float* e = c.nodes[i];
            ASSERT_EQ(g.paintable, e[0]);
            paintable += g.paintable;
            EXPECT_PRED2(close, g.x, e[1]);
            EXPECT_PRED2(close, g.y, e[2]);
            if (g.paintable) {
                EXPECT_PRED2(close, g.spaceX, e[3]);
                EXPECT_PRED2(close, g.spaceY, e[4]);
                EXPECT_PRED2(close, g.spaceW, e[5]);
                EXPECT_PRED2(close, g.spaceH, e[6]);
            }
            if (i == 0)
                continue;
            float box[4], ends[4];
            m_math->GetLinkPosition(h[kTree.nodes[i].parent], h[i], &box[0], &box[1], &box[2],
                                    &box[3], &ends[0], &ends[1], &ends[2], &ends[3]);
            for (int k = 0; k < 4; ++k)
                EXPECT_PRED2(close, box[k], c.links[i - 1][k]) << "link box " << k;
        }
        EXPECT_GT(paintable, 1); // the table is worth something only if rooms were computed
    }
}

// The root is the node the view is anchored at until the user moves: it must get its room then,
// or it would be drawn as a dot in the middle of the control.
TEST_F(MapFixture, RootAnchoredAtTheCentreIsPaintable)
{
    const std::vector<NodeInfoHandle> h = layOut(kTree, 2 * kPi, 0.0);
    mapAround(h, 0, kCentre, kCentre);
    const Geometry g = geometry(h[0]);
    EXPECT_EQ(g.paintable, 1);
    EXPECT_FLOAT_EQ(g.x, kCentre);
    EXPECT_FLOAT_EQ(g.y, kCentre);
    const double half = 100 * HalfRadius(mathRecord(h[0])->childRadius);
    EXPECT_NEAR(g.spaceX, kCentre - half, 1e-3);
    EXPECT_NEAR(g.spaceY, kCentre - half, 1e-3);
    EXPECT_NEAR(g.spaceW, 2 * half, 1e-3);
    EXPECT_NEAR(g.spaceH, 2 * half, 1e-3);
}

TEST_F(MapFixture, TheFocusMapsToTheCentreAtAnyStretch)
{
    const std::vector<NodeInfoHandle> h = layOut(kTree, 2 * kPi, 0.0);
    for (double stretch : {1.0, 2.0, 0.5}) {
        SCOPED_TRACE(stretch);
        mapAround(h, 9, kCentre, kCentre, stretch);
        const Geometry g = geometry(h[9]);
        EXPECT_NEAR(g.x, kCentre, 1e-3);
        EXPECT_NEAR(g.y, kCentre, 1e-3);
        EXPECT_EQ(g.paintable, 1);
        EXPECT_TRUE(finite(g.spaceW) && g.spaceW > 0 && finite(g.spaceH) && g.spaceH > 0);
        // The node's room surrounds it.
        EXPECT_LT(g.spaceX, g.x);
        EXPECT_GT(g.spaceX + g.spaceW, g.x);
        for (NodeInfoHandle n : h) {
            const Geometry o = geometry(n);
            EXPECT_TRUE(finite(o.x) && finite(o.y));
        }
    }
    // Anchored elsewhere, the focus sits at that point.
    mapAround(h, 2, 150, 60, 1.5);
    EXPECT_NEAR(geometry(h[2]).x, 150, 1e-3);
    EXPECT_NEAR(geometry(h[2]).y, 60, 1e-3);
}

TEST_F(MapFixture, WithoutStretchTheMappingKeepsLayoutPositions)
{
    const std::vector<NodeInfoHandle> h = layOut(kTree, kPi / 2, kPi);
    const MathViewData sibling = *mathRecord(h[5])->view();
    // Anchoring moves only the anchored node, to the point, and turns it.
    BYTE visible = 0;
    m_math->MapNode(screen(0.25), screen(-0.5), 0.0, h[4], h[0], &visible);
    EXPECT_EQ(mathRecord(h[4])->view()->position, Complex(0.25, -0.5));
    EXPECT_NEAR(std::abs(mathRecord(h[4])->view()->orientation), 1.0, 1e-12);
    EXPECT_EQ(mathRecord(h[5])->view()->position, sibling.position);
    EXPECT_EQ(mathRecord(h[5])->view()->orientation, sibling.orientation);

    BYTE precise = 0;
    for (int i = 8; i <= 10; ++i) {
        m_math->MapChild(h[4], h[i], &visible, &precise);
        const MathViewData& v = *mathRecord(h[i])->view();
        EXPECT_EQ(v.mappedX, static_cast<float>(v.position.real()));
        EXPECT_EQ(v.mappedY, static_cast<float>(v.position.imag()));
    }
}

TEST_F(MapFixture, MapParentUndoesMapChild)
{
    const std::vector<NodeInfoHandle> h = layOut(kTree, 2 * kPi, 0.0);
    mapAround(h, 9, 120, 90, 1.0);
    const NodeInfoHandle scratch = make();
    for (std::size_t i = 1; i < h.size(); ++i) {
        SCOPED_TRACE(i);
        const NodeInfoHandle parent = h[kTree.nodes[i].parent];
        // The scratch record takes the parent's values and keeps view data of its own.
        MathViewData* own = mathRecord(scratch)->view();
        *mathRecord(scratch) = *mathRecord(parent);
        mathRecord(scratch)->setView(own);
        BYTE visible = 0, precise = 0;
        m_math->MapParent(h[i], scratch, &visible, &precise);
        EXPECT_EQ(precise, 1);
        const MathViewData &got = *mathRecord(scratch)->view(), &want = *mathRecord(parent)->view();
        EXPECT_NEAR(std::abs(got.position - want.position), 0, 1e-9);
        EXPECT_NEAR(std::abs(got.orientation - want.orientation), 0, 1e-9);
    }
}

TEST_F(MapFixture, LinkBoxHoldsTheArcThroughBothEnds)
{
    const std::vector<NodeInfoHandle> h = layOut(kTree, 2 * kPi, 0.0);
    mapAround(h, 2, 130, 110);
    for (auto [from, to] : {std::pair{4, 9}, std::pair{2, 0}, std::pair{0, 7}}) {
        SCOPED_TRACE(to);
        float x, y, w, hh, sx, sy, dx, dy;
        m_math->GetLinkPosition(h[from], h[to], &x, &y, &w, &hh, &sx, &sy, &dx, &dy);
        const Geometry a = geometry(h[from]), b = geometry(h[to]);
        EXPECT_EQ(sx, a.x);
        EXPECT_EQ(sy, a.y);
        EXPECT_EQ(dx, b.x);
        EXPECT_EQ(dy, b.y);
        // Both ends lie on the circle the box holds (the rectangle is square here).
        const double cx = x + w / 2.0, cy = y + hh / 2.0, r = w / 2.0;
        EXPECT_NEAR(w, hh, 1e-3 * w);
        EXPECT_NEAR(std::hypot(sx - cx, sy - cy), r, 1e-3 * r + 1e-2);
        EXPECT_NEAR(std::hypot(dx - cx, dy - cy), r, 1e-3 * r + 1e-2);
    }
}

TEST_F(MapFixture, StretchOfADrag)
{
    const struct {
        float x, y, px, py;
        double stretch;
    } rows[] = {
        {screen(0.5), kCentre, kCentre, screen(0.5), 1.0}, // one radius
        {screen(0.5), kCentre, screen(0.25), kCentre, 2.5},
        {kCentre, kCentre, kCentre, kCentre, 1.0}, // both at the centre: no stretch, not 0 / 0
    };
    for (const auto& row : rows) {
        double s = 0;
        ASSERT_EQ(m_math->CalcStretch(row.x, row.y, row.px, row.py, &s), S_OK);
        EXPECT_DOUBLE_EQ(s, row.stretch);
    }
}

TEST_F(MapFixture, TrajectoryOfANodeToAPoint)
{
    const std::vector<NodeInfoHandle> h = layOut(kTree, 2 * kPi, 0.0);
    const NodeInfoHandle node = h[3];
    const struct {
        double from;
        LONG frames;
    } counts[] = {{0.0, 1}, {0.5, 5}, {0.9, 12}};
    BYTE visible = 0;
    for (const auto& row : counts) {
        m_math->MapNode(screen(row.from), kCentre, 0.0, node, h[0], &visible);
        LONG steps = 0;
        m_math->MapNodeTrajectory(node, kCentre, kCentre, 0.0, &steps, nullptr);
        EXPECT_EQ(steps, row.frames) << row.from;
        // A negative count is a question for the count too, never an index.
        steps = -3;
        m_math->MapNodeTrajectory(node, kCentre, kCentre, 0.0, &steps, nullptr);
        EXPECT_EQ(steps, row.frames) << row.from;
    }

    // Five frames from 0.5 to the centre, stretched at first: the frames run along the axis
    // towards the target, the last one on it, and the stretch is back to 1.
    m_math->MapNode(screen(0.5), kCentre, 2.0, node, h[0], &visible);
    std::vector<NodeInfoHandle> frames{make(), make(), make(), make(), make()};
    LONG steps = 5;
    m_math->MapNodeTrajectory(node, kCentre, kCentre, 3.0, &steps, frames.data());
    EXPECT_EQ(steps, 5);
    double last = 0.5;
    for (NodeInfoHandle f : frames) {
        const Geometry g = geometry(f);
        const double r = (g.x - kCentre) / 100.0;
        EXPECT_LT(r, last);
        EXPECT_NEAR(g.y, kCentre, 1e-4);
        last = r;
    }
    EXPECT_NEAR(geometry(frames.back()).x, kCentre, 1e-4);
    // Frames are copies: clearing one leaves the node alone.
    const MathViewData before = *mathRecord(node)->view();
    m_math->ClearViewData(frames[0]);
    EXPECT_EQ(mathRecord(frames[0])->view(), nullptr);
    ASSERT_NE(mathRecord(node)->view(), nullptr);
    EXPECT_NE(mathRecord(frames[1])->view(), mathRecord(node)->view());
    EXPECT_EQ(mathRecord(node)->view()->position, before.position);
    EXPECT_EQ(mathRecord(node)->view()->mappedX, before.mappedX);
    BYTE precise = 0;
    m_math->MapChild(h[0], h[6], &visible, &precise);
    EXPECT_EQ(mathRecord(h[6])->view()->mappedX,
              static_cast<float>(mathRecord(h[6])->view()->position.real()));
}

TEST_F(MapFixture, ADragKeepsItsGripWhileItGoesOn)
{
    const std::vector<NodeInfoHandle> h = layOut(kTree, 2 * kPi, 0.0);
    mapAround(h, 0, kCentre, kCentre);
    const NodeInfoHandle node = h[4];
    const Geometry start = geometry(node);
    std::vector<NodeInfoHandle> frames{make(), make(), make()};

    // Grabbed on the node itself, the node follows the pointer exactly.
    LONG steps = 3;
    m_math->MapPointTrajectory(start.x, start.y, 90, 120, 0.0, node, &steps, frames.data());
    EXPECT_NEAR(geometry(frames.back()).x, 90, 1e-3);
    EXPECT_NEAR(geometry(frames.back()).y, 120, 1e-3);

    // Going on from where it stopped keeps the grip, though the node's own record was not moved.
    m_math->MapPointTrajectory(90, 120, 70, 140, 0.0, node, &steps, frames.data());
    EXPECT_NEAR(geometry(frames.back()).x, 70, 1e-3);
    EXPECT_NEAR(geometry(frames.back()).y, 140, 1e-3);

    // A new drag from elsewhere takes a new grip: the node keeps its offset from the pointer.
    m_math->MapPointTrajectory(kCentre, kCentre, 113, 103, 0.0, node, &steps, frames.data());
    EXPECT_GT(std::hypot(geometry(frames.back()).x - 113, geometry(frames.back()).y - 103), 5);
}

TEST_F(MapFixture, NearestNodeSearch)
{
    const std::vector<NodeInfoHandle> h = layOut(kTree, 2 * kPi, 0.0);
    for (double stretch : {1.0, 1.8}) {
        SCOPED_TRACE(stretch);
        mapAround(h, 4, 110, 100, stretch);
        // A point on each node, and points a little off it, find that node.
        for (std::size_t i = 0; i < h.size(); ++i) {
            const Geometry g = geometry(h[i]);
            EXPECT_EQ(nearest(h, g.x, g.y), TreeNodeId(i + 1)) << "on node " << i;
            EXPECT_EQ(nearest(h, g.x + 1.5f, g.y - 1.0f), TreeNodeId(i + 1)) << "near node " << i;
        }
    }

    // A leaf query with the second slot spent ends the search at once, and the iterator is gone.
    FnnIteratorHandle it = 0;
    m_math->FnnBegin(1, h[0], kCentre, kCentre, &it);
    BYTE done = 0;
    TreeNodeId node = 0;
    EXPECT_EQ(m_math->FnnNext(it, nullptr, nullptr, 0, &done, &node), S_OK);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(node, 1);
    EXPECT_EQ(m_math->FnnNext(it, nullptr, nullptr, 0, &done, &node), E_HANDLE);
}

// A child shrunk to nothing while an edit animates has no width beside it; its room on screen
// used to come out as NaN.
TEST_F(MapFixture, ShrunkChildHasAnEmptyRoomOnScreen)
{
    const NodeInfoHandle root = make();
    std::vector<NodeInfoHandle> kids{make(), make(), make()};
    m_math->LayoutRoot(2 * kPi, 1, root);
    double angles[3] = {0, 0, 0}, radii[3] = {0.7, 0.0, 0.7};
    BYTE again = 0, visible = 0, precise = 0;
    m_math->LayoutChildren(root, 3, angles, radii, kids.data(), &again);
    m_math->OrientRoot(0, root);
    m_math->MapNode(kCentre, kCentre, 0.0, root, root, &visible);
    for (NodeInfoHandle k : kids)
        m_math->MapChild(root, k, &visible, &precise);
    const Geometry shrunk = geometry(kids[1]);
    EXPECT_EQ(shrunk.paintable, 1);
    EXPECT_EQ(shrunk.spaceW, 0);
    EXPECT_EQ(shrunk.spaceH, 0);
    EXPECT_TRUE(finite(shrunk.spaceX) && finite(shrunk.spaceY));
    EXPECT_GT(geometry(kids[0]).spaceW, 0);
}

TEST_F(MapFixture, ClearedViewDataReadsAsUnmapped)
{
    const std::vector<NodeInfoHandle> h = layOut(kTree, 2 * kPi, 0.0);
    mapAround(h, 0, kCentre, kCentre);
    ASSERT_EQ(geometry(h[4]).paintable, 1);
    m_math->ClearViewData(h[4]);
    const Geometry g = geometry(h[4]);
    EXPECT_EQ(g.paintable, 0);
    EXPECT_EQ(g.x, screen(1.0));
    EXPECT_EQ(g.y, kCentre);
    BYTE visible = 1;
    m_math->IsNodeVisible(h[4], &visible);
    EXPECT_EQ(visible, 0);
}

// A control only a few pixels wide or high leaves no room for the disk inside its border: the
// half-size was divided by as it stood, giving infinities, NaNs (which then became integers in
// the painter) and, below that, a mirrored view where everything counted as visible.
TEST_F(MapFixture, DegenerateViewSizesShowNothingAndStayFinite)
{
    const std::vector<NodeInfoHandle> h = layOut(kTree, 2 * kPi, 0.0);
    const struct {
        float w, h;
        tagSIZEL dot;
    } sizes[] = {{0, 0, {0, 0}},   {6, 6, {1, 1}},        {6, 300, {1, 1}}, {300, 6, {1, 1}},
                 {4, 4, {1, 1}},   {7, 7, {1, 1}},        {20, 20, {1, 1}}, {-10, -10, {1, 1}},
                 {60, 60, {5, 5}}, {1e-3f, 1e-3f, {1, 1}}};
    std::vector<NodeInfoHandle> frames{make(), make()};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.w << " x " << size.h);
        m_math->SetMapRect(0, 0, size.w, size.h, size.dot);
        double rho = 0;
        m_math->GetVisibleResolution(&rho);
        EXPECT_EQ(rho, 1.0);
        mapAround(h, 4, size.w / 2, size.h / 2, 1.3);
        for (std::size_t i = 0; i < h.size(); ++i) {
            BYTE visible = 1;
            m_math->IsNodeVisible(h[i], &visible);
            EXPECT_EQ(visible, 0);
            const Geometry g = geometry(h[i]);
            EXPECT_EQ(g.paintable, 0);
            EXPECT_TRUE(finite(g.x) && finite(g.y));
            if (i > 0) {
                float v[10];
                m_math->GetLinkPosition(h[kTree.nodes[i].parent], h[i], &v[0], &v[1], &v[2], &v[3],
                                        &v[4], &v[5], &v[6], &v[7]);
                for (int k = 0; k < 8; ++k)
                    EXPECT_TRUE(finite(v[k]));
            }
        }
        double s = 0;
        m_math->CalcStretch(1, 1, 2, 2, &s);
        EXPECT_TRUE(std::isfinite(s));
        LONG steps = 0;
        m_math->MapNodeTrajectory(h[9], 1, 1, 0.0, &steps, nullptr);
        EXPECT_GE(steps, 1);
        steps = 2;
        m_math->MapNodeTrajectory(h[9], 1, 1, 0.0, &steps, frames.data());
        EXPECT_TRUE(finite(geometry(frames[0]).x) && finite(geometry(frames[1]).y));
        EXPECT_NE(nearest(h, 1, 1), 0);
    }

    // Just large enough for a small disk: the node at the centre shows again.
    m_math->SetMapRect(0, 0, 40, 40, tagSIZEL{1, 1});
    mapAround(h, 0, 20, 20);
    BYTE visible = 0;
    m_math->IsNodeVisible(h[0], &visible);
    EXPECT_EQ(visible, 1);
}

} // namespace
