// SPDX-License-Identifier: MIT
#include "control/data/bulkread.h"

#include "control/data/datastandard.h"

namespace arbrix {

namespace internal {

// Moves a node's or link's values between its stored record and one caller's struct, so a record
// is found once instead of once per property. The reads copy flags and plain values, then resolve
// each colour to the one in effect, taking the global where the record says so. The puts go the
// other way, guided by a mask of what the caller has filled in. Lookup errors are returned as they
// come, and nothing already written is undone.
void readNodeRecord(const RecordStore& records, const NodeDataRecord& r, ArNodeValues& out)
{
    out.globals = static_cast<LONG>(r.flags & kNodeGlobalMask);
    out.quantity = r.quantity;
    out.textsSet = 0;
    for (int f = 0; f < 4; ++f) {
        // A missing text and an empty one both give an empty view; only the bit in textsSet tells
        // them apart. With texts 0 and 2 set, textsSet is 1 | 4 = 5.
        const std::optional<std::string_view> text = records.text(r, static_cast<TextField>(f));
        out.texts[f] = text ? *text : std::string_view();
        if (text)
            out.textsSet |= 1u << f;
    }
    // Whether any image or the client data is set: without them, every image and the client
    // data answer none.
    out.hasExtras = records.clientData(r) != nullptr;
    // Stops at the first image found, and is skipped entirely when client data has already settled
    // the answer.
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

// Finds the link by its two ends, then needs two records: the child's for the node bits of
// globals, and the link's for everything else. The output is not touched until both lookups have
// succeeded.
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
    // The flag has to be tested first: the record's own colour is a key into m_colours, not a
    // colour value.
    values->colour =
        (r->flags & internal::kLinkGlobalColour) ? m_globals.linkColour : m_colours.at(r->colour);
    values->style =
        (r->flags & internal::kLinkGlobalStyle) ? m_globals.linkStyle : static_cast<LONG>(r->style);
    values->thickness =
        (r->flags & internal::kLinkGlobalThickness) ? m_globals.linkThickness : LONG(r->thickness);
    values->hasClientData = m_records.clientData(*r) != nullptr;
    return S_OK;
}

// The lookups ReadNode and ReadLink make, in their order, once each.
HRESULT ArDataStandard::ReadColours(NodeId parent, NodeId node, ArColourValues* values)
{
    if (!values)
        return E_POINTER;
    internal::NodeDataRecord* r;
    if (HRESULT h = nodeRecord(node, &r); FAILED(h))
        return h;
    values->globals = static_cast<LONG>(r->flags & internal::kNodeGlobalMask);
    values->fill = effectiveColour(*r, Colour::Fill, node);
    values->textColour = effectiveColour(*r, Colour::Text, node);
    values->quantityColour = effectiveColour(*r, Colour::Quantity, node);
    values->linkColour = 0;
    // A parent of 0 asks for the node's colours alone, so no graph is needed and linkColour stays
    // 0. Past this point a failure still leaves the node's colours filled in.
    if (parent == 0)
        return S_OK;
    if (!m_graph)
        return raise(arInvalidLinkID);
    LinkId link = 0;
    if (HRESULT h = m_graph->GetLinkBetween(parent, node, &link); FAILED(h))
        return h;
    internal::LinkDataRecord* l;
    if (HRESULT h = linkRecord(link, &l); FAILED(h))
        return h;
    if (!isRoot(node))
        values->globals |= static_cast<LONG>(l->flags & internal::kLinkGlobalMask);
    values->linkColour =
        (l->flags & internal::kLinkGlobalColour) ? m_globals.linkColour : m_colours.at(l->colour);
    return S_OK;
}

HRESULT ArDataStandard::PutNode(NodeId node, const ArNodePuts& values)
{
    // No put, no lookup: a lookup makes the record.
    if (values.textsPut == 0 && values.put == 0)
        return S_OK;
    internal::NodeDataRecord* r;
    if (HRESULT h = nodeRecord(node, &r); FAILED(h))
        return h;
    // The caller's text numbering and the store's are separate enums, so each call below pairs
    // them explicitly. A text whose bit is clear keeps its stored value.
    auto text = [&](ArNodeValues::TextField from, internal::TextField to) {
        if ((values.textsPut >> from) & 1u)
            setTextUtf8(*r, to, values.texts[from]);
    };
    text(ArNodeValues::Text, internal::TextField::Text);
    text(ArNodeValues::ToolTip, internal::TextField::ToolTip);
    text(ArNodeValues::Tag, internal::TextField::Tag);
    if (values.put & ArNodePuts::Fill) {
        // A refused colour ends the call midway. If TextColour fails, say, the first three texts,
        // the fill and the quantity are already stored, while the quantity colour and Text2 are
        // not.
        if (HRESULT h = setColour(*r, Colour::Fill, values.fill); FAILED(h))
            return h;
    }
    if (values.put & ArNodePuts::Quantity)
        setQuantity(*r, values.quantity);
    if (values.put & ArNodePuts::TextColour) {
        if (HRESULT h = setColour(*r, Colour::Text, values.textColour); FAILED(h))
            return h;
    }
    if (values.put & ArNodePuts::QuantityColour) {
        if (HRESULT h = setColour(*r, Colour::Quantity, values.quantityColour); FAILED(h))
            return h;
    }
    text(ArNodeValues::Text2, internal::TextField::Text2);
    return S_OK;
}

HRESULT ArDataStandard::PutLink(LinkId link, const ArLinkPuts& values)
{
    if (values.put == 0)
        return S_OK;
    // put_LinkThickness refuses a thickness out of range before it looks the link up.
    if (values.put == ArLinkPuts::Thickness && (values.thickness < 1 || values.thickness > 20))
        return raise(arInvalidArg);
    internal::LinkDataRecord* r;
    if (HRESULT h = linkRecord(link, &r); FAILED(h))
        return h;
    if (values.put & ArLinkPuts::Colour) {
        if (HRESULT h = setLinkColour(*r, values.colour); FAILED(h))
            return h;
    }
    if (values.put & ArLinkPuts::Style)
        setLinkStyle(*r, values.style);
    if (values.put & ArLinkPuts::Thickness)
        return setLinkThickness(*r, values.thickness);
    return S_OK;
}

} // namespace arbrix
