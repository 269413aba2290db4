// SPDX-License-Identifier: MIT
// IArPainterSetup: the control's face onto the painter's settings and its binding to the node
// data. Colours come back in their stored form (0x02BBGGRR); the control reads all four colours
// (or styles), changes one and writes the four back:
//
//   OLE_COLOR back, fore, fill, quantity;
//   setup->GetColors(&back, &fore, &fill, &quantity);
//   setup->SetColors(newBack, fore, fill, quantity);
#pragma once

#include <memory>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

struct IDispatch;

namespace arbrix {

struct IArPainterSetup : IUnknown {
    QM_INTERFACE(IUnknown, "D94E6EF2-E650-11D2-814A-00C04F6D8726");

    // Binds the node data (queried for IArPaintData), replacing an earlier binding; an object
    // without it: "A needed COM Interface was not found" (16386), the painter left unbound.
    virtual HRESULT ConnectData(IUnknown* data) = 0;
    // A copy of the caption as UTF-8 bytes in a byte-string Bstr; a null Bstr when there is none.
    virtual HRESULT GetCaption(plat::com::Bstr* caption) = 0;
    virtual HRESULT GetColors(OLE_COLOR* back, OLE_COLOR* fore, OLE_COLOR* fill,
                              OLE_COLOR* quantity) = 0;
    // The node font itself (not a copy) as IDispatch; the caller owns the reference. A null
    // pointer and S_FALSE while no font is set.
    virtual HRESULT GetFont(IDispatch** font) = 0;
    virtual HRESULT GetStyles(LONG* appearance, LONG* linkStyle, LONG* linkShape, LONG* style) = 0;
    // Replaces the caption (UTF-8 bytes; a null Bstr for none).
    virtual HRESULT SetCaption(const plat::com::Bstr& caption) = 0;
    // Stores the four colours in their translated form and pushes the globals to the node data;
    // the first colour that does not translate fails with "invalid argument" and changes nothing.
    virtual HRESULT SetColors(OLE_COLOR back, OLE_COLOR fore, OLE_COLOR fill,
                              OLE_COLOR quantity) = 0;
    // Makes the font object (queried for IFont) the node font, without a copy; when no caption
    // font is stored, the caption font becomes the same object. A null font clears the node font.
    virtual HRESULT SetFont(IUnknown* font) = 0;
    // Stores the four values and pushes the globals to the node data.
    virtual HRESULT SetStyles(LONG appearance, LONG linkStyle, LONG linkShape, LONG style) = 0;
    // The palette colours followed by the node data's colour table, when either changed since
    // the last call; else a null array. `count` is at most 255 (the last table colours are
    // dropped to fit). The caller owns the array.
    virtual HRESULT GetPaletteColors(std::unique_ptr<OLE_COLOR[]>* colours, BYTE* count) = 0;
    // Releases the node data.
    virtual HRESULT DisconnectData() = 0;
    virtual HRESULT GetTextSizeMode(LONG* mode) = 0;
    virtual HRESULT SetTextSizeMode(LONG mode) = 0;
};

} // namespace arbrix
