// SPDX-License-Identifier: MIT
#include "control/data/bulkread.h"

#include "control/data/datastandard.h"

namespace arbrix {

namespace internal {

void readNodeRecord(const RecordStore& records, const NodeDataRecord& r, ArNodeValues& out)
{
    out.globals = static_cast<LONG>(r.flags & kNodeGlobalMask);
    out.quantity = r.quantity;
    out.textsSet = 0;
    for (int f = 0; f < 4; ++f) {
        const std::optional<std::string_view> text = records.text(r, static_cast<TextField>(f));
        out.texts[f] = text ? *text : std::string_view();
        if (text)
            out.textsSet |= 1u << f;
    }
    // Whether any image or the client data is set: without them, every image and the client
    // data answer none.
    out.hasExtras = records.clientData(r) != nullptr;
    for (int slot = 0; slot < 4 && !out.hasExtras; ++slot)
        out.hasExtras = records.imagePosition(r, static_cast<NodeImage::Slot>(slot)) >= 0;
}

} // namespace internal

HRESULT ArDataStandard::ReadNode(NodeId node, ArNodeValues* values)
{
    if (!values)
        return E_POINTER;
    internal::NodeDataRecord* r;
    if (HRESULT h = nodeRecord(node, &r); FAILED(h))
        return h;
    internal::readNodeRecord(m_records, *r, *values);
    values->fill = effectiveColour(*r, Colour::Fill, node);
    values->textColour = effectiveColour(*r, Colour::Text, node);
    values->quantityColour = effectiveColour(*r, Colour::Quantity, node);
    return S_OK;
}

HRESULT ArDataStandard::ReadLink(NodeId parent, NodeId child, ArLinkValues* values)
{
    if (!values)
        return E_POINTER;
    if (!m_graph)
        return raise(arInvalidLinkID);
    LinkId link = 0;
    if (HRESULT h = m_graph->GetLinkBetween(parent, child, &link); FAILED(h))
        return h;
    internal::NodeDataRecord* node;
    if (HRESULT h = nodeRecord(child, &node); FAILED(h))
        return h;
    internal::LinkDataRecord* r;
    if (HRESULT h = linkRecord(link, &r); FAILED(h))
        return h;
    values->link = link;
    // A link into the root adds no bits of its own, as get_UseGlobals answers for the root.
    values->globals = static_cast<LONG>(node->flags & internal::kNodeGlobalMask);
    if (!isRoot(child))
        values->globals |= static_cast<LONG>(r->flags & internal::kLinkGlobalMask);
    values->colour =
        (r->flags & internal::kLinkGlobalColour) ? m_globals.linkColour : m_colours.at(r->colour);
    values->style =
        (r->flags & internal::kLinkGlobalStyle) ? m_globals.linkStyle : static_cast<LONG>(r->style);
    values->thickness =
        (r->flags & internal::kLinkGlobalThickness) ? m_globals.linkThickness : LONG(r->thickness);
    values->hasClientData = m_records.clientData(*r) != nullptr;
    return S_OK;
}

} // namespace arbrix
