// SPDX-License-Identifier: MIT
// ArfArx: the access object of XML tree files and design templates, read from a local file or a
// URL and written to a local file. Besides IArAccess it offers IArfSummary (the counts of a file's
// summary block), IArDirtyElements (the nodes and links the last read or write found dirty) and,
// through the colour scheme it aggregates, IArfColorScheme. Its events are IArfArxEvents.
//
//   ComPtr<ArfArx> arf = plat::com::makeObject<ArfArx>();
//   arf->putref_Ar(control);
//   arf->ReadURL(Bstr(u"tree.qmf"), 0, arfReplaceGlobals);
//   LONG dirty = 0;
//   arf->get_NodeCount(&dirty);
#pragma once

#include "access/frame/accessobject.h"
#include "access/xml/arfstate.h"
#include "araccess/arf.h"
#include "araccess/events.h"
#include "platform/com/dispatchimpl.h"

namespace araccess {

class ArfArx final : public AccessObject<
                         ArfArx, kArfArxEventsTable,
                         plat::com::DispatchImpl<ArfArx, IArfSummary, kArfSummaryTable>,
                         plat::com::DispatchImpl<ArfArx, IArDirtyElements, kArDirtyElementsTable>> {
public:
    ArfArx();
    ~ArfArx() override;

    // IArAccess: see arfstate.h's entry points.
    HRESULT ReadURL(const plat::com::Bstr& URL, LONG ExternalRoot, LONG Flags) override;
    HRESULT WriteFile(const plat::com::Bstr& FilePath, LONG ExternalRoot, LONG Flags) override;
    // The root element's tag of the document at URL ("arbrix", "designtemplate", ...) or a null
    // string; E_INVALIDARG for a null URL or result, open failures as ArvArx's.
    HRESULT CheckFormatTag(const plat::com::Bstr& URL, plat::com::Bstr* Tag) override;

    // IArfSummary: the counts; E_POINTER for a null result.
    HRESULT get_NumberOfNodes(LONG* Value) override;
    HRESULT get_NumberOfLinks(LONG* Value) override;
    HRESULT get_NumberOfDirtyElements(LONG* Value) override;
    HRESULT get_NumberOfImages(LONG* Value) override;
    HRESULT get_Images(plat::com::Variant* Value) override;
    HRESULT get_NumberOfExternalurls(LONG* Value) override;
    HRESULT get_Externalurls(plat::com::Variant* Value) override;
    HRESULT ReadURLSummary(const plat::com::Bstr& bstrURL) override;

    // IArDirtyElements: E_POINTER for a null result. The enumerators are new objects the caller
    // owns, over a copy of the list.
    HRESULT get_NodeEnum(IUnknown** Value) override;
    HRESULT get_NodeCount(LONG* Value) override;
    HRESULT get_NodeItem(LONG Index, LONG* Value) override;
    HRESULT get_LinkEnum(IUnknown** Value) override;
    HRESULT get_LinkCount(LONG* Value) override;
    HRESULT get_LinkItem(LONG Index, LONG* Value) override;
    HRESULT get_DirtyElementsCount(LONG* Value) override;
    HRESULT put_DirtyElementsCount(LONG Value) override;

    // ISupportErrorInfo: IArAccess's and IArfSummary's failures carry error information.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // What the writer, reader and summary share; its `scheme` is the aggregated colour scheme.
    ArfState& state() { return m_state; }
    const ArfState& state() const { return m_state; }

protected:
    // IArfColorScheme, answered by the aggregated colour scheme.
    HRESULT queryExtra(REFIID riid, void** ppv) override;

private:
    HRESULT enumerate(const std::vector<LONG>& ids, IUnknown** out) const;

    // The colour scheme's inner unknown: the one reference that keeps it.
    plat::com::ComPtr<IUnknown> m_scheme;
    ArfState m_state;
};

// The module's creator of the class.
HRESULT createArfArx(REFIID iid, void** ppv);

} // namespace araccess
