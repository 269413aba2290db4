// SPDX-License-Identifier: MIT
// The geometry component's records and layout, driven through IArMath as the walker drives it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "control/geometry/armath.h"
#include "platform/com/errorinfo.h"
#include "tests/control/geometry/mathfixture.h"

using namespace arbrix;
using arbrix::test::MathFixture;
using arbrix::test::TreeSpec;

namespace {

constexpr double kPi = std::numbers::pi;

struct Style {
    double angleWidth;
    double orientation;
};
// The layout styles as the control hands them over: a fraction of the full circle and an
// orientation. The node arrangement is a painter setting and leaves the geometry alone.
constexpr Style kRadial{2 * kPi, 0.0};
constexpr Style kTop{kPi / 2, kPi};
constexpr Style kLeft{kPi / 2, kPi / 2};
constexpr Style kRight{kPi / 2, 3 * kPi / 2};
constexpr Style kBottom{kPi / 2, 0.0};

constexpr int kAll = TreeSpec::kAllChildren;
const TreeSpec kOneChild{{-1, kAll}, {0, kAll}};
const TreeSpec kTwoChildren{{-1, kAll}, {0, kAll}, {0, kAll}};
// Seven children asking for room by their own child counts (two of them wide enough that their
// wedges, not their radii, set the gap between them); the fourth one's three children are laid
// out inside the wedge it got.
const TreeSpec kSevenChildren{{-1, kAll}, {0, 0}, {0, 10},   {0, 10},   {0, kAll}, {0, 0},
                              {0, 0},     {0, 8}, {4, kAll}, {4, kAll}, {4, kAll}};
const TreeSpec kChain{{-1, kAll}, {0, kAll}, {1, kAll}, {2, kAll}};

struct NodeFigures {
    float childRadius, angle, halfWedge, spaceRadius;
    Complex position;
};
struct LayoutCase {
    const char* name;
    Style style;
    const TreeSpec& tree;
    std::vector<NodeFigures> nodes; // in the tree's order
};

// Worked out by an independent script (tests/control/geometry/geometry_layout_ref.py) from the
// formulas.
const LayoutCase kLayoutCases[] = {
#include "tests/control/geometry/geometry_layout_table.inc"
};

TEST_F(MathFixture, LaysOutSmallTreesInEveryStyle)
{
    for (const LayoutCase& c : kLayoutCases) {
        SCOPED_TRACE(c.name);
        const std::vector<NodeInfoHandle> h =
            layOut(c.tree, c.style.angleWidth, c.style.orientation);
        ASSERT_EQ(h.size(), c.nodes.size());
        for (std::size_t i = 0; i < h.size(); ++i) {
            SCOPED_TRACE(i);
            const MathNodeRecord& r = *mathRecord(h[i]);
            const NodeFigures& e = c.nodes[i];
            // The stored single-precision values are exact.
            EXPECT_EQ(r.childRadius, e.childRadius);
            EXPECT_EQ(r.angle, e.angle);
            EXPECT_EQ(r.halfWedge, e.halfWedge);
            EXPECT_EQ(r.spaceRadius, e.spaceRadius);
            EXPECT_EQ(r.root(), i == 0 ? 1 : 0);
            ASSERT_NE(r.view(), nullptr);
            EXPECT_NEAR(r.view()->position.real(), e.position.real(), 1e-12);
            EXPECT_NEAR(r.view()->position.imag(), e.position.imag(), 1e-12);
            EXPECT_NEAR(std::abs(r.view()->orientation), 1.0, 1e-12);
        }
    }
}

TEST_F(MathFixture, RequestedSpaceGrowsWithTheChildCountUpToHalfACircle)
{
    const struct {
        LONG children;
        double angle;
    } rows[] = {{0, 0.0}, {1, 0.1 * kPi}, {3, 0.3 * kPi}, {10, kPi}, {250, kPi}, {-2, 0.0}};
    for (const auto& row : rows) {
        double angle = -1, radius = -1;
        ASSERT_EQ(m_math->GetRequestedSpace(row.children, &angle, &radius), S_OK);
        EXPECT_DOUBLE_EQ(angle, row.angle) << row.children;
        EXPECT_EQ(radius, 0.7);
    }
}

TEST_F(MathFixture, LayoutOfNoChildrenAndRepeatedLayout)
{
    const NodeInfoHandle root = make(), child = make();
    ASSERT_EQ(m_math->LayoutRoot(2 * kPi, 1, root), S_OK);
    BYTE again = 1;
    EXPECT_EQ(m_math->LayoutChildren(root, 0, nullptr, nullptr, nullptr, &again), S_OK);
    EXPECT_EQ(again, 0);
    EXPECT_EQ(mathRecord(root)->childRadius, 0.7f);
    mathRecord(child)->childRadius = 0.5f;
    EXPECT_EQ(m_math->LayoutChildren(child, 0, nullptr, nullptr, nullptr, &again), S_OK);
    EXPECT_EQ(mathRecord(child)->childRadius, 0.0f);

    // The first layout changes the children's wedges; the same layout again changes nothing.
    std::vector<NodeInfoHandle> kids{make(), make(), make()};
    for (BYTE expected : {1, 0}) {
        double angles[3], radii[3];
        for (double& a : angles)
            a = 0;
        for (double& r : radii)
            r = 0.7;
        again = 7;
        m_math->LayoutChildren(root, 3, angles, radii, kids.data(), &again);
        EXPECT_EQ(again, expected);
        // Radii hold the working gaps afterwards.
        EXPECT_DOUBLE_EQ(radii[1], 2 * std::sinh(0.7));
    }
    // Three leaves round the root: a third of the circle each (figures from the reference script).
    EXPECT_EQ(mathRecord(root)->childRadius, 0.324141741f);
    EXPECT_FLOAT_EQ(mathRecord(kids[0])->angle, static_cast<float>(-2 * kPi / 3));
    EXPECT_EQ(mathRecord(kids[1])->angle, 0.0f);
    EXPECT_EQ(mathRecord(kids[2])->halfWedge, static_cast<float>(kPi / 2));
    EXPECT_EQ(mathRecord(kids[2])->spaceRadius, 0.287707478f);
}

// A child placed on the rim has no geodesic direction left; it points away from the centre.
TEST_F(MathFixture, ChildOnTheRimPointsRadially)
{
    const NodeInfoHandle parent = make(), child = make();
    ASSERT_EQ(m_math->OrientRoot(0.0, parent), S_OK); // gives the record its view data
    MathNodeRecord& p = *mathRecord(parent);
    p.view()->position = Complex(0.5, 0.0);
    p.view()->orientation = kI;
    p.childRadius = 0.99999994f;
    ASSERT_EQ(m_math->OrientChild(parent, child), S_OK);
    const MathNodeRecord& c = *mathRecord(child);
    ASSERT_GT(std::norm(c.view()->position), 0.99999);
    EXPECT_EQ(c.view()->orientation, UnitDirection(c.view()->position));

    // Nearer in, the direction follows the geodesic instead.
    p.childRadius = 0.5f;
    m_math->OrientChild(parent, child);
    EXPECT_GT(std::abs(c.view()->orientation - UnitDirection(c.view()->position)), 0.1);
}

// Children that ask for no room at all (a subtree shrunk away while an edit animates) used to
// get 0 / 0 as their angle and an infinite room; they are spread evenly and get no room.
TEST_F(MathFixture, ZeroSizedChildrenGetFiniteAnglesAndNoRoom)
{
    const NodeInfoHandle root = make();
    m_math->LayoutRoot(2 * kPi, 1, root);
    std::vector<NodeInfoHandle> kids{make(), make(), make(), make()};
    double angles[4] = {0, 0, 0, 0}, radii[4] = {0, 0, 0, 0};
    BYTE again = 0;
    m_math->LayoutChildren(root, 4, angles, radii, kids.data(), &again);
    const float expected[4] = {static_cast<float>(-0.75 * kPi), static_cast<float>(-0.25 * kPi),
                               static_cast<float>(0.25 * kPi), static_cast<float>(0.75 * kPi)};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(mathRecord(kids[k])->angle, expected[k]);
        EXPECT_TRUE(std::isfinite(mathRecord(kids[k])->halfWedge));
    }

    // One shrunk child among grown ones: a finite angle and no room beside it.
    double angles2[3] = {0, 0, 0}, radii2[3] = {0.7, 0.0, 0.7};
    m_math->LayoutChildren(root, 3, angles2, radii2, kids.data(), &again);
    EXPECT_EQ(mathRecord(kids[1])->spaceRadius, 0.0f);
    EXPECT_EQ(mathRecord(kids[1])->angle, 0.0f);
}

// The spreading of one family worked out from the formulas with every value computed afresh:
// the geometry keeps values by their arguments, and must give these to the bit whatever it kept
// from the families before.
struct FamilyFigures {
    float childRadius;
    std::vector<float> angle, halfWedge, spaceRadius;
    BYTE again;
};
FamilyFigures spreadAfresh(float halfWedgeF, bool root, const std::vector<double>& angles,
                           std::vector<double> radii, const std::vector<float>& wedgesBefore)
{
    const std::size_t n = angles.size();
    FamilyFigures f{0, std::vector<float>(n), std::vector<float>(n), std::vector<float>(n), 0};
    if (n == 0) {
        f.childRadius = root ? 0.7f : 0.0f;
        return f;
    }
    const double halfWedge = halfWedgeF;
    std::vector<double> share(n);
    double total = 0, sPrev = 0, tPrev = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double s = std::sinh(radii[k]), t = std::tan(angles[k] * 0.25);
        const double a = s + sPrev, b = t + tPrev;
        const bool wedgeDecides = a <= b;
        const double gap = wedgeDecides ? b : a;
        share[k] = wedgeDecides ? t : s;
        const double prev = wedgeDecides ? tPrev : sPrev;
        if (k > 0 && prev < share[k - 1])
            share[k - 1] = prev;
        radii[k] = gap;
        total += gap;
        sPrev = s;
        tPrev = t;
    }
    const double last = std::max(sPrev, tPrev);
    total += last;
    share[n - 1] = std::min(share[n - 1], last);
    if (!(total > 0)) {
        for (std::size_t k = 0; k < n; ++k) {
            radii[k] = k == 0 ? 1.0 : 2.0;
            share[k] = 1.0;
        }
        total = 2.0 * static_cast<double>(n);
    }
    double ring = std::tanh(std::asinh(total / (2 * halfWedge)) * 0.5);
    if (!(ring > 0.3))
        ring = 0.3;
    f.childRadius = static_cast<float>(ring);
    double angle = -halfWedge;
    for (std::size_t k = 0; k < n; ++k) {
        angle += radii[k] / total * (2 * halfWedge);
        f.angle[k] = static_cast<float>(angle);
        const double theta = 2 * halfWedge * share[k] / total;
        const double clipped = std::min(theta, 3.141492653589793);
        const Complex e(std::cos(clipped), std::sin(clipped));
        double h = std::arg((e - ring) * std::conj(kOne - ring * e));
        if (h >= kPi / 2 || std::isnan(h))
            h = kPi / 2;
        if (std::fabs(wedgesBefore[k] - h) > 1e-05)
            f.again = 1;
        f.halfWedge[k] = static_cast<float>(h);
        double space = ring;
        if (theta <= kPi / 2) {
            if (theta > 0) {
                const double q = ((1 - ring * ring) / (2 * ring)) / std::sin(clipped);
                space = std::sqrt(q * q + 1) - q;
            } else {
                space = 0;
            }
        }
        f.spaceRadius[k] = static_cast<float>(space);
    }
    return f;
}

TEST_F(MathFixture, EveryFamilyIsSpreadAsTheFormulasGiveItWhateverCameBefore)
{
    // Many families through one geometry: repeated shapes (as a large tree has), shrinking and
    // growing factors, empty and wide families, far more distinct values than it keeps at once.
    std::mt19937 random(2718);
    const double factors[] = {1.0, 0.0, 0.5, 0.25, 1.0 / 3, 0.9};
    const float parentWedges[] = {static_cast<float>(kPi), static_cast<float>(kPi / 4),
                                  static_cast<float>(kPi / 2), 0.3f, 1e-3f};
    std::vector<NodeInfoHandle> kids;
    for (int i = 0; i < 40; ++i)
        kids.push_back(make());
    const NodeInfoHandle parent = make();
    for (int family = 0; family < 3000; ++family) {
        SCOPED_TRACE(family);
        const bool repeated = family % 3 == 0; // the same shape as a family before
        std::mt19937 shape(repeated ? 7 : static_cast<unsigned>(random()));
        const std::size_t n = shape() % (family % 50 == 0 ? 40 : 9);
        const bool root = shape() % 4 == 0;
        const float halfWedge = parentWedges[shape() % 5];
        std::vector<double> angles(n), radii(n);
        std::vector<float> before(n);
        for (std::size_t k = 0; k < n; ++k) {
            const LONG grandChildren = static_cast<LONG>(shape() % 13);
            ASSERT_EQ(m_math->GetRequestedSpace(grandChildren, &angles[k], &radii[k]), S_OK);
            if (shape() % 3 == 0) {
                const double factor = factors[shape() % 6];
                angles[k] *= factor;
                radii[k] *= factor;
            }
            before[k] = shape() % 2 ? mathRecord(kids[k])->halfWedge : 0.5f;
            mathRecord(kids[k])->halfWedge = before[k];
        }
        const FamilyFigures expected = spreadAfresh(halfWedge, root, angles, radii, before);

        MathNodeRecord& p = *mathRecord(parent);
        p.setRoot(root);
        p.halfWedge = halfWedge;
        BYTE again = 9;
        ASSERT_EQ(m_math->LayoutChildren(parent, static_cast<LONG>(n), angles.data(), radii.data(),
                                         kids.data(), &again),
                  S_OK);
        EXPECT_EQ(again, expected.again);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(p.childRadius),
                  std::bit_cast<std::uint32_t>(expected.childRadius));
        for (std::size_t k = 0; k < n; ++k) {
            const MathNodeRecord& c = *mathRecord(kids[k]);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(c.angle),
                      std::bit_cast<std::uint32_t>(expected.angle[k]))
                << k;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(c.halfWedge),
                      std::bit_cast<std::uint32_t>(expected.halfWedge[k]))
                << k;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(c.spaceRadius),
                      std::bit_cast<std::uint32_t>(expected.spaceRadius[k]))
                << k;
            EXPECT_EQ(c.root(), 0);
        }
    }
}

TEST(ExactMemo, KeptValuesAnswerOnlyTheArgumentsTheyWereComputedFor)
{
    internal::ExactMemo<2, 1> memo;
    int computed = 0;
    const auto sum = [&](const auto& x, double* v) {
        ++computed;
        v[0] = x[0] + x[1];
    };
    const double nan = std::nan("");
    const struct {
        double x, y;
        bool computes;
    } rows[] = {
        {1.0, 2.0, true},  {1.0, 2.0, false}, // kept
        {2.0, 1.0, true},                     // the same sum from other arguments
        {0.0, 5.0, true},  {-0.0, 5.0, true}, // equal but not the same bits
        {-0.0, 6.0, true},                    // the first argument as the last one asked
        {nan, 1.0, true},  {nan, 1.0, false}, // a NaN is kept by its bits
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.x << ", " << row.y);
        const int before = computed;
        const double v = *memo.get({row.x, row.y}, sum);
        EXPECT_EQ(computed - before, row.computes ? 1 : 0);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(v), std::bit_cast<std::uint64_t>(row.x + row.y));
    }
    // Far more arguments than places: whatever gives way is computed again, never mixed up.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(*memo.get({double(i), 0.5}, sum), double(i) + 0.5) << i;
}

TEST_F(MathFixture, RecordFactoryCountsAndAnswersItsReservedSlots)
{
    LONG count = -1;
    m_nodeInfo->GetNodeInfoCount(&count);
    EXPECT_EQ(count, 0);
    const NodeInfoHandle a = make(), b = make();
    m_nodeInfo->GetNodeInfoCount(&count);
    EXPECT_EQ(count, 2);
    // A record starts zeroed: no view, position read as (1, 0).
    EXPECT_EQ(mathRecord(a)->root(), 0);
    EXPECT_EQ(mathRecord(a)->view(), nullptr);
    EXPECT_EQ(m_nodeInfo->DeleteNodeInfo(0), S_OK);
    m_nodeInfo->GetNodeInfoCount(&count);
    EXPECT_EQ(count, 2);
    forget(b);
    m_nodeInfo->GetNodeInfoCount(&count);
    EXPECT_EQ(count, 1);

    BYTE flag = 9;
    EXPECT_EQ(m_nodeInfo->GetNodeInfoFlag(&flag), S_OK);
    EXPECT_EQ(flag, 0);
    LONG value = 9;
    EXPECT_EQ(m_nodeInfo->ReservedQuery(a, 0, &value), moduleError(16385));
    EXPECT_EQ(value, 0);
    plat::com::ErrorRecord e;
    ASSERT_TRUE(plat::com::takeErrorInfo(e));
    EXPECT_EQ(e.iid, IArNodeInfo::iid);
    EXPECT_EQ(e.description, plat::com::Bstr(u"All or part of the method is not yet implemented"));
    EXPECT_EQ(e.source, plat::com::Bstr(u"Arbrix2.ArMath.1"));
    EXPECT_EQ(m_nodeInfo->ReservedTest(a, 0, &flag), moduleError(16385));
    EXPECT_EQ(flag, 1);

    // The record factory is the object's IArNodeInfo; IArMath is the same object.
    plat::com::ComPtr<IArNodeInfo> plain = m_math.as<IArNodeInfo>();
    EXPECT_EQ(static_cast<IArNodeInfo*>(m_nodeInfo.get()), plain.get());
    EXPECT_TRUE(plat::com::sameObject(plain.get(), m_math.get()));

    double v = 0;
    m_nodeInfo->SetSecondaryResolution(0.25);
    m_nodeInfo->GetSecondaryResolution(&v);
    EXPECT_EQ(v, 0.25);
}

} // namespace
