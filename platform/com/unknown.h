// SPDX-License-Identifier: MIT
// The root interface every component interface derives from.
#pragma once

#include "platform/com/types.h"

// Every interface names its identifier as `iid` and the interface it extends as `Base`; the
// object template walks that chain to answer QueryInterface for base interfaces too.
struct IUnknown {
    static constexpr IID iid = plat::com::guid("00000000-0000-0000-C000-000000000046");

    // Answers S_OK and an AddRef'd pointer for a supported interface, else E_NOINTERFACE and a
    // null pointer; E_POINTER when `ppv` is null.
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    // Deletes the object when the count reaches 0; answers the new count.
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// Declares an interface's identifier and base in its body.
#define QM_INTERFACE(BaseInterface, iidText)                                                       \
    using Base = BaseInterface;                                                                     \
    static constexpr IID iid = plat::com::guid(iidText)

template <class T>
constexpr const IID& iidOf()
{
    return T::iid;
}
