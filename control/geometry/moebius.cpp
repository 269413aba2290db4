// SPDX-License-Identifier: MIT
#include "control/geometry/moebius.h"

#include <cmath>

namespace arbrix {

// `o` must not be 0. Dividing by its modulus keeps rounding errors from building up through chains
// of Compose.
Moebius::Moebius(Complex p, Complex o)
    : m_p(p)
    , m_o(o / std::abs(o))
{}

Moebius Moebius::Translation(Complex z)
{
    return Moebius(-z, kOne);
}

// P comes out as the image of 0 under both motions: two translations with P = 0.5 give 1 / 1.25 =
// 0.8.
Moebius Moebius::Compose(const Moebius& outer, const Moebius& inner)
{
    const Complex p1 = outer.m_p, o1 = outer.m_o, p2 = inner.m_p, o2 = inner.m_o;
    const Complex den = kOne + o1 * std::conj(p1) * p2;
    return Moebius((o1 * p2 + p1) / den, o2 * (o1 + p1 * std::conj(p2)) / den);
}

Moebius Moebius::Inverse(const Moebius& m)
{
    const Complex oc = std::conj(m.m_o);
    return Moebius(-oc * m.m_p, oc);
}

// `b` is used as given while `a` first goes through t, so applying the result to `a` gives `b`.
Moebius Moebius::FromPoints(Complex a, Complex b, Complex c)
{
    const Moebius t = Translation(c);
    const Complex a1 = t.Apply(a);
    const Complex q = a1 * b;
    const Complex e = b - a1;
    const double n = 1.0 - std::norm(q);
    // Solves (a1 + P) / (1 + conj(P) a1) = b for P, a 2x2 real system in P's two parts.
    const Complex p((e * (kOne + std::conj(q))).real() / n, (e * (kOne - std::conj(q))).imag() / n);
    return Compose(Moebius(p, kOne), t);
}

Moebius Moebius::Root(const Moebius& m, int n)
{
    const double a2 = std::norm(m.m_p);
    const double b2 = std::norm(m.m_o - kOne);
    const double c2 = std::norm(m.m_o + kOne);
    const double d = 4.0 * a2 - b2;
    double q, e, s;
    if (d <= -1e-6) {
        // The motion has a fixed point inside the disk: a rotation about it, split by angle.
        const double t = std::atan2(std::sqrt(-d), std::sqrt(c2));
        const double w = std::tan(t / n);
        q = w * w * b2 / -d;
        e = q + 1.0;
        s = std::sqrt(4.0 * q / (e * b2));
    } else {
        // A translation along an axis (or nearly parabolic): split by hyperbolic length.
        const double r = b2 / c2;
        double h;
        if (d >= 1e-6) {
            const double v = std::sqrt(d / c2);
            // For P = 0.8, O = 1 and n = 2, v is 0.8, tanh(atanh(0.8) / 2) is 0.5 and h is 0.625,
            // so the root's P is 0.625 * 0.8 = 0.5.
            h = std::tanh(std::atanh(v) / n) / v;
        } else {
            // The limit of the formula above as v goes to 0, where it would divide 0 by 0.
            h = 1.0 / n;
        }
        q = h * h * r;
        e = q + 1.0;
        s = std::sqrt((r + 1.0) / e) * h;
    }
    // q is a squared tangent, which loses the sense of the turn; the sign of O's imaginary part
    // restores it.
    const double g = m.m_o.imag() < 0.0 ? -1.0 : 1.0;
    const Complex o1((1.0 - q) / e, g * 2.0 * std::sqrt(q) / e);
    return Moebius(s * m.m_p * std::sqrt(o1 / m.m_o), o1);
}

GeodesicCircle GeodesicCentre(Complex a, Complex b)
{
    double d = 2.0 * (b.imag() * a.real() - b.real() * a.imag());
    // Near a diameter d becomes +1e-6 whatever its sign was, which keeps the divisions below
    // finite.
    if (std::fabs(d) < 1e-6)
        d = 1e-6;
    const double ka = (std::norm(a) + 1.0) / d;
    const double kb = (std::norm(b) + 1.0) / d;
    return {Complex(ka * b.imag() - kb * a.imag(), kb * a.real() - ka * b.real()), d > 0.0};
}

Complex RadialStretch(Complex z, double s)
{
    if (s == 1.0)
        return z;
    const double q = std::norm(z);
    const double d = 1.0 - q;
    // Multiplies r / (1 - r * r) by s: for r = 0.5 and s = 2 it goes from 0.667 to 1.333, which is
    // a radius of about 0.693. A rim point gets k = 1 for positive s and stays where it is.
    const double k = 2.0 * s / (std::sqrt(d * d + 4.0 * q * s * s) + d);
    return k * z;
}

// `a` counts only by its sign. A negative `a` or `b` is folded away by negating `c` or `d` and
// flipping s. For (1, 2, 3, 1) the result is true because b >= d; for (1, 2, 3, 3) it is false.
bool ArcSideTest(double a, double b, double c, double d)
{
    int s = 1;
    if (a < 0) {
        c = -c;
        s = -1;
    }
    if (b < 0) {
        b = -b;
        d = -d;
        s = -s;
    }
    if (c <= 0 && d >= 0)
        return -s > 0;
    int f = 1;
    if (c < 0) {
        if (-d <= b)
            f = -1;
    } else if (d <= 0) {
        return s > 0;
    } else if (b < d) {
        f = -1;
    }
    return f * s > 0;
}

} // namespace arbrix
