// SPDX-License-Identifier: MIT
#include "platform/com/safearray.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/com/dispatch.h"

namespace plat::com {

namespace {

// Implements a one-dimensional, typed array whose elements sit in a single calloc block, and the
// free functions that check their pointers and forward to it. The element type fixes the slot size
// at creation and selects, in each operation, how a slot is copied and freed: strings and variants
// as C++ objects, interface pointers by reference count, numbers as raw bytes. Every index passes
// through offsetOf, which turns it into a zero-based slot. The lock count raised by accessData
// blocks destroy, redim and the replacement of owned elements until unaccessData has lowered it to
// zero.
UINT elementSizeOf(VARTYPE vt) {
    switch (vt) {
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_R4:
        return 4;
    case VT_R8:
        return 8;
    case VT_BSTR:
        return sizeof(Bstr);
    case VT_VARIANT:
        return sizeof(Variant);
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return sizeof(IUnknown*);
    default:
        return 0;
    }
}

IUnknown* asUnknown(VARTYPE vt, void* p) {
    // Dispatch elements are stored as IDispatch*; convert through the real type.
    return vt == VT_DISPATCH ? static_cast<IUnknown*>(static_cast<IDispatch*>(p))
                             : static_cast<IUnknown*>(p);
}

} // namespace

// Answers nullptr for an unsupported type, an index range that is too high and exhausted memory
// alike. With count 0x7FFFFFFF, lower bound 1 passes (last index 0x7FFFFFFF) and lower bound 2 is
// refused.
SafeArray* SafeArray::create(VARTYPE elementType, LONG lowerBound, ULONG count) {
    UINT size = elementSizeOf(elementType);
    if (size == 0)
        return nullptr;
    // The last index must stay representable as a LONG.
    if (static_cast<LONGLONG>(lowerBound) + count - 1 > 0x7FFFFFFFLL)
        return nullptr;
    auto* a = new (std::nothrow) SafeArray(elementType, size);
    if (!a)
        return nullptr;
    // An empty array keeps a null block. If calloc fails, m_count is still 0, so the destructor
    // run by delete touches no element.
    if (count) {
        a->m_data = std::calloc(count, size);
        if (!a->m_data) {
            delete a;
            return nullptr;
        }
    }
    a->m_lbound = lowerBound;
    a->m_count = count;
    a->initElements(0, count);
    return a;
}

// The lock check is what separates this from free, which deletes regardless. A null array counts
// as destroyed.
HRESULT SafeArray::destroy(SafeArray* a) {
    if (!a)
        return S_OK;
    if (a->m_locks > 0)
        return DISP_E_ARRAYISLOCKED;
    delete a;
    return S_OK;
}

void SafeArray::free(SafeArray* a) {
    delete a;
}

SafeArray::~SafeArray() {
    freeElements(0, m_count);
    std::free(m_data);
}

// Uses placement new, so the slots must be raw memory: running it over live strings or variants
// would lose what they own.
void SafeArray::initElements(ULONG from, ULONG to) {
    for (ULONG i = from; i < to; ++i) {
        if (m_vt == VT_BSTR)
            new (at(i)) Bstr();
        else if (m_vt == VT_VARIANT)
            new (at(i)) Variant();
        else
            std::memset(at(i), 0, m_elementSize);
    }
}

void SafeArray::freeElements(ULONG from, ULONG to) {
    for (ULONG i = from; i < to; ++i) {
        switch (m_vt) {
        case VT_BSTR:
            static_cast<Bstr*>(at(i))->~Bstr();
            break;
        case VT_VARIANT:
            static_cast<Variant*>(at(i))->~Variant();
            break;
        case VT_DISPATCH:
        case VT_UNKNOWN: {
            void* p = *static_cast<void**>(at(i));
            if (p)
                asUnknown(m_vt, p)->Release();
            *static_cast<void**>(at(i)) = nullptr;
            break;
        }
        default:
            break;
        }
    }
}

// The subtraction is done in 64 bits because a LONG could overflow, as with index 0x7FFFFFFF and
// lower bound -1. For lower bound 5 and count 3, index 7 gives 2 and index 8 gives -1.
LONGLONG SafeArray::offsetOf(LONG index) const {
    LONGLONG off = static_cast<LONGLONG>(index) - m_lbound;
    return off >= 0 && off < static_cast<LONGLONG>(m_count) ? off : -1;
}

HRESULT SafeArray::getElement(LONG index, void* out) const {
    if (!out)
        return E_INVALIDARG;
    LONGLONG off = offsetOf(index);
    if (off < 0)
        return DISP_E_BADINDEX;
    void* src = at(static_cast<ULONG>(off));
    switch (m_vt) {
    case VT_BSTR:
        *static_cast<Bstr*>(out) = *static_cast<const Bstr*>(src);
        return S_OK;
    case VT_VARIANT:
        return VariantCopy(static_cast<Variant*>(out), *static_cast<const Variant*>(src));
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        // The slot holds the interface pointer itself. `out` is overwritten without a Release, so
        // it must not hold a reference that is still owned.
        void* p = *static_cast<void**>(src);
        if (p)
            asUnknown(m_vt, p)->AddRef();
        *static_cast<void**>(out) = p;
        return S_OK;
    }
    default:
        std::memcpy(out, src, m_elementSize);
        return S_OK;
    }
}

HRESULT SafeArray::putElement(LONG index, const void* in) {
    if (!in)
        return E_INVALIDARG;
    LONGLONG off = offsetOf(index);
    if (off < 0)
        return DISP_E_BADINDEX;
    // Numeric elements may still be stored while locked, since overwriting them frees nothing.
    if (m_locks > 0 &&
        (m_vt == VT_BSTR || m_vt == VT_VARIANT || m_vt == VT_DISPATCH || m_vt == VT_UNKNOWN)) {
        // Replacing an owned element would free what an accessor may be reading.
        return DISP_E_ARRAYISLOCKED;
    }
    void* dst = at(static_cast<ULONG>(off));
    switch (m_vt) {
    case VT_BSTR:
        *static_cast<Bstr*>(dst) = *static_cast<const Bstr*>(in);
        return S_OK;
    case VT_VARIANT:
        return VariantCopy(static_cast<Variant*>(dst), *static_cast<const Variant*>(in));
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        // `in` points at the interface pointer, not at the object; a null pointer may be stored.
        void* p = *static_cast<void* const*>(in);
        // AddRef comes before the old Release, so storing the pointer already in the slot cannot
        // destroy its object.
        if (p)
            asUnknown(m_vt, p)->AddRef();
        void* old = *static_cast<void**>(dst);
        *static_cast<void**>(dst) = p;
        if (old)
            asUnknown(m_vt, old)->Release();
        return S_OK;
    }
    default:
        std::memcpy(dst, in, m_elementSize);
        return S_OK;
    }
}

HRESULT SafeArray::accessData(void** data) {
    if (!data)
        return E_INVALIDARG;
    // Locks nest, one unaccessData for each call. An empty array also takes a lock and hands out
    // null data.
    ++m_locks;
    *data = m_data;
    return S_OK;
}

HRESULT SafeArray::unaccessData() {
    if (m_locks <= 0)
        return E_UNEXPECTED;
    --m_locks;
    return S_OK;
}

SafeArray* SafeArray::copy() const {
    // The copy starts unlocked with every slot already constructed, so strings and variants below
    // are assigned, not constructed.
    SafeArray* c = create(m_vt, m_lbound, m_count);
    if (!c)
        return nullptr;
    for (ULONG i = 0; i < m_count; ++i) {
        switch (m_vt) {
        case VT_BSTR:
            *static_cast<Bstr*>(c->at(i)) = *static_cast<const Bstr*>(at(i));
            break;
        case VT_VARIANT:
            if (FAILED(VariantCopy(static_cast<Variant*>(c->at(i)),
                                   *static_cast<const Variant*>(at(i))))) {
                // Frees the elements copied so far; the later slots are still empty and destroy
                // harmlessly.
                delete c;
                return nullptr;
            }
            break;
        case VT_DISPATCH:
        case VT_UNKNOWN: {
            void* p = *static_cast<void**>(at(i));
            if (p)
                asUnknown(m_vt, p)->AddRef();
            *static_cast<void**>(c->at(i)) = p;
            break;
        }
        default:
            std::memcpy(c->at(i), at(i), m_elementSize);
            break;
        }
    }
    return c;
}

HRESULT SafeArray::redim(LONG lowerBound, ULONG count) {
    if (m_locks > 0)
        return DISP_E_ARRAYISLOCKED;
    if (static_cast<LONGLONG>(lowerBound) + count - 1 > 0x7FFFFFFFLL)
        return E_INVALIDARG;
    // Only the indexes shift: moving the lower bound from 0 to 5 makes index 5 name the former
    // element 0.
    if (count == m_count) {
        m_lbound = lowerBound;
        return S_OK;
    }
    // Allocated before anything is changed, so running out of memory leaves the array as it was.
    void* data = count ? std::calloc(count, m_elementSize) : nullptr;
    if (count && !data)
        return E_OUTOFMEMORY;
    // Going from 5 elements to 3 keeps 3 and frees slots 3 and 4; going from 3 to 5 constructs
    // slots 3 and 4 at the end.
    ULONG kept = count < m_count ? count : m_count;
    freeElements(kept, m_count);
    char* dst = static_cast<char*>(data);
    for (ULONG i = 0; i < kept; ++i) {
        void* d = dst + std::size_t(i) * m_elementSize;
        if (m_vt == VT_BSTR) {
            new (d) Bstr(std::move(*static_cast<Bstr*>(at(i))));
            static_cast<Bstr*>(at(i))->~Bstr();
        } else if (m_vt == VT_VARIANT) {
            new (d) Variant(std::move(*static_cast<Variant*>(at(i))));
            static_cast<Variant*>(at(i))->~Variant();
        } else {
            // Moves an interface pointer together with its reference, so the count stays unchanged
            // and the old slot must not be released.
            std::memcpy(d, at(i), m_elementSize);
        }
    }
    // The old slots were destroyed or moved out above, so only raw memory is left to free.
    std::free(m_data);
    m_data = data;
    m_count = count;
    m_lbound = lowerBound;
    // Must follow the assignment of m_data, because at() computes slots from it.
    initElements(kept, count);
    return S_OK;
}

SafeArray* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG count) {
    return SafeArray::create(vt, lowerBound, count);
}

HRESULT SafeArrayDestroy(SafeArray* a) {
    return SafeArray::destroy(a);
}

HRESULT SafeArrayGetElement(SafeArray* a, const LONG* index, void* out) {
    if (!a || !index)
        return E_INVALIDARG;
    return a->getElement(*index, out);
}

HRESULT SafeArrayPutElement(SafeArray* a, const LONG* index, const void* in) {
    if (!a || !index)
        return E_INVALIDARG;
    return a->putElement(*index, in);
}

HRESULT SafeArrayGetLBound(SafeArray* a, UINT dim, LONG* bound) {
    if (!a || !bound)
        return E_INVALIDARG;
    // Dimensions are numbered from 1, and there is only one.
    if (dim != 1)
        return DISP_E_BADINDEX;
    *bound = a->lowerBound();
    return S_OK;
}

HRESULT SafeArrayGetUBound(SafeArray* a, UINT dim, LONG* bound) {
    if (!a || !bound)
        return E_INVALIDARG;
    if (dim != 1)
        return DISP_E_BADINDEX;
    *bound = a->upperBound();
    return S_OK;
}

HRESULT SafeArrayGetVartype(SafeArray* a, VARTYPE* vt) {
    if (!a || !vt)
        return E_INVALIDARG;
    *vt = a->elementType();
    return S_OK;
}

HRESULT SafeArrayAccessData(SafeArray* a, void** data) {
    if (!a)
        return E_INVALIDARG;
    return a->accessData(data);
}

HRESULT SafeArrayUnaccessData(SafeArray* a) {
    if (!a)
        return E_INVALIDARG;
    return a->unaccessData();
}

// `*out` is null on every failure past the first check. Any failure inside copy, a VariantCopy one
// included, is reported as E_OUTOFMEMORY.
HRESULT SafeArrayCopy(SafeArray* a, SafeArray** out) {
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (!a)
        return S_OK;
    *out = a->copy();
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT SafeArrayRedim(SafeArray* a, LONG lowerBound, ULONG count) {
    if (!a)
        return E_INVALIDARG;
    return a->redim(lowerBound, count);
}

} // namespace plat::com
