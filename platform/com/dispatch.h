// SPDX-License-Identifier: MIT
// IDispatch: late-bound calls by dispatch id or by name. Objects implement it from a dispatch
// table (dispatchtable.h, dispatchimpl.h).
#pragma once

#include "platform/com/variant.h"

struct ITypeInfo; // type information is not offered: GetTypeInfoCount answers 0

using DISPIDNAME = const char16_t*;

inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_NEWENUM = -4;

// Arguments of Invoke: `rgvarg` holds them last to first; named arguments come first in `rgvarg`
// and their dispids in `rgdispidNamedArgs`.
struct DISPPARAMS {
    plat::com::Variant* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    UINT cArgs = 0;
    UINT cNamedArgs = 0;
};

// What a failing member reported, filled by Invoke when it answers DISP_E_EXCEPTION.
struct EXCEPINFO {
    WORD wCode = 0;
    plat::com::Bstr bstrSource;
    plat::com::Bstr bstrDescription;
    plat::com::Bstr bstrHelpFile;
    DWORD dwHelpContext = 0;
    SCODE scode = 0;
};

struct IDispatch : IUnknown {
    QM_INTERFACE(IUnknown, "00020400-0000-0000-C000-000000000046");

    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    // Names match case-insensitively; unknown names answer DISP_E_UNKNOWNNAME with DISPID_UNKNOWN
    // in their slots.
    virtual HRESULT GetIDsOfNames(REFIID riid, const DISPIDNAME* rgszNames, UINT cNames, LCID lcid,
                                  DISPID* rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                           DISPPARAMS* pDispParams, plat::com::Variant* pVarResult,
                           EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};
