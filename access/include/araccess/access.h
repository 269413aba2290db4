// SPDX-License-Identifier: MIT
// IArAccess: the dual interface every access object offers (ArvArx for ARV text files, QmkArx
// for published containers, ArfArx for XML tree files). A host makes one object per operation:
//
//   ComPtr<IArAccess> access;
//   CoCreateInstance(CLSID_ArvArx, nullptr, CLSCTX_INPROC_SERVER, IArAccess::iid,
//   access.putVoid()); access->putref_Ar(control);                 // the control's IDispatch
//   (IArX)
//   // advise a sink on IID_IArvArxEvents (see events.h), then:
//   HRESULT h = access->ReadURL(Bstr(u"/home/me/tree.arv"), 0, arvReplaceGlobals);
//   Bstr base;
//   access->get_BaseContentURL(&base);          // what the file named as its base URL
//
// Failures carry error information: IID_IArAccess, the module's message and, as source, the
// object's ProgID ("ArAccessArx.ArvArx.1").
#pragma once

#include "araccess/typelib.h"
#include "platform/com/dispatchtable.h"

namespace araccess {

// Dispatch ids of IArAccess.
enum ArAccessDispIds : DISPID {
    dispidAccessAuthor = 1,
    dispidAccessBaseContentURL = 2,
    dispidAccessDate = 3,
    dispidAccessDescription = 4,
    dispidAccessAr = 5,
    dispidAccessTitle = 6,
    dispidAccessVersion = 7,
    dispidAccessWarningLevel = 8,
    dispidAccessReadURL = 9,
    dispidAccessWriteFile = 10,
    dispidAccessCheckFormatTag = 11,
    dispidAccessBaseImageURL = 12,
    dispidAccessCharEncoding = 13,
};

// String properties: a get hands out a new copy (the caller's), an empty string while none was
// put; a put stores a copy of its argument (a null string counts as "not set" for the writers).
struct IArAccess : IDispatch {
    QM_INTERFACE(IDispatch, "F718431A-6160-11D3-9F0B-00C04F6D87D4");

    virtual HRESULT get_Author(plat::com::Bstr* Value) = 0;
    virtual HRESULT put_Author(const plat::com::Bstr& Value) = 0;
    // The base that the tree's relative node URLs are joined to; a read fills it from the file,
    // a write stores it in the file.
    virtual HRESULT get_BaseContentURL(plat::com::Bstr* Value) = 0;
    virtual HRESULT put_BaseContentURL(const plat::com::Bstr& Value) = 0;
    virtual HRESULT get_Date(plat::com::Bstr* Value) = 0;
    virtual HRESULT put_Date(const plat::com::Bstr& Value) = 0;
    virtual HRESULT get_Description(plat::com::Bstr* Value) = 0;
    virtual HRESULT put_Description(const plat::com::Bstr& Value) = 0;
    // The bound control (a new reference, null while none is bound).
    virtual HRESULT get_Ar(IDispatch** Value) = 0;
    // Binds the control and takes its painter, node data, graph, surrogate nodes and images.
    // DISP_E_TYPEMISMATCH for an object that is not a control, a failing property get's own
    // result, E_NOINTERFACE when a component lacks its interface; every failure (and a null
    // argument) leaves the object unbound.
    virtual HRESULT putref_Ar(IDispatch* Value) = 0;
    virtual HRESULT get_Title(plat::com::Bstr* Value) = 0;
    virtual HRESULT put_Title(const plat::com::Bstr& Value) = 0;
    virtual HRESULT get_Version(plat::com::Bstr* Value) = 0;
    virtual HRESULT put_Version(const plat::com::Bstr& Value) = 0;
    // Stored and returned; the XML reader filters its reports by it.
    virtual HRESULT get_WarningLevel(LONG* Value) = 0;
    virtual HRESULT put_WarningLevel(LONG Value) = 0;
    // Reads the file or URL into the bound control: the whole tree when ExternalRoot is 0, else
    // below that node (Flags: ArvReadConstants; ArfReadConstants for ArfArx). E_FAIL while no
    // control is bound (ArfArx: 0x80040080 "Arbrix is not set."), E_INVALIDARG for an empty URL,
    // else S_OK or the reader's failure.
    virtual HRESULT ReadURL(const plat::com::Bstr& URL, LONG ExternalRoot, LONG Flags) = 0;
    // Writes the tree (ExternalRoot 0) or the subtree below ExternalRoot to a local file, which
    // changes only when the whole file could be written (Flags: ArvWriteConstants;
    // ArfWriteConstants for ArfArx). Unbound and empty path as ReadURL.
    virtual HRESULT WriteFile(const plat::com::Bstr& FilePath, LONG ExternalRoot, LONG Flags) = 0;
    // The format tag the file or URL begins with, as a new string the caller owns: ArvArx
    // answers "ARV=1.0" or an empty string, ArfArx the root element's tag ("arbrix",
    // "designtemplate") or a null string; QmkArx answers E_NOTIMPL.
    virtual HRESULT CheckFormatTag(const plat::com::Bstr& URL, plat::com::Bstr* Tag) = 0;
    virtual HRESULT get_BaseImageURL(plat::com::Bstr* Value) = 0;
    virtual HRESULT put_BaseImageURL(const plat::com::Bstr& Value) = 0;
    // The encoding a write uses: "UTF-16" (any letter case) or anything else for the ANSI code
    // page. A write that finds it empty sets it to "iso-8859-1".
    virtual HRESULT get_CharEncoding(plat::com::Bstr* Value) = 0;
    virtual HRESULT put_CharEncoding(const plat::com::Bstr& Value) = 0;
};

namespace internal {
using AccessB = plat::com::DispBuilder<IArAccess>;
} // namespace internal

// clang-format off
inline constexpr plat::com::DispEntry kArAccessEntries[] = {
    internal::AccessB::get<&IArAccess::get_Author>(dispidAccessAuthor, u"Author"),
    internal::AccessB::put<&IArAccess::put_Author>(dispidAccessAuthor, u"Author"),
    internal::AccessB::get<&IArAccess::get_BaseContentURL>(dispidAccessBaseContentURL, u"BaseContentURL"),
    internal::AccessB::put<&IArAccess::put_BaseContentURL>(dispidAccessBaseContentURL, u"BaseContentURL"),
    internal::AccessB::get<&IArAccess::get_Date>(dispidAccessDate, u"Date"),
    internal::AccessB::put<&IArAccess::put_Date>(dispidAccessDate, u"Date"),
    internal::AccessB::get<&IArAccess::get_Description>(dispidAccessDescription, u"Description"),
    internal::AccessB::put<&IArAccess::put_Description>(dispidAccessDescription, u"Description"),
    internal::AccessB::get<&IArAccess::get_Ar>(dispidAccessAr, u"Ar"),
    internal::AccessB::putref<&IArAccess::putref_Ar>(dispidAccessAr, u"Ar"),
    internal::AccessB::get<&IArAccess::get_Title>(dispidAccessTitle, u"Title"),
    internal::AccessB::put<&IArAccess::put_Title>(dispidAccessTitle, u"Title"),
    internal::AccessB::get<&IArAccess::get_Version>(dispidAccessVersion, u"Version"),
    internal::AccessB::put<&IArAccess::put_Version>(dispidAccessVersion, u"Version"),
    internal::AccessB::get<&IArAccess::get_WarningLevel>(dispidAccessWarningLevel, u"WarningLevel"),
    internal::AccessB::put<&IArAccess::put_WarningLevel>(dispidAccessWarningLevel, u"WarningLevel"),
    internal::AccessB::method<&IArAccess::ReadURL>(dispidAccessReadURL, u"ReadURL").args(u"URL,ExternalRoot,Flags"),
    internal::AccessB::method<&IArAccess::WriteFile>(dispidAccessWriteFile, u"WriteFile").args(u"FilePath,ExternalRoot,Flags"),
    internal::AccessB::method<&IArAccess::CheckFormatTag>(dispidAccessCheckFormatTag, u"CheckFormatTag").withRetval().args(u"URL"),
    internal::AccessB::get<&IArAccess::get_BaseImageURL>(dispidAccessBaseImageURL, u"BaseImageURL"),
    internal::AccessB::put<&IArAccess::put_BaseImageURL>(dispidAccessBaseImageURL, u"BaseImageURL"),
    internal::AccessB::get<&IArAccess::get_CharEncoding>(dispidAccessCharEncoding, u"CharEncoding"),
    internal::AccessB::put<&IArAccess::put_CharEncoding>(dispidAccessCharEncoding, u"CharEncoding"),
};
// clang-format on
inline constexpr plat::com::DispatchTable kArAccessTable{IID_IArAccess, kArAccessEntries};

} // namespace araccess
