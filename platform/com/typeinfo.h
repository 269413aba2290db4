// SPDX-License-Identifier: MIT
// Type information: what an object can tell about its class and interfaces at run time.
#pragma once

#include "platform/com/dispatch.h"

// GetGUID: the IID of the object's default outgoing dispatch interface.
inline constexpr DWORD GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

// The object's class described.
struct IProvideClassInfo : IUnknown {
    QM_INTERFACE(IUnknown, "B196B283-BAB4-101A-B69C-00AA00341D07");
    // The type information of the object's class (coclass); the caller owns the reference.
    virtual HRESULT GetClassInfo(ITypeInfo** info) = 0;
};

struct IProvideClassInfo2 : IProvideClassInfo {
    QM_INTERFACE(IProvideClassInfo, "A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851");
    // GUIDKIND_DEFAULT_SOURCE_DISP_IID: the IID of the event interface; E_INVALIDARG otherwise.
    virtual HRESULT GetGUID(DWORD kind, GUID* guid) = 0;
};
