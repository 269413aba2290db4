// SPDX-License-Identifier: MIT
#include "access/xml/arfarx.h"

#include <new>

#include "access/module/errors.h"
#include "access/xml/colorscheme.h"
#include "platform/com/classfactory.h"
#include "platform/com/enumvariant.h"

namespace araccess {

using plat::com::Bstr;

namespace {

// Gives COM clients access to one ArfState, which the methods here share. Reading, writing, the
// tag check and the summary are handed to free functions along with that state, and the getters
// report the counts and lists it holds at the moment of the call. The colour scheme is a separate
// aggregated object, reached by clients through the interface query and by the state through a
// plain pointer.
HRESULT answer(LONG value, LONG* out)
{
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

LONG count(std::size_t n)
{
    return static_cast<LONG>(n);
}

} // namespace

ArfArx::ArfArx()
    : AccessObject(u"ArAccessArx.ArfArx.1")
    , m_state(frame())
{
    // The state keeps a plain pointer into the part: a counted interface of it would count on
    // this object itself and keep it alive for ever.
    auto* scheme = new ArfColorScheme(identity());
    // Only the inner unknown answers for the scheme's own interfaces; a query on one of its other
    // interfaces would, by the rules of aggregation, come back to this object.
    m_scheme = plat::com::ComPtr<IUnknown>(scheme->innerUnknown());
    // m_state is declared after m_scheme and so destroyed before it, which keeps this pointer from
    // outliving its target.
    m_state.scheme = scheme;
}

ArfArx::~ArfArx() = default;

HRESULT ArfArx::queryExtra(REFIID riid, void** ppv)
{
    if (riid == IID_IArfColorScheme)
        return m_scheme->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
}

HRESULT ArfArx::InterfaceSupportsErrorInfo(REFIID riid)
{
    return riid == IID_IArAccess || riid == IID_IArfSummary ? S_OK : S_FALSE;
}

HRESULT ArfArx::ReadURL(const Bstr& URL, LONG ExternalRoot, LONG Flags)
{
    return readArfUrl(m_state, URL, ExternalRoot, Flags);
}

HRESULT ArfArx::WriteFile(const Bstr& FilePath, LONG ExternalRoot, LONG Flags)
{
    return writeArfFile(m_state, FilePath, ExternalRoot, Flags);
}

HRESULT ArfArx::CheckFormatTag(const Bstr& URL, Bstr* Tag)
{
    return checkArfFormatTag(m_state, URL, Tag);
}

HRESULT ArfArx::get_NumberOfNodes(LONG* Value)
{
    return answer(m_state.numberOfNodes, Value);
}

HRESULT ArfArx::get_NumberOfLinks(LONG* Value)
{
    return answer(m_state.numberOfLinks, Value);
}

HRESULT ArfArx::get_NumberOfDirtyElements(LONG* Value)
{
    return answer(m_state.numberOfDirtyElements, Value);
}

HRESULT ArfArx::get_NumberOfImages(LONG* Value)
{
    return answer(count(m_state.imageNames.size()), Value);
}

HRESULT ArfArx::get_Images(plat::com::Variant* Value)
{
    return Value ? E_NOTIMPL : E_POINTER;
}

HRESULT ArfArx::get_NumberOfExternalurls(LONG* Value)
{
    return answer(count(m_state.externalUrls.size()), Value);
}

HRESULT ArfArx::get_Externalurls(plat::com::Variant* Value)
{
    return Value ? E_NOTIMPL : E_POINTER;
}

HRESULT ArfArx::ReadURLSummary(const Bstr& bstrURL)
{
    return readArfUrlSummary(m_state, bstrURL);
}

HRESULT ArfArx::enumerate(const std::vector<LONG>& ids, IUnknown** out) const
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // An exception must not cross a COM call, so running out of memory while copying the ids
    // becomes an HRESULT, with *out already cleared.
    try {
        std::vector<plat::com::Variant> items;
        items.reserve(ids.size());
        for (LONG id : ids)
            items.emplace_back(id);
        return plat::com::newEnumVariant(std::move(items), out);
    } catch (const std::bad_alloc&) {
        return reportAccessFailure(moduleError(arfRequiredElementNotFound),
                                   accessMessage(msgNotEnoughMemory), frame().progId());
    }
}

HRESULT ArfArx::get_NodeEnum(IUnknown** Value)
{
    return enumerate(m_state.dirtyNodes, Value);
}

HRESULT ArfArx::get_NodeCount(LONG* Value)
{
    return answer(count(m_state.dirtyNodes.size()), Value);
}

HRESULT ArfArx::get_NodeItem(LONG, LONG*)
{
    // Neither argument is looked at, so even a null result gets E_NOTIMPL; clients reach the ids
    // through get_NodeEnum.
    return E_NOTIMPL;
}

HRESULT ArfArx::get_LinkEnum(IUnknown** Value)
{
    return enumerate(m_state.dirtyLinks, Value);
}

HRESULT ArfArx::get_LinkCount(LONG* Value)
{
    return answer(count(m_state.dirtyLinks.size()), Value);
}

HRESULT ArfArx::get_LinkItem(LONG, LONG*)
{
    return E_NOTIMPL;
}

HRESULT ArfArx::get_DirtyElementsCount(LONG* Value)
{
    return answer(m_state.dirtyElementsCount, Value);
}

HRESULT ArfArx::put_DirtyElementsCount(LONG Value)
{
    // Stored as given: nothing here derives it from the two dirty lists or ties it to the
    // numberOfDirtyElements of the summary.
    m_state.dirtyElementsCount = Value;
    return S_OK;
}

HRESULT createArfArx(REFIID iid, void** ppv)
{
    return plat::com::createInstance<ArfArx>(iid, ppv);
}

} // namespace araccess
