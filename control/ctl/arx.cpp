// SPDX-License-Identifier: MIT
// The control object: construction and destruction, embedding in a host (site, activation,
// ambient properties, view and data advise) and the messages of its window. Drawing and sizing
// are in arxdraw.cpp, the properties in arxproperties.cpp.
#include "control/ctl/arx.h"

#include <QEvent>
#include <new>

#include "control/ctl/arxanimator.h"
#include "control/ctl/arxdragdrop.h"
#include "control/ctl/arxinput.h"
#include "control/ctl/arxwindow.h"
#include "control/ctl/dataobject.h"
#include "control/module/errors.h"
#include "platform/ui/tooltip.h"

namespace arbrix {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

// Hears the changes of the control's font and repaints the control.
class PropertyChangeSink final : public plat::com::Object<PropertyChangeSink, IPropertyNotifySink> {
public:
    explicit PropertyChangeSink(ArX* control)
        : m_control(control)
    {}
    // The font's connection point may hold the sink longer than the control lives, and the back
    // pointer counts no reference. Once detached, a late OnChanged finds null and does nothing.
    void detach() { m_control = nullptr; }

    HRESULT OnChanged(DISPID) override
    {
        // The buffer was drawn with the old font: redraw it, not just show it again.
        if (m_control)
            m_control->invalidateView();
        return S_OK;
    }
    // Answering S_OK lets the font go ahead with the change; the control reacts afterwards, in
    // OnChanged.
    HRESULT OnRequestEdit(DISPID) override { return S_OK; }

private:
    ArX* m_control;
};

// The constructor makes just the parts that have no HRESULT to answer. The data object and the
// components can fail, so they wait for finalConstruct.
ArX::ArX()
    : m_pathSeparator(u"\\")
{
    addConnectionPoint(&m_events.point());
    // The control owns the sink and the sink holds a plain pointer back, so the two form no
    // reference cycle. The price is that the destructor must detach it.
    m_fontSink = plat::com::makeObject<PropertyChangeSink>(this);
    m_input = std::make_unique<ArXInput>(*this);
    m_animator = std::make_unique<ArXAnimator>(*this);
    m_dragDrop = std::make_unique<ArXDragDrop>(*this);
}

ArX::~ArX()
{
    // The window goes first because its teardown still calls m_input, which is released last.
    destroyWindow();
    unadviseFontSink();
    if (m_fontSink)
        m_fontSink->detach();
    m_events.point().unadviseAll();
    m_dataObject = nullptr;
    m_components.tearDown();
    // The three helpers were built on a reference to this control, so they are released here, in
    // reverse order of creation, while the control's fields still exist.
    m_dragDrop.reset();
    m_animator.reset();
    m_input.reset();
    if (m_colorTable)
        plat::ole::CoTaskMemFree(m_colorTable);
}

// The out pointer is cleared before anything can fail, so a failed creation leaves null in it. The
// local ComPtr owns the new control: a failure on any path destroys it, and after a successful
// QueryInterface the caller's reference keeps it alive.
HRESULT createArX(REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    try {
        ComPtr<ArX> control = plat::com::makeObject<ArX>();
        HRESULT h = control->finalConstruct();
        if (FAILED(h))
            return h;
        return control->QueryInterface(iid, ppv);
    } catch (const std::bad_alloc&) {
        // An allocation failure in the constructor or in finalConstruct becomes an HRESULT here,
        // because a C++ exception must not cross a COM boundary.
        return E_OUTOFMEMORY;
    }
}

// The order matters: setDefaults calls the walker, painter and graph through the wiring, so the
// components have to be constructed before it. The first failure ends the construction.
HRESULT ArX::finalConstruct()
{
    m_dataObject = createArDataObject();
    if (!m_dataObject)
        return reportModuleError(arOutofMemory, IID_IArX, kInstallationSource);
    HRESULT h = m_components.construct();
    if (FAILED(h))
        return h;
    return setDefaults();
}

// Writes the fields directly instead of going through the property setters, then hands the
// components their values in one go. The font, mouse icon, stretch and recorded interactions are
// left as they are. The answer is that of clearing the graph; the results of the walker and
// painter calls are not looked at.
HRESULT ArX::setDefaults()
{
    m_appearance = 1;
    m_backColor = 0x02FFFFFF;
    m_borderStyle = 0;
    m_caption = Bstr();
    m_enabled = true;
    m_fillColor = 0x02000000;
    m_foreColor = 0x0200FFFF;
    m_mousePointer = 0;
    m_tabStop = false;
    m_animationSpeed = 1.0;
    m_hideSelection = false;
    m_layoutStyle = 0;
    m_labelEdit = 1;
    m_linkShape = 2;
    m_linkStyle = 0;
    m_oleDragMode = 0;
    m_oleDropMode = 0;
    m_pathSeparator = Bstr(u"\\");
    m_quantityColor = 0x02008C00;
    m_style = 1047;
    m_toolTips = true;
    m_uiMode = 0;
    m_textSizeMode = 2;

    const auto& w = m_components.wiring();
    w.walker->SetLayout(1.0, true);
    w.walker->SetOrientation(0.0);
    w.painter->SetColors(m_backColor, m_foreColor, m_fillColor, m_quantityColor);
    w.painter->SetFont(m_font.get());
    w.painter->SetStyles(m_appearance, m_linkStyle, m_linkShape, m_style);
    return w.graph->Clear();
}

// The four layout values come in as parameters because the control keeps no copy of them, while
// the appearance comes from its own fields.
void ArX::pushSettings(double fraction, bool circleMode, double orientation, bool firstToLast)
{
    // A new painter, walker and input handler start from their own defaults; the host's settings
    // are the control's, so they carry over.
    const auto& w = m_components.wiring();
    w.painter->SetColors(m_backColor, m_foreColor, m_fillColor, m_quantityColor);
    w.painter->SetFont(m_font.get());
    w.painter->SetStyles(m_appearance, m_linkStyle, m_linkShape, m_style);
    // The caption goes to the painter as UTF-8 bytes packed into a Bstr, not as UTF-16 text; a
    // null caption stays null.
    w.painter->SetCaption(m_caption.isNull() ? Bstr() : Bstr::fromBytes(m_caption.toUtf8()));
    w.painter->SetTextSizeMode(m_textSizeMode);
    w.walker->SetLayout(fraction, circleMode);
    w.walker->SetOrientation(orientation);
    w.walker->SetFirstToLast(firstToLast);
    if (m_uiMode == arClientMode) {
        // Clearing first keeps the new handler's own interactions from mixing with the host's,
        // which are then added in their recorded order.
        w.inputHandler->InteractionClearAll();
        for (const Interaction& i : m_interactions)
            w.inputHandler->InteractionAdd(i.action, i.event, i.keyState);
    }
}

HRESULT ArX::error(LONG id) const
{
    return reportModuleError(id, IID_IArX, classSource(CLSID_ArX));
}

HRESULT ArX::notInitialized() const
{
    return error(arObjectImproperlyInitialized);
}

HRESULT ArX::InterfaceSupportsErrorInfo(REFIID riid)
{
    // Rich errors are reported under IID_IArX, so a caller asking about another interface is told
    // with S_FALSE not to expect them.
    return riid == IID_IArX ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------- embedding

HRESULT ArX::SetClientSite(IOleClientSite* site)
{
    // Stored before the null test, so passing null releases the old site. The colour and font
    // taken from that site stay.
    m_site = site;
    if (!site)
        return S_OK;
    // The site's ambient back colour, and its font when the control has none yet.
    if (auto ambient = m_site.as<IDispatch>()) {
        Variant colour;
        DISPPARAMS none;
        // The answer is converted to VT_I4 because a host may give the colour in another numeric
        // type. If either step fails, the present colour stays. The colour is read at each new
        // site, even if one was set before.
        if (SUCCEEDED(ambient->Invoke(DISPID_AMBIENT_BACKCOLOR, GUID_NULL, 0, DISPATCH_PROPERTYGET,
                                      &none, &colour, nullptr, nullptr)) &&
            SUCCEEDED(plat::com::VariantChangeType(&colour, colour, 0, VT_I4)))
            put_BackColor(OLE_COLOR(colour.lVal));
    }
    if (!m_font) {
        ComPtr<IFontDisp> font;
        if (auto ambient = m_site.as<IDispatch>()) {
            Variant value;
            DISPPARAMS none;
            if (SUCCEEDED(ambient->Invoke(DISPID_AMBIENT_FONT, GUID_NULL, 0, DISPATCH_PROPERTYGET,
                                          &none, &value, nullptr, nullptr)) &&
                value.vt == VT_DISPATCH && value.pdispVal)
                value.pdispVal->QueryInterface(IFontDisp::iid, font.putVoid());
        }
        if (font) {
            putref_Font(font.get());
        } else {
            FONTDESC d;
            d.lpstrName = u"MS Sans Serif";
            // CY counts in ten-thousandths, so 80000 is a font size of 8 points.
            d.cySize = CY{80000};
            d.sWeight = 400;
            d.sCharset = 0;
            if (SUCCEEDED(plat::ole::OleCreateFontIndirect(d, IFontDisp::iid, font.putVoid())))
                put_Font(font.get());
        }
    }
    // Also reached when the font was there before the site; a repeat for a font already advised on
    // returns at once.
    adviseFontSink();
    return S_OK;
}

HRESULT ArX::GetClientSite(IOleClientSite** site)
{
    return m_site.copyTo(site);
}

// m_fontSinkSource is set only after Advise succeeded, so a non-null value means that
// m_fontSinkCookie belongs to that font. After a failed attempt it stays null and the next call
// tries again.
void ArX::adviseFontSink()
{
    if (!m_font || m_font == m_fontSinkSource)
        return;
    unadviseFontSink();
    ComPtr<IConnectionPointContainer> container = m_font.as<IConnectionPointContainer>();
    ComPtr<IConnectionPoint> point;
    if (container &&
        SUCCEEDED(container->FindConnectionPoint(IPropertyNotifySink::iid, point.put())) &&
        SUCCEEDED(point->Advise(m_fontSink->identity(), &m_fontSinkCookie)))
        m_fontSinkSource = m_font;
}

// Works on the remembered font, not on m_font, which may already be a different object; the cookie
// means something only to the font that issued it.
void ArX::unadviseFontSink()
{
    if (!m_fontSinkSource)
        return;
    ComPtr<IConnectionPointContainer> container = m_fontSinkSource.as<IConnectionPointContainer>();
    ComPtr<IConnectionPoint> point;
    if (container &&
        SUCCEEDED(container->FindConnectionPoint(IPropertyNotifySink::iid, point.put())))
        point->Unadvise(m_fontSinkCookie);
    m_fontSinkSource = nullptr;
    m_fontSinkCookie = 0;
}

HRESULT ArX::OnAmbientPropertyChange(DISPID dispid)
{
    auto ambient = m_site.as<IDispatch>();
    if (!ambient || (dispid != DISPID_AMBIENT_FONT && dispid != DISPID_AMBIENT_BACKCOLOR))
        return S_OK;
    Variant value;
    DISPPARAMS none;
    if (FAILED(ambient->Invoke(dispid, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr,
                               nullptr)))
        return S_OK;
    // Here the host's font replaces the one the control has, whereas SetClientSite takes it only
    // when there is none.
    if (dispid == DISPID_AMBIENT_FONT) {
        ComPtr<IFontDisp> font;
        if (value.vt == VT_DISPATCH && value.pdispVal)
            value.pdispVal->QueryInterface(IFontDisp::iid, font.putVoid());
        if (font)
            put_Font(font.get());
    } else if (SUCCEEDED(plat::com::VariantChangeType(&value, value, 0, VT_I4))) {
        put_BackColor(OLE_COLOR(value.lVal));
    }
    return Refresh(Variant(true));
}

HRESULT ArX::FreezeEvents(BOOL freeze)
{
    m_eventsFrozen = freeze != FALSE;
    return S_OK;
}

HRESULT ArX::Close(DWORD)
{
    destroyWindow();
    // Walks a copy because a sink may call Unadvise from OnClose, which erases from m_adviseSinks
    // and would break the iteration. The copy also holds a reference to each sink until the loop
    // ends.
    for (const Sink& s : std::vector<Sink>(m_adviseSinks))
        s.sink->OnClose();
    return S_OK;
}

HRESULT ArX::DoVerb(LONG verb, IOleClientSite* activeSite, QWidget* parent, const RECT* position)
{
    switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_UIACTIVATE:
    case OLEIVERB_INPLACEACTIVATE:
        break;
    case OLEIVERB_HIDE:
        if (m_window)
            m_window->hide();
        return S_OK;
    default:
        // This is a success code, so a caller that tests with SUCCEEDED does not see an unknown
        // verb as a failure.
        return OLEOBJ_S_INVALIDVERB;
    }
    // The site passed with the verb is adopted only when the host never set one; an existing site
    // is kept.
    if (!m_site && activeSite)
        SetClientSite(activeSite);
    // A parent is needed only to make the window. For an existing window it is ignored, and the
    // position, if given, just moves it.
    if (!m_window) {
        if (!parent)
            return E_INVALIDARG;
        HRESULT h = createWindow(parent, position ? *position : RECT{});
        if (FAILED(h))
            return h;
    } else if (position) {
        SetObjectRects(position, position);
    }
    m_window->show();
    if (verb == OLEIVERB_UIACTIVATE)
        m_window->setFocus();
    return S_OK;
}

// The extent is in HIMETRIC, 2540 units to the inch. Before a host sizes the control the answer is
// 5080 by 5080, that is 5080 / 2540 = 2 inches each way.
HRESULT ArX::GetExtent(DWORD aspect, SIZEL* size)
{
    if (!size)
        return E_POINTER;
    if (aspect != DVASPECT_CONTENT)
        return E_FAIL;
    *size = m_extent;
    return S_OK;
}

HRESULT ArX::GetMiscStatus(DWORD, DWORD* status)
{
    if (!status)
        return E_POINTER;
    *status = kMiscStatus;
    return S_OK;
}

// Cookies start at 1 and come from a counter shared with DAdvise: if the first Advise gets 1, a
// following DAdvise gets 2. A cookie from one list is therefore not found in the other.
HRESULT ArX::Advise(IAdviseSink* sink, DWORD* connection)
{
    if (!sink || !connection)
        return E_INVALIDARG;
    *connection = m_nextCookie++;
    m_adviseSinks.push_back({*connection, ComPtr<IAdviseSink>(sink)});
    return S_OK;
}

HRESULT ArX::Unadvise(DWORD connection)
{
    for (auto it = m_adviseSinks.begin(); it != m_adviseSinks.end(); ++it)
        if (it->cookie == connection) {
            // Erasing invalidates the iterator, so the function must leave the loop at once.
            m_adviseSinks.erase(it);
            return S_OK;
        }
    return OLE_E_NOCONNECTION;
}

HRESULT ArX::SetObjectRects(const RECT* position, const RECT*)
{
    if (!position)
        return E_INVALIDARG;
    if (!m_window)
        return OLE_E_NOT_INPLACEACTIVE;
    m_window->setGeometry(position->left, position->top, position->width(), position->height());
    return S_OK;
}

HRESULT ArX::InPlaceDeactivate()
{
    // Tears the window down as Close does but tells no advise sinks; a later DoVerb can make a new
    // window.
    destroyWindow();
    return S_OK;
}

HRESULT ArX::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink)
{
    // There is one view sink at a time: a new one replaces the old, and null ends the connection.
    m_viewSink = sink;
    m_viewAspects = aspects;
    m_viewAdviseFlags = flags;
    return S_OK;
}

HRESULT ArX::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink)
{
    if (aspects)
        *aspects = m_viewAspects;
    if (flags)
        *flags = m_viewAdviseFlags;
    if (sink)
        return m_viewSink.copyTo(sink);
    return S_OK;
}

HRESULT ArX::GetViewStatus(DWORD* status)
{
    if (!status)
        return E_POINTER;
    *status = VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;
    return S_OK;
}

// ---------------------------------------------------------------- IDataObject

HRESULT ArX::GetData(const FORMATETC*, STGMEDIUM*)
{
    return DV_E_FORMATETC;
}

HRESULT ArX::GetDataHere(const FORMATETC*, STGMEDIUM*)
{
    return DV_E_FORMATETC;
}

HRESULT ArX::QueryGetData(const FORMATETC*)
{
    return DV_E_FORMATETC;
}

HRESULT ArX::GetCanonicalFormatEtc(const FORMATETC*, FORMATETC* out)
{
    if (out)
        out->ptd = nullptr;
    return DV_E_FORMATETC;
}

HRESULT ArX::SetData(const FORMATETC*, STGMEDIUM*, BOOL)
{
    return DV_E_FORMATETC;
}

HRESULT ArX::EnumFormatEtc(DWORD, IEnumFORMATETC** out)
{
    if (out)
        *out = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
}

// The format and flags are not stored, so fireDataChange tells a sink about each change whatever
// format it asked for.
HRESULT ArX::DAdvise(const FORMATETC*, DWORD, IAdviseSink* sink, DWORD* connection)
{
    if (!sink || !connection)
        return E_INVALIDARG;
    *connection = m_nextCookie++;
    m_dataSinks.push_back({*connection, ComPtr<IAdviseSink>(sink)});
    return S_OK;
}

HRESULT ArX::DUnadvise(DWORD connection)
{
    for (auto it = m_dataSinks.begin(); it != m_dataSinks.end(); ++it)
        if (it->cookie == connection) {
            m_dataSinks.erase(it);
            return S_OK;
        }
    return OLE_E_NOCONNECTION;
}

HRESULT ArX::EnumDAdvise(IEnumSTATDATA** out)
{
    if (out)
        *out = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
}

void ArX::fireDataChange()
{
    FORMATETC format;
    STGMEDIUM medium;
    // The sinks get an empty format and medium, a bare notice that something changed. As in Close,
    // the copy allows a sink to disconnect itself during the call.
    for (const Sink& s : std::vector<Sink>(m_dataSinks))
        s.sink->OnDataChange(&format, &medium);
}

// ---------------------------------------------------------------- the window

HRESULT ArX::createWindow(QWidget* parent, const RECT& position)
{
    auto* window = new (std::nothrow) ArXWindow(this, parent);
    if (!window)
        return error(arOutofMemory);
    // m_window is a QPointer, so it turns null by itself if Qt deletes the widget.
    m_window = window;
    window->setGeometry(position.left, position.top, position.width(), position.height());
    // What the window needs from the start: the class cursor, the forwarder's target, the
    // tooltip window.
    put_MousePointer(m_mousePointer);
    if (const auto& fwd = m_components.wiring().forwarder)
        fwd->SetWindow(window->hwnd());
    // The tooltip window is made even when tooltips are off; TTM_ACTIVATE then carries 0 and keeps
    // it inactive.
    m_toolTip = std::make_unique<plat::ui::ToolTipWindow>(window);
    plat::ui::sendMessage(m_toolTip->hwnd(), TTM_ACTIVATE, m_toolTips ? 1 : 0, 0);
    m_input->windowCreated(window);
    return S_OK;
}

// The input handler is told while the window still exists, and the tooltip goes before the window
// it was made for. m_window is cleared before the delete, so code that runs during the destruction
// finds no window. Calling this again without a window is allowed; Close followed by the
// destructor does so.
void ArX::destroyWindow()
{
    if (m_input)
        m_input->windowDestroyed();
    m_toolTip.reset();
    if (ArXWindow* w = m_window) {
        w->detach();
        m_window = nullptr;
        delete w;
    }
}

// Unlike destroyWindow this deletes nothing, since the window is already being destroyed.
void ArX::onWindowDestroyed()
{
    // The host destroyed our window (its parent went). The forwarder keeps the old handle, which
    // now names no window, so its calls fail safely until a new window is made.
    m_input->windowDestroyed();
    m_toolTip.reset();
    m_window = nullptr;
}

ArXWindow* ArX::window() const
{
    return m_window.data();
}

LRESULT ArX::windowMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A sink may release the control while it is being told.
    ComPtr<ArX> self(this);
    switch (message) {
    case kMsgInvalidateView: {
        plat::ui::MSG drop;
        HWND me = m_window ? m_window->hwnd() : nullptr;
        // Merges queued requests: with five of these messages waiting, the first removes the other
        // four and the view is invalidated once. The filter names the same message at both ends,
        // so nothing else leaves the queue.
        while (me && plat::ui::peekMessage(&drop, me, kMsgInvalidateView, kMsgInvalidateView,
                                           PM_REMOVE)) {
        }
        invalidateView();
        return 0;
    }
    case kMsgInvalidateNode:
        invalidateView();
        return 0;
    case kMsgProvideChildren:
        // lParam is the address of the sender's VARIANT_BOOL, so that variable must stay valid
        // until this call returns.
        m_events.fireProvideChildren(LONG(wParam), reinterpret_cast<VARIANT_BOOL*>(lParam));
        return 0;
    case kMsgRemovingNode:
        m_events.fireRemovingNode(LONG(wParam), reinterpret_cast<VARIANT_BOOL*>(lParam));
        return 0;
    case kMsgLoadSurrogateNode:
        m_events.fireLoadSurrogateNode(LONG(wParam), LONG(lParam));
        return 0;
    case kMsgNodeOrphaned:
        // An edit of a node that leaves the tree ends without storing anything.
        if (m_input->editedNode() != 0 && m_input->editedNode() == LONG(wParam))
            m_input->endLabelEdit(false);
        // Fired after the edit has ended, so the host never hears of an orphaned node whose label
        // is still being edited.
        m_events.fireNodeOrphaned(LONG(wParam));
        return 0;
    case WM_QUERYNEWPALETTE:
        if (m_window)
            Refresh(Variant(false));
        return 1;
    case WM_PALETTECHANGED:
        // A palette change caused by this window itself is skipped; answering it with another
        // refresh could set off the next change without end.
        if (m_window && reinterpret_cast<HWND>(wParam) != m_window->hwnd())
            Refresh(Variant(false));
        return m_window && reinterpret_cast<HWND>(wParam) == m_window->hwnd() ? 0 : 1;
    default:
        return 0;
    }
}

bool ArX::windowEvent(QEvent* event)
{
    ComPtr<ArX> self(this);
    // Input comes first: drag and drop sees an event only when the input handler did not take it.
    return m_input->handleEvent(event) || m_dragDrop->handleEvent(event);
}

void ArX::endLabelEdit(bool commit)
{
    m_input->endLabelEdit(commit);
}

void ArX::onFocusChange(bool gained, bool toLabelEditor)
{
    m_hasFocus = gained;
    invalidateView();
    // Focus moving into the label editor must leave the edit open. Any other loss of focus ends it
    // and keeps the text, in contrast to an orphaned node, whose edit is dropped.
    if (!gained && !toLabelEditor)
        m_input->endLabelEdit(true);
    if (auto cs = m_site.as<IOleControlSite>())
        cs->OnFocus(gained ? TRUE : FALSE);
}

} // namespace arbrix
