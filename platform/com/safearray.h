// SPDX-License-Identifier: MIT
// SafeArray: the one-dimensional array that travels inside a Variant (VT_ARRAY | element type).
//
//   SafeArray* a = SafeArrayCreateVector(VT_BSTR, 0, 2);
//   Bstr s(u"one");
//   SafeArrayPutElement(a, 0, &s);          // the array keeps its own copy
//   Variant v = Variant::fromArray(a, VT_BSTR); // the variant now owns the array
#pragma once

#include <cstddef>

#include "platform/com/variant.h"

namespace plat::com {

// A one-dimensional array of VT_UI1, VT_I2, VT_I4, VT_R4, VT_R8, VT_BOOL, VT_BSTR, VT_VARIANT,
// VT_DISPATCH or VT_UNKNOWN elements, indexed from a lower bound. The array owns its elements:
// strings and variants are copied in and out, interface pointers are AddRef'd when stored or
// handed out and Released when replaced or destroyed. New elements start zero, null or VT_EMPTY.
// While the data is accessed (accessData), the array cannot be destroyed or resized.
class SafeArray {
public:
    // A new array, or nullptr for an element type outside the supported set. Ownership of the
    // array belongs to the caller (destroy it, or hand it to Variant::fromArray).
    static SafeArray* create(VARTYPE elementType, LONG lowerBound, ULONG count);
    // Frees the array and its elements. DISP_E_ARRAYISLOCKED while the data is accessed.
    static HRESULT destroy(SafeArray* a);

    VARTYPE elementType() const { return m_vt; }
    LONG lowerBound() const { return m_lbound; }
    // lowerBound() + count() - 1 (lowerBound() - 1 for an empty array).
    LONG upperBound() const {
        return static_cast<LONG>(m_lbound + static_cast<LONGLONG>(m_count) - 1);
    }
    ULONG count() const { return m_count; }
    // Bytes per element: 1 for VT_UI1, sizeof(Bstr) for VT_BSTR, sizeof(Variant) for VT_VARIANT...
    UINT elementSize() const { return m_elementSize; }
    LONG lockCount() const { return m_locks; }

    // Copies element `index` into `out`, which points at the element type (BYTE, SHORT, LONG,
    // float, double, VARIANT_BOOL, Bstr, Variant, IDispatch*, IUnknown*). A Bstr or Variant is
    // replaced by a deep copy; an interface pointer arrives AddRef'd (the caller owns it).
    // DISP_E_BADINDEX outside the bounds.
    HRESULT getElement(LONG index, void* out) const;
    // Stores a copy of `*in` at `index`, freeing what was there. DISP_E_BADINDEX outside the
    // bounds.
    HRESULT putElement(LONG index, const void* in);

    // The elements as one block; every accessData must be paired with unaccessData.
    HRESULT accessData(void** data);
    HRESULT unaccessData();
    // The bytes of a VT_UI1 array (nullptr for any other element type); the array owns them.
    BYTE* bytes() { return m_vt == VT_UI1 ? static_cast<BYTE*>(m_data) : nullptr; }
    const BYTE* bytes() const {
        return m_vt == VT_UI1 ? static_cast<const BYTE*>(m_data) : nullptr;
    }

    // A deep copy (nullptr when memory runs out). Ownership belongs to the caller.
    SafeArray* copy() const;
    // Changes the lower bound and the element count, keeping the leading elements; new ones
    // start empty, dropped ones are freed. DISP_E_ARRAYISLOCKED while the data is accessed.
    HRESULT redim(LONG lowerBound, ULONG count);

private:
    friend struct Variant;
    // Frees even while the data is accessed: for owners that cannot fail (a Variant's destructor).
    static void free(SafeArray* a);

    SafeArray(VARTYPE vt, UINT elementSize)
        : m_vt(vt)
        , m_elementSize(elementSize) {}
    ~SafeArray();
    SafeArray(const SafeArray&) = delete;
    SafeArray& operator=(const SafeArray&) = delete;

    void* at(ULONG i) const { return static_cast<char*>(m_data) + std::size_t(i) * m_elementSize; }
    // Offset of `index` from the lower bound, or -1 when outside.
    LONGLONG offsetOf(LONG index) const;
    // Constructs elements [from, to) empty / frees them.
    void initElements(ULONG from, ULONG to);
    void freeElements(ULONG from, ULONG to);

    VARTYPE m_vt;
    UINT m_elementSize;
    LONG m_lbound = 0;
    ULONG m_count = 0;
    LONG m_locks = 0;
    void* m_data = nullptr;
};

// The classic entry points, each forwarding to the member of the same meaning. Null arrays
// answer E_INVALIDARG (SafeArrayCreateVector answers nullptr).
SafeArray* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG count);
HRESULT SafeArrayDestroy(SafeArray* a);
HRESULT SafeArrayGetElement(SafeArray* a, const LONG* index, void* out);
HRESULT SafeArrayPutElement(SafeArray* a, const LONG* index, const void* in);
HRESULT SafeArrayGetLBound(SafeArray* a, UINT dim, LONG* bound);
HRESULT SafeArrayGetUBound(SafeArray* a, UINT dim, LONG* bound);
HRESULT SafeArrayGetVartype(SafeArray* a, VARTYPE* vt);
HRESULT SafeArrayAccessData(SafeArray* a, void** data);
HRESULT SafeArrayUnaccessData(SafeArray* a);
// A deep copy into `*out` (ownership to the caller); a null `a` gives a null copy.
HRESULT SafeArrayCopy(SafeArray* a, SafeArray** out);
// Resizes to `count` elements from `lowerBound`.
HRESULT SafeArrayRedim(SafeArray* a, LONG lowerBound, ULONG count);

} // namespace plat::com
