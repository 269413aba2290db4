// SPDX-License-Identifier: MIT
// Variant: the tagged value of dispatch calls, events and persisted properties.
#pragma once

#include <new>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

struct IDispatch;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

// Flags of VariantChangeType.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;

namespace plat::com {

class SafeArray;

// A tagged value with the field names callers of dual interfaces know (`vt`, `lVal`, `bstrVal`,
// `pvarVal`, ...). Owning types (VT_BSTR, VT_DISPATCH, VT_UNKNOWN, VT_ARRAY) are copied deeply or
// AddRef'd on copy and freed or Released on clear; VT_BYREF forms point at storage the caller
// owns and are never freed. Read a field only when `vt` says it is the live one.
struct Variant {
    VARTYPE vt = VT_EMPTY;
    union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        LONG lVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        BYTE bVal;
        char cVal;
        SHORT iVal;
        USHORT uiVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        Bstr bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SafeArray* parray;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        Bstr* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SafeArray** pparray;
        Variant* pvarVal;
        void* byref;
    };

    Variant() : llVal(0) {}
    Variant(const Variant& o);
    Variant(Variant&& o) noexcept;
    Variant& operator=(const Variant& o);
    Variant& operator=(Variant&& o) noexcept;
    ~Variant() { clear(); }

    // VT_I4, VT_I2, VT_R4, VT_R8 and VT_BOOL from the matching C++ types.
    Variant(LONG v) : vt(VT_I4), lVal(v) {}
    Variant(SHORT v) : vt(VT_I2), iVal(v) {}
    Variant(float v) : vt(VT_R4), fltVal(v) {}
    Variant(double v) : vt(VT_R8), dblVal(v) {}
    Variant(bool v) : vt(VT_BOOL), boolVal(v ? VARIANT_TRUE : VARIANT_FALSE) {}
    // VT_BSTR (a null Bstr stays null inside the variant).
    Variant(Bstr v) : vt(VT_BSTR) { new (&bstrVal) Bstr(std::move(v)); }
    Variant(const char16_t* s) : Variant(Bstr(s)) {}
    // VT_DISPATCH / VT_UNKNOWN, taking a new reference (null allowed).
    Variant(IDispatch* p);
    Variant(IUnknown* p);

    static Variant fromBool(VARIANT_BOOL b);
    static Variant fromUtf8(std::string_view s) { return Variant(Bstr::fromUtf8(s)); }
    static Variant null();
    static Variant error(SCODE s);
    // An omitted optional argument: VT_ERROR holding DISP_E_PARAMNOTFOUND.
    static Variant missing() { return error(DISP_E_PARAMNOTFOUND); }
    // Takes ownership of `a` (VT_ARRAY | elementType).
    static Variant fromArray(SafeArray* a, VARTYPE elementType);
    // By-reference forms: the variant points at the caller's storage.
    static Variant byRef(LONG* p);
    static Variant byRef(SHORT* p);
    static Variant byRef(float* p);
    static Variant byRef(double* p);
    // VARIANT_BOOL and SHORT are one C++ type, so the boolean reference has its own name.
    static Variant byRefBool(VARIANT_BOOL* p);
    static Variant byRef(Bstr* p);
    static Variant byRef(Variant* p);
    static Variant byRef(IDispatch** p);
    static Variant byRef(IUnknown** p);

    bool isMissing() const { return vt == VT_ERROR && scode == DISP_E_PARAMNOTFOUND; }
    bool isByRef() const { return (vt & VT_BYREF) != 0; }
    // Frees what the variant owns and leaves VT_EMPTY.
    void clear();
    void swap(Variant& o) noexcept;
};

// VariantClear: frees and leaves VT_EMPTY.
HRESULT VariantClear(Variant* v);
// VariantCopy: a deep copy (by-reference forms copy the reference).
HRESULT VariantCopy(Variant* dest, const Variant& src);
// VariantCopyInd: a deep copy with one level of VT_BYREF followed.
HRESULT VariantCopyInd(Variant* dest, const Variant& src);
// VariantChangeType: converts `src` (by-reference forms followed) to `vt` into `dest`, which may
// be `src` itself. Numbers are parsed and formatted without regard to the process locale.
// Answers DISP_E_TYPEMISMATCH for impossible conversions and bad strings, DISP_E_OVERFLOW for
// out-of-range values, DISP_E_BADVARTYPE for a type outside the supported set; `dest` is left
// unchanged on failure.
//  - Reals and currency become integers rounded half to even (2.5 -> 2, 3.5 -> 4).
//  - Strings hold decimal numbers with '.' ("1e3", " -7 ", ".5"); for VT_BOOL also "True" and
//    "False" in any case. Doubles are written as the shortest text that reads back exactly.
//  - VT_BOOL is -1/0 as a number (all bits set for unsigned types), "True"/"False" as text with
//    VARIANT_ALPHABOOL, else "-1"/"0".
//  - VT_EMPTY becomes 0, "", False, or a null interface; VT_NULL becomes only VT_EMPTY.
//  - VT_ERROR converts to and from the integer types only.
//  - VT_DISPATCH and VT_UNKNOWN convert to each other through QueryInterface (its failure is the
//    answer); their default property is never read, so to any value they answer
//    DISP_E_TYPEMISMATCH, with or without VARIANT_NOVALUEPROP.
//  - An array converts only to its own type (a copy).
HRESULT VariantChangeType(Variant* dest, const Variant& src, USHORT flags, VARTYPE vt);

} // namespace plat::com
