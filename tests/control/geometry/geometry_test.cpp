// SPDX-License-Identifier: MIT
// Disk primitives: the closed formulas and the motions built from them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "control/geometry/moebius.h"

using namespace arbrix;

namespace {

constexpr double kPi = std::numbers::pi;

::testing::AssertionResult near(Complex actual, Complex expected, double tol = 1e-12)
{
    if (std::abs(actual - expected) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.real() << ", " << actual.imag() << ") is not within " << tol << " of ("
           << expected.real() << ", " << expected.imag() << ")";
}

// Points and motions drawn inside the disk, from a fixed seed.
class DiskSampler {
public:
    Complex point(double maxRadius)
    {
        return std::polar(maxRadius * std::sqrt(m_unit(m_rng)), 2 * kPi * m_unit(m_rng));
    }
    Moebius motion() { return Moebius(point(0.9), std::polar(1.0, 2 * kPi * m_unit(m_rng))); }
    double uniform(double lo, double hi) { return lo + (hi - lo) * m_unit(m_rng); }

private:
    std::mt19937_64 m_rng{20240611};
    std::uniform_real_distribution<double> m_unit{0.0, 1.0};
};

TEST(Moebius, EdgeCases)
{
    const Complex z(0.31, -0.52);
    EXPECT_EQ(Moebius().Apply(z), z);
    EXPECT_TRUE(near(Moebius::Translation(z).Apply(z), kZero, 0));

    const Moebius m(Complex(0.4, 0.2), Complex(0.6, 0.8));
    for (const Moebius& id :
         {Moebius::Compose(Moebius::Inverse(m), m), Moebius::Compose(m, Moebius::Inverse(m))}) {
        EXPECT_TRUE(near(id.P(), kZero));
        EXPECT_TRUE(near(id.O(), kOne));
    }

    // The rotation is kept at modulus 1 whatever it was built with.
    EXPECT_EQ(Moebius(0.1, 0.0, 2.0, 0.0).O(), kOne);
    EXPECT_EQ(Moebius(0.1, 0.0, 2.0, 0.0).P(), Complex(0.1, 0.0));
    EXPECT_DOUBLE_EQ(std::abs(Moebius(kZero, Complex(3.0, -4.0)).O()), 1.0);

    // n = 1 gives the motion itself, for a rotation-like and a translation-like motion.
    for (const Moebius& mm : {m, Moebius(Complex(0.5, 0.0), kOne)}) {
        const Moebius r = Moebius::Root(mm, 1);
        EXPECT_TRUE(near(r.P(), mm.P()));
        EXPECT_TRUE(near(r.O(), mm.O()));
    }
}

TEST(Moebius, FromPointsCarriesAToBInCsFrame)
{
    const Complex a(0.2, 0.1), b(-0.3, 0.45), c(0.1, -0.2);
    const Moebius f = Moebius::FromPoints(a, b, c);
    EXPECT_TRUE(near(f.Apply(a), b));
    // With c at the origin it is a pure translation.
    EXPECT_TRUE(near(Moebius::FromPoints(a, b, kZero).O(), kOne));
}

TEST(DiskPrimitives, EdgeCases)
{
    const Complex b(0.3, -0.4);
    const GeodesicPoint g = GeodesicStep(kZero, b);
    EXPECT_TRUE(near(g.point, b));
    EXPECT_TRUE(near(g.direction, UnitDirection(b)));

    const GeodesicPoint still = GeodesicStep(Complex(0.5, 0.5), kZero);
    EXPECT_EQ(still.point, Complex(0.5, 0.5));
    EXPECT_EQ(still.direction, kZero);

    // Three-argument form: length times direction.
    const GeodesicPoint g3 = GeodesicStep(Complex(0.1, 0.2), Complex(0.0, 1.0), 0.5);
    const GeodesicPoint g2 = GeodesicStep(Complex(0.1, 0.2), Complex(0.0, 0.5));
    EXPECT_EQ(g3.point, g2.point);
    EXPECT_EQ(g3.direction, g2.direction);

    // Two points on one diameter: the determinant 0 becomes +1e-6.
    const GeodesicCircle onDiameter = GeodesicCentre(Complex(0.2, 0.2), Complex(-0.5, -0.5));
    EXPECT_TRUE(onDiameter.positive);
    EXPECT_TRUE(near(onDiameter.centre, Complex(-840000.0, 840000.0), 1e-3));
    // A small negative determinant is not kept negative either.
    EXPECT_TRUE(GeodesicCentre(Complex(0.5, 0.0), Complex(-0.5, -1e-7)).positive);
    EXPECT_FALSE(GeodesicCentre(Complex(0.0, 0.5), Complex(0.5, 0.0)).positive);

    for (double r : {0.0, 0.3, 0.9, 0.99999}) {
        const Complex z = std::polar(r, 1.1);
        EXPECT_EQ(RadialStretch(z, 1.0), z);
    }
    EXPECT_EQ(RadialStretch(kZero, 5.0), kZero);
    EXPECT_GT(std::abs(RadialStretch(Complex(0.5, 0.0), 2.0)), 0.5);
    EXPECT_LT(std::abs(RadialStretch(Complex(0.5, 0.0), 0.5)), 0.5);

    EXPECT_DOUBLE_EQ(HalfRadius(0.6), 1.0 / 3.0);
    EXPECT_EQ(HalfRadius(0.0), 0.0);

    EXPECT_TRUE(near(Rotate(kI, kPi / 2, true), Complex(-1.0, 0.0)));
    EXPECT_TRUE(near(Rotate(kI, kPi / 2, false), kOne));

    EXPECT_EQ(UnitDirection(kZero), kZero);
    EXPECT_TRUE(near(UnitDirection(Complex(3.0, 4.0)), Complex(0.6, 0.8)));
}

// The circle through a and b meets the unit circle at right angles: |c|^2 = radius^2 + 1.
TEST(DiskPrimitives, GeodesicCentreIsOrthogonalToTheRim)
{
    DiskSampler s;
    for (int i = 0; i < 500; ++i) {
        const Complex a = s.point(0.95), b = s.point(0.95);
        if (std::abs(a.real() * b.imag() - a.imag() * b.real()) < 1e-3)
            continue;
        const Complex c = GeodesicCentre(a, b).centre;
        EXPECT_NEAR(std::abs(a - c), std::abs(b - c), 1e-9 * std::abs(c));
        EXPECT_NEAR(std::norm(c), std::norm(a - c) + 1.0, 1e-9 * std::norm(c));
    }
}

TEST(DiskPrimitives, MotionsAgreeAndStayInsideTheDisk)
{
    DiskSampler s;
    for (int i = 0; i < 4000; ++i) {
        const Moebius m1 = s.motion(), m2 = s.motion();
        const Complex z = s.point(0.99);
        const Complex both = m1.Apply(m2.Apply(z));
        EXPECT_TRUE(near(Moebius::Compose(m1, m2).Apply(z), both, 1e-9)) << "sample " << i;
        EXPECT_LT(std::norm(m1.Apply(z)), 1.0);
        EXPECT_LT(std::norm(both), 1.0);
        EXPECT_TRUE(near(Moebius::Inverse(m1).Apply(m1.Apply(z)), z, 1e-9));

        const int n = 1 + i % 12;
        const Moebius root = Moebius::Root(m1, n);
        Moebius acc;
        for (int k = 0; k < n; ++k)
            acc = Moebius::Compose(root, acc);
        EXPECT_TRUE(near(acc.Apply(z), m1.Apply(z), 1e-8)) << "sample " << i << ", n " << n;

        // The geodesic step against its defining formulas: b carried to a, and the rim point
        // reached from a in b's direction seen again from the new point.
        const Complex a = s.point(0.95);
        const Complex b = s.uniform(0.0, 0.99) * UnitDirection(s.point(1.0));
        const GeodesicPoint g = GeodesicStep(a, b);
        const Complex r = (a + b) / (kOne + std::conj(a) * b);
        const Complex x = (a + UnitDirection(b)) / (kOne + std::conj(a) * UnitDirection(b));
        EXPECT_TRUE(near(g.point, r, 1e-12));
        EXPECT_TRUE(near(g.direction, (x - r) / (kOne - std::conj(r) * x), 1e-9));
        EXPECT_LT(std::norm(g.point), 1.0);
        EXPECT_NEAR(std::abs(g.direction), 1.0, 1e-9);

        EXPECT_LT(std::norm(RadialStretch(z, s.uniform(0.05, 20.0))), 1.0);
    }
}

TEST(DiskPrimitives, ArcSideTestFollowsTheSignRules)
{
    struct Row {
        double a, b, c, d;
        bool expected;
    } rows[] = {
        {1, 1, -1, 1, false},  // c <= 0 and d >= 0 flips the sign
        {-1, 1, 1, 1, true},   // a < 0 negates c and s, then the flip
        {1, 1, 1, -1, true},   // d <= 0 with c > 0 keeps s
        {1, 1, 1, 2, false},   // b < d: f = -1
        {1, 3, 1, 2, true},    // b >= d: f = 1
        {1, 1, -1, -2, true},  // c < 0 and -d > b: f = 1
        {1, 3, -1, -2, false}, // c < 0 and -d <= b: f = -1
        {1, -1, 1, -2, true},  // b < 0 negates b, d and s; then b < d gives f = -1
    };
    for (const Row& r : rows)
        EXPECT_EQ(ArcSideTest(r.a, r.b, r.c, r.d), r.expected)
            << r.a << " " << r.b << " " << r.c << " " << r.d;
}

} // namespace
