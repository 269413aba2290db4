// SPDX-License-Identifier: MIT
// IArDataStandard: the node data of a control, every attribute of a node or a link that is not
// part of the tree's structure. Reached through the control's Data property (or the graph's).
//
//   data->put_Text(node, Bstr(u"Home"));
//   data->put_FillColor(node, 0x0000FF);        // stored as 0x020000FF; the node leaves the
//                                                // painter's global fill colour
//   data->put_UseGlobals(node, 0, arUseGlobalFillColor);   // and follows it again
//
// Node attributes take a NodeId and fail with "Invalid Node ID" for a node the graph refuses;
// link attributes take a LinkId and fail with "Invalid Link ID". Colours read back as
// palette-relative RGB (0x02BBGGRR): system colours are resolved when they are put. Puts notify
// nobody: a host that changes attributes commits or refreshes the control itself.
#pragma once

#include "arbrix/images.h"
#include "arbrix/typelib.h"
#include "platform/com/dispatch.h"

namespace arbrix {

// Dispatch ids of IArDataStandard.
enum ArDataStandardDispIds : DISPID {
    dispidDataReadFile = 109,
    dispidDataWriteFile = 150,
    dispidDataClientLinkData = 19,
    dispidDataClientNodeData = 20,
    dispidDataFillColor = 35,
    dispidDataExpandedIcon = 34,
    dispidDataIcon = 53,
    dispidDataImages = 54,
    dispidDataLinkColor = 72,
    dispidDataLinkStyle = 74,
    dispidDataLinkThickness = 75,
    dispidDataToolTipText = 77,
    dispidDataSelectedIcon = 121,
    dispidDataTag = 139,
    dispidDataText = 140,
    dispidDataText2 = 170,
    dispidDataTextColor = 141,
    dispidDataThumbnail = 156,
    dispidDataTopOrder = 143,
    dispidDataQuantityColor = 146,
    dispidDataQuantityValue = 147,
    dispidDataUseGlobals = 210,
    dispidDataImageIndexReset = 216,
};

struct IArDataStandard : IDispatch {
    using Base = IDispatch;
    static constexpr IID iid = IID_IArDataStandard;

    // Clears the graph and rebuilds it from a data tree file.
    virtual HRESULT ReadFile(const plat::com::Bstr& filename) = 0;
    // Writes the graph and its attributes as a data tree file.
    virtual HRESULT WriteFile(const plat::com::Bstr& filename) = 0;

    // A copy of the link's client data (VT_EMPTY when none was put); the caller owns it.
    virtual HRESULT get_ClientLinkData(LinkId link, plat::com::Variant* value) = 0;
    // Stores a copy of `value` (VT_ERROR with the failure when it cannot be copied).
    virtual HRESULT put_ClientLinkData(LinkId link, const plat::com::Variant& value) = 0;
    // As the link's client data, for a node.
    virtual HRESULT get_ClientNodeData(NodeId node, plat::com::Variant* value) = 0;
    virtual HRESULT put_ClientNodeData(NodeId node, const plat::com::Variant& value) = 0;

    // The node's fill colour: its own, or the painter's global fill (the root marker colour for
    // the root) while it follows the global.
    virtual HRESULT get_FillColor(NodeId node, OLE_COLOR* value) = 0;
    // Stores the colour and takes the node off the global fill colour.
    virtual HRESULT put_FillColor(NodeId node, OLE_COLOR value) = 0;

    // Image properties: `value` is in and out, its type on entry chooses the answer's form:
    // VT_I2 or VT_I4 the position (-1 for none), VT_BSTR the key when the image was given by key
    // (a null string for none), else VT_I4 or VT_EMPTY. A put takes a position (VT_I2, VT_I4) or
    // a key (VT_BSTR); -1, a null string or any other type removes the image. "Bad index" for a
    // position or key the image collection does not hold.
    virtual HRESULT get_ExpandedIcon(NodeId node, plat::com::Variant* value) = 0;
    virtual HRESULT put_ExpandedIcon(NodeId node, const plat::com::Variant& value) = 0;
    virtual HRESULT get_Icon(NodeId node, plat::com::Variant* value) = 0;
    virtual HRESULT put_Icon(NodeId node, const plat::com::Variant& value) = 0;

    // The data's own image collection; the caller owns the reference.
    virtual HRESULT get_Images(IArImages** value) = 0;

    // The link's colour: its own, or the painter's global link colour while it follows it.
    virtual HRESULT get_LinkColor(LinkId link, OLE_COLOR* value) = 0;
    virtual HRESULT put_LinkColor(LinkId link, OLE_COLOR value) = 0;
    // The link's style (ArLinkStyleConstants): its own or the global one. Any value is stored.
    virtual HRESULT get_LinkStyle(LinkId link, LONG* value) = 0;
    virtual HRESULT put_LinkStyle(LinkId link, LONG value) = 0;
    // The link's thickness: its own or the global one. A put outside 1 to 20 answers "invalid
    // argument".
    virtual HRESULT get_LinkThickness(LinkId link, LONG* value) = 0;
    virtual HRESULT put_LinkThickness(LinkId link, LONG value) = 0;

    // Texts: a null string is "not set" and reads back null. The caller owns what it gets.
    virtual HRESULT get_ToolTipText(NodeId node, plat::com::Bstr* value) = 0;
    virtual HRESULT put_ToolTipText(NodeId node, const plat::com::Bstr& value) = 0;

    virtual HRESULT get_SelectedIcon(NodeId node, plat::com::Variant* value) = 0;
    virtual HRESULT put_SelectedIcon(NodeId node, const plat::com::Variant& value) = 0;

    // The node's content URL.
    virtual HRESULT get_Tag(NodeId node, plat::com::Bstr* value) = 0;
    virtual HRESULT put_Tag(NodeId node, const plat::com::Bstr& value) = 0;
    virtual HRESULT get_Text(NodeId node, plat::com::Bstr* value) = 0;
    virtual HRESULT put_Text(NodeId node, const plat::com::Bstr& value) = 0;
    virtual HRESULT get_Text2(NodeId node, plat::com::Bstr* value) = 0;
    virtual HRESULT put_Text2(NodeId node, const plat::com::Bstr& value) = 0;

    virtual HRESULT get_TextColor(NodeId node, OLE_COLOR* value) = 0;
    virtual HRESULT put_TextColor(NodeId node, OLE_COLOR value) = 0;

    virtual HRESULT get_Thumbnail(NodeId node, plat::com::Variant* value) = 0;
    virtual HRESULT put_Thumbnail(NodeId node, const plat::com::Variant& value) = 0;

    // Whether the painter paints the node after the others.
    virtual HRESULT get_TopOrder(NodeId node, VARIANT_BOOL* value) = 0;
    virtual HRESULT put_TopOrder(NodeId node, VARIANT_BOOL value) = 0;

    virtual HRESULT get_QuantityColor(NodeId node, OLE_COLOR* value) = 0;
    virtual HRESULT put_QuantityColor(NodeId node, OLE_COLOR value) = 0;
    // The node's quantity, always within 0 to 1 (puts are clamped; NaN becomes 0).
    virtual HRESULT get_QuantityValue(NodeId node, double* value) = 0;
    virtual HRESULT put_QuantityValue(NodeId node, double value) = 0;

    // Which attributes follow the painter's globals (ArUseGlobalMasks): the node's three colour
    // bits, and the bits of the link from `parent` (0: the node's first parent) to the node.
    // The graph's error when the two are not linked.
    virtual HRESULT get_UseGlobals(NodeId node, NodeId parent, LONG* value) = 0;
    // Adds the bits of `value`; bits are never taken away here (putting the attribute does that).
    virtual HRESULT put_UseGlobals(NodeId node, NodeId parent, LONG value) = 0;

    // Called by the image collection after it removed the image at `index`: every node image
    // position above it moves down by one, and nodes that showed that image show none.
    virtual HRESULT ImageIndexReset(LONG index) = 0;
};

} // namespace arbrix
