// SPDX-License-Identifier: MIT
#include "control/graph/graphcopydata.h"

#include "arbrix/data.h"
#include "platform/com/errorinfo.h"

namespace arbrix::internal {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {
// Carries attributes from a source node or link to its copy by pairing each getter of the node
// data's interface with the matching setter. The constructor fetches that interface from both
// graphs, and the copy methods do nothing when either is absent. Node attributes are addressed by
// node id, while link attributes need the link ids, which are looked up from parent and child. One
// mask of use-global flags covers both kinds, and each method transfers its own part of it.
ComPtr<IArDataStandard> dataOf(IArGraph* graph)
{
    ComPtr<IDispatch> disp;
    if (FAILED(graph->get_Data(disp.put())) || !disp) {
        // A graph without node data is no error here, so the record left by the failed call must
        // not reach the caller.
        plat::com::clearErrorInfo();
        return nullptr;
    }
    return disp.as<IArDataStandard>();
}

// Reads one attribute from the source and puts it on the copy; the first failure ends it.
template <class T, class Get, class Put>
HRESULT carry(IArDataStandard* from, IArDataStandard* to, LONG src, LONG copy, Get get, Put put)
{
    T value{};
    HRESULT hr = (from->*get)(src, &value);
    if (FAILED(hr))
        return hr;
    return (to->*put)(copy, value);
}
} // namespace

// The graph pointers are not counted: the caller must keep both graphs alive as long as the
// copier.
DataCopier::DataCopier(IArGraph* source, IArGraph* dest)
    : m_source(source)
    , m_dest(dest)
{
    m_from = dataOf(source);
    m_to = dataOf(dest);
}

DataCopier::~DataCopier() = default;

// Needs the copy to exist already. A zero srcParent marks the top of the copied subtree, which has
// no source link to carry over.
HRESULT DataCopier::copyNode(NodeId src, NodeId srcParent, NodeId copy, NodeId copyParent)
{
    if (!m_from || !m_to)
        return S_OK;
    IArDataStandard* f = m_from.get();
    IArDataStandard* t = m_to.get();
    LONG mask = 0;
    HRESULT hr = f->get_UseGlobals(src, srcParent, &mask);
    if (FAILED(hr))
        return hr;
    using D = IArDataStandard;
    // The chain stops at the first failure and hr keeps its code; attributes already written stay
    // on the copy.
    if (FAILED(hr = carry<Bstr>(f, t, src, copy, &D::get_Text, &D::put_Text)) ||
        FAILED(hr = carry<Bstr>(f, t, src, copy, &D::get_Text2, &D::put_Text2)) ||
        FAILED(hr = carry<Bstr>(f, t, src, copy, &D::get_ToolTipText, &D::put_ToolTipText)) ||
        FAILED(hr = carry<Bstr>(f, t, src, copy, &D::get_Tag, &D::put_Tag)) ||
        FAILED(hr = carry<double>(f, t, src, copy, &D::get_QuantityValue, &D::put_QuantityValue)) ||
        FAILED(hr = carry<Variant>(f, t, src, copy, &D::get_Icon, &D::put_Icon)) ||
        FAILED(hr = carry<Variant>(f, t, src, copy, &D::get_ExpandedIcon, &D::put_ExpandedIcon)) ||
        FAILED(hr = carry<Variant>(f, t, src, copy, &D::get_SelectedIcon, &D::put_SelectedIcon)) ||
        FAILED(hr = carry<Variant>(f, t, src, copy, &D::get_Thumbnail, &D::put_Thumbnail)) ||
        FAILED(hr =
                   carry<Variant>(f, t, src, copy, &D::get_ClientNodeData, &D::put_ClientNodeData)))
        return hr;
    // Only the low three bits belong to the node. With a mask of 0x29, this writes 1 and copyLink
    // writes 0x28.
    if (FAILED(hr = t->put_UseGlobals(copy, copyParent, mask & 7)))
        return hr;
    // A colour is carried only when its use-global bit is clear; otherwise the copy gets the bit
    // alone and no colour of its own.
    if (!(mask & arUseGlobalFillColor) &&
        FAILED(hr = carry<OLE_COLOR>(f, t, src, copy, &D::get_FillColor, &D::put_FillColor)))
        return hr;
    if (!(mask & arUseGlobalTextColor) &&
        FAILED(hr = carry<OLE_COLOR>(f, t, src, copy, &D::get_TextColor, &D::put_TextColor)))
        return hr;
    if (!(mask & arUseGlobalQuantityColor) &&
        FAILED(hr =
                   carry<OLE_COLOR>(f, t, src, copy, &D::get_QuantityColor, &D::put_QuantityColor)))
        return hr;
    if (!srcParent)
        return S_OK;
    return copyLink(src, srcParent, copy, copyParent);
}

// Also called directly by CopySubTree when a node is reached through a further parent: its node
// attributes are already there, and only those of the new link are missing.
HRESULT DataCopier::copyLink(NodeId src, NodeId srcParent, NodeId copy, NodeId copyParent)
{
    if (!m_from || !m_to)
        return S_OK;
    IArDataStandard* f = m_from.get();
    IArDataStandard* t = m_to.get();
    LONG mask = 0;
    HRESULT hr = f->get_UseGlobals(src, srcParent, &mask);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = t->put_UseGlobals(copy, copyParent, mask & 0x38)))
        return hr;
    // The flags above are keyed by child and parent, but the attributes below by link id, so both
    // links must exist before this call.
    LinkId from = 0;
    LinkId to = 0;
    if (FAILED(hr = m_source->GetLinkBetween(srcParent, src, &from)) ||
        FAILED(hr = m_dest->GetLinkBetween(copyParent, copy, &to)))
        return hr;
    using D = IArDataStandard;
    if (!(mask & arUseGlobalLinkColor) &&
        FAILED(hr = carry<OLE_COLOR>(f, t, from, to, &D::get_LinkColor, &D::put_LinkColor)))
        return hr;
    if (!(mask & arUseGlobalLinkStyle) &&
        FAILED(hr = carry<LONG>(f, t, from, to, &D::get_LinkStyle, &D::put_LinkStyle)))
        return hr;
    if (!(mask & arUseGlobalLinkThickness) &&
        FAILED(hr = carry<LONG>(f, t, from, to, &D::get_LinkThickness, &D::put_LinkThickness)))
        return hr;
    // Client data has no use-global bit, so it is carried in every case.
    return carry<Variant>(f, t, from, to, &D::get_ClientLinkData, &D::put_ClientLinkData);
}

} // namespace arbrix::internal
