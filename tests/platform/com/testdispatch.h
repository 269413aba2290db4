// SPDX-License-Identifier: MIT
// A bare dispatch object for tests that watch reference counts.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/object.h"

namespace qmtest {

// Answers no members; only its identity and its reference count matter.
class BareDispatch : public plat::com::Object<BareDispatch, IDispatch> {
public:
    HRESULT GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
    HRESULT GetIDsOfNames(REFIID, const DISPIDNAME*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, plat::com::Variant*, EXCEPINFO*,
                   UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
};

// An object that offers IUnknown only (no IDispatch).
struct IPlain : IUnknown {
    QM_INTERFACE(IUnknown, "6B1C2A10-0000-4000-8000-0000000000A1");
    virtual HRESULT ping() = 0;
};
class PlainObject : public plat::com::Object<PlainObject, IPlain> {
public:
    HRESULT ping() override { return S_OK; }
};

// The current reference count of `p`.
inline ULONG refs(IUnknown* p) {
    p->AddRef();
    return p->Release();
}

} // namespace qmtest
