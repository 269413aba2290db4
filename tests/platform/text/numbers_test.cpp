// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>

#include "platform/text/numbers.h"

using namespace plat::text;

namespace {

// Runs each test under a comma-decimal process locale, as a German desktop would set it.
class Numbers : public testing::Test {
protected:
    void SetUp() override {
        // setlocale returns null for a locale that is not installed. The fatal assertion then
        // skips the test body, which would otherwise pass without ever meeting a decimal comma.
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
            << "the de_DE.UTF-8 locale is missing: run scripts/install-deps.sh";
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
        // The C++ global locale is what newly created streams pick up, so a conversion built on
        // streams is exposed as well as one built on the C functions.
        std::locale::global(std::locale("de_DE.UTF-8"));
    }
    // Both locales are process-wide and would leak into later tests. googletest calls TearDown
    // even when an assertion in SetUp failed.
    void TearDown() override {
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
    }
};

constexpr double inf = std::numeric_limits<double>::infinity();

} // namespace

// The German locale groups thousands with dots, so 1234567 without separators also shows that no
// locale grouping gets in. Hex shows the 32-bit two's complement pattern: -1 becomes ffffffff,
// with no sign, prefix or leading zeros.
TEST_F(Numbers, FormatsIntegersAs32BitLong) {
    EXPECT_EQ(formatLong(0), "0");
    EXPECT_EQ(formatLong(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(formatLong(1234567), "1234567");
    EXPECT_EQ(formatHex(255), "ff");
    EXPECT_EQ(formatHex(-1), "ffffffff");
    EXPECT_EQ(formatHex(-2147483647 - 1), "80000000");
    EXPECT_EQ(formatHex(0), "0");
}

// 8.25 is exact in binary, so one decimal is a true tie and goes to 8.3, where rounding half to
// even would give 8.2. 9.995 is stored slightly below its decimal spelling, so it is no tie and
// gives 9.99. Rounding can also carry into a new digit, as 99.96 to 100.0, and a negative value
// that rounds to zero keeps its sign.
TEST_F(Numbers, FixedRoundsTheExactValueTiesAwayFromZero) {
    struct Case {
        double v;
        int decimals;
        const char* text;
    } cases[] = {
        {8.25, 1, "8.3"},
        {-8.25, 1, "-8.3"},
        {0.125, 2, "0.13"},
        {2.5, 0, "3"},
        {1.5, 1, "1.5"},
        {1.005, 2, "1.00"}, // 1.00499999...
        {9.995, 2, "9.99"},
        {9.9996, 3, "10.000"},
        {99.96, 1, "100.0"},
        {-0.04, 1, "-0.0"},
        {0.0, 6, "0.000000"},
        {1.0 / 3, 6, "0.333333"},
        {2.0 / 3, 4, "0.6667"},
        {1e20, 1, "100000000000000000000.0"},
        {0.1, 20, "0.10000000000000000555"},
        {5e-324, 4, "0.0000"},
        {1234567.891, 2, "1234567.89"},
        {inf, 2, "inf"},
        {-inf, 2, "-inf"},
        {std::nan(""), 1, "nan"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatFixed(c.v, c.decimals), c.text) << c.v << " to " << c.decimals;
}

// Size alone does not decide when an exponent appears: 1e15 is written 1E+15, while the larger
// 12345678901234567 stays in plain digits. That literal ends in 8 in the output because doubles of
// this size are 2 apart and cannot hold the odd value.
TEST_F(Numbers, ShortestTextRoundTrips) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {1.5, "1.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {100.0, "100"},
        {-2.5, "-2.5"},
        {0.0, "0"},
        {0.0001, "0.0001"},
        {0.00001, "1E-05"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E+15"},
        {12345678901234567.0, "12345678901234568"},
        {1234567890123456789.0, "1.2345678901234568E+18"},
        {1e100, "1E+100"},
        {-1.25e-300, "-1.25E-300"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatShortest(c.v), c.text);
        // Exact equality is intended: the text must carry enough digits to give back the identical
        // double, not just a near one.
        EXPECT_EQ(parseDouble(formatShortest(c.v)).value, c.v) << c.text;
    }
    // The float argument must not be formatted as a double: 1.1f widened to double is about
    // 1.10000002384, and those extra digits would then show.
    EXPECT_EQ(formatShortest(1.1f), "1.1");
    EXPECT_EQ(formatShortest(16777216.0f), "16777216");
    EXPECT_EQ(formatShortest(1e7f), "1E+07");
    EXPECT_EQ(formatShortest(0.1f), "0.1");
}

// end is the index just past the converted text and includes leading blanks and the sign, so "
// -0x10" ends at 7. When no digit converts it is 0, even if blanks or a sign were passed, as in "
// +". Out-of-range input still consumes all its digits. Base 0 picks the base from the prefix:
// "019" is octal, stops at the 9 and yields 1 with end 2.
TEST_F(Numbers, ParsesLongLikeStrtolWithClamping) {
    constexpr std::int32_t max = 2147483647, min = -2147483647 - 1;
    struct Case {
        const char* text;
        int base;
        std::int32_t value;
        std::size_t end;
        bool outOfRange;
    } cases[] = {
        {"  42", 10, 42, 4, false},
        {"-17xyz", 10, -17, 3, false},
        {"+5", 10, 5, 2, false},
        {"\t\n 7", 10, 7, 4, false},
        {"2147483647", 10, max, 10, false},
        {"2147483648", 10, max, 10, true},
        {"4294967296", 10, max, 10, true}, // never wraps to a small value
        {"99999999999999999999999", 10, max, 23, true},
        {"-2147483648", 10, min, 11, false},
        {"-2147483649", 10, min, 11, true},
        {"0x1F", 16, 31, 4, false},
        {"1f", 16, 31, 2, false},
        {"0x", 16, 0, 1, false}, // the '0' alone converts
        {"0xg", 0, 0, 1, false},
        {"0x1F", 0, 31, 4, false},
        {"  -0x10", 0, -16, 7, false},
        {"017", 0, 15, 3, false},
        {"019", 0, 1, 2, false},
        {"0x1F", 10, 0, 1, false},
        {"ffffffff", 16, max, 8, true},
        {"", 10, 0, 0, false},
        {"abc", 10, 0, 0, false},
        {"-", 10, 0, 0, false},
        {" +", 0, 0, 0, false},
        {"12", 1, 0, 0, false}, // invalid base
    };
    for (const Case& c : cases) {
        // The limits are those of 32 bits even where the platform's long has 64, so a plain strtol
        // result would not clamp 2147483648.
        Parsed<std::int32_t> p = parseLong(c.text, c.base);
        EXPECT_EQ(p.value, c.value) << '"' << c.text << "\" base " << c.base;
        EXPECT_EQ(p.end, c.end) << '"' << c.text << "\" base " << c.base;
        EXPECT_EQ(p.outOfRange, c.outOfRange) << '"' << c.text << "\" base " << c.base;
    }
}

// Colour values are unsigned: system colours have the high bit set and must come back whole.
TEST_F(Numbers, ParsesUnsignedLongLikeA32BitStrtoul) {
    // The range check applies to the digits before the minus sign takes effect: "-4294967295" fits
    // and negates to 1, while "-4294967296" is one too large and gives the maximum with outOfRange
    // set.
    constexpr std::uint32_t max = 0xFFFFFFFFu;
    struct Case {
        const char* text;
        int base;
        std::uint32_t value;
        std::size_t end;
        bool outOfRange;
    } cases[] = {
        {"50331647", 10, 50331647u, 8, false},
        {"2147483648", 10, 0x80000000u, 10, false}, // beyond parseLong's range, still exact
        {"4294967295", 10, max, 10, false},
        {"4294967296", 10, max, 10, true}, // clamped, never wrapped to 0
        {"99999999999999999999999", 10, max, 23, true},
        {"-1", 10, max, 2, false}, // negated modulo 2^32
        {"-4294967295", 10, 1, 11, false},
        {"-4294967296", 10, max, 11, true},
        {" \t+0x8000000F,", 0, 0x8000000Fu, 13, false},
        {"017", 0, 15, 3, false},
        {"0xFFFFFFFF", 0, max, 10, false},
        {"0x1FFFFFFFF", 0, max, 11, true},
        {"0x", 0, 0, 1, false},
        {"", 0, 0, 0, false},
        {"-", 10, 0, 0, false},
        {"x1", 0, 0, 0, false},
        {"12", 37, 0, 0, false}, // invalid base
    };
    for (const Case& c : cases) {
        Parsed<std::uint32_t> p = parseUnsignedLong(c.text, c.base);
        EXPECT_EQ(p.value, c.value) << '"' << c.text << "\" base " << c.base;
        EXPECT_EQ(p.end, c.end) << '"' << c.text << "\" base " << c.base;
        EXPECT_EQ(p.outOfRange, c.outOfRange) << '"' << c.text << "\" base " << c.base;
    }
}

// An exponent counts only when digits follow it, so "1e+" ends at 1. Unlike C's strtod, the words
// inf and nan and hex notation are not accepted; "0x10" yields just its leading 0. A result too
// small for a double is flagged like one too large, but a zero mantissa is never out of range,
// whatever its exponent.
TEST_F(Numbers, ParsesDoubleLikeStrtod) {
    struct Case {
        const char* text;
        double value;
        std::size_t end;
        bool outOfRange;
    } cases[] = {
        {"1.5", 1.5, 3, false},
        {"  -2.5e3x", -2500, 8, false},
        {".5", 0.5, 2, false},
        {"5.", 5, 2, false},
        {"+.5e1", 5, 5, false},
        {"1e", 1, 1, false},
        {"1e+", 1, 1, false},
        {"1,5", 1, 1, false}, // a comma never is a decimal point
        {"0.1", 0.1, 3, false},
        {"1e400", inf, 5, true},
        {"-1e400", -inf, 6, true},
        {"1e-400", 0, 6, true},
        {"0.00000e999", 0, 11, false},
        {"abc", 0, 0, false},
        {"inf", 0, 0, false},
        {"nan", 0, 0, false},
        {"0x10", 0, 1, false},
        {".", 0, 0, false},
        {"", 0, 0, false},
    };
    for (const Case& c : cases) {
        Parsed<double> p = parseDouble(c.text);
        EXPECT_EQ(p.value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(p.end, c.end) << '"' << c.text << '"';
        EXPECT_EQ(p.outOfRange, c.outOfRange) << '"' << c.text << '"';
    }
    // -0.0 compares equal to 0.0, so the table's equality check cannot show that an underflow
    // keeps its sign.
    EXPECT_TRUE(std::signbit(parseDouble("-1e-400").value));
}
