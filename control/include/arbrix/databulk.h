// SPDX-License-Identifier: MIT
// IArDataBulk: how a tree writer reads a node's or a link's values in one call, instead of one
// call per value, each finding the record again. The values are those the matching gets of
// IArDataStandard answer; the texts come as UTF-8 views into the node data. A tree reader puts
// the values of a node or a link it has just made the same way.
//
//   ComPtr<IArDataBulk> bulk = data.as<IArDataBulk>();   // null: use the gets as before
//   ArNodeValues v;
//   if (SUCCEEDED(bulk->ReadNode(node, &v)))
//       out += v.text(ArNodeValues::Text);               // valid until the node data changes
//   if (v.hasExtras)
//       data->get_Icon(node, &icon);                     // images and client data: the gets
//
//   ArNodePuts p;                                        // a reader: what one record names
//   p.putText(ArNodeValues::Text, "label");
//   p.fill = colour;
//   p.put |= ArNodePuts::Fill;
//   bulk->PutNode(node, p);                              // images and client data: the puts
#pragma once

#include <string_view>

#include "arbrix/typelib.h"
#include "platform/com/unknown.h"

namespace arbrix {

struct ArNodeValues {
    enum TextField { ToolTip = 0, Text = 1, Text2 = 2, Tag = 3 };
    // The node's own arUseGlobal bits (fill, text and quantity colour), as get_UseGlobals
    // answers them without the link bits.
    LONG globals = 0;
    // As get_FillColor, get_TextColor, get_QuantityColor and get_QuantityValue answer them.
    OLE_COLOR fill = 0;
    OLE_COLOR textColour = 0;
    OLE_COLOR quantityColour = 0;
    double quantity = 0;
    // The texts by TextField, as the node data keeps them: UTF-8, but for a display text set as
    // bytes, which the text gets hand over with U+FFFD for each byte that is no UTF-8. A bit of
    // `textsSet` per field that was ever set (a text not set reads empty, as a null Bstr does).
    // The views stay valid until the node data changes.
    std::string_view texts[4];
    unsigned textsSet = 0;
    // True when the node may have images or client data; false when every image get answers
    // none and get_ClientNodeData answers it empty.
    bool hasExtras = false;

    std::string_view text(TextField f) const { return texts[f]; }
    bool isSet(TextField f) const { return (textsSet >> f) & 1u; }
};

struct ArLinkValues {
    LinkId link = 0;
    // As get_UseGlobals(child, parent) answers it: the child's bits and the link's.
    LONG globals = 0;
    // As get_LinkColor, get_LinkStyle and get_LinkThickness answer them.
    OLE_COLOR colour = 0;
    LONG style = 0;
    LONG thickness = 0;
    // True when the link may have client data; false when get_ClientLinkData answers it empty.
    bool hasClientData = false;
};

// The colours a node and the link from one of its parents show, for a writer that gathers a
// tree's colours: what ReadNode and ReadLink answer of them, without the texts.
struct ArColourValues {
    // As ArLinkValues::globals with a parent, as ArNodeValues::globals without.
    LONG globals = 0;
    OLE_COLOR fill = 0;
    OLE_COLOR textColour = 0;
    OLE_COLOR quantityColour = 0;
    // As ArLinkValues::colour; 0 without a parent.
    OLE_COLOR linkColour = 0;
};

// The values a reader puts on a node: only those marked are put.
struct ArNodePuts {
    enum : unsigned { Fill = 1, TextColour = 2, QuantityColour = 4, Quantity = 8 };
    // The texts by ArNodeValues::TextField as UTF-8, and a bit per field to put.
    std::string_view texts[4];
    unsigned textsPut = 0;
    OLE_COLOR fill = 0;
    OLE_COLOR textColour = 0;
    OLE_COLOR quantityColour = 0;
    double quantity = 0;
    unsigned put = 0; // Fill, TextColour, QuantityColour, Quantity

    void putText(ArNodeValues::TextField f, std::string_view utf8)
    {
        texts[f] = utf8;
        textsPut |= 1u << f;
    }
};

// The values a reader puts on a link: only those marked are put.
struct ArLinkPuts {
    enum : unsigned { Colour = 1, Style = 2, Thickness = 4 };
    OLE_COLOR colour = 0;
    LONG style = 0;
    LONG thickness = 0;
    unsigned put = 0;
};

struct IArDataBulk : IUnknown {
    QM_INTERFACE(IUnknown, "0A09F339-7467-40F3-9990-8A13EB4A2155");

    // The values of `node`. "Invalid Node ID" (as the gets raise it) for a node the graph
    // refuses; E_POINTER for a null `values`.
    virtual HRESULT ReadNode(NodeId node, ArNodeValues* values) = 0;
    // The link from `parent` to `child` and its values. The graph's failure when there is no
    // such link, as GetLinkBetween answers it; E_POINTER for a null `values`.
    virtual HRESULT ReadLink(NodeId parent, NodeId child, ArLinkValues* values) = 0;
    // The colours of `node` and, when `parent` is not 0, of the link from `parent` to it. Fails
    // where ReadNode(node) or then ReadLink(parent, node) would fail, as they fail.
    virtual HRESULT ReadColours(NodeId parent, NodeId node, ArColourValues* values) = 0;

    // Does what the puts of the marked values do, in this order: PutNodeTextUtf8 of Text,
    // ToolTip and Tag, put_FillColor, put_QuantityValue, put_TextColor, put_QuantityColor, then
    // PutNodeTextUtf8 of Text2. The first that fails ends the call with its failure, as the put
    // would raise it, and the values put before it stay.
    virtual HRESULT PutNode(NodeId node, const ArNodePuts& values) = 0;
    // Does what put_LinkColor, put_LinkStyle and put_LinkThickness of the marked values do, in
    // that order; the first that fails ends the call, as with PutNode.
    virtual HRESULT PutLink(LinkId link, const ArLinkPuts& values) = 0;
};

} // namespace arbrix
