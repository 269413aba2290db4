// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <sstream>

#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "tests/platform/com/testdispatch.h"

using plat::com::Bstr;
using plat::com::SafeArray;
using plat::com::Variant;
using plat::com::VariantChangeType;

namespace {

// A variant of an integer type, the value stored in the field `vt` names.
Variant I(VARTYPE vt, LONGLONG v) {
    Variant r;
    r.vt = vt;
    // The value is narrowed to the width of the chosen field, so callers pass numbers that fit the
    // type.
    switch (vt) {
    case VT_I1:
        r.cVal = static_cast<char>(v);
        break;
    case VT_UI1:
        r.bVal = static_cast<BYTE>(v);
        break;
    case VT_I2:
        r.iVal = static_cast<SHORT>(v);
        break;
    case VT_UI2:
        r.uiVal = static_cast<USHORT>(v);
        break;
    case VT_I4:
    case VT_INT:
    case VT_UI4:
    case VT_UINT:
    case VT_ERROR:
        // Signed, unsigned and status types of 32 bits share this field. 0xFFFFFFFF for VT_UI4 is
        // stored as the bits of -1, and sameValue reads them back through ulVal as 4294967295.
        r.lVal = static_cast<LONG>(v);
        break;
    default:
        r.llVal = v;
        break;
    }
    return r;
}
Variant U8(ULONGLONG v) {
    Variant r;
    r.vt = VT_UI8;
    r.ullVal = v;
    return r;
}
// VT_R4 uses the float field and other types the double, which also serves VT_DATE since a date is
// a double counting days.
Variant R(VARTYPE vt, double v) {
    Variant r;
    r.vt = vt;
    if (vt == VT_R4)
        r.fltVal = static_cast<float>(v);
    else
        r.dblVal = v;
    return r;
}
// Takes the currency value already multiplied by 10000, so 2.5 is written as 25000.
Variant Cy(LONGLONG scaled) {
    Variant r;
    r.vt = VT_CY;
    r.cyVal.int64 = scaled;
    return r;
}
Variant S(const char16_t* s) {
    return Variant(s);
}
Variant B(bool b) {
    return Variant(b);
}
Variant Empty() {
    return Variant();
}

// Only builds text for failure messages; whether a case passes is decided by sameValue.
std::string describe(const Variant& v) {
    std::ostringstream o;
    o << "vt " << v.vt << ' ';
    switch (v.vt) {
    case VT_BSTR:
        o << '"' << v.bstrVal.toUtf8() << '"';
        break;
    case VT_R4:
        o << v.fltVal;
        break;
    case VT_R8:
    case VT_DATE:
        o << v.dblVal;
        break;
    default:
        o << v.llVal;
    }
    return o.str();
}

// The types must match first, so an I4 7 never equals an INT 7. Then only the field belonging to
// the type is compared, and real numbers must be exactly equal, with no tolerance.
bool sameValue(const Variant& a, const Variant& b) {
    if (a.vt != b.vt)
        return false;
    switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    case VT_BSTR:
        return a.bstrVal == b.bstrVal;
    case VT_R4:
        return a.fltVal == b.fltVal;
    case VT_R8:
    case VT_DATE:
        return a.dblVal == b.dblVal;
    // Signed and unsigned types of one width are compared through the unsigned field: with equal
    // types, equal bits mean equal values.
    case VT_I1:
    case VT_UI1:
        return a.bVal == b.bVal;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return a.uiVal == b.uiVal;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
        return a.ulVal == b.ulVal;
    // The 64-bit integers and VT_CY end here, compared as eight raw bytes.
    default:
        return a.ullVal == b.ullVal;
    }
}

// One row of a conversion table: src is converted to vt with flags and must give hr. Rows may
// leave out flags, which is then 0.
struct Case {
    const char* name;
    Variant src;
    VARTYPE vt;
    HRESULT hr;
    Variant expected; // ignored on failure
    USHORT flags = 0;
};

void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // Starts with a live string, so a success has to replace it and a failure has to leave it
        // as it was.
        Variant dest(u"untouched");
        HRESULT h = VariantChangeType(&dest, c.src, c.flags, c.vt);
        EXPECT_EQ(h, c.hr) << c.name;
        // Branches on the expected result, not the actual one. A conversion that fails
        // unexpectedly is therefore also compared by value, and the message shows the "untouched"
        // string still in dest.
        if (SUCCEEDED(c.hr))
            EXPECT_TRUE(sameValue(dest, c.expected))
                << c.name << ": got " << describe(dest) << ", want " << describe(c.expected);
        else
            EXPECT_EQ(dest.bstrVal.view(), u"untouched") << c.name;
    }
}

constexpr HRESULT OVF = DISP_E_OVERFLOW;
constexpr HRESULT MIS = DISP_E_TYPEMISMATCH;
constexpr LONGLONG i64max = std::numeric_limits<LONGLONG>::max();
constexpr LONGLONG i64min = std::numeric_limits<LONGLONG>::min();
// As a double this rounds up to 2^64, one more than the type holds, which is why 2^64 itself is
// among the cases.
constexpr ULONGLONG u64max = std::numeric_limits<ULONGLONG>::max();

} // namespace

// Ties go to the even neighbour, and the range is checked after rounding. 2147483647.4 becomes
// 2147483647 and fits, while 2147483647.5 becomes 2147483648 and overflows. At the other end
// -2147483648.5 ties to the even -2147483648 and fits. Likewise -0.4 becomes 0, which an unsigned
// type accepts.
TEST(VariantChangeType, NumbersRoundHalfToEvenAndOverflow) {
    // Currency follows the same rule on its scaled integer: -25000 is a tie and gives -2, but
    // -25001 lies past the half and gives -3. Towards currency, 1.23456 scales to 12345.6 and
    // rounds to 12346, and the largest I8 overflows when multiplied by 10000.
    runCases({
        {"2.5 to I4", R(VT_R8, 2.5), VT_I4, S_OK, I(VT_I4, 2)},
        {"3.5 to I4", R(VT_R8, 3.5), VT_I4, S_OK, I(VT_I4, 4)},
        {"-2.5 to I4", R(VT_R8, -2.5), VT_I4, S_OK, I(VT_I4, -2)},
        {"-3.5 to I4", R(VT_R8, -3.5), VT_I4, S_OK, I(VT_I4, -4)},
        {"2.4999 to I4", R(VT_R8, 2.4999), VT_I4, S_OK, I(VT_I4, 2)},
        {"0.5 to I2", R(VT_R8, 0.5), VT_I2, S_OK, I(VT_I2, 0)},
        {"R4 1.5 to I2", R(VT_R4, 1.5), VT_I2, S_OK, I(VT_I2, 2)},
        {"I4 top", R(VT_R8, 2147483647.4), VT_I4, S_OK, I(VT_I4, 2147483647)},
        {"I4 top + .5", R(VT_R8, 2147483647.5), VT_I4, OVF, {}},
        {"I4 bottom - .5", R(VT_R8, -2147483648.5), VT_I4, S_OK, I(VT_I4, -2147483648LL)},
        {"I4 bottom - .6", R(VT_R8, -2147483648.6), VT_I4, OVF, {}},
        {"NaN to I4", R(VT_R8, std::nan("")), VT_I4, OVF, {}},
        {"inf to UI2", R(VT_R8, INFINITY), VT_UI2, OVF, {}},
        {"128 to I1", I(VT_I4, 128), VT_I1, OVF, {}},
        {"-128 to I1", I(VT_I4, -128), VT_I1, S_OK, I(VT_I1, -128)},
        {"255 to UI1", I(VT_I4, 255), VT_UI1, S_OK, I(VT_UI1, 255)},
        {"256 to UI1", I(VT_I4, 256), VT_UI1, OVF, {}},
        {"-1 to UI1", I(VT_I4, -1), VT_UI1, OVF, {}},
        {"-1 to UI4", I(VT_I2, -1), VT_UI4, OVF, {}},
        {"-0.4 to UI4", R(VT_R8, -0.4), VT_UI4, S_OK, I(VT_UI4, 0)},
        {"UI4 max to I4", I(VT_UI4, 0xFFFFFFFF), VT_I4, OVF, {}},
        {"UI4 max to I8", I(VT_UI4, 0xFFFFFFFF), VT_I8, S_OK, I(VT_I8, 4294967295LL)},
        {"UI8 max to I8", U8(u64max), VT_I8, OVF, {}},
        {"I8 min to UI8", I(VT_I8, i64min), VT_UI8, OVF, {}},
        {"1e19 to UI8", R(VT_R8, 1e19), VT_UI8, S_OK, U8(10000000000000000000ULL)},
        {"2^64 to UI8", R(VT_R8, 18446744073709551616.0), VT_UI8, OVF, {}},
        {"2^63 to I8", R(VT_R8, 9223372036854775808.0), VT_I8, OVF, {}},
        {"INT to UINT", I(VT_INT, 7), VT_UINT, S_OK, I(VT_UINT, 7)},
        {"UI1 to R8", I(VT_UI1, 200), VT_R8, S_OK, R(VT_R8, 200)},
        {"R8 to R4", R(VT_R8, 1.5), VT_R4, S_OK, R(VT_R4, 1.5)},
        {"R8 1e39 to R4", R(VT_R8, 1e39), VT_R4, OVF, {}},
        {"DATE to R8", R(VT_DATE, 45000.25), VT_R8, S_OK, R(VT_R8, 45000.25)},
        {"I4 to DATE", I(VT_I4, 2), VT_DATE, S_OK, R(VT_DATE, 2)},
        {"CY 2.5 to I4", Cy(25000), VT_I4, S_OK, I(VT_I4, 2)},
        {"CY 3.5 to I4", Cy(35000), VT_I4, S_OK, I(VT_I4, 4)},
        {"CY -2.5 to I4", Cy(-25000), VT_I4, S_OK, I(VT_I4, -2)},
        {"CY -2.5001 to I4", Cy(-25001), VT_I4, S_OK, I(VT_I4, -3)},
        {"CY to R8", Cy(12345), VT_R8, S_OK, R(VT_R8, 1.2345)},
        {"CY to UI1 overflow", Cy(2560000), VT_UI1, OVF, {}},
        {"I4 to CY", I(VT_I4, 7), VT_CY, S_OK, Cy(70000)},
        {"R8 to CY", R(VT_R8, 1.23456), VT_CY, S_OK, Cy(12346)},
        {"R8 1e300 to CY", R(VT_R8, 1e300), VT_CY, OVF, {}},
        {"I8 max to CY", I(VT_I8, i64max), VT_CY, OVF, {}},
    });
}

// True counts as -1, so it gives -10000 in scaled currency. For UI1 it gives 255, the low byte of
// -1, although an integer -1 overflows there. Towards BOOL anything but zero is true, and 0.1 is
// not rounded to 0 first.
TEST(VariantChangeType, BooleansEmptyNullAndStatusCodes) {
    // EMPTY converts as zero, false or empty text, whereas NULL refuses to become a number, text
    // or a boolean. ERROR exchanges its 32 bits with I4 and UI4 unchanged, so 0x80020004 becomes
    // DISP_E_PARAMNOTFOUND, but it does not convert to or from R8 or to text.
    runCases({
        {"true to I4", B(true), VT_I4, S_OK, I(VT_I4, -1)},
        {"false to I4", B(false), VT_I4, S_OK, I(VT_I4, 0)},
        {"true to UI1", B(true), VT_UI1, S_OK, I(VT_UI1, 255)},
        {"true to R8", B(true), VT_R8, S_OK, R(VT_R8, -1)},
        {"true to CY", B(true), VT_CY, S_OK, Cy(-10000)},
        {"5 to BOOL", I(VT_I4, 5), VT_BOOL, S_OK, B(true)},
        {"0.0 to BOOL", R(VT_R8, 0.0), VT_BOOL, S_OK, B(false)},
        {"0.1 to BOOL", R(VT_R8, 0.1), VT_BOOL, S_OK, B(true)},
        {"EMPTY to I4", Empty(), VT_I4, S_OK, I(VT_I4, 0)},
        {"EMPTY to R8", Empty(), VT_R8, S_OK, R(VT_R8, 0)},
        {"EMPTY to BOOL", Empty(), VT_BOOL, S_OK, B(false)},
        {"EMPTY to BSTR", Empty(), VT_BSTR, S_OK, S(u"")},
        {"EMPTY to NULL", Empty(), VT_NULL, S_OK, Variant::null()},
        {"NULL to EMPTY", Variant::null(), VT_EMPTY, S_OK, Empty()},
        {"I4 to EMPTY", I(VT_I4, 3), VT_EMPTY, S_OK, Empty()},
        {"NULL to I4", Variant::null(), VT_I4, MIS, {}},
        {"NULL to BSTR", Variant::null(), VT_BSTR, MIS, {}},
        {"NULL to BOOL", Variant::null(), VT_BOOL, MIS, {}},
        {"I4 to NULL", I(VT_I4, 1), VT_NULL, MIS, {}},
        {"ERROR to I4", Variant::error(DISP_E_PARAMNOTFOUND), VT_I4, S_OK,
         I(VT_I4, DISP_E_PARAMNOTFOUND)},
        {"ERROR to UI1", Variant::error(DISP_E_PARAMNOTFOUND), VT_UI1, OVF, {}},
        {"ERROR to BSTR", Variant::error(DISP_E_PARAMNOTFOUND), VT_BSTR, MIS, {}},
        {"ERROR to R8", Variant::error(5), VT_R8, MIS, {}},
        {"I4 to ERROR", I(VT_I4, 5), VT_ERROR, S_OK, Variant::error(5)},
        {"UI4 to ERROR", I(VT_UI4, 0x80020004), VT_ERROR, S_OK,
         Variant::error(DISP_E_PARAMNOTFOUND)},
        {"R8 to ERROR", R(VT_R8, 5), VT_ERROR, MIS, {}},
        {"BOOL to ERROR", B(true), VT_ERROR, MIS, {}},
        {"BSTR to ERROR", S(u"5"), VT_ERROR, MIS, {}},
    });
}

// Two failures are kept apart: text that is not entirely a number, apart from blanks around it, is
// a type mismatch, while a well-formed number too large for the target is an overflow. So "12abc"
// mismatches and "99999999999" overflows an I4.
TEST(VariantChangeType, StringsParseStrictly) {
    // The 64-bit limits must be read as integers, because a double would round
    // 18446744073709551615 up to 2^64 and overflow. Fractions and exponents still work for integer
    // targets: "2.5" gives 2 by the tie rule and "1e3" gives 1000. For BOOL, the words True and
    // False match in any case, and other text must be a number.
    runCases({
        {"42", S(u"42"), VT_I4, S_OK, I(VT_I4, 42)},
        {"padded -7", S(u" \t-7 "), VT_I4, S_OK, I(VT_I4, -7)},
        {"+8", S(u"+8"), VT_UI1, S_OK, I(VT_UI1, 8)},
        {"1.5 to R8", S(u"1.5"), VT_R8, S_OK, R(VT_R8, 1.5)},
        {"2.5 to I4", S(u"2.5"), VT_I4, S_OK, I(VT_I4, 2)},
        {"1e3 to I2", S(u"1e3"), VT_I2, S_OK, I(VT_I2, 1000)},
        {".5 to R4", S(u".5"), VT_R4, S_OK, R(VT_R4, 0.5)},
        {"3.5 to CY", S(u"3.5"), VT_CY, S_OK, Cy(35000)},
        {"UI8 max", S(u"18446744073709551615"), VT_UI8, S_OK, U8(u64max)},
        {"I8 min", S(u"-9223372036854775808"), VT_I8, S_OK, I(VT_I8, i64min)},
        {"abc", S(u"abc"), VT_I4, MIS, {}},
        {"empty", S(u""), VT_I4, MIS, {}},
        {"blank", S(u"   "), VT_R8, MIS, {}},
        {"null string", Variant(Bstr()), VT_I4, MIS, {}},
        {"trailing junk", S(u"12abc"), VT_I4, MIS, {}},
        {"comma decimal", S(u"1,5"), VT_R8, MIS, {}},
        {"two signs", S(u"+-5"), VT_I4, MIS, {}},
        {"non-ASCII digit", S(u"\u0661"), VT_I4, MIS, {}},
        {"hex", S(u"0x10"), VT_I4, MIS, {}},
        {"inf", S(u"inf"), VT_R8, MIS, {}},
        {"I4 overflow", S(u"99999999999"), VT_I4, OVF, {}},
        {"I1 overflow", S(u"-129"), VT_I1, OVF, {}},
        {"UI8 overflow", S(u"18446744073709551616"), VT_UI8, OVF, {}},
        {"UI1 negative", S(u"-1"), VT_UI1, OVF, {}},
        {"R8 overflow", S(u"1e400"), VT_R8, OVF, {}},
        {"R4 overflow", S(u"1e39"), VT_R4, OVF, {}},
        {"True", S(u"True"), VT_BOOL, S_OK, B(true)},
        {"fAlSe", S(u" fAlSe "), VT_BOOL, S_OK, B(false)},
        {"0 to BOOL", S(u"0"), VT_BOOL, S_OK, B(false)},
        {"-1 to BOOL", S(u"-1"), VT_BOOL, S_OK, B(true)},
        {"0.5 to BOOL", S(u"0.5"), VT_BOOL, S_OK, B(true)},
        {"yes to BOOL", S(u"yes"), VT_BOOL, MIS, {}},
        {"empty to BOOL", S(u""), VT_BOOL, MIS, {}},
    });
}

// A real number gets the shortest text that reads back as the same value in its own type. 0.1 +
// 0.2 therefore needs all 17 digits, while the float 0.1 prints as "0.1" and not as the longer
// digits of its double value.
TEST(VariantChangeType, NumbersFormatAsText) {
    // Currency drops trailing zeros and the point when nothing follows it: -70000 gives "-7". For
    // -5000 the whole part is 0, so the minus sign has to be written separately to give "-0.5".
    // Booleans print as -1 and 0 unless VARIANT_ALPHABOOL asks for words.
    runCases({
        {"I4", I(VT_I4, -42), VT_BSTR, S_OK, S(u"-42")},
        {"I1", I(VT_I1, -5), VT_BSTR, S_OK, S(u"-5")},
        {"UI8 max", U8(u64max), VT_BSTR, S_OK, S(u"18446744073709551615")},
        {"R8 1.5", R(VT_R8, 1.5), VT_BSTR, S_OK, S(u"1.5")},
        {"R8 0.1+0.2", R(VT_R8, 0.1 + 0.2), VT_BSTR, S_OK, S(u"0.30000000000000004")},
        {"R8 1e20", R(VT_R8, 1e20), VT_BSTR, S_OK, S(u"1E+20")},
        {"R8 -0.00001", R(VT_R8, -0.00001), VT_BSTR, S_OK, S(u"-1E-05")},
        {"R4 0.1", R(VT_R4, 0.1), VT_BSTR, S_OK, S(u"0.1")},
        {"DATE", R(VT_DATE, 45000.25), VT_BSTR, S_OK, S(u"45000.25")},
        {"CY", Cy(12345), VT_BSTR, S_OK, S(u"1.2345")},
        {"CY negative", Cy(-5000), VT_BSTR, S_OK, S(u"-0.5")},
        {"CY whole", Cy(-70000), VT_BSTR, S_OK, S(u"-7")},
        {"true", B(true), VT_BSTR, S_OK, S(u"-1")},
        {"false", B(false), VT_BSTR, S_OK, S(u"0")},
        {"true alpha", B(true), VT_BSTR, S_OK, S(u"True"), VARIANT_ALPHABOOL},
        {"false alpha", B(false), VT_BSTR, S_OK, S(u"False"), VARIANT_ALPHABOOL},
    });
}

TEST(VariantChangeType, BadTypesAndArrays) {
    SafeArray* a = plat::com::SafeArray::create(VT_I4, 0, 1);
    Variant arr = Variant::fromArray(a, VT_I4);
    // A target that no variant may be converted to gives DISP_E_BADVARTYPE, and a valid target
    // without a conversion from the source gives DISP_E_TYPEMISMATCH. Arrays convert only to the
    // same element type.
    runCases({
        {"to VARIANT", I(VT_I4, 1), VT_VARIANT, DISP_E_BADVARTYPE, {}},
        {"to a reference", I(VT_I4, 1), VT_BYREF | VT_I4, DISP_E_BADVARTYPE, {}},
        {"to an unknown type", I(VT_I4, 1), 0x0FFF, DISP_E_BADVARTYPE, {}},
        {"array to I4", arr, VT_I4, MIS, {}},
        {"I4 to array", I(VT_I4, 1), VT_ARRAY | VT_I4, MIS, {}},
        {"array to another array", arr, VT_ARRAY | VT_R8, MIS, {}},
    });
    Variant bad;
    bad.vt = 0x0FFF;
    Variant out(LONG(3));
    EXPECT_EQ(VariantChangeType(&out, bad, 0, VT_I4), DISP_E_BADVARTYPE);
    EXPECT_EQ(out.lVal, 3);
    // Gives bad a valid type again before it is destroyed.
    bad.vt = VT_EMPTY;
    Variant copy;
    ASSERT_EQ(VariantChangeType(&copy, arr, 0, VT_ARRAY | VT_I4), S_OK);
    // Converting an array to its own type still makes a separate copy.
    EXPECT_NE(copy.parray, arr.parray);
}

TEST(VariantChangeType, FollowsReferencesAndMayConvertInPlace) {
    LONG n = 12;
    Variant r = Variant::byRef(&n);
    Variant out;
    ASSERT_EQ(VariantChangeType(&out, r, 0, VT_BSTR), S_OK);
    EXPECT_EQ(out.bstrVal.view(), u"12");

    double d = 2.5;
    Variant inner = Variant::byRef(&d);
    Variant outer = Variant::byRef(&inner);
    // Follows two steps, outer to inner and inner to d, and then rounds 2.5 to 2. The string that
    // out held from the conversion above is replaced.
    ASSERT_EQ(VariantChangeType(&out, outer, 0, VT_I4), S_OK);
    EXPECT_EQ(out.vt, VT_I4);
    EXPECT_EQ(out.lVal, 2);

    // In place, and through a reference to the destination itself.
    Variant v(u"5");
    // Source and destination are one variant, so the text has to be parsed before the destination
    // is overwritten.
    ASSERT_EQ(VariantChangeType(&v, v, 0, VT_I2), S_OK);
    EXPECT_EQ(v.vt, VT_I2);
    EXPECT_EQ(v.iVal, 5);
    Variant s(u"7");
    Variant toS = Variant::byRef(&s);
    // The overlap is hidden here: toS is another variant, but overwriting s destroys the string it
    // refers to.
    ASSERT_EQ(VariantChangeType(&s, toS, 0, VT_I4), S_OK);
    EXPECT_EQ(s.lVal, 7);

    // Failure leaves the destination alone, in place too.
    Variant text(u"abc");
    EXPECT_EQ(VariantChangeType(&text, text, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(text.bstrVal.view(), u"abc");
    // A null destination is refused before the text, which would not convert either, can matter.
    EXPECT_EQ(VariantChangeType(nullptr, text, 0, VT_I4), E_INVALIDARG);
}

TEST(VariantChangeType, ObjectsConvertOnlyToEachOther) {
    auto disp = plat::com::makeObject<qmtest::BareDispatch>();
    auto plain = plat::com::makeObject<qmtest::PlainObject>();
    Variant vd(static_cast<IDispatch*>(disp.get()));
    Variant vu(static_cast<IUnknown*>(plain.get()));
    Variant out;
    ASSERT_EQ(VariantChangeType(&out, vd, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(out.vt, VT_UNKNOWN);
    // Compares object identity, since pointers to different interfaces of one object may differ.
    EXPECT_TRUE(plat::com::sameObject(out.punkVal, disp.get()));
    // One reference each for disp, vd and out.
    EXPECT_EQ(qmtest::refs(disp.get()), 3u);
    ASSERT_EQ(VariantChangeType(&out, out, 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(out.pdispVal, disp.get());
    // The in-place conversion takes a new reference and gives up the old one, so the count stays
    // at 3.
    EXPECT_EQ(qmtest::refs(disp.get()), 3u);
    out.clear();

    Variant keep(LONG(1));
    // PlainObject offers no IDispatch, so the interface query fails. The destination keeps its
    // number and the count below stays at 2, for plain and vu.
    EXPECT_EQ(VariantChangeType(&keep, vu, 0, VT_DISPATCH), E_NOINTERFACE);
    EXPECT_EQ(keep.vt, VT_I4);
    EXPECT_EQ(qmtest::refs(plain.get()), 2u);
    // BareDispatch answers no members, so it has no default value to convert. The result is the
    // same whether or not VARIANT_NOVALUEPROP forbids asking for one.
    for (USHORT flags : {USHORT(0), VARIANT_NOVALUEPROP}) {
        EXPECT_EQ(VariantChangeType(&out, vd, flags, VT_I4), DISP_E_TYPEMISMATCH);
        EXPECT_EQ(VariantChangeType(&out, vd, flags, VT_BSTR), DISP_E_TYPEMISMATCH);
    }
    EXPECT_EQ(VariantChangeType(&out, Variant(LONG(1)), 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
    // EMPTY becomes a null object pointer, while the number just above is refused.
    ASSERT_EQ(VariantChangeType(&out, Variant(), 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(out.vt, VT_DISPATCH);
    EXPECT_EQ(out.pdispVal, nullptr);
    Variant none(static_cast<IUnknown*>(nullptr));
    // A null pointer has no object to query, yet the conversion succeeds and only the type
    // changes.
    ASSERT_EQ(VariantChangeType(&out, none, 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(out.pdispVal, nullptr);
}

// Numbers ignore the process locale: a German desktop still reads and writes "1.5".
TEST(VariantChangeType, NumbersIgnoreACommaDecimalLocale) {
    // setlocale returns null when the locale is not installed. Going on would then run the checks
    // under the old locale and prove nothing about commas.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing: run scripts/install-deps.sh";
    Variant out;
    EXPECT_EQ(VariantChangeType(&out, Variant(u"1.5"), 0, VT_R8), S_OK);
    EXPECT_EQ(out.dblVal, 1.5);
    // Under this locale the C library's own parser would take the comma as the decimal point; the
    // conversion must still refuse it.
    EXPECT_EQ(VariantChangeType(&out, Variant(u"1,5"), 0, VT_R8), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&out, Variant(1.5), 0, VT_BSTR), S_OK);
    EXPECT_EQ(out.bstrVal.view(), u"1.5");
    EXPECT_EQ(VariantChangeType(&out, Variant(2.25f), 0, VT_BSTR), S_OK);
    EXPECT_EQ(out.bstrVal.view(), u"2.25");
    // The locale belongs to the whole process, so it is put back for the tests that run later.
    std::setlocale(LC_ALL, "C");
}
