// SPDX-License-Identifier: MIT
// The control's plain properties. Most appearance values live in the painter and the walker,
// which draw with them; the control keeps its own copy and answers it when a component cannot.
#include <cmath>
#include <numbers>

#include "control/ctl/arx.h"
#include "control/ctl/arxwindow.h"
#include "control/module/errors.h"
#include "platform/com/errorinfo.h"
#include "platform/gdi/color.h"
#include "platform/gdi/picture.h"
#include "platform/ui/cursor.h"
#include "platform/ui/tooltip.h"

namespace arbrix {

using plat::com::Bstr;
using plat::com::ComPtr;

namespace {

// The properties speak degrees and the walker radians, so each orientation is converted on its way
// in and out: 90 degrees reach the walker as kPi * 90 / 180, about 1.571.
constexpr double kPi = std::numbers::pi;

// The layout a fixed style gives the walker: share of the circle, circle mode, orientation in
// degrees.
struct FixedLayout {
    double fraction;
    bool circleMode;
    double degrees;
};
// Indexed directly by the LayoutStyle value, so the rows must stay in the order of the constants.
// arClientDefined has no row; code has to rule it out before it looks anything up here.
constexpr FixedLayout kFixedLayouts[] = {
    {1.0, true, 0},     // arRadial
    {0.25, false, 180}, // arTop
    {0.25, false, 90},  // arLeft
    {0.25, false, 270}, // arRight
    {0.25, false, 0},   // arBottom
};

// The system cursors of MousePointer 0 to 15.
constexpr int kCursorOfPointer[] = {
    IDC_ARROW,    IDC_ARROW,       IDC_CROSS,    IDC_IBEAM,   IDC_ICON,    IDC_SIZE,
    IDC_SIZENESW, IDC_SIZENS,      IDC_SIZENWSE, IDC_SIZEWE,  IDC_UPARROW, IDC_WAIT,
    IDC_NO,       IDC_APPSTARTING, IDC_HELP,     IDC_SIZEALL,
};

VARIANT_BOOL vbool(bool b)
{
    // Automation's true is -1, all bits set, so a plain cast of a C++ bool, which gives 1, would
    // not equal VARIANT_TRUE.
    return b ? VARIANT_TRUE : VARIANT_FALSE;
}

// A getter's answer: E_POINTER for a null out-pointer, else `value` in it and S_OK.
template <class T, class V>
HRESULT answer(T* out, V&& value)
{
    if (!out)
        return E_POINTER;
    *out = std::forward<V>(value);
    return S_OK;
}

// A component's interface `I` in `out`, null when there is none; `missing` answers when the
// control has no such component.
template <class I, class C, class Missing>
HRESULT componentInterface(const ComPtr<C>& component, I** out, Missing missing)
{
    // The out-pointer is cleared before the component is looked at, so a caller finds null after
    // either kind of failure. `missing` is a callable and not a ready value, so that its error is
    // raised only when the component really is absent. On success the caller owns the reference
    // QueryInterface added.
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!component)
        return missing();
    return component->QueryInterface(I::iid, reinterpret_cast<void**>(out));
}

} // namespace

// ---------------------------------------------------------------- colours and styles

HRESULT ArX::getColors(OLE_COLOR* back, OLE_COLOR* fore, OLE_COLOR* fill, OLE_COLOR* quantity)
{
    // All four pointers must be valid, since the fallback writes through each of them. The
    // painter's answer comes first and the control's own copies only stand in when it fails.
    // S_FALSE tells the two apart and is still a success code, so FAILED doesn't catch it.
    if (SUCCEEDED(m_components.wiring().painter->GetColors(back, fore, fill, quantity)))
        return S_OK;
    *back = m_backColor;
    *fore = m_foreColor;
    *fill = m_fillColor;
    *quantity = m_quantityColor;
    return S_FALSE;
}

HRESULT ArX::putColor(OLE_COLOR* stored, int slot, OLE_COLOR value)
{
    // System colours are resolved to a plain RGB value here, so the property holds the colour of
    // this moment and doesn't follow a later change of the system's scheme. A value that can't be
    // translated returns before anything is stored.
    COLORREF rgb = 0;
    HRESULT h = plat::gdi::OleTranslateColor(value, 0, &rgb);
    if (FAILED(h))
        return h;
    *stored = rgb | 0x02000000;
    // The painter takes its colours only as a set of four. Its current set is read, one slot is
    // exchanged and the whole is handed back, so the other three keep what the painter has.
    // Putting 0x000000FF stores 0x020000FF, and putting the same colour again finds the slot equal
    // and causes no redraw.
    OLE_COLOR c[4];
    getColors(&c[0], &c[1], &c[2], &c[3]);
    if (c[slot] != *stored) {
        c[slot] = *stored;
        m_components.wiring().painter->SetColors(c[0], c[1], c[2], c[3]);
        invalidateView();
    }
    return S_OK;
}

// `slot` is the colour's place in the argument order of GetColors and SetColors: back 0, fore 1,
// fill 2, quantity 3. A wrong number would compile and quietly read or change another colour. The
// getter returns the tagged value putColor made, not the number the caller passed.
#define QM_COLOR_PROPERTY(Name, member, slot)                                                      \
    HRESULT ArX::get_##Name(OLE_COLOR* Value)                                                      \
    {                                                                                              \
        if (!Value)                                                                                \
            return E_POINTER;                                                                      \
        OLE_COLOR c[4];                                                                            \
        getColors(&c[0], &c[1], &c[2], &c[3]);                                                     \
        *Value = c[slot];                                                                          \
        return S_OK;                                                                               \
    }                                                                                              \
    HRESULT ArX::put_##Name(OLE_COLOR Value)                                                       \
    {                                                                                              \
        return putColor(&member, slot, Value);                                                     \
    }

QM_COLOR_PROPERTY(BackColor, m_backColor, 0)
QM_COLOR_PROPERTY(ForeColor, m_foreColor, 1)
QM_COLOR_PROPERTY(FillColor, m_fillColor, 2)
QM_COLOR_PROPERTY(QuantityColor, m_quantityColor, 3)
#undef QM_COLOR_PROPERTY

// Styles in the painter's order: appearance, link style, link shape, style bits.
HRESULT ArX::putStyle(LONG* stored, int slot, LONG value)
{
    *stored = value;
    // Same scheme as the colours: read all four, change one, send all. With the painter at 0, 1,
    // 0, 3, a LinkStyle of 2 goes out as 0, 2, 0, 3.
    LONG s[4];
    const auto& painter = m_components.wiring().painter;
    // If the painter can't answer, the set is built from the control's own copies, so SetStyles
    // never gets uninitialized numbers for the other three slots.
    if (FAILED(painter->GetStyles(&s[0], &s[1], &s[2], &s[3]))) {
        s[0] = m_appearance;
        s[1] = m_linkStyle;
        s[2] = m_linkShape;
        s[3] = m_style;
    }
    if (s[slot] != value) {
        s[slot] = value;
        painter->SetStyles(s[0], s[1], s[2], s[3]);
        invalidateView();
    }
    return S_OK;
}

// `member` and `slot` must name the same style, because the getter answers from the painter's slot
// and falls back to the member. No range is checked here; the number goes to the painter as given.
#define QM_STYLE_PROPERTY(Name, member, slot)                                                      \
    HRESULT ArX::get_##Name(LONG* Value)                                                           \
    {                                                                                              \
        if (!Value)                                                                                \
            return E_POINTER;                                                                      \
        LONG s[4];                                                                                 \
        if (FAILED(m_components.wiring().painter->GetStyles(&s[0], &s[1], &s[2], &s[3])))          \
            *Value = member;                                                                       \
        else                                                                                       \
            *Value = s[slot];                                                                      \
        return S_OK;                                                                               \
    }                                                                                              \
    HRESULT ArX::put_##Name(LONG Value)                                                            \
    {                                                                                              \
        return putStyle(&member, slot, Value);                                                     \
    }

QM_STYLE_PROPERTY(Appearance, m_appearance, 0)
QM_STYLE_PROPERTY(LinkStyle, m_linkStyle, 1)
QM_STYLE_PROPERTY(LinkShape, m_linkShape, 2)
QM_STYLE_PROPERTY(Style, m_style, 3)
#undef QM_STYLE_PROPERTY

HRESULT ArX::get_TextSizeMode(LONG* Value)
{
    if (!Value)
        return E_POINTER;
    // The painter's mode wins over the control's copy, which answers only when the painter fails.
    if (FAILED(m_components.wiring().painter->GetTextSizeMode(Value)))
        *Value = m_textSizeMode;
    return S_OK;
}

HRESULT ArX::put_TextSizeMode(LONG Value)
{
    m_textSizeMode = Value;
    const auto& painter = m_components.wiring().painter;
    LONG current = 0;
    // An unreadable mode counts as different, so the painter still gets the new value. The view is
    // redrawn even when the mode was already the same.
    if (FAILED(painter->GetTextSizeMode(&current)) || current != Value)
        painter->SetTextSizeMode(Value);
    invalidateView();
    return S_OK;
}

// ---------------------------------------------------------------- plain stored values

#define QM_STORED_LONG(Name, member)                                                               \
    HRESULT ArX::get_##Name(LONG* Value)                                                           \
    {                                                                                              \
        return answer(Value, member);                                                              \
    }                                                                                              \
    HRESULT ArX::put_##Name(LONG Value)                                                            \
    {                                                                                              \
        member = Value;                                                                            \
        return S_OK;                                                                               \
    }

// These are stored as given, with no range check, no event and no redraw. Code that reads the
// members has to cope with numbers outside the known constants.
QM_STORED_LONG(LabelEdit, m_labelEdit)
QM_STORED_LONG(OLEDragMode, m_oleDragMode)
QM_STORED_LONG(OLEDropMode, m_oleDropMode)
#undef QM_STORED_LONG

#define QM_STORED_BOOL(Name, member)                                                               \
    HRESULT ArX::get_##Name(VARIANT_BOOL* Value)                                                   \
    {                                                                                              \
        return answer(Value, vbool(member));                                                       \
    }                                                                                              \
    HRESULT ArX::put_##Name(VARIANT_BOOL Value)                                                    \
    {                                                                                              \
        member = Value != VARIANT_FALSE;                                                           \
        return S_OK;                                                                               \
    }

// While false the control ignores mouse and keys and refuses drops; no redraw.
QM_STORED_BOOL(Enabled, m_enabled)
QM_STORED_BOOL(TabStop, m_tabStop)
// Read by the next drawing.
QM_STORED_BOOL(HideSelection, m_hideSelection)
#undef QM_STORED_BOOL

HRESULT ArX::get_BorderStyle(LONG* Value)
{
    return answer(Value, m_borderStyle);
}

HRESULT ArX::put_BorderStyle(LONG Value)
{
    // The inset follows at the next sizing.
    m_borderStyle = Value;
    invalidateView();
    return S_OK;
}

HRESULT ArX::get_PathSeparator(Bstr* Value)
{
    return answer(Value, m_pathSeparator);
}

HRESULT ArX::put_PathSeparator(const Bstr& Value)
{
    m_pathSeparator = Value;
    return S_OK;
}

HRESULT ArX::get_AnimationSpeed(double* Value)
{
    return answer(Value, m_animationSpeed);
}

HRESULT ArX::put_AnimationSpeed(double Value)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative numbers;
    // `Value <= 0` would let NaN through.
    if (!(Value > 0))
        return error(arInvalidPropertyValue);
    m_animationSpeed = Value;
    return S_OK;
}

HRESULT ArX::get_StretchFactor(double* Value)
{
    return answer(Value, m_stretch);
}

HRESULT ArX::put_StretchFactor(double Value)
{
    // Refuses zero, negative numbers and NaN, as put_AnimationSpeed does.
    if (!(Value > 0))
        return error(arInvalidPropertyValue);
    if (Value != m_stretch) {
        // A handler of the event may release the host's last reference. This one keeps the object
        // alive until m_stretch has been written.
        ComPtr<ArX> self(this);
        // The event goes out before the store. A handler gets the new factor as its argument but
        // still reads the old one from the property, and a factor it puts itself is overwritten
        // when the call returns here. An equal value raises no event.
        m_events.fireStretchChanged(Value);
        m_stretch = Value;
    }
    return S_OK;
}

// ---------------------------------------------------------------- caption and font

HRESULT ArX::get_Caption(Bstr* Value)
{
    if (!Value)
        return E_POINTER;
    // The painter keeps the caption as UTF-8 bytes inside a BSTR, not as UTF-16 text, so it has to
    // be decoded before it goes out. A null caption stays null and doesn't become an empty string.
    Bstr caption;
    if (SUCCEEDED(m_components.wiring().painter->GetCaption(&caption)))
        *Value = caption.isNull() ? Bstr() : Bstr::fromUtf8(caption.bytes());
    else
        *Value = m_caption;
    return S_OK;
}

HRESULT ArX::put_Caption(const Bstr& Value)
{
    m_caption = Value;
    // The counterpart of the decoding in get_Caption, and the two must change together. A caption
    // of U+00E9 is handed over as the two bytes C3 A9. The control's own copy stays in UTF-16, so
    // the fallback in the getter needs no decoding.
    m_components.wiring().painter->SetCaption(Value.isNull() ? Bstr()
                                                             : Bstr::fromBytes(Value.toUtf8()));
    invalidateView();
    return S_OK;
}

HRESULT ArX::get_Font(IFontDisp** Value)
{
    if (!Value)
        return E_POINTER;
    *Value = nullptr;
    // The painter hands its font over as IDispatch, so the interface the caller wants has to be
    // asked for. A painter that succeeds without a font gives S_OK and null; m_font answers only
    // when the call itself fails.
    ComPtr<IDispatch> font;
    if (FAILED(m_components.wiring().painter->GetFont(font.put())))
        return m_font.copyTo(Value);
    if (font)
        font->QueryInterface(IFontDisp::iid, reinterpret_cast<void**>(Value));
    return S_OK;
}

// With `clone` the control keeps a copy, and later changes to the caller's font object don't reach
// it. Without it the control shares the caller's object. putref_Font asks for the copy and
// put_Font for the shared object.
HRESULT ArX::putFont(IFontDisp* font, bool clone)
{
    // The new font is completed here before m_font is touched, so a font that lacks IFont or fails
    // to clone leaves the old one in use.
    ComPtr<IFontDisp> kept;
    if (font && clone) {
        ComPtr<IFont> original;
        HRESULT h = font->QueryInterface(IFont::iid, original.putVoid());
        if (FAILED(h))
            return h;
        ComPtr<IFont> copy;
        h = original->Clone(copy.put());
        if (FAILED(h))
            return h;
        kept = copy.as<IFontDisp>();
        if (!kept)
            return E_NOINTERFACE;
    } else {
        // A null font also comes this way, even when a clone was asked for, and clears m_font.
        kept = ComPtr<IFontDisp>(font);
    }
    m_font = kept;
    m_components.wiring().painter->SetFont(m_font.get());
    // The font's own changes repaint the control too, whichever font it is now.
    if (m_site)
        adviseFontSink();
    // The view is redrawn with the new font (a plain repaint would show the old buffer).
    invalidateView();
    fireDataChange();
    return S_OK;
}

HRESULT ArX::putref_Font(IFontDisp* Value)
{
    return putFont(Value, true);
}

HRESULT ArX::put_Font(IFontDisp* Value)
{
    return putFont(Value, false);
}

// ---------------------------------------------------------------- window, cursor, tooltips

HRESULT ArX::get_Window(ULONGLONG* Value)
{
    // Answers 0 while there is no window.
    return answer(Value, m_window ? reinterpret_cast<ULONGLONG>(m_window->hwnd()) : 0);
}

HRESULT ArX::get_MouseIcon(IPictureDisp** Value)
{
    if (!Value)
        return E_POINTER;
    return m_mouseIcon.copyTo(Value);
}

HRESULT ArX::putref_MouseIcon(IPictureDisp* Value)
{
    // Anything but an icon, including null, a bitmap or a picture whose type can't be read, is
    // turned down with S_FALSE, and the icon set before stays. Accepting one only stores it; the
    // class cursor is changed in put_MousePointer.
    ComPtr<IPicture> picture;
    SHORT type = PICTYPE_NONE;
    if (!Value || FAILED(Value->QueryInterface(IPicture::iid, picture.putVoid())) ||
        FAILED(picture->get_Type(&type)) || type != PICTYPE_ICON)
        return S_FALSE;
    m_mouseIcon = ComPtr<IPictureDisp>(Value);
    return S_OK;
}

HRESULT ArX::get_MousePointer(LONG* Value)
{
    return answer(Value, m_mousePointer);
}

HRESULT ArX::put_MousePointer(LONG Value)
{
    // The icon belongs to the custom pointer only. Leaving arCustom drops it, so a later return to
    // arCustom needs the icon to be set again.
    if (m_mousePointer == arCustom && Value != arCustom)
        m_mouseIcon = nullptr;
    m_mousePointer = Value;
    // Without a window the value is only stored and no cursor is touched.
    if (!m_window)
        return S_OK;
    // The cursor belongs to the window class: every control window shows it.
    if (Value == arCustom) {
        ComPtr<IPicture> picture = m_mouseIcon.as<IPicture>();
        OLE_HANDLE icon = 0;
        // With no icon, or one without a handle, the class keeps the cursor it has; the call still
        // succeeds and MousePointer reads arCustom.
        if (picture && SUCCEEDED(picture->get_Handle(&icon)) && icon) {
            HCURSOR cursor = plat::ui::createCursorFromIcon(HICON(icon));
            plat::ui::setClassCursor(ArXWindow::kClassName, cursor);
            plat::ui::destroyCursor(cursor); // the class keeps its own reference
        }
    } else if (Value >= 0 && Value < LONG(std::size(kCursorOfPointer))) {
        // The value is the row number: 2 gives IDC_CROSS, while 0 and 1 both give the arrow. A
        // number outside the table that is not arCustom is stored and read back but leaves the
        // cursor alone.
        plat::ui::setClassCursor(ArXWindow::kClassName,
                                 plat::ui::loadCursor(kCursorOfPointer[Value]));
    }
    return S_OK;
}

HRESULT ArX::get_ToolTips(VARIANT_BOOL* Value)
{
    return answer(Value, vbool(m_toolTips));
}

HRESULT ArX::put_ToolTips(VARIANT_BOOL Value)
{
    // Tips show node texts: without them there is nothing to switch.
    if (!m_components.wiring().nodeText)
        return S_OK;
    // The tooltip window may not exist yet, in which case only the flag is kept. The message wants
    // 1 or 0, so VARIANT_TRUE, which is -1, is not passed through.
    if (m_toolTip)
        plat::ui::sendMessage(m_toolTip->hwnd(), TTM_ACTIVATE, Value != VARIANT_FALSE ? 1 : 0, 0);
    m_toolTips = Value != VARIANT_FALSE;
    return S_OK;
}

// ---------------------------------------------------------------- components

HRESULT ArX::get_Data(IArDataStandard** Value)
{
    // The lambda runs only when there is no data component, so the not-initialized error is not
    // raised on a successful get.
    return componentInterface(m_components.wiring().dataDispatch, Value,
                              [this] { return notInitialized(); });
}

HRESULT ArX::get_Graph(IArGraph** Value)
{
    return componentInterface(m_components.wiring().graphDispatch, Value,
                              [this] { return notInitialized(); });
}

HRESULT ArX::putref_Graph(IDispatch* Value)
{
    // The walker's layout lives only in the walker: read it before the walker is replaced.
    double fraction = 1.0;
    // These defaults describe the full circle at 0 degrees, the same as the arRadial row, and are
    // used when there is no walker to ask.
    bool circleMode = true;
    double orientation = 0.0;
    bool firstToLast = false;
    if (const auto& walker = m_components.wiring().walker) {
        walker->GetLayout(&fraction, &circleMode);
        walker->GetOrientation(&orientation);
        walker->GetFirstToLast(&firstToLast);
    }
    // Holding a reference, not just the address, keeps the old graph alive through the exchange.
    // Otherwise a new object could be created at the freed address and pass for the old one in the
    // comparison below.
    const ComPtr<IDispatch> before = m_components.wiring().graphDispatch;
    HRESULT h = m_components.replaceGraph(Value);
    if (FAILED(h))
        return h;
    // Putting the graph that is already there changes nothing, so the settings need not be sent
    // again and no redraw is due.
    if (m_components.wiring().graphDispatch == before)
        return S_OK;
    // Hands the layout read above back, now that the wiring may hold a different walker.
    pushSettings(fraction, circleMode, orientation, firstToLast);
    if (m_window)
        m_components.wiring().forwarder->SetWindow(m_window->hwnd());
    // Makes the next paint apply the extent again, as after a load.
    m_extentApplied = false;
    invalidateView();
    return S_OK;
}

HRESULT ArX::get_Painter(IArPainterStandard** Value)
{
    return componentInterface(m_components.wiring().painter, Value,
                              [this] { return notInitialized(); });
}

HRESULT ArX::get_DataLocator(Bstr* Value)
{
    return answer(Value, m_components.dataLocator());
}

HRESULT ArX::put_DataLocator(const Bstr& Value)
{
    const auto& source = m_components.wiring().dataSource;
    if (!source)
        return notInitialized();
    // The source is asked first, so a locator it refuses is neither stored nor announced. Like the
    // painter's caption, the text travels as UTF-8 bytes inside a BSTR, with null kept as null.
    HRESULT h = source->SetDataLocator(Value.isNull() ? Bstr() : Bstr::fromBytes(Value.toUtf8()));
    if (FAILED(h))
        return h;
    // Here null turns into an empty string, although the source was given null. In the property
    // stream such a locator is therefore meant to be the count 2 form and not the count 0 form.
    m_components.setDataLocator(Value.isNull() ? Bstr(u"") : Value);
    // Keeps the control alive if a handler releases it. Unlike the StretchFactor event, this one
    // comes after the store.
    ComPtr<ArX> self(this);
    m_events.fireDataLocatorChanged();
    return S_OK;
}

HRESULT ArX::getClass(ArXComponents::Kind kind, Bstr* value) const
{
    return answer(value, m_components.classText(kind));
}

HRESULT ArX::putClass(ArXComponents::Kind kind, const Bstr& value)
{
    return m_components.setClass(kind, value);
}

// `Name` builds the method names and `kind` picks the entry in ArXComponents, so both must name
// the same component. The result of setClass goes back to the caller unchanged.
#define QM_CLASS_PROPERTY(Name, kind)                                                              \
    HRESULT ArX::get_##Name##GUID(Bstr* Value)                                                     \
    {                                                                                              \
        return getClass(ArXComponents::kind, Value);                                               \
    }                                                                                              \
    HRESULT ArX::put_##Name##GUID(const Bstr& Value)                                               \
    {                                                                                              \
        return putClass(ArXComponents::kind, Value);                                               \
    }

QM_CLASS_PROPERTY(Data, Data)
QM_CLASS_PROPERTY(Graph, Graph)
QM_CLASS_PROPERTY(InputHandler, InputHandler)
QM_CLASS_PROPERTY(Math, Math)
QM_CLASS_PROPERTY(Painter, Painter)
QM_CLASS_PROPERTY(Walker, Walker)
#undef QM_CLASS_PROPERTY

#define QM_HOST_PROPERTY(Name, kind)                                                               \
    HRESULT ArX::get_##Name##Host(Bstr* Value)                                                     \
    {                                                                                              \
        return answer(Value, m_components.host(ArXComponents::kind));                              \
    }                                                                                              \
    HRESULT ArX::put_##Name##Host(const Bstr& Value)                                               \
    {                                                                                              \
        m_components.host(ArXComponents::kind) = Value;                                            \
        return S_OK;                                                                               \
    }

QM_HOST_PROPERTY(Data, Data)
QM_HOST_PROPERTY(Graph, Graph)
QM_HOST_PROPERTY(InputHandler, InputHandler)
QM_HOST_PROPERTY(Math, Math)
QM_HOST_PROPERTY(Walker, Walker)
#undef QM_HOST_PROPERTY

// ---------------------------------------------------------------- layout

HRESULT ArX::get_LayoutStyle(LONG* Value)
{
    return answer(Value, m_layoutStyle);
}

HRESULT ArX::put_LayoutStyle(LONG Value)
{
    // Together with the next test this keeps the lookup within kFixedLayouts, provided that
    // arRadial is 0 and arClientDefined directly follows arBottom. A new fixed style needs both a
    // constant before arClientDefined and a row in the table.
    if (Value < arRadial || Value > arClientDefined)
        return error(arInvalidPropertyValue);
    // Choosing arClientDefined leaves the walker's layout as it is, so the client starts from the
    // style used before. After arRight that is a quarter circle at 270 degrees.
    if (Value != arClientDefined) {
        const FixedLayout& f = kFixedLayouts[Value];
        const auto& walker = m_components.wiring().walker;
        walker->SetLayout(f.fraction, f.circleMode);
        walker->SetOrientation(kPi * f.degrees / 180.0);
    }
    m_layoutStyle = Value;
    invalidateView();
    return S_OK;
}

HRESULT ArX::get_LayoutFraction(double* Value)
{
    if (!Value)
        return E_POINTER;
    // GetLayout always gives the circle mode as well. No property shows it, so it is read and
    // dropped.
    bool circleMode = true;
    return m_components.wiring().walker->GetLayout(Value, &circleMode);
}

HRESULT ArX::put_LayoutFraction(double Value)
{
    // A fixed style owns its fraction, and only that exact value is accepted, as a put without
    // effect. This lets a load put back what was saved under such a style: with arTop, 0.25
    // returns S_OK and 0.5 is an error.
    if (m_layoutStyle != arClientDefined) {
        if (Value == kFixedLayouts[m_layoutStyle].fraction)
            return S_OK;
        return error(arLayoutstyleIsnotClientDefined);
    }
    // Both ends are allowed. The negated form also refuses NaN, which fails every comparison.
    if (!(Value >= 0.0 && Value <= 1.0))
        return error(arInvalidPropertyValue);
    const auto& walker = m_components.wiring().walker;
    double fraction = 1.0;
    bool circleMode = true;
    // SetLayout replaces fraction and circle mode together, so the mode in force is read first and
    // passed back unchanged.
    walker->GetLayout(&fraction, &circleMode);
    HRESULT h = walker->SetLayout(Value, circleMode);
    if (FAILED(h))
        return h;
    invalidateView();
    return S_OK;
}

HRESULT ArX::get_LayoutOrientation(double* Value)
{
    if (!Value)
        return E_POINTER;
    // A local takes the radians, so the caller's variable is not written when the walker fails.
    double angle = 0;
    HRESULT h = m_components.wiring().walker->GetOrientation(&angle);
    if (FAILED(h))
        return h;
    *Value = angle * 180.0 / kPi;
    return S_OK;
}

HRESULT ArX::put_LayoutOrientation(double Value)
{
    // The same rule as for the fraction, compared in degrees: under arLeft a put of 90 succeeds
    // without effect and 91 is refused.
    if (m_layoutStyle != arClientDefined) {
        if (Value == kFixedLayouts[m_layoutStyle].degrees)
            return S_OK;
        return error(arLayoutstyleIsnotClientDefined);
    }
    // No range is checked and the angle is not wrapped: 450 degrees go to the walker as 2.5 times
    // kPi.
    HRESULT h = m_components.wiring().walker->SetOrientation(kPi * Value / 180.0);
    if (FAILED(h))
        return h;
    invalidateView();
    return S_OK;
}

HRESULT ArX::get_LayoutFirstToLast(VARIANT_BOOL* Value)
{
    if (!Value)
        return E_POINTER;
    bool firstToLast = false;
    HRESULT h = m_components.wiring().walker->GetFirstToLast(&firstToLast);
    if (FAILED(h))
        return h;
    *Value = vbool(firstToLast);
    return S_OK;
}

HRESULT ArX::put_LayoutFirstToLast(VARIANT_BOOL Value)
{
    // The order doesn't depend on the layout style, so unlike fraction and orientation it can be
    // put under a fixed style too.
    HRESULT h = m_components.wiring().walker->SetFirstToLast(Value != VARIANT_FALSE);
    if (FAILED(h))
        return h;
    invalidateView();
    return S_OK;
}

// ---------------------------------------------------------------- user interface mode

HRESULT ArX::get_UIMode(LONG* Value)
{
    return answer(Value, m_uiMode);
}

HRESULT ArX::put_UIMode(LONG Value)
{
    // Has to be stored before the clearing below, because InteractionClearAll checks this member.
    // Putting the client mode again while it is in force empties the table once more.
    m_uiMode = Value;
    // Entering the client mode starts with an empty table. Other modes refuse the clearing, and
    // that refusal is no failure of the put: it leaves no error text behind.
    if (FAILED(InteractionClearAll()))
        plat::com::clearErrorInfo();
    return S_OK;
}

HRESULT ArX::InteractionClearAll()
{
    // The table can be changed only in client mode. In any other mode neither the input handler
    // nor m_interactions is touched.
    if (m_uiMode != arClientMode)
        return error(arUIModeIsNotClientMode);
    // The input handler goes first and m_interactions follows only on success, so the control's
    // list doesn't lose entries the handler refused to clear.
    HRESULT h = m_components.wiring().inputHandler->InteractionClearAll();
    if (SUCCEEDED(h))
        m_interactions.clear();
    return h;
}

HRESULT ArX::InteractionAdd(LONG Action, LONG TriggerEvent, LONG KeyState)
{
    if (m_uiMode != arClientMode)
        return error(arUIModeIsNotClientMode);
    // The same order as in the clearing: an entry the handler refuses is not recorded. Entries are
    // appended in call order, and nothing here looks for duplicates.
    HRESULT h = m_components.wiring().inputHandler->InteractionAdd(Action, TriggerEvent, KeyState);
    if (SUCCEEDED(h))
        m_interactions.push_back({Action, TriggerEvent, KeyState});
    return h;
}

HRESULT ArX::ReinitializeComponents(VARIANT_BOOL* Reinitialized)
{
    // Nothing is rebuilt, and the answer is VARIANT_FALSE whatever the state of the components. A
    // null pointer gives E_POINTER.
    return answer(Reinitialized, VARIANT_FALSE);
}

} // namespace arbrix
