// SPDX-License-Identifier: MIT
// Embedding a control in a host: the host's site (ambient properties, coordinate transform), the
// control's object face (client site, extent, activation as a child of a host widget, close), its
// view face (drawing into a canvas, colour set, view advise) and the conversion between pixels
// and HIMETRIC (hundredths of a millimetre).
//
//   ComPtr<ContainerSite> site = plat::ole::createContainerSite();
//   ComPtr<IOleObject> object;
//   CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IOleObject::iid, object.putVoid());
//   object->SetClientSite(site.get());                   // first: ambient colour and font
//   ... load or initialise the control's properties ...
//   RECT r{0, 0, 640, 480};
//   object->DoVerb(OLEIVERB_INPLACEACTIVATE, site.get(), hostWidget, &r);
//   SIZEL s = plat::ole::pixelsToHimetric(SIZE{640, 480});
//   object->SetExtent(DVASPECT_CONTENT, &s);
//   ...
//   object->Close(OLECLOSE_NOSAVE);                      // destroys the control's window
//   object->SetClientSite(nullptr);
//
// EmbeddedControl (embeddedcontrol.h) does these steps for a host.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "platform/com/dispatch.h"
#include "platform/gdi/gdi.h"
#include "platform/ole/dataobject.h"

class QWidget;

// A size in HIMETRIC (or any unit the caller names).
struct SIZEL {
    LONG cx = 0;
    LONG cy = 0;
    friend bool operator==(const SIZEL&, const SIZEL&) = default;
};
struct POINTL {
    LONG x = 0;
    LONG y = 0;
};
struct POINTF {
    float x = 0;
    float y = 0;
};

// Ambient properties a control reads from its site's IDispatch (property get).
inline constexpr DISPID DISPID_AMBIENT_BACKCOLOR = -701;
inline constexpr DISPID DISPID_AMBIENT_DISPLAYNAME = -702;
inline constexpr DISPID DISPID_AMBIENT_FONT = -703;
inline constexpr DISPID DISPID_AMBIENT_FORECOLOR = -704;
inline constexpr DISPID DISPID_AMBIENT_USERMODE = -709;

// TransformCoords flags.
inline constexpr DWORD XFORMCOORDS_POSITION = 0x1;
inline constexpr DWORD XFORMCOORDS_SIZE = 0x2;
inline constexpr DWORD XFORMCOORDS_HIMETRICTOCONTAINER = 0x4;
inline constexpr DWORD XFORMCOORDS_CONTAINERTOHIMETRIC = 0x8;

// Verbs of DoVerb.
inline constexpr LONG OLEIVERB_PRIMARY = 0;
inline constexpr LONG OLEIVERB_SHOW = -1;
inline constexpr LONG OLEIVERB_HIDE = -3;
inline constexpr LONG OLEIVERB_UIACTIVATE = -4;
inline constexpr LONG OLEIVERB_INPLACEACTIVATE = -5;

// Close options.
inline constexpr DWORD OLECLOSE_SAVEIFDIRTY = 0;
inline constexpr DWORD OLECLOSE_NOSAVE = 1;
inline constexpr DWORD OLECLOSE_PROMPTSAVE = 2;

// Misc status bits a control's class registers (its "MiscStatus" key).
inline constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 0x1;
inline constexpr DWORD OLEMISC_CANTLINKINSIDE = 0x10;
inline constexpr DWORD OLEMISC_INSIDEOUT = 0x80;
inline constexpr DWORD OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
inline constexpr DWORD OLEMISC_SETCLIENTSITEFIRST = 0x20000;

// View status bits (IViewObjectEx::GetViewStatus).
inline constexpr DWORD VIEWSTATUS_OPAQUE = 0x1;
inline constexpr DWORD VIEWSTATUS_SOLIDBKGND = 0x2;

inline constexpr HRESULT OLE_E_NOCONNECTION = hr(0x80040004);
inline constexpr HRESULT OLE_E_NOT_INPLACEACTIVE = hr(0x80040010);
inline constexpr HRESULT OLEOBJ_E_NOVERBS = hr(0x80040180);
inline constexpr HRESULT OLEOBJ_S_INVALIDVERB = hr(0x00040181);
inline constexpr HRESULT VIEW_E_DRAW = hr(0x80040140);

// A colour set: the version (0x300), the count and one entry per colour.
struct PALETTEENTRY {
    BYTE peRed = 0;
    BYTE peGreen = 0;
    BYTE peBlue = 0;
    BYTE peFlags = 0;
};
struct LOGPALETTE {
    WORD palVersion = 0x300;
    WORD palNumEntries = 0;
    PALETTEENTRY palPalEntry[1];
};

// Whoever wants to hear that an object's view or data changed.
struct IAdviseSink : IUnknown {
    QM_INTERFACE(IUnknown, "0000010F-0000-0000-C000-000000000046");
    virtual void OnDataChange(const FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual void OnViewChange(DWORD aspect, LONG index) = 0;
    virtual void OnClose() = 0;
};

// The host's side of one embedded object. A site that also answers IDispatch offers ambient
// properties by their DISPID_AMBIENT_ ids (property get).
struct IOleClientSite : IUnknown {
    QM_INTERFACE(IUnknown, "00000118-0000-0000-C000-000000000046");
    // The object asks to be saved; the host answers S_OK or an error of its storage.
    virtual HRESULT SaveObject() = 0;
    // The object asks to be shown (scrolled into view). S_OK.
    virtual HRESULT ShowObject() = 0;
    // The object's extent changed on its own and it would like more or less room.
    virtual HRESULT RequestNewObjectLayout() = 0;
};

// What a control asks of its site beyond the client site.
struct IOleControlSite : IUnknown {
    QM_INTERFACE(IUnknown, "B196B289-BAB4-101A-B69C-00AA00341D07");
    // Converts between HIMETRIC and the container's units, as positions or sizes by `flags`
    // (XFORMCOORDS_*). E_INVALIDARG for flags naming neither or both directions.
    virtual HRESULT TransformCoords(POINTL* himetric, POINTF* container, DWORD flags) = 0;
    // The control gained (TRUE) or lost the focus.
    virtual HRESULT OnFocus(BOOL gotFocus) = 0;
};

// An embeddable object.
struct IOleObject : IUnknown {
    QM_INTERFACE(IUnknown, "00000112-0000-0000-C000-000000000046");
    // Gives the object its site (null: takes it away). The object keeps a reference.
    virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
    // The site; the caller owns the reference (null when there is none).
    virtual HRESULT GetClientSite(IOleClientSite** site) = 0;
    // Leaves the running state: the object's window is destroyed. The object itself lives on.
    virtual HRESULT Close(DWORD saveOption) = 0;
    // OLEIVERB_INPLACEACTIVATE (and PRIMARY, SHOW, UIACTIVATE) makes the object's window a child
    // of `parent` at `position` (pixels of the parent) and shows it; HIDE hides it. An object
    // already active only moves. E_INVALIDARG without a parent on first activation,
    // OLEOBJ_S_INVALIDVERB for a verb it does not know.
    virtual HRESULT DoVerb(LONG verb, IOleClientSite* activeSite, QWidget* parent,
                           const RECT* position) = 0;
    // The object's size in HIMETRIC for DVASPECT_CONTENT; E_FAIL for another aspect.
    virtual HRESULT SetExtent(DWORD aspect, const SIZEL* size) = 0;
    virtual HRESULT GetExtent(DWORD aspect, SIZEL* size) = 0;
    // OLEMISC_ bits of the object's class.
    virtual HRESULT GetMiscStatus(DWORD aspect, DWORD* status) = 0;
    // Connects a sink that hears OnViewChange, OnDataChange and OnClose; answers its cookie.
    virtual HRESULT Advise(IAdviseSink* sink, DWORD* connection) = 0;
    // OLE_E_NOCONNECTION for an unknown cookie.
    virtual HRESULT Unadvise(DWORD connection) = 0;
};

// An active object's window can be moved and the object deactivated.
struct IOleInPlaceObject : IUnknown {
    QM_INTERFACE(IUnknown, "00000113-0000-0000-C000-000000000046");
    // Moves and sizes the window to `position` (pixels of its parent); `clip` is not used.
    virtual HRESULT SetObjectRects(const RECT* position, const RECT* clip) = 0;
    // Destroys the window; the object can be activated again.
    virtual HRESULT InPlaceDeactivate() = 0;
};

// A control hears its site's ambient property changes.
struct IOleControl : IUnknown {
    QM_INTERFACE(IUnknown, "B196B288-BAB4-101A-B69C-00AA00341D07");
    // An ambient property of the site changed (DISPID_UNKNOWN (-1): several did).
    virtual HRESULT OnAmbientPropertyChange(DISPID dispid) = 0;
    // The host stops (TRUE) or resumes sending events; the object may ignore it.
    virtual HRESULT FreezeEvents(BOOL freeze) = 0;
};

// Drawing an object into a canvas of the host's.
struct IViewObject : IUnknown {
    QM_INTERFACE(IUnknown, "0000010D-0000-0000-C000-000000000046");
    // Draws the object's DVASPECT_CONTENT view into `hdc` within `bounds` (device units).
    // DV_E_DVASPECT for another aspect, E_INVALIDARG for a null canvas or bounds.
    virtual HRESULT Draw(DWORD aspect, HDC hdc, const RECT* bounds) = 0;
    // The colours the object draws with, as a new colour set the caller frees with
    // CoTaskMemFree, or S_FALSE and null when there is nothing new to say.
    virtual HRESULT GetColorSet(DWORD aspect, LOGPALETTE** colorSet) = 0;
    // Connects one sink for view changes (null: none); the object keeps a reference.
    virtual HRESULT SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) = 0;
    // The connected sink; the caller owns the reference.
    virtual HRESULT GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) = 0;
};
inline constexpr HRESULT DV_E_DVASPECT = hr(0x8004006B);

struct IViewObjectEx : IViewObject {
    QM_INTERFACE(IViewObject, "3AF24292-0C96-11CE-A0CF-00AA00600AB8");
    // VIEWSTATUS_ bits.
    virtual HRESULT GetViewStatus(DWORD* status) = 0;
};

namespace plat::ole {

// Task memory: blocks one side allocates and the other frees (colour sets).
inline void* CoTaskMemAlloc(std::size_t bytes)
{
    return std::malloc(bytes == 0 ? 1 : bytes);
}
inline void CoTaskMemFree(void* block)
{
    std::free(block);
}

// Screen resolution the layer answers (logical pixels per inch on both axes).
inline constexpr int kScreenDpi = 96;

namespace internal {
// a x b / c in 64 bits, rounded half away from zero, held within the 32-bit range.
inline constexpr LONG scaleRounded(LONG a, LONG b, LONG c)
{
    const std::int64_t n = std::int64_t(a) * b;
    const std::int64_t q = (n >= 0 ? n + c / 2 : n - c / 2) / c;
    return q > 2147483647 ? 2147483647 : q < -2147483647 - 1 ? LONG(-2147483647 - 1) : LONG(q);
}
} // namespace internal

// pixels x 2540 / dpi and back, rounded to nearest (halves away from zero) and held within the
// 32-bit range. For whole pixels at 96 dpi the round trip is exact (1 px is 26, 100 px 2646).
inline constexpr LONG pixelsToHimetric(LONG pixels, LONG dpi = kScreenDpi)
{
    return internal::scaleRounded(pixels, 2540, dpi);
}
inline constexpr LONG himetricToPixels(LONG himetric, LONG dpi = kScreenDpi)
{
    return internal::scaleRounded(himetric, dpi, 2540);
}
inline constexpr SIZEL pixelsToHimetric(SIZE pixels, LONG dpiX = kScreenDpi, LONG dpiY = kScreenDpi)
{
    return SIZEL{pixelsToHimetric(pixels.cx, dpiX), pixelsToHimetric(pixels.cy, dpiY)};
}
inline constexpr SIZE himetricToPixels(SIZEL himetric, LONG dpiX = kScreenDpi,
                                       LONG dpiY = kScreenDpi)
{
    return SIZE{himetricToPixels(himetric.cx, dpiX), himetricToPixels(himetric.cy, dpiY)};
}

} // namespace plat::ole
