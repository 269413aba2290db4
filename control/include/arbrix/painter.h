// SPDX-License-Identifier: MIT
// IArPainterStandard: the painter's settings (colours, fonts, node style bits, text sizing, link
// appearance, caption) and its drag image. Reached through the control's Painter property.
//
//   ComPtr<IArPainterStandard> painter = ...;
//   painter->put_BackColor(0x80000005);        // a system colour...
//   OLE_COLOR c;
//   painter->get_BackColor(&c);                // ...reads back as 0x02BBGGRR (palette-relative)
//   painter->put_LinkThickness(3);             // 1 to 20, else "invalid argument" (87)
//
// No put repaints anything; a change shows at the next drawing pass.
#pragma once

#include "arbrix/typelib.h"
#include "platform/com/dispatch.h"
#include "platform/gdi/picture.h"
#include "platform/ole/font.h"

namespace arbrix {

// Dispatch ids of IArPainterStandard. The names the control shares keep the control's ids (the
// stock ids of its colours, caption and font, the library's ids of its link and style
// properties); the painter's own names have ids chosen for this library (230 and up).
enum ArPainterDispIds : DISPID {
    dispidPainterAppearance = -520,
    dispidPainterBackColor = -501,
    dispidPainterCaption = -518,
    dispidPainterCaptionColor = 231,
    dispidPainterCaptionFont = 232,
    dispidPainterFont = -512,
    dispidPainterForeColor = -513,
    dispidPainterFillColor = -510,
    dispidPainterHighlightColor = 233,
    dispidPainterLinkColor = 72,
    dispidPainterLinkShape = 73,
    dispidPainterLinkStyle = 74,
    dispidPainterLinkThickness = 75,
    dispidPainterMaxChars = 234,
    dispidPainterNChars = 235,
    dispidPainterNodeArrangement = 236,
    dispidPainterRootMarkerColor = 237,
    dispidPainterShowNodeArea = 238,
    dispidPainterQuantityStyle = 239,
    dispidPainterSpotlightColor = 240,
    dispidPainterStyle = 136,
    dispidPainterQuantityColor = 146,
    dispidPainterTextSizeMode = 161,
    dispidPainterTextToDisplay = 241,
    dispidPainterCreateDragImage = 230,
};

// Every colour put is stored as palette-relative RGB (0x02BBGGRR) after translation and read
// back in that form; a value that does not translate fails with "invalid argument" (87) and
// keeps the old one. Gets of plain values write the stored value and never fail.
struct IArPainterStandard : IDispatch {
    QM_INTERFACE(IDispatch, "D94E6EE9-E650-11D2-814A-00C04F6D8726");

    // An icon picture for dragging the node: its Icon image as an icon (other picture kinds are
    // turned into an icon of the system icon size), else the module's default icon. Fails with
    // 16386 without the node data's IArDataStandard, with 5 when the image entry is not a
    // picture. The caller owns the picture.
    virtual HRESULT CreateDragImage(NodeId node, IPictureDisp** image) = 0;
    // Stored and persisted only; nothing draws differently for it. Default ar3D.
    virtual HRESULT get_Appearance(LONG* value) = 0;
    virtual HRESULT put_Appearance(LONG value) = 0;
    // Background of the view and of node parts' halos. Default 0x02FFFFFF.
    virtual HRESULT get_BackColor(OLE_COLOR* value) = 0;
    virtual HRESULT put_BackColor(OLE_COLOR value) = 0;
    // Text drawn at the view's top left; a null string for none. Default "Arbrix 2.1".
    virtual HRESULT get_Caption(plat::com::Bstr* value) = 0;
    virtual HRESULT put_Caption(const plat::com::Bstr& value) = 0;
    // Default 0x02000000.
    virtual HRESULT get_CaptionColor(OLE_COLOR* value) = 0;
    virtual HRESULT put_CaptionColor(OLE_COLOR value) = 0;
    // The get hands out a new copy (the caller owns it), null when none is stored; the putref
    // stores a copy of the font (null clears it; an object without IFont fails with 16386).
    virtual HRESULT get_CaptionFont(IFontDisp** value) = 0;
    virtual HRESULT putref_CaptionFont(IFontDisp* value) = 0;
    // The node text font; as CaptionFont.
    virtual HRESULT get_Font(IFontDisp** value) = 0;
    virtual HRESULT putref_Font(IFontDisp* value) = 0;
    // The global text colour of nodes. Default 0x0200FFFF.
    virtual HRESULT get_ForeColor(OLE_COLOR* value) = 0;
    virtual HRESULT put_ForeColor(OLE_COLOR value) = 0;
    // The global fill colour of nodes. Default 0x02000000.
    virtual HRESULT get_FillColor(OLE_COLOR* value) = 0;
    virtual HRESULT put_FillColor(OLE_COLOR value) = 0;
    // Frames of selected and highlighted nodes. Default 0x020000FF.
    virtual HRESULT get_HighlightColor(OLE_COLOR* value) = 0;
    virtual HRESULT put_HighlightColor(OLE_COLOR value) = 0;
    // The global link colour. Default 0x02808080.
    virtual HRESULT get_LinkColor(OLE_COLOR* value) = 0;
    virtual HRESULT put_LinkColor(OLE_COLOR value) = 0;
    // ArLinkShapeConstants. Default arAlwaysCurves.
    virtual HRESULT get_LinkShape(LONG* value) = 0;
    virtual HRESULT put_LinkShape(LONG value) = 0;
    // ArLinkStyleConstants, the global link style. Default arSolid.
    virtual HRESULT get_LinkStyle(LONG* value) = 0;
    virtual HRESULT put_LinkStyle(LONG value) = 0;
    // The global link thickness, 1 to 20 (else 87, old value kept). Default 1.
    virtual HRESULT get_LinkThickness(LONG* value) = 0;
    virtual HRESULT put_LinkThickness(LONG value) = 0;
    // Text box limit in "N" widths for arUpToMaxChars. Default 30.
    virtual HRESULT get_MaxChars(LONG* value) = 0;
    virtual HRESULT put_MaxChars(LONG value) = 0;
    // Text box width in "N" widths for arExactlyNChars and arFitToThumbnail. Default 13.
    virtual HRESULT get_NChars(LONG* value) = 0;
    virtual HRESULT put_NChars(LONG value) = 0;
    // ArNodeArrangementConstants. Default arHorizTop.
    virtual HRESULT get_NodeArrangement(LONG* value) = 0;
    virtual HRESULT put_NodeArrangement(LONG value) = 0;
    // Fill of the root node (through the node data's globals). Default 0x020000FF.
    virtual HRESULT get_RootMarkerColor(OLE_COLOR* value) = 0;
    virtual HRESULT put_RootMarkerColor(OLE_COLOR value) = 0;
    // Draw each node's area as an ellipse; any non-zero value is true, read back as -1.
    virtual HRESULT get_ShowNodeArea(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_ShowNodeArea(VARIANT_BOOL value) = 0;
    // ArQuantityStyleConstants. Default arThermometer.
    virtual HRESULT get_QuantityStyle(LONG* value) = 0;
    virtual HRESULT put_QuantityStyle(LONG value) = 0;
    // Spotlight marks. Default 0x020000FF.
    virtual HRESULT get_SpotlightColor(OLE_COLOR* value) = 0;
    virtual HRESULT put_SpotlightColor(OLE_COLOR value) = 0;
    // ArStyleMasks bits. Default 1047 (arLinksPlusMinusIconText).
    virtual HRESULT get_Style(LONG* value) = 0;
    virtual HRESULT put_Style(LONG value) = 0;
    // The global quantity colour. Default 0x02008C00.
    virtual HRESULT get_QuantityColor(OLE_COLOR* value) = 0;
    virtual HRESULT put_QuantityColor(OLE_COLOR value) = 0;
    // ArTextSizeModeConstants. Default arFitToNodeArea.
    virtual HRESULT get_TextSizeMode(LONG* value) = 0;
    virtual HRESULT put_TextSizeMode(LONG value) = 0;
    // ArTextToDisplayConstants, handed to the node data. Default arDisplayText.
    virtual HRESULT get_TextToDisplay(LONG* value) = 0;
    virtual HRESULT put_TextToDisplay(LONG value) = 0;
};

} // namespace arbrix
