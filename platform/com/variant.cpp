// SPDX-License-Identifier: MIT
#include "platform/com/variant.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "platform/text/numbers.h"

namespace plat::com {

namespace {

// Size of the value a by-reference variant of base type `t` points at; 0 for types that are
// neither plain values nor handled specially.
std::size_t plainSize(VARTYPE t) {
    // VariantCopyInd copies this many bytes from the referenced address, so each size must match
    // the union member of its type. isValidType uses a nonzero answer as its list of plain types.
    switch (t) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        return 8;
    default:
        return 0;
    }
}

// True for a type tag a variant may carry.
bool isValidType(VARTYPE vt) {
    // Splits the tag into base type and flags, and refuses unknown flag bits first. Arrays are
    // limited to the listed element types; VT_VARIANT is valid only as an array element or behind
    // a reference; VT_EMPTY and VT_NULL have no storage to refer to and cannot be by-reference.
    VARTYPE base = vt & VT_TYPEMASK;
    if (vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF))
        return false;
    if (vt & VT_ARRAY)
        return base == VT_UI1 || base == VT_I2 || base == VT_I4 || base == VT_R4 || base == VT_R8 ||
               base == VT_BOOL || base == VT_BSTR || base == VT_VARIANT || base == VT_DISPATCH ||
               base == VT_UNKNOWN;
    if (base == VT_VARIANT)
        return (vt & VT_BYREF) != 0;
    if (base == VT_EMPTY || base == VT_NULL)
        return (vt & VT_BYREF) == 0;
    return plainSize(base) != 0 || base == VT_BSTR || base == VT_DISPATCH || base == VT_UNKNOWN;
}

} // namespace

namespace {

// Valid only for a variant tagged VT_DISPATCH or VT_UNKNOWN. It lets both kinds share the AddRef
// and Release code, and may answer null.
IUnknown* unknownOf(const Variant& v) {
    return v.vt == VT_DISPATCH ? static_cast<IUnknown*>(v.pdispVal) : v.punkVal;
}

// Copies the raw union (all eight bytes) from `o`.
void copyBits(Variant& d, const Variant& o) {
    std::memcpy(&d.llVal, &o.llVal, sizeof d.llVal);
}

} // namespace

namespace {
// Hands what `s` holds to `d`, which must hold nothing (VT_EMPTY); leaves `s` VT_EMPTY.
void moveInto(Variant& d, Variant& s) noexcept {
    // Ownership moves without touching reference counts, since the source is emptied at the end. A
    // Bstr lives in the union only while the tag is VT_BSTR, so it is constructed in the target
    // and destroyed in the source by hand.
    d.vt = s.vt;
    if (s.vt == VT_BSTR) {
        new (&d.bstrVal) Bstr(std::move(s.bstrVal));
        s.bstrVal.~Bstr();
    } else {
        copyBits(d, s);
    }
    s.vt = VT_EMPTY;
    s.llVal = 0;
}

} // namespace

Variant::Variant(const Variant& o) {
    VariantCopy(this, o);
}

Variant::Variant(Variant&& o) noexcept {
    moveInto(*this, o);
}

Variant& Variant::operator=(const Variant& o) {
    if (this != &o) {
        // The copy is taken before clear because `o` may lie inside something this variant owns,
        // such as an element of its array, and would be gone afterwards.
        Variant tmp(o);
        clear();
        moveInto(*this, tmp);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& o) noexcept {
    if (this != &o) {
        // moveInto overwrites the target without releasing it, so the old value has to go first or
        // it would leak.
        clear();
        moveInto(*this, o);
    }
    return *this;
}

// Shares ownership: the AddRef here is paired with the Release in clear. A null pointer is allowed
// and still gives a VT_DISPATCH variant.
Variant::Variant(IDispatch* p)
    : vt(VT_DISPATCH)
    , pdispVal(p) {
    if (p)
        p->AddRef();
}

Variant::Variant(IUnknown* p)
    : vt(VT_UNKNOWN)
    , punkVal(p) {
    if (p)
        p->AddRef();
}

// Releases according to the tag: an array is freed, a string destroyed, an interface released. A
// by-reference variant owns nothing, so its target is left alone. The tag and the bits are reset
// at the end, which makes a second call harmless. Array locks are not looked at here; VariantClear
// does that.
void Variant::clear() {
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            SafeArray::free(parray);
        } else if (vt == VT_BSTR) {
            bstrVal.~Bstr();
        } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
            if (IUnknown* p = unknownOf(*this))
                p->Release();
        }
    }
    vt = VT_EMPTY;
    llVal = 0;
}

void Variant::swap(Variant& o) noexcept {
    if (this == &o)
        return;
    // Each move finds an empty target: `tmp` is new, `o` was emptied by the first move and this
    // variant by the second. No string, array or reference count is duplicated on the way.
    Variant tmp;
    moveInto(tmp, o);
    moveInto(o, *this);
    moveInto(*this, tmp);
}

// The value is stored as given; readNum and toText later take any nonzero value as true.
Variant Variant::fromBool(VARIANT_BOOL b) {
    Variant v;
    v.vt = VT_BOOL;
    v.boolVal = b;
    return v;
}

// Null is a value of its own, distinct from VT_EMPTY: convert reads empty as 0 but refuses to turn
// null into a number.
Variant Variant::null() {
    Variant v;
    v.vt = VT_NULL;
    return v;
}

Variant Variant::error(SCODE s) {
    Variant v;
    v.vt = VT_ERROR;
    v.scode = s;
    return v;
}

// Takes over `a` without copying it: clear frees the array, so the caller must not. Flag bits in
// `elementType` are masked off, leaving VT_ARRAY as the only flag.
Variant Variant::fromArray(SafeArray* a, VARTYPE elementType) {
    Variant v;
    v.vt = VT_ARRAY | (elementType & VT_TYPEMASK);
    v.parray = a;
    return v;
}

namespace {
// Stores the bare address and takes no ownership or reference, so the target must outlive the
// variant and its by-reference copies. The tag has to match the pointed-at type, because readers
// choose the size and the cast from it alone.
template <class T>
Variant makeRef(VARTYPE t, T* p) {
    Variant v;
    v.vt = VT_BYREF | t;
    v.byref = static_cast<void*>(p);
    return v;
}
} // namespace

Variant Variant::byRef(LONG* p) {
    return makeRef(VT_I4, p);
}
Variant Variant::byRef(SHORT* p) {
    return makeRef(VT_I2, p);
}
Variant Variant::byRef(float* p) {
    return makeRef(VT_R4, p);
}
Variant Variant::byRef(double* p) {
    return makeRef(VT_R8, p);
}
// Has a name of its own because VARIANT_BOOL and SHORT are the same integer type: an overload of
// byRef could not tell them apart.
Variant Variant::byRefBool(VARIANT_BOOL* p) {
    return makeRef(VT_BOOL, p);
}
Variant Variant::byRef(Bstr* p) {
    return makeRef(VT_BSTR, p);
}
Variant Variant::byRef(Variant* p) {
    return makeRef(VT_VARIANT, p);
}
Variant Variant::byRef(IDispatch** p) {
    return makeRef(VT_DISPATCH, p);
}
Variant Variant::byRef(IUnknown** p) {
    return makeRef(VT_UNKNOWN, p);
}

// The checked form of clear: on a bad tag or a locked array it answers an error and leaves the
// variant as it was. The mask comparison picks arrays the variant owns; a by-reference array may
// be locked, since clearing the reference does not free it.
HRESULT VariantClear(Variant* v) {
    if (!v)
        return E_INVALIDARG;
    if (!isValidType(v->vt))
        return DISP_E_BADVARTYPE;
    if ((v->vt & (VT_ARRAY | VT_BYREF)) == VT_ARRAY && v->parray && v->parray->lockCount() > 0)
        return DISP_E_ARRAYISLOCKED;
    v->clear();
    return S_OK;
}

// Builds the copy in `tmp` and touches `dest` only once nothing can fail, so an error leaves the
// old value in place. References are copied as references, arrays and strings are duplicated, and
// interfaces gain a reference.
HRESULT VariantCopy(Variant* dest, const Variant& src) {
    if (!dest)
        return E_INVALIDARG;
    if (dest == &src)
        return S_OK;
    if (!isValidType(src.vt))
        return DISP_E_BADVARTYPE;
    Variant tmp;
    if (src.vt & VT_BYREF) {
        tmp.byref = src.byref;
    } else if (src.vt & VT_ARRAY) {
        SafeArray* copy = nullptr;
        HRESULT h = SafeArrayCopy(src.parray, &copy);
        if (FAILED(h))
            return h;
        tmp.parray = copy;
    } else if (src.vt == VT_BSTR) {
        // `tmp` is still VT_EMPTY and holds no Bstr, so one is constructed in place; an assignment
        // would act on an object that does not exist.
        new (&tmp.bstrVal) Bstr(src.bstrVal);
    } else {
        copyBits(tmp, src);
        if (src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN) {
            if (IUnknown* p = unknownOf(src))
                p->AddRef();
        }
    }
    // The tag is set after the contents are complete. On the early return above, `tmp` is still
    // VT_EMPTY and its cleanup has nothing to free.
    tmp.vt = src.vt;
    dest->clear();
    moveInto(*dest, tmp);
    return S_OK;
}

// Like VariantCopy, but a by-reference source yields the value it points at: a reference to a LONG
// of 7 gives a VT_I4 of 7 that no longer depends on the LONG. A source that is not by-reference
// goes straight to VariantCopy.
HRESULT VariantCopyInd(Variant* dest, const Variant& src) {
    if (!dest)
        return E_INVALIDARG;
    if (!isValidType(src.vt))
        return DISP_E_BADVARTYPE;
    if (!(src.vt & VT_BYREF))
        return VariantCopy(dest, src);
    if (!src.byref)
        return E_INVALIDARG;
    VARTYPE base = src.vt & ~VT_BYREF;
    Variant tmp;
    if (base == VT_VARIANT) {
        // One level only: a reference to a reference is refused.
        if (src.pvarVal->vt == (VT_VARIANT | VT_BYREF))
            return E_INVALIDARG;
        // VariantCopy keeps references, so an inner variant that refers to a plain value arrives
        // as a reference still. VariantChangeType walks references to variants itself before it
        // calls here.
        HRESULT h = VariantCopy(&tmp, *src.pvarVal);
        if (FAILED(h))
            return h;
    } else if (base & VT_ARRAY) {
        SafeArray* copy = nullptr;
        HRESULT h = SafeArrayCopy(*src.pparray, &copy);
        if (FAILED(h))
            return h;
        tmp.vt = base;
        tmp.parray = copy;
    } else if (base == VT_BSTR) {
        tmp = Variant(*src.pbstrVal);
    } else if (base == VT_DISPATCH) {
        tmp = Variant(*src.ppdispVal);
    } else if (base == VT_UNKNOWN) {
        tmp = Variant(*src.ppunkVal);
    } else {
        // `tmp` starts zeroed, and only the bytes of the base type are read, because the target
        // may be as small as one byte.
        std::memcpy(&tmp.llVal, src.byref, plainSize(base));
        tmp.vt = base;
    }
    // `dest` may be `src` itself: the reference was read before this point.
    dest->clear();
    moveInto(*dest, tmp);
    return S_OK;
}

// Conversions. Every source value is first read into a Num (an integer, a real or a currency
// amount), then written as the target type with its range checked; strings are parsed and
// written with the locale-free helpers.
namespace {

// `kind` tells which member holds the value; the others stay 0. `from` keeps the source's type for
// the one rule that needs it: toUnsigned treats VT_BOOL differently from other signed numbers.
struct Num {
    enum Kind { Signed, Unsigned, Real, Currency } kind = Signed;
    LONGLONG i = 0;  // Signed, Currency (scaled by 10,000)
    ULONGLONG u = 0; // Unsigned
    double d = 0;    // Real
    VARTYPE from = VT_EMPTY;
};

Num signedNum(LONGLONG v, VARTYPE from) {
    Num n;
    n.i = v;
    n.from = from;
    return n;
}

Num unsignedNum(ULONGLONG v, VARTYPE from) {
    Num n;
    n.kind = Num::Unsigned;
    n.u = v;
    n.from = from;
    return n;
}

Num realNum(double v, VARTYPE from) {
    Num n;
    n.kind = Num::Real;
    n.d = v;
    n.from = from;
    return n;
}

// Rounds to the nearest integer, halves to the even neighbour.
double roundHalfEven(double x) {
    // floor goes toward minus infinity, so `diff` lies between 0 and 1 for negative numbers too.
    // 2.5 gives 2 and 3.5 gives 4; for -2.5 the floor is -3, which is odd, so the answer is -2.
    double f = std::floor(x);
    double diff = x - f; // exact: f is x's integer part, or x itself beyond 2^52
    if (diff > 0.5)
        return f + 1;
    if (diff < 0.5)
        return f;
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

// A currency amount in whole units, halves to even.
LONGLONG currencyToInteger(LONGLONG scaled) {
    // Stays in integers, so no amount loses precision. Division truncates toward zero, hence the
    // step away from zero: 25000 (2.5) stays at 2, 35000 gives 4, and -35000 has q = -3 and gives
    // -4.
    LONGLONG q = scaled / 10000;
    LONGLONG r = scaled % 10000; // same sign as `scaled`
    LONGLONG step = scaled < 0 ? -1 : 1;
    LONGLONG ar = r < 0 ? -r : r;
    if (ar > 5000 || (ar == 5000 && q % 2 != 0))
        q += step;
    return q;
}

bool isAsciiSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Answers a view into the caller's text, which must stay alive while the view is used. Text of
// nothing but blanks gives an empty view.
std::u16string_view trimmed(std::u16string_view s) {
    while (!s.empty() && isAsciiSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isAsciiSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Only `s` is folded to lower case, so `word` must be given in lower case. Letters outside ASCII
// are not folded.
bool equalsNoCase(std::u16string_view s, std::string_view word) {
    if (s.size() != word.size())
        return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != static_cast<char16_t>(word[i]))
            return false;
    }
    return true;
}

// A number written in a string: an integer (exact, up to 64 bits) or a decimal.
HRESULT parseNumber(const Bstr& b, Num& out) {
    // Surrounding blanks are dropped, then any character outside ASCII refuses the text, so the
    // narrowing to char loses nothing. The empty check also makes reading t[0] valid further down.
    std::u16string_view s = trimmed(b.view());
    if (s.empty())
        return DISP_E_TYPEMISMATCH;
    std::string ascii;
    for (char16_t c : s) {
        if (c > 0x7F)
            return DISP_E_TYPEMISMATCH;
        ascii += static_cast<char>(c);
    }
    std::string_view t = ascii;
    bool negative = t[0] == '-';
    std::string_view digits = t.substr(t[0] == '-' || t[0] == '+' ? 1 : 0);
    // Plain digits are read as an integer first because a double is exact only up to 2^53:
    // 9007199254740993 would otherwise come out one lower. A sign is allowed, and text without a
    // minus becomes Unsigned, which reaches the full 64 bits.
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
        ULONGLONG mag = 0;
        auto r = std::from_chars(digits.data(), digits.data() + digits.size(), mag);
        if (r.ec == std::errc()) {
            if (!negative) {
                out = unsignedNum(mag, VT_BSTR);
                return S_OK;
            }
            // The lowest signed value has a magnitude of 2^63, one more than the highest. Negating
            // in unsigned arithmetic wraps without overflow, so "-9223372036854775808" is read
            // exactly.
            if (mag <= 0x8000000000000000ULL) {
                out = signedNum(static_cast<LONGLONG>(0 - mag), VT_BSTR);
                return S_OK;
            }
        }
        // Beyond 64 bits: read it as a real, which then fails the target's range check.
    }
    plat::text::Parsed<double> p = plat::text::parseDouble(t);
    // The number must use up the whole text, so trailing characters as in "12abc" are a type
    // mismatch and not a 12.
    if (p.end == 0 || p.end != t.size())
        return DISP_E_TYPEMISMATCH;
    if (p.outOfRange && std::isinf(p.value))
        return DISP_E_OVERFLOW;
    out = realNum(p.value, VT_BSTR);
    return S_OK;
}

// The numeric value of `v` (by-reference forms already resolved).
HRESULT readNum(const Variant& v, Num& out) {
    switch (v.vt) {
    case VT_EMPTY:
        out = signedNum(0, VT_EMPTY);
        return S_OK;
    case VT_I1:
        // Whether plain char is signed depends on the platform; the cast makes the byte 0xFF read
        // as -1 everywhere.
        out = signedNum(static_cast<signed char>(v.cVal), v.vt);
        return S_OK;
    case VT_I2:
        out = signedNum(v.iVal, v.vt);
        return S_OK;
    case VT_I4:
    case VT_INT:
        out = signedNum(v.lVal, v.vt);
        return S_OK;
    case VT_I8:
        out = signedNum(v.llVal, v.vt);
        return S_OK;
    case VT_ERROR:
        out = signedNum(v.scode, v.vt);
        return S_OK;
    case VT_BOOL:
        // Any nonzero value counts as true and becomes exactly -1.
        out = signedNum(v.boolVal ? -1 : 0, v.vt);
        return S_OK;
    case VT_UI1:
        out = unsignedNum(v.bVal, v.vt);
        return S_OK;
    case VT_UI2:
        out = unsignedNum(v.uiVal, v.vt);
        return S_OK;
    case VT_UI4:
    case VT_UINT:
        out = unsignedNum(v.ulVal, v.vt);
        return S_OK;
    case VT_UI8:
        out = unsignedNum(v.ullVal, v.vt);
        return S_OK;
    case VT_R4:
        out = realNum(v.fltVal, v.vt);
        return S_OK;
    case VT_R8:
    case VT_DATE:
        out = realNum(v.dblVal, v.vt);
        return S_OK;
    case VT_CY:
        // The scaled integer is stored as it is and then marked Currency, so 1.5 travels as 15000
        // and is not yet divided.
        out = signedNum(v.cyVal.int64, v.vt);
        out.kind = Num::Currency;
        return S_OK;
    case VT_BSTR:
        return parseNumber(v.bstrVal, out);
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// A signed integer of `bits` bits.
HRESULT toSigned(const Num& n, int bits, LONGLONG& out) {
    // 64 bits are handled apart because shifting 1 by 63 would overflow. For 8 bits this gives 127
    // and -128.
    const LONGLONG hi =
        bits == 64 ? std::numeric_limits<LONGLONG>::max() : (LONGLONG(1) << (bits - 1)) - 1;
    const LONGLONG lo = -hi - 1;
    switch (n.kind) {
    case Num::Signed:
        if (n.i < lo || n.i > hi)
            return DISP_E_OVERFLOW;
        out = n.i;
        return S_OK;
    case Num::Unsigned:
        if (n.u > static_cast<ULONGLONG>(hi))
            return DISP_E_OVERFLOW;
        out = static_cast<LONGLONG>(n.u);
        return S_OK;
    case Num::Currency: {
        LONGLONG q = currencyToInteger(n.i);
        if (q < lo || q > hi)
            return DISP_E_OVERFLOW;
        out = q;
        return S_OK;
    }
    case Num::Real: {
        if (!std::isfinite(n.d))
            return DISP_E_OVERFLOW;
        // Comparing with a power of two keeps the test exact, whereas 2^63-1 has no double of its
        // own. The test follows the rounding: for 8 bits, 127.4 gives 127, but 127.5 rounds to 128
        // and overflows. It must precede the cast, which is undefined for values out of range.
        const double limit = std::ldexp(1.0, bits - 1); // exact: 2^(bits-1)
        double r = roundHalfEven(n.d);
        if (r < -limit || r >= limit)
            return DISP_E_OVERFLOW;
        out = static_cast<LONGLONG>(r);
        return S_OK;
    }
    }
    return DISP_E_TYPEMISMATCH;
}

// An unsigned integer of `bits` bits. True reads as all bits set, as the two's complement of -1.
HRESULT toUnsigned(const Num& n, int bits, ULONGLONG& out) {
    const ULONGLONG hi =
        bits == 64 ? std::numeric_limits<ULONGLONG>::max() : (ULONGLONG(1) << bits) - 1;
    switch (n.kind) {
    case Num::Signed:
        // Without this case true would arrive as -1 and fail the range check; for 8 bits it gives
        // 255.
        if (n.from == VT_BOOL) {
            out = n.i ? hi : 0;
            return S_OK;
        }
        if (n.i < 0 || static_cast<ULONGLONG>(n.i) > hi)
            return DISP_E_OVERFLOW;
        out = static_cast<ULONGLONG>(n.i);
        return S_OK;
    case Num::Unsigned:
        if (n.u > hi)
            return DISP_E_OVERFLOW;
        out = n.u;
        return S_OK;
    case Num::Currency: {
        LONGLONG q = currencyToInteger(n.i);
        if (q < 0 || static_cast<ULONGLONG>(q) > hi)
            return DISP_E_OVERFLOW;
        out = static_cast<ULONGLONG>(q);
        return S_OK;
    }
    case Num::Real: {
        if (!std::isfinite(n.d))
            return DISP_E_OVERFLOW;
        double r = roundHalfEven(n.d);
        // The sign is tested after rounding, so -0.5 becomes 0 and is accepted, while -1
        // overflows. For 8 bits, 255.5 rounds to 256 and overflows.
        if (r < 0 || r >= std::ldexp(1.0, bits))
            return DISP_E_OVERFLOW;
        out = static_cast<ULONGLONG>(r);
        return S_OK;
    }
    }
    return DISP_E_TYPEMISMATCH;
}

// Cannot fail, but integers beyond 2^53 may be rounded to the nearest double.
double toDouble(const Num& n) {
    switch (n.kind) {
    case Num::Signed:
        return static_cast<double>(n.i);
    case Num::Unsigned:
        return static_cast<double>(n.u);
    case Num::Currency:
        return static_cast<double>(n.i) / 10000.0;
    case Num::Real:
        break;
    }
    return n.d;
}

HRESULT toCurrency(const Num& n, LONGLONG& out) {
    // The limit is tested before the multiplication, so the scaling by 10,000 cannot overflow.
    // Fractions of a unit need no care here, since these sources are whole numbers.
    constexpr LONGLONG maxUnits = std::numeric_limits<LONGLONG>::max() / 10000;
    switch (n.kind) {
    case Num::Signed:
        if (n.i > maxUnits || n.i < -maxUnits)
            return DISP_E_OVERFLOW;
        out = n.i * 10000;
        return S_OK;
    case Num::Unsigned:
        if (n.u > static_cast<ULONGLONG>(maxUnits))
            return DISP_E_OVERFLOW;
        out = static_cast<LONGLONG>(n.u) * 10000;
        return S_OK;
    case Num::Currency:
        out = n.i;
        return S_OK;
    case Num::Real: {
        if (!std::isfinite(n.d))
            return DISP_E_OVERFLOW;
        // Scales first and rounds after, so four decimals survive: 1.23456 becomes 12345.6 and
        // then 12346, that is 1.2346.
        double r = roundHalfEven(n.d * 10000.0);
        if (r < -std::ldexp(1.0, 63) || r >= std::ldexp(1.0, 63))
            return DISP_E_OVERFLOW;
        out = static_cast<LONGLONG>(r);
        return S_OK;
    }
    }
    return DISP_E_TYPEMISMATCH;
}

// Tests the unrounded value: 0.4 is not zero and converts to true, although as an integer it would
// round to 0. NaN is not zero either.
bool isZero(const Num& n) {
    switch (n.kind) {
    case Num::Signed:
    case Num::Currency:
        return n.i == 0;
    case Num::Unsigned:
        return n.u == 0;
    case Num::Real:
        break;
    }
    return n.d == 0;
}

std::string currencyText(LONGLONG scaled) {
    // The magnitude is taken in unsigned arithmetic, because the lowest 64-bit amount has no
    // positive signed counterpart.
    ULONGLONG a = scaled < 0 ? 0 - static_cast<ULONGLONG>(scaled) : static_cast<ULONGLONG>(scaled);
    std::string out = scaled < 0 ? "-" : "";
    out += std::to_string(a / 10000);
    if (ULONGLONG frac = a % 10000) {
        std::string f = std::to_string(frac);
        // Restores the leading zeros that to_string drops, then trims those at the end: 50 becomes
        // "0050" and "005", so the amount reads 0.005. The fraction is nonzero, so the trimming
        // stops at a digit.
        f.insert(0, 4 - f.size(), '0');
        while (f.back() == '0')
            f.pop_back();
        out += '.';
        out += f;
    }
    return out;
}

// Empty and boolean sources are answered from `in` alone, which lets convert pass a default Num
// for them. Here `flags` matters only to booleans.
HRESULT toText(const Variant& in, const Num& n, USHORT flags, Bstr& out) {
    if (in.vt == VT_EMPTY) {
        out = Bstr(u"");
        return S_OK;
    }
    if (in.vt == VT_BOOL) {
        if (flags & VARIANT_ALPHABOOL)
            out = Bstr(in.boolVal ? u"True" : u"False");
        else
            out = Bstr(in.boolVal ? u"-1" : u"0");
        return S_OK;
    }
    std::string text;
    switch (n.kind) {
    case Num::Signed:
        text = std::to_string(n.i);
        break;
    case Num::Unsigned:
        text = std::to_string(n.u);
        break;
    case Num::Currency:
        text = currencyText(n.i);
        break;
    case Num::Real:
        // A float is formatted from its own type: widened to double, 0.1f would show digits such
        // as 0.10000000149011612.
        text = in.vt == VT_R4 ? plat::text::formatShortest(in.fltVal)
                              : plat::text::formatShortest(n.d);
        break;
    }
    out = Bstr::fromUtf8(text);
    return S_OK;
}

// An interface of the other kind (IDispatch from IUnknown and back), found by QueryInterface.
HRESULT toInterface(const Variant& in, VARTYPE vt, Variant& out) {
    IUnknown* p = nullptr;
    if (in.vt == VT_DISPATCH)
        p = in.pdispVal;
    else if (in.vt == VT_UNKNOWN)
        p = in.punkVal;
    else if (in.vt != VT_EMPTY)
        return DISP_E_TYPEMISMATCH;
    // Stays null for an empty source or a null pointer; the result is then an interface variant
    // holding null, not an error.
    void* q = nullptr;
    if (p) {
        HRESULT h = p->QueryInterface(vt == VT_DISPATCH ? IDispatch::iid : IUnknown::iid, &q);
        if (FAILED(h))
            return h;
    }
    // q already carries the reference the variant takes over.
    out.vt = vt;
    if (vt == VT_DISPATCH)
        out.pdispVal = static_cast<IDispatch*>(q);
    else
        out.punkVal = static_cast<IUnknown*>(q);
    return S_OK;
}

// By-reference and array tags are not listed, so they are refused here; VariantChangeType checks
// array targets separately.
bool isConversionTarget(VARTYPE vt) {
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BOOL:
    case VT_BSTR:
    case VT_ERROR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return true;
    default:
        return false;
    }
}

// Expects `in` free of references and `out` empty. Rules for special types come first, then the
// value passes through a Num to the target. The tag of `out` is set after a conversion succeeds,
// so a failure leaves an empty variant.
HRESULT convert(const Variant& in, USHORT flags, VARTYPE vt, Variant& out) {
    if (in.vt == vt)
        return VariantCopy(&out, in);
    if (vt == VT_EMPTY)
        return S_OK; // `out` is empty already
    // Null has no value: it becomes nothing but null or empty, and only empty becomes null.
    if (in.vt == VT_NULL || vt == VT_NULL) {
        if (in.vt != VT_EMPTY || vt != VT_NULL)
            return DISP_E_TYPEMISMATCH;
        out.vt = VT_NULL;
        return S_OK;
    }
    // Arrays of the same type were already copied at the top; elements are never converted one by
    // one.
    if ((in.vt & VT_ARRAY) || (vt & VT_ARRAY))
        return DISP_E_TYPEMISMATCH;
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN)
        return toInterface(in, vt, out);
    // Objects have no value here: their default property is never asked for.
    if (in.vt == VT_DISPATCH || in.vt == VT_UNKNOWN)
        return DISP_E_TYPEMISMATCH;
    // A status code is a number only to the integer types, and no number is a status code
    // except an integer.
    const bool integerTarget = vt == VT_I1 || vt == VT_I2 || vt == VT_I4 || vt == VT_I8 ||
                               vt == VT_UI1 || vt == VT_UI2 || vt == VT_UI4 || vt == VT_UI8 ||
                               vt == VT_INT || vt == VT_UINT;
    if (in.vt == VT_ERROR && !integerTarget)
        return DISP_E_TYPEMISMATCH;

    // The two words are matched without regard to case or surrounding blanks. Other text goes on
    // to be read as a number, so "2" is true, "0" is false and "yes" is a type mismatch.
    if (vt == VT_BOOL && in.vt == VT_BSTR) {
        std::u16string_view s = trimmed(in.bstrVal.view());
        if (equalsNoCase(s, "true") || equalsNoCase(s, "false")) {
            out.vt = VT_BOOL;
            out.boolVal = equalsNoCase(s, "true") ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
    }
    if (vt == VT_BSTR) {
        if (in.vt == VT_BOOL || in.vt == VT_EMPTY) {
            Bstr text;
            HRESULT h = toText(in, Num(), flags, text);
            if (FAILED(h))
                return h;
            out = Variant(std::move(text));
            return S_OK;
        }
    }

    Num n;
    HRESULT h = readNum(in, n);
    if (FAILED(h))
        return h;
    // Reals and currency amounts are refused, and below that booleans and strings, although they
    // too arrive as signed or unsigned numbers. An empty source passes and gives the code 0.
    if (vt == VT_ERROR && n.kind != Num::Signed && n.kind != Num::Unsigned)
        return DISP_E_TYPEMISMATCH;
    if (vt == VT_ERROR && (in.vt == VT_BOOL || in.vt == VT_BSTR))
        return DISP_E_TYPEMISMATCH;

    LONGLONG si = 0;
    ULONGLONG ui = 0;
    switch (vt) {
    case VT_I1:
        h = toSigned(n, 8, si);
        out.cVal = static_cast<char>(si);
        break;
    case VT_I2:
        h = toSigned(n, 16, si);
        out.iVal = static_cast<SHORT>(si);
        break;
    case VT_I4:
    case VT_INT:
        h = toSigned(n, 32, si);
        out.lVal = static_cast<LONG>(si);
        break;
    case VT_I8:
        h = toSigned(n, 64, si);
        out.llVal = si;
        break;
    case VT_ERROR:
        // Codes such as 0x80020004 arrive as unsigned values too.
        if (n.kind == Num::Unsigned) {
            // Checked as unsigned, since 0x80020004 exceeds the signed 32-bit maximum; the casts
            // then keep its bits and give -2147352572.
            h = toUnsigned(n, 32, ui);
            out.scode = static_cast<SCODE>(static_cast<ULONG>(ui));
        } else {
            h = toSigned(n, 32, si);
            out.scode = static_cast<SCODE>(si);
        }
        break;
    case VT_UI1:
        h = toUnsigned(n, 8, ui);
        out.bVal = static_cast<BYTE>(ui);
        break;
    case VT_UI2:
        h = toUnsigned(n, 16, ui);
        out.uiVal = static_cast<USHORT>(ui);
        break;
    case VT_UI4:
    case VT_UINT:
        h = toUnsigned(n, 32, ui);
        out.ulVal = static_cast<ULONG>(ui);
        break;
    case VT_UI8:
        h = toUnsigned(n, 64, ui);
        out.ullVal = ui;
        break;
    case VT_R4: {
        double d = toDouble(n);
        // A finite value too large for a float is refused, since the cast could not represent it.
        // Infinity and NaN are passed on unchanged in kind.
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX)
            h = DISP_E_OVERFLOW;
        else
            out.fltVal = static_cast<float>(d);
        break;
    }
    case VT_R8:
    case VT_DATE:
        out.dblVal = toDouble(n);
        break;
    case VT_CY:
        h = toCurrency(n, si);
        out.cyVal.int64 = si;
        break;
    case VT_BOOL:
        out.boolVal = isZero(n) ? VARIANT_FALSE : VARIANT_TRUE;
        break;
    case VT_BSTR: {
        Bstr text;
        h = toText(in, n, flags, text);
        if (SUCCEEDED(h)) {
            out.llVal = 0;
            out = Variant(std::move(text));
        }
        return h;
    }
    default:
        return DISP_E_BADVARTYPE;
    }
    // Clears what a failed case may have written to the union, so `out` is a clean VT_EMPTY again.
    if (FAILED(h)) {
        out.llVal = 0;
        return h;
    }
    out.vt = vt;
    return S_OK;
}

} // namespace

// Checks the types, resolves references, converts into a local variant and only then replaces
// `dest`, so every error leaves `dest` unchanged.
HRESULT VariantChangeType(Variant* dest, const Variant& src, USHORT flags, VARTYPE vt) {
    if (!dest)
        return E_INVALIDARG;
    if (!isValidType(src.vt))
        return DISP_E_BADVARTYPE;
    // An array is a target only for a source of that same array type, which convert copies whole;
    // any other pairing is a type mismatch there.
    const bool arrayTarget = (vt & VT_ARRAY) && !(vt & VT_BYREF) && isValidType(vt);
    if (!arrayTarget && !isConversionTarget(vt))
        return DISP_E_BADVARTYPE;
    // Follow references to variants, then one plain reference.
    const Variant* cur = &src;
    // At most 16 references are followed, so variants that refer to each other in a circle end in
    // an error and not in an endless loop.
    for (int depth = 0; cur->vt == (VT_BYREF | VT_VARIANT); ++depth) {
        if (!cur->pvarVal || depth == 16)
            return E_INVALIDARG;
        cur = cur->pvarVal;
    }
    Variant in;
    // Takes an independent copy and resolves a last reference to a plain value, so convert needs
    // no by-reference cases.
    HRESULT h = VariantCopyInd(&in, *cur);
    if (FAILED(h))
        return h;
    Variant out;
    h = convert(in, flags, vt, out);
    if (FAILED(h))
        return h;
    // `dest` may be `src` or the variant a reference points at: all reading is done.
    dest->clear();
    moveInto(*dest, out);
    return S_OK;
}

} // namespace plat::com
