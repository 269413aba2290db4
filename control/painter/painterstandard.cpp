// SPDX-License-Identifier: MIT
// The painter's settings, its setup face, the cached drawing objects and the per-pass
// preparation of a canvas.
#include "control/painter/painterstandard.h"

#include <algorithm>
#include <cstring>

#include "control/module/errors.h"
#include "platform/gdi/color.h"
#include "platform/text/utf.h"

namespace arbrix {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::gdi::Canvas;

namespace internal {
using B = plat::com::DispBuilder<IArPainterStandard>;
// The getter and setter of a property share one dispid, and the kind of call tells them apart. The
// two fonts are objects, so they are set through putref. A new property needs its entries here to
// be reachable by name or dispid through this table.
constexpr plat::com::DispEntry kPainterStandardEntries[] = {
    B::method<&IArPainterStandard::CreateDragImage>(dispidPainterCreateDragImage,
                                                    u"CreateDragImage")
        .withRetval()
        .args(u"Node"),
    B::get<&IArPainterStandard::get_Appearance>(dispidPainterAppearance, u"Appearance"),
    B::put<&IArPainterStandard::put_Appearance>(dispidPainterAppearance, u"Appearance"),
    B::get<&IArPainterStandard::get_BackColor>(dispidPainterBackColor, u"BackColor"),
    B::put<&IArPainterStandard::put_BackColor>(dispidPainterBackColor, u"BackColor"),
    B::get<&IArPainterStandard::get_Caption>(dispidPainterCaption, u"Caption"),
    B::put<&IArPainterStandard::put_Caption>(dispidPainterCaption, u"Caption"),
    B::get<&IArPainterStandard::get_CaptionColor>(dispidPainterCaptionColor, u"CaptionColor"),
    B::put<&IArPainterStandard::put_CaptionColor>(dispidPainterCaptionColor, u"CaptionColor"),
    B::get<&IArPainterStandard::get_CaptionFont>(dispidPainterCaptionFont, u"CaptionFont"),
    B::putref<&IArPainterStandard::putref_CaptionFont>(dispidPainterCaptionFont, u"CaptionFont"),
    B::get<&IArPainterStandard::get_Font>(dispidPainterFont, u"Font"),
    B::putref<&IArPainterStandard::putref_Font>(dispidPainterFont, u"Font"),
    B::get<&IArPainterStandard::get_ForeColor>(dispidPainterForeColor, u"ForeColor"),
    B::put<&IArPainterStandard::put_ForeColor>(dispidPainterForeColor, u"ForeColor"),
    B::get<&IArPainterStandard::get_FillColor>(dispidPainterFillColor, u"FillColor"),
    B::put<&IArPainterStandard::put_FillColor>(dispidPainterFillColor, u"FillColor"),
    B::get<&IArPainterStandard::get_HighlightColor>(dispidPainterHighlightColor, u"HighlightColor"),
    B::put<&IArPainterStandard::put_HighlightColor>(dispidPainterHighlightColor, u"HighlightColor"),
    B::get<&IArPainterStandard::get_LinkColor>(dispidPainterLinkColor, u"LinkColor"),
    B::put<&IArPainterStandard::put_LinkColor>(dispidPainterLinkColor, u"LinkColor"),
    B::get<&IArPainterStandard::get_LinkShape>(dispidPainterLinkShape, u"LinkShape"),
    B::put<&IArPainterStandard::put_LinkShape>(dispidPainterLinkShape, u"LinkShape"),
    B::get<&IArPainterStandard::get_LinkStyle>(dispidPainterLinkStyle, u"LinkStyle"),
    B::put<&IArPainterStandard::put_LinkStyle>(dispidPainterLinkStyle, u"LinkStyle"),
    B::get<&IArPainterStandard::get_LinkThickness>(dispidPainterLinkThickness, u"LinkThickness"),
    B::put<&IArPainterStandard::put_LinkThickness>(dispidPainterLinkThickness, u"LinkThickness"),
    B::get<&IArPainterStandard::get_MaxChars>(dispidPainterMaxChars, u"MaxChars"),
    B::put<&IArPainterStandard::put_MaxChars>(dispidPainterMaxChars, u"MaxChars"),
    B::get<&IArPainterStandard::get_NChars>(dispidPainterNChars, u"NChars"),
    B::put<&IArPainterStandard::put_NChars>(dispidPainterNChars, u"NChars"),
    B::get<&IArPainterStandard::get_NodeArrangement>(dispidPainterNodeArrangement,
                                                     u"NodeArrangement"),
    B::put<&IArPainterStandard::put_NodeArrangement>(dispidPainterNodeArrangement,
                                                     u"NodeArrangement"),
    B::get<&IArPainterStandard::get_RootMarkerColor>(dispidPainterRootMarkerColor,
                                                     u"RootMarkerColor"),
    B::put<&IArPainterStandard::put_RootMarkerColor>(dispidPainterRootMarkerColor,
                                                     u"RootMarkerColor"),
    B::get<&IArPainterStandard::get_ShowNodeArea>(dispidPainterShowNodeArea, u"ShowNodeArea"),
    B::put<&IArPainterStandard::put_ShowNodeArea>(dispidPainterShowNodeArea, u"ShowNodeArea"),
    B::get<&IArPainterStandard::get_QuantityStyle>(dispidPainterQuantityStyle, u"QuantityStyle"),
    B::put<&IArPainterStandard::put_QuantityStyle>(dispidPainterQuantityStyle, u"QuantityStyle"),
    B::get<&IArPainterStandard::get_SpotlightColor>(dispidPainterSpotlightColor, u"SpotlightColor"),
    B::put<&IArPainterStandard::put_SpotlightColor>(dispidPainterSpotlightColor, u"SpotlightColor"),
    B::get<&IArPainterStandard::get_Style>(dispidPainterStyle, u"Style"),
    B::put<&IArPainterStandard::put_Style>(dispidPainterStyle, u"Style"),
    B::get<&IArPainterStandard::get_QuantityColor>(dispidPainterQuantityColor, u"QuantityColor"),
    B::put<&IArPainterStandard::put_QuantityColor>(dispidPainterQuantityColor, u"QuantityColor"),
    B::get<&IArPainterStandard::get_TextSizeMode>(dispidPainterTextSizeMode, u"TextSizeMode"),
    B::put<&IArPainterStandard::put_TextSizeMode>(dispidPainterTextSizeMode, u"TextSizeMode"),
    B::get<&IArPainterStandard::get_TextToDisplay>(dispidPainterTextToDisplay, u"TextToDisplay"),
    B::put<&IArPainterStandard::put_TextToDisplay>(dispidPainterTextToDisplay, u"TextToDisplay"),
};
const plat::com::DispatchTable kPainterStandardTable{IArPainterStandard::iid,
                                                     kPainterStandardEntries};
} // namespace internal

namespace {

// The stored form of a colour: its translation with 0x02 in the top byte.
bool storedForm(OLE_COLOR value, OLE_COLOR* out)
{
    // A system colour index is resolved to plain RGB at this point, so a stored colour does not
    // follow later changes of the system colours. Red, 0x000000FF, becomes 0x020000FF. On failure
    // *out is not written, which lets callers keep their old value.
    COLORREF c;
    if (FAILED(plat::gdi::OleTranslateColor(value, 0, &c)))
        return false;
    *out = 0x02000000u | (c & 0x00FFFFFFu);
    return true;
}

// The colour to draw with; an untranslatable value draws black.
COLORREF drawn(OLE_COLOR value)
{
    // The result of the translation is ignored on purpose: c already holds black for the case
    // where nothing is written to it.
    COLORREF c = 0;
    plat::gdi::OleTranslateColor(value, 0, &c);
    return c;
}

} // namespace

// Copies the starting colour of each setting into its palette slot, so that m_palette agrees with
// the fields before any setter runs. From then on putColour and SetColors keep the two in step.
ArPainterStandard::ArPainterStandard()
{
    m_palette[slotCaption] = m_captionColor;
    m_palette[slotRootMarker] = m_rootMarker;
    m_palette[slotBack] = m_back;
    m_palette[slotFore] = m_fore;
    m_palette[slotSpotlight] = m_spotlight;
    // Slots 5 and 6 have no colour field behind them and hold black in the stored form.
    m_palette[5] = 0x02000000;
    m_palette[6] = 0x02000000;
    m_palette[slotHighlight] = m_highlight;
    m_palette[slotQuantity] = m_quantityColor;
    m_palette[slotFill] = m_fill;
    m_palette[slotLink] = m_linkColor;
    m_whiteBrush = plat::gdi::createSolidBrush(0x02FFFFFF);
}

// Frees the drawing objects owned by the painter. The highlight, back and spotlight brushes are
// entries of m_brushes, so they go with that cache and must not be deleted a second time.
ArPainterStandard::~ArPainterStandard()
{
    for (auto& [c, b] : m_brushes)
        plat::gdi::deleteObject(b);
    for (auto& [k, p] : m_thinPens)
        plat::gdi::deleteObject(p);
    for (auto& [k, p] : m_widePens)
        plat::gdi::deleteObject(p);
    plat::gdi::deleteObject(m_whiteBrush);
    // The canvas goes before its bitmap, because GDI does not delete a bitmap that is still
    // selected into one.
    if (m_cueDC)
        plat::gdi::deleteDC(m_cueDC); // releases the bitmap selected into it
    if (m_cueBitmap)
        plat::gdi::deleteObject(m_cueBitmap);
}

HRESULT ArPainterStandard::InterfaceSupportsErrorInfo(REFIID riid)
{
    return riid == IArPainterStandard::iid ? S_OK : S_FALSE;
}

HRESULT ArPainterStandard::invalidArg()
{
    return reportModuleError(arInvalidArg, IArPainterStandard::iid,
                             classSource(CLSID_ArPainterStandard));
}

// ---------------------------------------------------------------- settings

void ArPainterStandard::pushGlobals()
{
    // Without connected data this does nothing, and the fields simply keep their values. The
    // setters call it after storing, since it sends the current fields rather than the new value
    // alone.
    if (m_data)
        m_data->SetGlobalPaintData(m_linkColor, m_fill, m_quantityColor, m_fore, m_linkStyle,
                                   m_linkThickness, m_rootMarker);
}

// Common path of the single-colour setters. The value is translated before anything is written, so
// an invalid colour changes neither the field nor its slot. The raised m_paletteChanged makes the
// next GetPaletteColors return a table. push is true for colours that the data also holds.
HRESULT ArPainterStandard::putColour(OLE_COLOR value, OLE_COLOR& field, int slot, bool push)
{
    OLE_COLOR stored;
    if (!storedForm(value, &stored))
        return invalidArg();
    field = stored;
    m_palette[slot] = stored;
    m_paletteChanged = true;
    if (push)
        pushGlobals();
    return S_OK;
}

HRESULT ArPainterStandard::put_Appearance(LONG value)
{
    m_appearance = value;
    return S_OK;
}

HRESULT ArPainterStandard::put_BackColor(OLE_COLOR v)
{
    // The back colour is not among the values pushGlobals sends, so push is false; the caption,
    // highlight and spotlight colours are handled alike.
    return putColour(v, m_back, slotBack, false);
}

// Decodes the stored bytes as UTF-8, the counterpart of put_Caption. GetCaption reads the same
// m_caption but returns its bytes unconverted. With no caption set, the result is a default Bstr
// and still S_OK.
HRESULT ArPainterStandard::get_Caption(Bstr* value)
{
    if (!value)
        return E_POINTER;
    *value = m_caption ? Bstr::fromUtf8(*m_caption) : Bstr();
    return S_OK;
}

HRESULT ArPainterStandard::put_Caption(const Bstr& value)
{
    // A null string removes the caption, while a non-null one is stored even when it has no
    // characters.
    if (value.isNull())
        m_caption.reset();
    else
        m_caption = value.toUtf8();
    return S_OK;
}

HRESULT ArPainterStandard::put_CaptionColor(OLE_COLOR v)
{
    return putColour(v, m_captionColor, slotCaption, false);
}

// Keeps a clone, so that later changes the caller makes to its own font object do not reach the
// painter. A null value clears the slot; on failure the slot keeps its earlier font.
HRESULT ArPainterStandard::storeFontCopy(IFontDisp* value, ComPtr<IFont>& slot)
{
    if (!value) {
        slot = nullptr;
        return S_OK;
    }
    ComPtr<IFont> font;
    if (FAILED(value->QueryInterface(IFont::iid, font.putVoid())) || !font)
        return reportModuleError(arNoInterface, IArPainterStandard::iid,
                                 classSource(CLSID_ArPainterStandard));
    ComPtr<IFont> copy;
    HRESULT h = font->Clone(copy.put());
    if (FAILED(h))
        return h;
    slot = copy;
    return S_OK;
}

// Returns a clone for the same reason storeFontCopy takes one: the caller can alter the result
// without changing the painter's font. An unset font gives null with S_OK, where GetFont answers
// S_FALSE.
HRESULT ArPainterStandard::handOutFontCopy(const ComPtr<IFont>& font, IFontDisp** value)
{
    if (!value)
        return E_POINTER;
    *value = nullptr;
    if (!font)
        return S_OK;
    ComPtr<IFont> copy;
    HRESULT h = font->Clone(copy.put());
    if (FAILED(h))
        return h;
    return copy->QueryInterface(IFontDisp::iid, reinterpret_cast<void**>(value));
}

HRESULT ArPainterStandard::get_CaptionFont(IFontDisp** v)
{
    return handOutFontCopy(m_captionFont, v);
}
HRESULT ArPainterStandard::putref_CaptionFont(IFontDisp* v)
{
    return storeFontCopy(v, m_captionFont);
}
HRESULT ArPainterStandard::get_Font(IFontDisp** v)
{
    return handOutFontCopy(m_font, v);
}
HRESULT ArPainterStandard::putref_Font(IFontDisp* v)
{
    return storeFontCopy(v, m_font);
}

HRESULT ArPainterStandard::put_ForeColor(OLE_COLOR v)
{
    return putColour(v, m_fore, slotFore, true);
}

HRESULT ArPainterStandard::put_FillColor(OLE_COLOR v)
{
    // The push is held back here and done below, once both forms of the fill colour are in place.
    HRESULT h = putColour(v, m_fill, slotFill, false);
    if (FAILED(h))
        return h;
    // Keeps the value just as the caller passed it, so a system colour index survives here
    // although m_fill holds its resolved RGB.
    m_fillUntranslated = v;
    pushGlobals();
    return S_OK;
}

HRESULT ArPainterStandard::put_HighlightColor(OLE_COLOR v)
{
    return putColour(v, m_highlight, slotHighlight, false);
}

HRESULT ArPainterStandard::put_LinkColor(OLE_COLOR v)
{
    return putColour(v, m_linkColor, slotLink, true);
}

HRESULT ArPainterStandard::put_LinkShape(LONG v)
{
    m_linkShape = v;
    return S_OK;
}

HRESULT ArPainterStandard::put_LinkStyle(LONG v)
{
    // The style is stored and sent on without a range check, unlike the thickness below.
    m_linkStyle = v;
    pushGlobals();
    return S_OK;
}

HRESULT ArPainterStandard::put_LinkThickness(LONG v)
{
    // Accepts 1 to 20 inclusive. With 0 or 21 the old thickness stays and nothing is pushed.
    if (v < 1 || v > 20)
        return invalidArg();
    m_linkThickness = v;
    pushGlobals();
    return S_OK;
}

HRESULT ArPainterStandard::put_MaxChars(LONG v)
{
    m_maxChars = v;
    return S_OK;
}

HRESULT ArPainterStandard::put_NChars(LONG v)
{
    m_nChars = v;
    return S_OK;
}

HRESULT ArPainterStandard::put_NodeArrangement(LONG v)
{
    m_nodeArrangement = v;
    return S_OK;
}

HRESULT ArPainterStandard::put_RootMarkerColor(OLE_COLOR v)
{
    return putColour(v, m_rootMarker, slotRootMarker, true);
}

HRESULT ArPainterStandard::get_ShowNodeArea(VARIANT_BOOL* value)
{
    if (!value)
        return E_POINTER;
    *value = m_showNodeArea ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT ArPainterStandard::put_ShowNodeArea(VARIANT_BOOL v)
{
    // Any non-zero value counts as true and is normalised, so putting 5 reads back as
    // VARIANT_TRUE, which is -1.
    m_showNodeArea = v != 0 ? 1 : 0;
    return S_OK;
}

HRESULT ArPainterStandard::put_QuantityStyle(LONG v)
{
    m_quantityStyle = v;
    return S_OK;
}

HRESULT ArPainterStandard::put_SpotlightColor(OLE_COLOR v)
{
    return putColour(v, m_spotlight, slotSpotlight, false);
}

HRESULT ArPainterStandard::put_Style(LONG v)
{
    m_style = v;
    return S_OK;
}

HRESULT ArPainterStandard::put_QuantityColor(OLE_COLOR v)
{
    return putColour(v, m_quantityColor, slotQuantity, true);
}

HRESULT ArPainterStandard::put_TextSizeMode(LONG v)
{
    m_textSizeMode = v;
    return S_OK;
}

HRESULT ArPainterStandard::put_TextToDisplay(LONG v)
{
    m_textToDisplay = v;
    // This option has its own call on the data and is not part of what pushGlobals sends.
    if (m_data)
        m_data->SetPaintOption(v);
    return S_OK;
}

// ---------------------------------------------------------------- setup

HRESULT ArPainterStandard::ConnectData(IUnknown* data)
{
    // IArPaintData is required, and the new object is queried before m_data is touched, so a
    // failed call leaves the earlier connection in place.
    ComPtr<IArPaintData> paintData;
    if (!data || FAILED(data->QueryInterface(IArPaintData::iid, paintData.putVoid())) || !paintData)
        return reportModuleError(arNoInterface, IArPainterSetup::iid, kInstallationSource);
    m_data = paintData;
    // IArPaintText is optional. Clearing the pointer first makes sure that texts of an earlier
    // source are not used with the new data; if the query fails, m_texts is null and the
    // connection still succeeds.
    m_texts = nullptr;
    data->QueryInterface(IArPaintText::iid, m_texts.putVoid());
    return S_OK;
}

// Returns the caption's bytes as they are stored, the counterpart of SetCaption. Mixing the two
// faces of the caption, for example SetCaption followed by get_Caption, means that those bytes are
// read as UTF-8.
HRESULT ArPainterStandard::GetCaption(Bstr* caption)
{
    if (!caption)
        return E_POINTER;
    *caption = m_caption ? Bstr::fromBytes(*m_caption) : Bstr();
    return S_OK;
}

HRESULT ArPainterStandard::GetColors(OLE_COLOR* back, OLE_COLOR* fore, OLE_COLOR* fill,
                                     OLE_COLOR* quantity)
{
    // The pointers are checked together before any is written, so a caller never receives a partly
    // filled result.
    if (!back || !fore || !fill || !quantity)
        return E_POINTER;
    *back = m_back;
    *fore = m_fore;
    *fill = m_fill;
    *quantity = m_quantityColor;
    return S_OK;
}

// Hands out the painter's own font object, not a clone as get_Font does, so a change made through
// it affects what the painter draws with. The query adds the reference that the caller must
// release.
HRESULT ArPainterStandard::GetFont(IDispatch** font)
{
    if (!font)
        return E_POINTER;
    *font = nullptr;
    if (!m_font)
        return S_FALSE;
    return m_font->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(font));
}

HRESULT ArPainterStandard::GetStyles(LONG* appearance, LONG* linkStyle, LONG* linkShape,
                                     LONG* style)
{
    if (!appearance || !linkStyle || !linkShape || !style)
        return E_POINTER;
    *appearance = m_appearance;
    *linkStyle = m_linkStyle;
    *linkShape = m_linkShape;
    *style = m_style;
    return S_OK;
}

HRESULT ArPainterStandard::SetCaption(const Bstr& caption)
{
    if (caption.isNull())
        m_caption.reset();
    else
        m_caption = std::string(caption.bytes());
    return S_OK;
}

HRESULT ArPainterStandard::SetColors(OLE_COLOR back, OLE_COLOR fore, OLE_COLOR fill,
                                     OLE_COLOR quantity)
{
    OLE_COLOR b, f, l, q;
    // The four colours are translated into locals first, so one bad value rejects the whole call
    // and leaves the fields, the palette and the data unchanged.
    if (!storedForm(back, &b) || !storedForm(fore, &f) || !storedForm(fill, &l) ||
        !storedForm(quantity, &q))
        return reportModuleError(arInvalidArg, IArPainterSetup::iid, kInstallationSource);
    m_back = m_palette[slotBack] = b;
    m_fore = m_palette[slotFore] = f;
    m_fill = m_palette[slotFill] = l;
    m_quantityColor = m_palette[slotQuantity] = q;
    // As in put_FillColor, the fill is also kept in the form it was passed.
    m_fillUntranslated = fill;
    // One push after the last assignment sends the new colours together; going through putColour
    // would push for each of them.
    pushGlobals();
    m_paletteChanged = true;
    return S_OK;
}

// Shares the caller's font object instead of cloning it, so later changes to that object show in
// the painter. Null clears m_font, while an object without IFont is rejected and changes nothing.
HRESULT ArPainterStandard::SetFont(IUnknown* font)
{
    ComPtr<IFont> f;
    if (font && (FAILED(font->QueryInterface(IFont::iid, f.putVoid())) || !f))
        return reportModuleError(arNoInterface, IArPainterSetup::iid, kInstallationSource);
    m_font = f;
    // The caption takes this font when it has none yet. After SetFont(A) and then SetFont(B), the
    // node font is B and the caption font is still A.
    if (!m_captionFont)
        m_captionFont = f;
    return S_OK;
}

HRESULT ArPainterStandard::SetStyles(LONG appearance, LONG linkStyle, LONG linkShape, LONG style)
{
    m_appearance = appearance;
    m_linkStyle = linkStyle;
    m_linkShape = linkShape;
    m_style = style;
    // Of the four values, the link style is the one pushGlobals sends.
    pushGlobals();
    return S_OK;
}

// Joins the painter's 11 colours with the data's table: own colours at 0 to 10, the data's entry k
// at 11 + k. When neither side has changed, colours comes back empty with S_OK and count is not
// written, so test colours before reading count.
HRESULT ArPainterStandard::GetPaletteColors(std::unique_ptr<OLE_COLOR[]>* colours, BYTE* count)
{
    if (!colours || !count)
        return E_POINTER;
    colours->reset();
    std::unique_ptr<OLE_COLOR[]> table; // left empty when the store has no entries
    BYTE tableCount = 0, changed = 0;
    // A failing store is treated as an empty one, so the painter's own colours can still be
    // delivered.
    if (m_data && FAILED(m_data->GetColorTable(&table, &tableCount, &changed))) {
        table.reset();
        tableCount = 0;
        changed = 0;
    }
    // A count without a table is dropped, which keeps the copy below from reading through a null
    // pointer.
    if (!table)
        tableCount = 0;
    if (!changed && !m_paletteChanged)
        return S_OK;
    // The count is a byte: a full table (245 colours) would make 256, so its last colours are
    // dropped to fit 255 rather than writing past the array.
    int total = std::min(255, 11 + int(tableCount));
    *count = BYTE(total);
    auto out = std::make_unique<OLE_COLOR[]>(std::size_t(total));
    // With 20 entries in the store, total is 31: 11 colours are copied here and 20 by the next
    // copy. With 245, total is capped at 255 and 244 of them are taken.
    std::copy(m_palette, m_palette + 11, out.get());
    if (total > 11)
        std::copy(table.get(), table.get() + (total - 11), out.get() + 11);
    *colours = std::move(out);
    // Cleared once the new table has been handed over, so the next call returns nothing until a
    // colour changes again.
    m_paletteChanged = false;
    return S_OK;
}

HRESULT ArPainterStandard::DisconnectData()
{
    // The settings survive the disconnect; with m_data null, setters change just the painter's own
    // fields.
    m_data = nullptr;
    m_texts = nullptr;
    return S_OK;
}

HRESULT ArPainterStandard::GetTextSizeMode(LONG* mode)
{
    return get(mode, m_textSizeMode);
}

HRESULT ArPainterStandard::SetTextSizeMode(LONG mode)
{
    m_textSizeMode = mode;
    return S_OK;
}

// ---------------------------------------------------------------- drawing support

HBRUSH ArPainterStandard::cachedBrush(COLORREF colour)
{
    // The cache owns the brush until the destructor runs, so callers must not delete it. The key
    // is the whole COLORREF, top byte included, so 0x02FFFFFF and 0x00FFFFFF are separate entries.
    auto it = m_brushes.find(colour);
    if (it != m_brushes.end())
        return it->second;
    HBRUSH b = plat::gdi::createSolidBrush(colour);
    m_brushes.emplace(colour, b);
    return b;
}

HPEN ArPainterStandard::cachedPen(int style, int width, COLORREF colour)
{
    // Thin pens are told apart by style; a wide pen draws solid whatever its style, so its
    // width and colour name it.
    auto& cache = width <= 1 ? m_thinPens : m_widePens;
    // The two maps must stay separate because the first half of the key differs in meaning. PS_DOT
    // is 2, so a thin dotted pen and a solid pen of width 2 in the same colour would otherwise
    // share one key.
    std::pair<int, COLORREF> key{width <= 1 ? style : width, colour};
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    HPEN p = plat::gdi::createPen(style, width, colour);
    cache.emplace(key, p);
    return p;
}

// Selects the font scaled to the canvas and returns the font that was there before, for the caller
// to put back. A return of 0 means nothing was selected and there is nothing to restore. The
// handle belongs to the font object and must not be deleted.
HGDIOBJ ArPainterStandard::selectNodeFont(Canvas* c, const ComPtr<IFont>& font)
{
    if (!font)
        return 0;
    HFONT h = 0;
    // An inch is 2540 HIMETRIC units, so this ratio makes the font's size follow the canvas
    // resolution: 12 points become 16 pixels at 96 dpi and 100 at 600 dpi. It has to be set before
    // the handle is fetched.
    font->SetRatio(c->getDeviceCaps(LOGPIXELSY), 2540);
    if (FAILED(font->get_hFont(&h)) || !h)
        return 0;
    return c->selectObject(h);
}

// Computes what the drawing of a pass relies on: the scale, the part sizes, the text metrics, the
// brushes and the cue surface. Call it with the canvas to be drawn on, since the sizes depend on
// its resolution and on the current font and colours.
HRESULT ArPainterStandard::prepare(Canvas* c)
{
    // 1. Device scale against the desktop's resolution (at least 1: a device coarser than the
    //    screen would otherwise make every part size 0).
    HDC screen = plat::gdi::getScreenDC();
    Canvas* desk = Canvas::fromHdc(screen);
    // Whole-number scale: a 600 dpi printer against a 96 dpi screen gives 6, while 72 dpi gives 0
    // and is raised to 1.
    m_sx = std::max(1, c->getDeviceCaps(LOGPIXELSX) / desk->getDeviceCaps(LOGPIXELSX));
    m_sy = std::max(1, c->getDeviceCaps(LOGPIXELSY) / desk->getDeviceCaps(LOGPIXELSY));
    m_markShape = internal::shapeDiamond;
    m_dotShape = internal::shapeRectangle;
    m_sizes.markW = 8 * m_sx;
    m_sizes.markH = 8 * m_sy;
    m_sizes.dotW = 4 * m_sx;
    m_sizes.dotH = 4 * m_sy;

    // 2.-4. Metrics and the reference width in the node font.
    HGDIOBJ oldFont = selectNodeFont(c, m_font);
    // With no node font, selectNodeFont selects nothing and these are the metrics of the font
    // already in the canvas.
    c->getTextMetrics(&m_tm);
    // Half the text height, rounded down. At scale 1 and a text height of 16, h is 8, the base
    // size 24 x 24, the thermoText size 32 x 32 and the thermoIcon size 25 x 32. A height of 13
    // gives h = 6 and so a base of 20.
    int h = m_tm.tmHeight / 2;
    m_sizes.baseW = 8 * m_sx + 2 * h;
    m_sizes.baseH = 8 * m_sy + 2 * h;
    m_sizes.thermoTextW = m_sizes.baseW + 8 * m_sx;
    m_sizes.thermoTextH = m_sizes.baseH + 8 * m_sy;
    m_sizes.thermoIconW = m_sizes.baseW + m_sx;
    m_sizes.thermoIconH = m_sizes.thermoTextH;
    SIZE n;
    // If the measurement fails, m_refWidth keeps its earlier value.
    if (c->getTextExtentPoint32("N", &n))
        m_refWidth = n.cx;
    // This mode stays on the canvas after prepare returns, so text and dotted lines drawn later
    // let the background show through.
    c->setBkMode(TRANSPARENT);

    // 5. The brushes every node uses.
    m_highlightBrush = cachedBrush(drawn(m_highlight));
    m_backBrush = cachedBrush(drawn(m_back));
    m_spotlightBrush = cachedBrush(drawn(m_spotlight));

    // 6. The duplicate-cue surface, once.
    HRESULT result = S_OK;
    // Made when the duplication style is first seen, then kept for later passes. If it fails, the
    // error is returned but the rest of the preparation stands, and as m_cueDC is still null the
    // next pass tries again.
    if ((m_style & arDuplication) && !m_cueDC) {
        HDC dc = plat::gdi::createCompatibleDC(screen);
        if (!dc) {
            result = reportModuleError(arFail, IArPaintBatch::iid, kInstallationSource);
        } else {
            // Based on the screen and not on the new canvas: a fresh memory canvas holds a
            // monochrome bitmap, so one compatible with it would have no colours.
            m_cueBitmap = plat::gdi::createCompatibleBitmap(screen, 8, 8);
            HGDIOBJ previous = Canvas::fromHdc(dc)->selectObject(m_cueBitmap);
            plat::gdi::deleteObject(previous); // the memory canvas's own 1 x 1 bitmap: harmless
            m_cueDC = dc;
        }
    }
    plat::gdi::releaseDC(screen);

    // 7. The caller's font goes back on every exit.
    if (oldFont)
        c->selectObject(oldFont);
    return result;
}

void ArPainterStandard::record(TreeNodeId node, int shape, LONG mask, double x, double y, double w,
                               double h)
{
    // Set even when regions are not being recorded, so it tells that the node reached this point,
    // not that a region was added.
    m_nodeRecorded = true;
    if (!recording())
        return;
    m_regions.add(node, shape, mask, float(x), float(y), float(w), float(h));
}

// Fills the rectangle without a brush: opaque text output with an empty string paints its
// background over r. The canvas keeps the new background colour afterwards.
void ArPainterStandard::strip(Canvas* c, const RECT& r, COLORREF colour)
{
    c->setBkColor(colour);
    c->extTextOut(r.left, r.top, ETO_OPAQUE, &r, {});
}

// The left and top strips lie inside r, while the right and bottom ones start at its edges and lie
// outside. For r = {10, 10, 50, 30} and a thickness of 1 the frame's outer box is {10, 10, 51,
// 31}.
void ArPainterStandard::opaqueFrame(Canvas* c, const RECT& r, int fw, int fh, COLORREF colour)
{
    // One strip per side, each running the side's length plus the strip, so the corners close.
    c->setBkColor(colour);
    RECT left{r.left, r.top, r.left + fw, r.bottom + fh};
    RECT right{r.right, r.top, r.right + fw, r.bottom + fh};
    RECT top{r.left, r.top, r.right + fw, r.top + fh};
    RECT bottom{r.left, r.bottom, r.right + fw, r.bottom + fh};
    c->extTextOut(left.left, left.top, ETO_OPAQUE, &left, {});
    c->extTextOut(top.left, top.top, ETO_OPAQUE, &top, {});
    c->extTextOut(right.left, right.top, ETO_OPAQUE, &right, {});
    c->extTextOut(bottom.left, bottom.top, ETO_OPAQUE, &bottom, {});
}

void ArPainterStandard::frameAround(Canvas* c, const RECT& r, int fw, int fh, COLORREF colour)
{
    // Moving the left and top edges out by the thickness puts the whole frame outside r. For {10,
    // 10, 50, 30} and a thickness of 2, the left strip covers 8 to 10 and the right one 50 to 52.
    opaqueFrame(c, RECT{r.left - fw, r.top - fh, r.right, r.bottom}, fw, fh, colour);
}

// The counterpart of frameAround that stays inside r. The side strips run between the top and
// bottom ones, so no pixel is painted twice as long as r is at least 2 * my high.
void ArPainterStandard::ring(Canvas* c, const RECT& r, int mx, int my, COLORREF colour)
{
    c->setBkColor(colour);
    RECT parts[4] = {{r.left, r.top, r.right, r.top + my},
                     {r.left, r.bottom - my, r.right, r.bottom},
                     {r.left, r.top + my, r.left + mx, r.bottom - my},
                     {r.right - mx, r.top + my, r.right, r.bottom - my}};
    // Empty strips are skipped. If r is 6 high and my is 3, the top and bottom strips fill it and
    // the side strips have no height.
    for (const RECT& p : parts)
        if (!p.isEmpty())
            c->extTextOut(p.left, p.top, ETO_OPAQUE, &p, {});
}

void ArPainterStandard::dottedOutline(Canvas* c, const RECT& r, COLORREF colour)
{
    HGDIOBJ old = c->selectObject(cachedPen(PS_DOT, 1, colour));
    // lineTo leaves out its end point and the next line starts there, so the path closes without
    // gaps at the corners. The right and bottom lines run on r.right and r.bottom, just outside
    // the rectangle's area.
    c->moveToEx(r.left, r.top);
    c->lineTo(r.right, r.top);
    c->lineTo(r.right, r.bottom);
    c->lineTo(r.left, r.bottom);
    c->lineTo(r.left, r.top);
    // The pen belongs to the cache, so it must not stay selected in the caller's canvas.
    c->selectObject(old);
}

// Bit 65536 of flags chooses a solid frame, m_sx by m_sy thick, over the dotted outline. The
// thickness comes from prepare, which must have run for this canvas.
void ArPainterStandard::duplicateCue(Canvas* c, const RECT& grown, LONG flags)
{
    COLORREF colour = drawn(m_duplicateCueColour);
    if (flags & 65536)
        opaqueFrame(c, grown, m_sx, m_sy, colour);
    else
        dottedOutline(c, grown, colour);
}

// Converts a length, not a position, along one axis. The map mode is changed for a moment and
// restored before the final conversion, which has to run in the canvas's own mode.
LONG ArPainterStandard::himetricToLogical(Canvas* c, LONG himetric, bool vertical) const
{
    // HIMETRIC to device units: through the metric map mode when the canvas is in one, else by
    // its resolution; then device to the canvas's logical units.
    int mode = c->mapMode();
    LONG device;
    // This takes in the fixed metric modes; MM_ISOTROPIC is 7 and MM_ANISOTROPIC 8, and both go by
    // resolution like MM_TEXT. In the metric modes y runs upward, so with the origins at zero a
    // positive height gives a negative device y, and dPtoLP in the restored mode turns the sign
    // back.
    if (mode < 7 && mode != MM_TEXT) {
        c->setMapMode(MM_HIMETRIC);
        POINT p{vertical ? 0 : himetric, vertical ? himetric : 0};
        c->lPtoDP(&p, 1);
        c->setMapMode(mode);
        device = vertical ? p.y : p.x;
    } else {
        int ppi = c->getDeviceCaps(vertical ? LOGPIXELSY : LOGPIXELSX);
        // Units per inch again: 1270 HIMETRIC at 96 dpi is 1270 * 96 / 2540 = 48 pixels.
        device = plat::gdi::MulDiv(himetric, ppi, 2540);
    }
    POINT d{vertical ? 0 : device, vertical ? device : 0};
    c->dPtoLP(&d, 1);
    return vertical ? d.y : d.x;
}

} // namespace arbrix
