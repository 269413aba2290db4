// SPDX-License-Identifier: MIT
// The standard font object: a font described by name, size in points, style and character set,
// which hands out a drawing-layer font for a given device ratio.
//
//   FONTDESC d{u"MS Sans Serif", CY{82500}, FW_NORMAL, ANSI_CHARSET};   // 8.25 pt
//   plat::com::ComPtr<IFont> font;
//   plat::ole::OleCreateFontIndirect(d, IFont::iid, font.putVoid());
//   font->SetRatio(canvas.getDeviceCaps(LOGPIXELSY), 2540);
//   HFONT h;
//   font->get_hFont(&h);                      // owned by the font object
//   HGDIOBJ old = canvas.selectObject(h);
//
// Changes of a property are told to every IPropertyNotifySink connected to the object's
// connection point (OnChanged with the property's dispatch id).
#pragma once

#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/gdi/gdi.h"

// Dispatch ids of the font's properties.
inline constexpr DISPID DISPID_FONT_NAME = 0;
inline constexpr DISPID DISPID_FONT_SIZE = 2;
inline constexpr DISPID DISPID_FONT_BOLD = 3;
inline constexpr DISPID DISPID_FONT_ITALIC = 4;
inline constexpr DISPID DISPID_FONT_UNDER = 5;
inline constexpr DISPID DISPID_FONT_STRIKE = 6;
inline constexpr DISPID DISPID_FONT_WEIGHT = 7;
inline constexpr DISPID DISPID_FONT_CHARSET = 8;

// The class of the standard font object, as persisted property streams name it.
inline constexpr CLSID CLSID_StdFont = plat::com::guid("0BE35203-8F91-11CE-9DE3-00AA004BB851");

struct FONTDESC {
    const char16_t* lpstrName = nullptr;
    CY cySize;           // points x 10000
    SHORT sWeight = 400; // FW_ values
    SHORT sCharset = 0;
    BOOL fItalic = FALSE;
    BOOL fUnderline = FALSE;
    BOOL fStrikethrough = FALSE;
};

struct IFont : IUnknown {
    QM_INTERFACE(IUnknown, "BEF6E002-A874-101A-8BBA-00AA00300CAB");

    virtual HRESULT get_Name(plat::com::Bstr* name) = 0;
    // E_INVALIDARG for a null or empty name.
    virtual HRESULT put_Name(const plat::com::Bstr& name) = 0;
    // Points x 10000.
    virtual HRESULT get_Size(CY* size) = 0;
    // E_INVALIDARG for a size below 0.
    virtual HRESULT put_Size(CY size) = 0;
    // Bold is a weight of 600 or more; putting it sets the weight to 700 or 400.
    virtual HRESULT get_Bold(BOOL* bold) = 0;
    virtual HRESULT put_Bold(BOOL bold) = 0;
    virtual HRESULT get_Italic(BOOL* italic) = 0;
    virtual HRESULT put_Italic(BOOL italic) = 0;
    virtual HRESULT get_Underline(BOOL* underline) = 0;
    virtual HRESULT put_Underline(BOOL underline) = 0;
    virtual HRESULT get_Strikethrough(BOOL* strikethrough) = 0;
    virtual HRESULT put_Strikethrough(BOOL strikethrough) = 0;
    virtual HRESULT get_Weight(SHORT* weight) = 0;
    // E_INVALIDARG outside 0..1000.
    virtual HRESULT put_Weight(SHORT weight) = 0;
    virtual HRESULT get_Charset(SHORT* charset) = 0;
    virtual HRESULT put_Charset(SHORT charset) = 0;
    // The drawing-layer font for the current properties and ratio: character height
    // = size in HIMETRIC x cyLogical / cyHimetric. The font object owns it; it stays valid
    // until a property or the ratio changes (longer with AddRefHfont).
    virtual HRESULT get_hFont(HFONT* font) = 0;
    // A new font object with the same properties and ratio and no connections; the caller owns it.
    virtual HRESULT Clone(IFont** clone) = 0;
    // S_OK when `other` describes the same font, S_FALSE when not, E_POINTER for null.
    virtual HRESULT IsEqual(IFont* other) = 0;
    // The ratio of device units to HIMETRIC the hFont is made for (96 / 2540 at first);
    // E_INVALIDARG for a zero or negative part.
    virtual HRESULT SetRatio(LONG cyLogical, LONG cyHimetric) = 0;
    // The metrics of the hFont on the canvas given by SetHdc (a screen canvas without one).
    virtual HRESULT QueryTextMetrics(TEXTMETRIC* metrics) = 0;
    // Keeps an hFont alive beyond property changes until the matching ReleaseHfont;
    // E_INVALIDARG for a font this object did not make, S_FALSE for a release with no AddRef.
    virtual HRESULT AddRefHfont(HFONT font) = 0;
    virtual HRESULT ReleaseHfont(HFONT font) = 0;
    virtual HRESULT SetHdc(HDC hdc) = 0;
};

// The font's dispatch face: Name, Size, Bold, Italic, Underline, Strikethrough, Weight, Charset
// by the DISPID_FONT_ ids.
struct IFontDisp : IDispatch {
    QM_INTERFACE(IDispatch, "BEF6E003-A874-101A-8BBA-00AA00300CAB");
};

// The sink of property changes.
struct IPropertyNotifySink : IUnknown {
    QM_INTERFACE(IUnknown, "9BFBBC02-EFF1-101A-84ED-00AA00341D07");
    virtual HRESULT OnChanged(DISPID dispid) = 0;
    virtual HRESULT OnRequestEdit(DISPID dispid) = 0;
};

namespace plat::ole {

// Makes a font object from a description (a null name gives "MS Sans Serif"); E_POINTER for a
// null `out`, E_NOINTERFACE for an interface it lacks.
HRESULT OleCreateFontIndirect(const FONTDESC& desc, REFIID riid, void** out);

// The font's persisted form: a version byte 1, the character set (16 bits), a flag byte (2
// italic, 4 underline, 8 strikethrough), the weight (16 bits), the size in points x 10000
// (32 bits), a length byte and the name in the ANSI code page; little-endian.
std::string saveFontBytes(IFont* font);
// Reads the persisted form into `font`. Answers the bytes used, or 0 when they are truncated
// or carry another version (the font is then left as it was).
std::size_t loadFontBytes(IFont* font, std::string_view bytes);

// Number of font objects alive (leak checks in tests).
long liveFontCount();

} // namespace plat::ole
