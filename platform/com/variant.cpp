// SPDX-License-Identifier: MIT
#include "platform/com/variant.h"

#include <cstring>
#include <utility>

#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"

namespace plat::com {

namespace {

// Size of the value a by-reference variant of base type `t` points at; 0 for types that are
// neither plain values nor handled specially.
std::size_t plainSize(VARTYPE t) {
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
        Variant tmp(o);
        clear();
        moveInto(*this, tmp);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& o) noexcept {
    if (this != &o) {
        clear();
        moveInto(*this, o);
    }
    return *this;
}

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
    Variant tmp;
    moveInto(tmp, o);
    moveInto(o, *this);
    moveInto(*this, tmp);
}

Variant Variant::fromBool(VARIANT_BOOL b) {
    Variant v;
    v.vt = VT_BOOL;
    v.boolVal = b;
    return v;
}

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

Variant Variant::fromArray(SafeArray* a, VARTYPE elementType) {
    Variant v;
    v.vt = VT_ARRAY | (elementType & VT_TYPEMASK);
    v.parray = a;
    return v;
}

namespace {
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
        new (&tmp.bstrVal) Bstr(src.bstrVal);
    } else {
        copyBits(tmp, src);
        if (src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN) {
            if (IUnknown* p = unknownOf(src))
                p->AddRef();
        }
    }
    tmp.vt = src.vt;
    dest->clear();
    moveInto(*dest, tmp);
    return S_OK;
}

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
        std::memcpy(&tmp.llVal, src.byref, plainSize(base));
        tmp.vt = base;
    }
    // `dest` may be `src` itself: the reference was read before this point.
    dest->clear();
    moveInto(*dest, tmp);
    return S_OK;
}

} // namespace plat::com
