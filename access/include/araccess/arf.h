// SPDX-License-Identifier: MIT
// The XML tree file's part of the type library: ArfArx's flags, error codes and its two further
// interfaces (IArfSummary, IArDirtyElements), and the colour scheme ArfArx aggregates
// (IArfColorScheme, also a class of its own).
//
//   ComPtr<IArAccess> arf;                        // CLSID_ArfArx
//   arf->ReadURL(Bstr(u"tree.qmf"), 0, arfReplaceGlobals);
//   auto scheme = arf.as<IArfColorScheme>();      // the file's colour scheme
//   OLE_COLOR c = 0;
//   scheme->get_NodeColor(3, &c);
//   auto summary = arf.as<IArfSummary>();
//   summary->ReadURLSummary(Bstr(u"other.qmf")); // the counts, without reading the tree
#pragma once

#include "araccess/typelib.h"
#include "platform/com/dispatchtable.h"
#include "platform/com/types.h"

namespace araccess {

inline constexpr IID IID_IArfColorScheme = guid("41CECCB5-6AFB-11D3-9F0E-00C04F6D87D4");
inline constexpr IID IID_IArfSummary = guid("696291B1-0999-11D4-9F3D-00C04F6D87D4");
inline constexpr IID IID_IArDirtyElements = guid("EC7015C3-F923-11D3-9F3A-00C04F6D87D4");

// The colours a scheme table holds (indexes 0 to 15).
inline constexpr LONG ARF_COLORSCHEME_MAX_COLORS = 16;

// Flags of ArfArx's ReadURL: bit 0 keeps the control's global properties, bit 1 reads the file as
// a new subtree below ExternalRoot, bit 2 reads a design template. Bits 0 and 1 are ignored when
// ExternalRoot is 0.
enum ArfReadConstants : LONG {
    arfReplaceGlobals = 0,
    arfKeepGlobals = 1,
    arfReplaceGlobalsAddSubtree = 2,
    arfKeepGlobalsAddSubtree = 3,
    arfReadTemplate = 4,
};

// Flags of ArfArx's WriteFile: bit 0 removes the written subtree's contents once the file is in
// place (never the whole tree), bit 1 writes a design template instead of a tree.
enum ArfWriteConstants : LONG {
    arfKeepSubtree = 0,
    arfRemoveSubtree = 1,
    arfWriteTemplate = 2,
};

// What the XML reader reports. A failure it raises is 0x80040000 plus the value.
enum ArfErrorConstants : LONG {
    arfAttrInvalid = 0x1000,
    arfRequiredElementNotFound = 0x2001,
    arfTooManyElementsFound = 0x2002,
    arfRequiredAttributeMissing = 0x2003,
    arfDuplicateNodeId = 0x2004,
    arfInvalidLink = 0x2005,
    arfArxError = 0x2006,
    arfOrphanNodesFound = 0x2007,
    arfSummaryNotFound = 0x2008,
    arfInvalidElement = 0x2009,
};

// The states a host keeps in the low four bits of a node's or link's client data; a value with
// any of them set makes the element dirty.
enum ArNodeLinkStatusConstants : LONG {
    none = 0,
    added = 1,
    deleted = 2,
    modified = 3,
};

// Dispatch ids of the three interfaces, in member order (chosen for this library; the older
// releases named none).
enum ArfColorSchemeDispIds : DISPID {
    dispidSchemeNodeColor = 1,
    dispidSchemeLinkColor = 2,
    dispidSchemeTextColor = 3,
    dispidSchemeQuantityColor = 4,
};
enum ArfSummaryDispIds : DISPID {
    dispidSummaryNumberOfNodes = 1,
    dispidSummaryNumberOfLinks = 2,
    dispidSummaryNumberOfDirtyElements = 3,
    dispidSummaryNumberOfImages = 4,
    dispidSummaryImages = 5,
    dispidSummaryNumberOfExternalurls = 6,
    dispidSummaryExternalurls = 7,
    dispidSummaryReadURLSummary = 8,
};
enum ArDirtyElementsDispIds : DISPID {
    dispidDirtyNodeEnum = 1,
    dispidDirtyNodeCount = 2,
    dispidDirtyNodeItem = 3,
    dispidDirtyLinkEnum = 4,
    dispidDirtyLinkCount = 5,
    dispidDirtyLinkItem = 6,
    dispidDirtyElementsCount = 7,
};

// Four tables of 16 colours (node, link, text and quantity colours), each entry stored exactly as
// put. An index outside 0..15 answers S_FALSE: a get leaves the result as it was, a put stores
// nothing.
struct IArfColorScheme : IDispatch {
    QM_INTERFACE(IDispatch, "41CECCB5-6AFB-11D3-9F0E-00C04F6D87D4");

    virtual HRESULT get_NodeColor(LONG nIndex, OLE_COLOR* nColor) = 0;
    virtual HRESULT put_NodeColor(LONG nIndex, OLE_COLOR nColor) = 0;
    virtual HRESULT get_LinkColor(LONG nIndex, OLE_COLOR* nColor) = 0;
    virtual HRESULT put_LinkColor(LONG nIndex, OLE_COLOR nColor) = 0;
    virtual HRESULT get_TextColor(LONG nIndex, OLE_COLOR* nColor) = 0;
    virtual HRESULT put_TextColor(LONG nIndex, OLE_COLOR nColor) = 0;
    virtual HRESULT get_QuantityColor(LONG nIndex, OLE_COLOR* nColor) = 0;
    virtual HRESULT put_QuantityColor(LONG nIndex, OLE_COLOR nColor) = 0;
};

// The counts of a file's summary block, as the last ReadURL or ReadURLSummary found them.
struct IArfSummary : IDispatch {
    QM_INTERFACE(IDispatch, "696291B1-0999-11D4-9F3D-00C04F6D87D4");

    virtual HRESULT get_NumberOfNodes(LONG* Value) = 0;
    virtual HRESULT get_NumberOfLinks(LONG* Value) = 0;
    virtual HRESULT get_NumberOfDirtyElements(LONG* Value) = 0;
    virtual HRESULT get_NumberOfImages(LONG* Value) = 0;
    // E_NOTIMPL (E_POINTER for a null result).
    virtual HRESULT get_Images(plat::com::Variant* Value) = 0;
    virtual HRESULT get_NumberOfExternalurls(LONG* Value) = 0;
    // E_NOTIMPL (E_POINTER for a null result).
    virtual HRESULT get_Externalurls(plat::com::Variant* Value) = 0;
    // Reads the counts from the file's summary block alone. E_INVALIDARG for a null URL or one
    // that cannot be opened; 0x80042008 "Summary Not Found" when the file has no complete block.
    virtual HRESULT ReadURLSummary(const plat::com::Bstr& bstrURL) = 0;
};

// The nodes and links the last read or write found dirty (client data with any of its low four
// bits set).
struct IArDirtyElements : IDispatch {
    QM_INTERFACE(IDispatch, "EC7015C3-F923-11D3-9F3A-00C04F6D87D4");

    // A new IEnumVARIANT (as its IUnknown) over the node ids, each a VT_I4.
    virtual HRESULT get_NodeEnum(IUnknown** Value) = 0;
    virtual HRESULT get_NodeCount(LONG* Value) = 0;
    // E_NOTIMPL.
    virtual HRESULT get_NodeItem(LONG Index, LONG* Value) = 0;
    virtual HRESULT get_LinkEnum(IUnknown** Value) = 0;
    virtual HRESULT get_LinkCount(LONG* Value) = 0;
    // E_NOTIMPL.
    virtual HRESULT get_LinkItem(LONG Index, LONG* Value) = 0;
    // The count the next WriteFile writes as its ndirtyelements.
    virtual HRESULT get_DirtyElementsCount(LONG* Value) = 0;
    virtual HRESULT put_DirtyElementsCount(LONG Value) = 0;
};

namespace internal {
using SchemeB = plat::com::DispBuilder<IArfColorScheme>;
using SummaryB = plat::com::DispBuilder<IArfSummary>;
using DirtyB = plat::com::DispBuilder<IArDirtyElements>;
} // namespace internal

// clang-format off
inline constexpr plat::com::DispEntry kArfColorSchemeEntries[] = {
    internal::SchemeB::get<&IArfColorScheme::get_NodeColor>(dispidSchemeNodeColor, u"NodeColor").args(u"nIndex"),
    internal::SchemeB::put<&IArfColorScheme::put_NodeColor>(dispidSchemeNodeColor, u"NodeColor").args(u"nIndex"),
    internal::SchemeB::get<&IArfColorScheme::get_LinkColor>(dispidSchemeLinkColor, u"LinkColor").args(u"nIndex"),
    internal::SchemeB::put<&IArfColorScheme::put_LinkColor>(dispidSchemeLinkColor, u"LinkColor").args(u"nIndex"),
    internal::SchemeB::get<&IArfColorScheme::get_TextColor>(dispidSchemeTextColor, u"TextColor").args(u"nIndex"),
    internal::SchemeB::put<&IArfColorScheme::put_TextColor>(dispidSchemeTextColor, u"TextColor").args(u"nIndex"),
    internal::SchemeB::get<&IArfColorScheme::get_QuantityColor>(dispidSchemeQuantityColor, u"QuantityColor").args(u"nIndex"),
    internal::SchemeB::put<&IArfColorScheme::put_QuantityColor>(dispidSchemeQuantityColor, u"QuantityColor").args(u"nIndex"),
};
inline constexpr plat::com::DispEntry kArfSummaryEntries[] = {
    internal::SummaryB::get<&IArfSummary::get_NumberOfNodes>(dispidSummaryNumberOfNodes, u"NumberOfNodes"),
    internal::SummaryB::get<&IArfSummary::get_NumberOfLinks>(dispidSummaryNumberOfLinks, u"NumberOfLinks"),
    internal::SummaryB::get<&IArfSummary::get_NumberOfDirtyElements>(dispidSummaryNumberOfDirtyElements, u"NumberOfDirtyElements"),
    internal::SummaryB::get<&IArfSummary::get_NumberOfImages>(dispidSummaryNumberOfImages, u"NumberOfImages"),
    internal::SummaryB::get<&IArfSummary::get_Images>(dispidSummaryImages, u"Images"),
    internal::SummaryB::get<&IArfSummary::get_NumberOfExternalurls>(dispidSummaryNumberOfExternalurls, u"NumberOfExternalurls"),
    internal::SummaryB::get<&IArfSummary::get_Externalurls>(dispidSummaryExternalurls, u"Externalurls"),
    internal::SummaryB::method<&IArfSummary::ReadURLSummary>(dispidSummaryReadURLSummary, u"ReadURLSummary").args(u"bstrURL"),
};
inline constexpr plat::com::DispEntry kArDirtyElementsEntries[] = {
    internal::DirtyB::get<&IArDirtyElements::get_NodeEnum>(dispidDirtyNodeEnum, u"NodeEnum"),
    internal::DirtyB::get<&IArDirtyElements::get_NodeCount>(dispidDirtyNodeCount, u"NodeCount"),
    internal::DirtyB::get<&IArDirtyElements::get_NodeItem>(dispidDirtyNodeItem, u"NodeItem").args(u"Index"),
    internal::DirtyB::get<&IArDirtyElements::get_LinkEnum>(dispidDirtyLinkEnum, u"LinkEnum"),
    internal::DirtyB::get<&IArDirtyElements::get_LinkCount>(dispidDirtyLinkCount, u"LinkCount"),
    internal::DirtyB::get<&IArDirtyElements::get_LinkItem>(dispidDirtyLinkItem, u"LinkItem").args(u"Index"),
    internal::DirtyB::get<&IArDirtyElements::get_DirtyElementsCount>(dispidDirtyElementsCount, u"DirtyElementsCount"),
    internal::DirtyB::put<&IArDirtyElements::put_DirtyElementsCount>(dispidDirtyElementsCount, u"DirtyElementsCount"),
};
// clang-format on
inline constexpr plat::com::DispatchTable kArfColorSchemeTable{IID_IArfColorScheme,
                                                               kArfColorSchemeEntries};
inline constexpr plat::com::DispatchTable kArfSummaryTable{IID_IArfSummary, kArfSummaryEntries};
inline constexpr plat::com::DispatchTable kArDirtyElementsTable{IID_IArDirtyElements,
                                                                kArDirtyElementsEntries};

} // namespace araccess
