// SPDX-License-Identifier: MIT
// Rigid motions of the Poincaré disk and the closed formulas the layout, the mapping and the link
// geometry rest on. Points are complex numbers of modulus below 1; all arithmetic is in double
// precision. Nothing here checks that points stay inside the disk: callers clamp them first.
//
//   Moebius toOrigin = Moebius::Translation(p);      // carries p to 0
//   Complex q = toOrigin.Apply(z);
//   auto [r, dir] = GeodesicStep(p, direction, 0.3); // walk 0.3 (disk radius) from p
#pragma once

#include <cmath>
#include <complex>

namespace arbrix {

using Complex = std::complex<double>;

inline constexpr Complex kOne{1.0, 0.0};
inline constexpr Complex kZero{0.0, 0.0};
inline constexpr Complex kI{0.0, 1.0};

// The disk automorphism z -> (O z + P) / (1 + conj(P) O z): a translation point P (|P| < 1) and a
// rotation O kept at modulus 1. Default-constructed, it is the identity.
class Moebius {
public:
    Moebius() = default;
    // Stores P as given and O divided by its modulus.
    Moebius(Complex p, Complex o);
    Moebius(double px, double py, double ox, double oy)
        : Moebius({px, py}, {ox, oy})
    {}

    Complex P() const { return m_p; }
    Complex O() const { return m_o; }

    // The transform that carries z to the origin: (-z, 1).
    static Moebius Translation(Complex z);
    // First `inner`, then `outer`.
    static Moebius Compose(const Moebius& outer, const Moebius& inner);
    static Moebius Inverse(const Moebius& m);
    // The motion that moves a to b without rotating, seen from c: it is applied after c has been
    // carried to the origin, so the result takes a to b in c's frame (Translation(c) first).
    static Moebius FromPoints(Complex a, Complex b, Complex c);
    // One of n equal steps from the identity towards m: applying the root n times gives m.
    static Moebius Root(const Moebius& m, int n);

    Complex Apply(Complex z) const { return (m_o * z + m_p) / (kOne + std::conj(m_p) * m_o * z); }

private:
    Complex m_p = kZero;
    Complex m_o = kOne;
};

// Result of a step along a geodesic: the point reached and the unit direction there.
struct GeodesicPoint {
    Complex point;
    Complex direction;
};

// Walks from a by the displacement b (a vector at the origin carried to a). The direction is the
// unit direction of the geodesic at the new point; 0 when b is 0.
inline GeodesicPoint GeodesicStep(Complex a, Complex b)
{
    // R = (a + b) / (1 + conj(a) b). The direction at R is where the rim point X reached from a
    // in b's direction lies seen from R, (X - R) / (1 - conj(R) X); composing the two motions
    // reduces it to u w / conj(w) with u = b / |b| and w = 1 + a conj(b), so one real division
    // serves both results (and the direction stays defined for a step that ends on the rim).
    const double len = std::sqrt(b.real() * b.real() + b.imag() * b.imag());
    if (len == 0.0)
        return {a, kZero};
    const Complex u = b * (1.0 / len);
    const Complex w = kOne + a * std::conj(b);
    const double inv = 1.0 / std::norm(w);
    return {(a + b) * w * inv, u * (w * w) * inv};
}
// Walks from a in the unit direction d by the disk length s.
inline GeodesicPoint GeodesicStep(Complex a, Complex d, double s)
{
    return GeodesicStep(a, s * d);
}

// Centre of the circle through a and b that meets the unit circle at right angles. `positive`
// tells the orientation; for two points on one diameter the circle degenerates and the centre
// lies far out on the perpendicular, with `positive` set.
struct GeodesicCircle {
    Complex centre;
    bool positive = false;
};
GeodesicCircle GeodesicCentre(Complex a, Complex b);

// Pushes z towards the rim (s > 1) or the centre (s < 1) along its radius; the origin stays fixed
// and s = 1 returns z itself.
Complex RadialStretch(Complex z, double s);

// Disk radius of the point half-way (in hyperbolic distance) between the origin and a point at
// disk radius x, 0 <= x < 1.
inline double HalfRadius(double x)
{
    return x / (std::sqrt(1.0 - x * x) + 1.0);
}

// z turned by the angle theta, counter-clockwise when `counterClockwise` is set.
inline Complex Rotate(Complex z, double theta, bool counterClockwise)
{
    const double phi = counterClockwise ? theta : -theta;
    return z * Complex(std::cos(phi), std::sin(phi));
}

// z scaled to modulus 1; 0 stays 0.
inline Complex UnitDirection(Complex z)
{
    const double len = std::sqrt(z.real() * z.real() + z.imag() * z.imag());
    return len == 0.0 ? kZero : z / len;
}

// Which side of a link's arc a point falls on, from four signed quantities the painter computes;
// true when the final sign is positive.
bool ArcSideTest(double a, double b, double c, double d);

} // namespace arbrix
