// SPDX-License-Identifier: MIT
// The calling thread's error information: what a failing interface call reports beside its
// HRESULT (the failing interface, a description and the source that raised it).
//
//   if (bad)
//       return plat::com::reportError(E_INVALIDARG, IArGraph::iid, u"Invalid Node ID",
//                                     u"Arbrix2.ArGraph.1");
//   ...
//   plat::com::ErrorRecord e;
//   if (plat::com::takeErrorInfo(e)) show(e.description);
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

struct IErrorInfo : IUnknown {
    QM_INTERFACE(IUnknown, "1CF2B120-547D-101B-8E65-08002B2BD119");
    virtual HRESULT GetGUID(GUID* pGUID) = 0;
    virtual HRESULT GetSource(plat::com::Bstr* pBstrSource) = 0;
    virtual HRESULT GetDescription(plat::com::Bstr* pBstrDescription) = 0;
    virtual HRESULT GetHelpFile(plat::com::Bstr* pBstrHelpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;
};

// Answered S_OK by an object whose failures on `riid` carry error information.
struct ISupportErrorInfo : IUnknown {
    QM_INTERFACE(IUnknown, "DF0B3D60-548F-101B-8E65-00AA003E4B65");
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

namespace plat::com {

struct ErrorRecord {
    IID iid{};
    Bstr source;
    Bstr description;
    Bstr helpFile;
    DWORD helpContext = 0;
};

// Replaces the thread's error information with `e` (SetErrorInfo).
void setErrorInfo(const ErrorRecord& e);
// Sets the thread's error information and answers `h`, for `return reportError(...)`.
HRESULT reportError(HRESULT h, REFIID iid, std::u16string_view description,
                    std::u16string_view source);
// Takes the thread's error information and clears it (GetErrorInfo); false when there is none.
bool takeErrorInfo(ErrorRecord& out);
// The thread's error information as an object, cleared from the thread; S_FALSE and null when
// there is none. The caller owns the returned reference.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** ppErrorInfo);
// Replaces the thread's error information with the object's (null clears it).
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* perrinfo);
void clearErrorInfo();

} // namespace plat::com
