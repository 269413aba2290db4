// SPDX-License-Identifier: MIT
// IArPaintData: everything the painter reads from the node data, and the global values it
// pushes back. Nodes are named by tree node (the id of the link that leads to them); texts travel
// as UTF-8 bytes in byte-string Bstrs; colours are palette-relative RGB (0x02BBGGRR).
//
//   OLE_COLOR fill, quantity, text;
//   double value;
//   LONG bits;
//   if (SUCCEEDED(paintData->GetNodeColors(treeNode, &fill, &quantity, &text, &value, &bits))
//       && (bits & 0x10))
//       deferToTopPass(treeNode);
#pragma once

#include <memory>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

struct IPictureDisp;

namespace arbrix {

struct IArPaintData : IUnknown {
    QM_INTERFACE(IUnknown, "D94E6EF7-E650-11D2-814A-00C04F6D8726");

    // The node's icon for its state (bit 2 expanded, bit 4 selected): ExpandedIcon and
    // SelectedIcon where the state asks for them, falling back to Icon. The caller owns the
    // picture. The last failure when no icon gives a picture; the module's "type mismatch" when
    // the image entry is not a picture.
    virtual HRESULT GetNodePaintData(LONG treeNode, LONG state, LONG unused1, LONG unused2,
                                     IPictureDisp** picture) = 0;
    // The link's colour, style and thickness: its own, or the global value where the link follows
    // it. "Invalid Link ID" for a link the graph refuses.
    virtual HRESULT GetLinkPaintData(LONG link, OLE_COLOR* colour, LONG* style,
                                     LONG* thickness) = 0;
    // The node's effective fill, quantity and text colours, its quantity value, and its style
    // bits: 0x10 paint on top, 0x40 has a thumbnail, 0x80 has an icon. "Invalid Node ID" or
    // "Invalid Link ID" when the graph refuses the node or the tree node.
    virtual HRESULT GetNodeColors(LONG treeNode, OLE_COLOR* fill, OLE_COLOR* quantity,
                                  OLE_COLOR* text, double* value, LONG* bits) = 0;
    // Copies of the tool-tip text and of the displayed text; an out value whose text was never
    // set is left as the caller set it. The caller owns what it gets.
    virtual HRESULT GetNodeTexts(LONG treeNode, plat::com::Bstr* toolTip,
                                 plat::com::Bstr* display) = 0;
    // The node's thumbnail; of several pictures, the largest that fits strictly inside width x
    // height (HIMETRIC), else the largest whose width plus height stays below theirs, else the
    // first. The caller owns the picture.
    virtual HRESULT GetNodeThumbnail(LONG treeNode, LONG unused, float width, float height,
                                     IPictureDisp** picture) = 0;
    // The global values the nodes and links fall back to.
    virtual HRESULT GetGlobalPaintData(OLE_COLOR* linkColour, OLE_COLOR* fill, OLE_COLOR* quantity,
                                       OLE_COLOR* text, LONG* linkStyle, LONG* linkThickness,
                                       OLE_COLOR* rootFill) = 0;
    // Replaces the global values (stored as given; nobody is notified).
    virtual HRESULT SetGlobalPaintData(OLE_COLOR linkColour, OLE_COLOR fill, OLE_COLOR quantity,
                                       OLE_COLOR text, LONG linkStyle, LONG linkThickness,
                                       OLE_COLOR rootFill) = 0;
    // Which text is displayed: 0 Text, anything else Text2.
    virtual HRESULT SetPaintOption(LONG textToDisplay) = 0;
    // The colour table behind every node and link colour. `changed` tells whether it changed
    // since the last read that returned entries; with entries, `table` receives a copy the caller
    // owns and the changed flag is cleared. With no entries `table` is left untouched.
    virtual HRESULT GetColorTable(std::unique_ptr<OLE_COLOR[]>* table, BYTE* count,
                                  BYTE* changed) = 0;
    // Replaces the colour table by `count` entries of `table` (0 empties it and reads nothing);
    // a count of 246 or more keeps the table. The changed flag is set in every case.
    virtual HRESULT SetColorTable(const OLE_COLOR* table, BYTE count) = 0;
    // The parent and child of a link, as the graph answers them.
    virtual HRESULT GetParentChild(LONG link, LONG* parent, LONG* child) = 0;
};

} // namespace arbrix
