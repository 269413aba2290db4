// SPDX-License-Identifier: MIT
#include "platform/text/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace plat::text {

namespace {

// Turns numbers into text and back by wrapping std::to_chars and std::from_chars in the layout,
// sign and range rules of the C functions. The general formatter gets the shortest digits first
// and then places the point or exponent itself; the fixed one writes the exact value and rounds
// the text. Both integer parsers share scanInteger, which yields a sign, a capped magnitude and an
// end, and then apply their own 32-bit limits. No state is kept between calls.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Accepts letters in either case, for bases up to 36. Anything else gives 99, above every base
// scanInteger allows, so its test against the base also ends the run of digits.
int digitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

std::string nonFinite(double v) {
    // NaN is tested first because it compares false with 0 and would otherwise come out as "inf".
    if (std::isnan(v))
        return "nan";
    return v < 0 ? "-inf" : "inf";
}

// Number of decimal places the exact value of finite `a` needs (0 for integers).
int exactFractionDigits(double a) {
    if (a == 0)
        return 0;
    int e = 0;
    double m = std::frexp(a, &e); // a = m * 2^e, 0.5 <= m < 1
    auto mant = static_cast<std::uint64_t>(std::ldexp(m, 53));
    int k = e - 53; // a = mant * 2^k
    // With an odd mant left over, mant / 2^n needs exactly n decimals: 0.375 reduces to 3 * 2^-3
    // and gives 3. If k reaches 0 first, the value is an integer.
    while (k < 0 && (mant & 1) == 0) {
        mant >>= 1;
        ++k;
    }
    return k < 0 ? -k : 0;
}

// Shortest round-trip digits of `v` (positive, finite, non-zero): the significant digits and the
// decimal exponent of the first one.
template <class F>
void shortestDigits(F v, std::string& digits, int& exponent) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
    std::size_t e = s.find('e');
    digits.clear();
    for (char c : s.substr(0, e))
        if (c != '.')
            digits += c;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    // from_chars takes a minus but not a plus, so a plus is stepped over. "1.5e+20" leaves the
    // digits 15 and the exponent 20.
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), exponent);
}

// F stays float or double all the way to to_chars, because the shortest digits depend on the type:
// 0.1f gives the single digit 1, while the same value widened to double would need many more.
template <class F>
std::string formatGeneral(F v, int minPrecision) {
    if (!std::isfinite(v))
        return nonFinite(static_cast<double>(v));
    if (v == 0)
        return "0";
    std::string digits;
    int x = 0;
    shortestDigits(std::fabs(v), digits, x);
    const int n = static_cast<int>(digits.size());
    // A value with more digits than minPrecision also raises the point where exponent form begins:
    // 17 digits move it from x = 15 to x = 17.
    const int precision = std::max(minPrecision, n);
    std::string out = v < 0 ? "-" : "";
    if (x < -4 || x >= precision) {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += x < 0 ? "E-" : "E+";
        int ax = x < 0 ? -x : x;
        if (ax < 10)
            out += '0';
        out += std::to_string(ax);
    } else if (x >= 0) {
        // No digit falls after the point, so zeros fill up to the units place: 1500 has digits 15
        // and x = 3, and gets two zeros.
        if (n <= x + 1) {
            out += digits;
            out.append(static_cast<std::size_t>(x + 1 - n), '0');
        } else {
            out.append(digits, 0, static_cast<std::size_t>(x + 1));
            out += '.';
            out.append(digits, static_cast<std::size_t>(x + 1));
        }
    } else {
        out += "0.";
        // 0.00012 has digits 12 and x = -4, so three zeros stand between the point and the digits.
        out.append(static_cast<std::size_t>(-x - 1), '0');
        out += digits;
    }
    return out;
}

// The digits of an integer as strtol and strtoul read them: `magnitude` saturates far above 32
// bits, `end` is 0 when nothing was converted.
struct ScannedInteger {
    bool negative = false;
    std::uint64_t magnitude = 0;
    std::size_t end = 0;
};

ScannedInteger scanInteger(std::string_view text, int base) {
    ScannedInteger out;
    if (base != 0 && (base < 2 || base > 36))
        return out;
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // The prefix counts only when a hex digit follows. Otherwise "0x" is read as the number 0 and
    // scanning stops at the x.
    auto hexPrefix = [&] {
        return i + 2 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X') && digitValue(text[i + 2]) < 16;
    };
    if ((base == 0 || base == 16) && hexPrefix()) {
        base = 16;
        i += 2;
    } else if (base == 0) {
        base = i < text.size() && text[i] == '0' ? 8 : 10;
    }
    const std::size_t first = i;
    // Accumulate in 64 bits, saturating well above the 32-bit range.
    std::uint64_t magnitude = 0;
    constexpr std::uint64_t cap = std::uint64_t(1) << 40;
    while (i < text.size() && digitValue(text[i]) < base) {
        // With magnitude at most 2^40 and base at most 36 the new value stays below 2^46, so it
        // can't overflow before min caps it. The loop runs on after the cap so that end still
        // covers the whole run of digits.
        magnitude = std::min(cap, magnitude * static_cast<unsigned>(base) +
                                      static_cast<unsigned>(digitValue(text[i])));
        ++i;
    }
    if (i == first)
        return out;
    out.negative = negative;
    out.magnitude = magnitude;
    out.end = i;
    return out;
}

} // namespace

std::string formatLong(std::int32_t v) {
    return std::to_string(v);
}

std::string formatHex(std::int32_t v) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint32_t>(v), 16);
    return std::string(buf, r.ptr);
}

std::string formatFixed(double v, int decimals) {
    if (!std::isfinite(v))
        return nonFinite(v);
    decimals = std::clamp(decimals, 0, 1100);
    const bool negative = std::signbit(v);
    const double a = std::fabs(v);
    const int exact = exactFractionDigits(a);
    // Write the exact value (to_chars needs no rounding at that precision), then round by hand:
    // printf would round ties to even, files expect ties away from zero.
    const int precision = std::max(exact, decimals);
    // A double has at most 309 digits before the point, so 320 extra characters also leave room
    // for the point.
    std::string buf(static_cast<std::size_t>(precision) + 320, '\0');
    auto r =
        std::to_chars(buf.data(), buf.data() + buf.size(), a, std::chars_format::fixed, precision);
    buf.resize(static_cast<std::size_t>(r.ptr - buf.data()));
    if (precision > decimals) {
        std::size_t point = buf.find('.');
        std::size_t keep = decimals ? point + 1 + decimals : point;
        // Since buf holds the exact value, the first dropped digit decides alone: 5 or more means
        // at least half. 8.25 to 1 place keeps 8.2, sees the 5 and becomes 8.3.
        bool up = buf[point + 1 + decimals] >= '5';
        buf.resize(keep);
        if (up) {
            std::size_t i = buf.size();
            bool carry = true;
            // The carry moves left through nines and steps over the point. 9.75 to 0 places keeps
            // "9", which turns to "0" with the carry still set, and the 1 put in front gives "10".
            while (carry && i > 0) {
                --i;
                if (buf[i] == '.')
                    continue;
                if (buf[i] == '9') {
                    buf[i] = '0';
                } else {
                    ++buf[i];
                    carry = false;
                }
            }
            if (carry)
                buf.insert(buf.begin(), '1');
        }
    }
    return negative ? "-" + buf : buf;
}

std::string formatShortest(double v) {
    return formatGeneral(v, 15);
}

std::string formatShortest(float v) {
    return formatGeneral(v, 7);
}

Parsed<std::int32_t> parseLong(std::string_view text, int base) {
    Parsed<std::int32_t> out;
    const ScannedInteger s = scanInteger(text, base);
    if (s.end == 0)
        return out;
    std::uint64_t magnitude = s.magnitude;
    // The negative side reaches one further, so -2147483648 is in range. Its magnitude doesn't fit
    // a signed 32-bit integer, which is why the negation below is done in 64 bits.
    const std::uint64_t limit = s.negative ? 0x80000000u : 0x7FFFFFFFu;
    if (magnitude > limit) {
        out.outOfRange = true;
        magnitude = limit;
    }
    out.value = s.negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                           : static_cast<std::int32_t>(magnitude);
    out.end = s.end;
    return out;
}

Parsed<std::uint32_t> parseUnsignedLong(std::string_view text, int base) {
    Parsed<std::uint32_t> out;
    const ScannedInteger s = scanInteger(text, base);
    if (s.end == 0)
        return out;
    out.end = s.end;
    if (s.magnitude > 0xFFFFFFFFu) {
        // Clamped whatever the sign: "-4294967296" is as far out of range as its magnitude.
        out.outOfRange = true;
        out.value = 0xFFFFFFFFu;
        return out;
    }
    const auto magnitude = static_cast<std::uint32_t>(s.magnitude);
    out.value = s.negative ? 0u - magnitude : magnitude;
    return out;
}

Parsed<double> parseDouble(std::string_view text) {
    Parsed<double> out;
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // from_chars also reads "inf", "nan" and would take a leading sign; only plain decimals pass.
    const bool startsNumber =
        i < text.size() &&
        (isDigit(text[i]) || (text[i] == '.' && i + 1 < text.size() && isDigit(text[i + 1])));
    if (!startsNumber)
        return out;
    double v = 0;
    auto r =
        std::from_chars(text.data() + i, text.data() + text.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Tell overflow from underflow by the decimal exponent of the first significant digit.
        std::string_view num(text.data() + i, static_cast<std::size_t>(r.ptr - (text.data() + i)));
        std::size_t e = num.find_first_of("eE");
        std::string_view mant = num.substr(0, e);
        long long exp10 = 0;
        if (e != std::string_view::npos) {
            std::string_view ex = num.substr(e + 1);
            bool eneg = !ex.empty() && ex[0] == '-';
            if (!ex.empty() && (ex[0] == '-' || ex[0] == '+'))
                ex.remove_prefix(1);
            // The cap keeps a long string of exponent digits from overflowing exp10.
            for (char c : ex)
                exp10 = std::min<long long>(exp10 * 10 + (c - '0'), 100000000);
            if (eneg)
                exp10 = -exp10;
        }
        std::size_t point = mant.find('.');
        if (point == std::string_view::npos)
            point = mant.size();
        std::size_t firstNonZero = mant.find_first_not_of("0.");
        // lead is the power of ten of the first non-zero digit: 123 gives 3 - 0 - 1 = 2, and 0.001
        // gives 1 - 4 = -3, where the point's own place makes up for the 1. For 0.001e400 the sum
        // is 397, which means overflow.
        long long lead = static_cast<long long>(point) - static_cast<long long>(firstNonZero) -
                         (firstNonZero < point ? 1 : 0);
        v = exp10 + lead > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        out.outOfRange = true;
    }
    // The sign goes on last, so it also reaches an infinity or a zero chosen above.
    out.value = negative ? -v : v;
    out.end = static_cast<std::size_t>(r.ptr - text.data());
    return out;
}

} // namespace plat::text
