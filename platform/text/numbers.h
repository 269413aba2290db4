// SPDX-License-Identifier: MIT
// Number formatting and parsing for files and dispatch values, independent of the process locale.
//
// Each function matches one C format or parser of a 32-bit program: `long` is 32 bits, the
// decimal point is always '.', and no function reads the C or C++ locale, so a comma-decimal
// desktop writes and reads the same bytes as any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat::text {

// The spelling writers give a number, one to nine decimal digits with no leading zero (or "0"
// alone) and nothing else, read at once: files hold millions of them. False for any other text,
// which the caller hands to the general parsers below; they read a plain spelling to the same
// value.
template <class Char>
bool parsePlainDecimal(std::basic_string_view<Char> text, std::int32_t* value)
{
    if (text.empty() || text.size() > 9 || (text[0] == Char('0') && text.size() > 1))
        return false;
    std::int32_t v = 0;
    for (const Char c : text) {
        if (c < Char('0') || c > Char('9'))
            return false;
        v = v * 10 + static_cast<std::int32_t>(c - Char('0'));
    }
    *value = v;
    return true;
}

// "%ld": decimal, '-' for negatives.
std::string formatLong(std::int32_t v);
// "%lx": lower-case hexadecimal of the 32-bit two's complement (-1 gives "ffffffff").
std::string formatHex(std::int32_t v);
// "%.<decimals>lf" ("%lf" is 6 decimals): fixed notation of the double's exact binary value
// rounded to `decimals` places, ties away from zero (8.25 to 1 place gives "8.3", -8.25 gives
// "-8.3"). A negative value that rounds to zero keeps its sign ("-0.0"), as printf does.
// Infinities and NaN give "inf", "-inf" and "nan". `decimals` is clamped to 0..1100.
std::string formatFixed(double v, int decimals);
// The shortest text that reads back as exactly `v`, in the style of "%.15G" with trailing zeros
// removed: fixed notation for decimal exponents -4..14, else "1.5E+20" / "1E-05". When 15
// significant digits do not round-trip, as many more as needed are written (0.1 + 0.2 gives
// "0.30000000000000004"), and the fixed range widens to match. Zero gives "0".
std::string formatShortest(double v);
// The same for a float, in the style of "%.7G".
std::string formatShortest(float v);

// The outcome of a parse: the value, where parsing stopped (an offset into the text, 0 when
// nothing was converted) and whether the value was out of range.
template <class T>
struct Parsed {
    T value{};
    std::size_t end = 0;
    bool outOfRange = false;
};

// strtol with a 32-bit long: skips leading white space (space, \t, \n, \v, \f, \r), reads an
// optional sign, then digits of `base` (2..36). Base 16 accepts a "0x"/"0X" prefix; base 0
// picks 16 for "0x", 8 for a leading "0", else 10. A value beyond the 32-bit range is clamped to
// INT32_MAX or INT32_MIN and flagged (so "4294967296" never wraps). No digits, or an invalid
// base, converts nothing: value 0, end 0.
Parsed<std::int32_t> parseLong(std::string_view text, int base = 10);
// strtoul with a 32-bit unsigned long: the same white space, sign, base and prefix rules as
// parseLong. A '-' negates modulo 2^32 ("-1" gives 4294967295); a magnitude beyond 32 bits is
// clamped to UINT32_MAX and flagged, whatever the sign. Nothing converted: value 0, end 0.
Parsed<std::uint32_t> parseUnsignedLong(std::string_view text, int base = 10);
// strtod: skips leading white space, reads an optional sign, decimal digits with an optional
// '.', and an optional exponent ("e" or "E", sign, digits). Hexadecimal floats, "inf" and "nan"
// are not numbers here (files never hold them). Overflow gives +-HUGE_VAL and underflow +-0.0,
// both flagged. Nothing converted: value 0, end 0.
Parsed<double> parseDouble(std::string_view text);

} // namespace plat::text
