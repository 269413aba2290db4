// SPDX-License-Identifier: MIT
// The steps a host takes to embed a control as a child of one of its widgets, and to take it
// out again.
//
//   plat::ole::EmbeddedControl control;
//   control.setAmbientBackColor(0x02FFFFFF);               // ambient properties before creation
//   HRESULT hr = control.create(CLSID_ArX, central, RECT{0, 0, 640, 480});
//   if (SUCCEEDED(hr)) {
//       control.setFillParent(true);                       // follows `central` from now on
//       ComPtr<IArX> arx = control.as<IArX>();
//       ...
//   }
//   // control.close() or the destructor: Close, SetClientSite(nullptr), release
//
// The host owns an EmbeddedControl; it holds the control's only host reference and its site.
// The parent widget stays the caller's; the control's window is a child of it while active.
// Everything runs on the GUI thread.
#pragma once

#include <functional>
#include <memory>

#include <QPointer>
#include <QWidget>

#include "platform/com/comptr.h"
#include "platform/ole/containersite.h"
#include "platform/ole/embedding.h"

namespace plat::ole {

namespace internal {
class ParentResizeFilter;
}

class EmbeddedControl {
public:
    // Where a host loads or initialises the control's persisted properties; it gets the control
    // and answers S_OK or the failure that ends the embedding.
    using InitFunction = std::function<HRESULT(IUnknown*)>;

    // Makes the site; nothing is embedded yet.
    EmbeddedControl();
    // close().
    ~EmbeddedControl();
    EmbeddedControl(const EmbeddedControl&) = delete;
    EmbeddedControl& operator=(const EmbeddedControl&) = delete;

    // Makes an object of class `clsid` (CoCreateInstance for IOleObject) and embeds it as
    // attach() does. Answers the creation's failure, or attach()'s.
    HRESULT create(REFCLSID clsid, QWidget* parent, const RECT& position, InitFunction init = {});
    // Embeds an object the caller made: gives it the site before `init` when its class has
    // OLEMISC_SETCLIENTSITEFIRST, else after; activates it in place as a child of `parent` at
    // `position` (pixels of the parent) and gives it its extent in HIMETRIC. A failure of any
    // step undoes the ones done (Close, SetClientSite(nullptr)), drops the object and is
    // answered. E_POINTER for a null object, E_INVALIDARG for a null parent or a position with a
    // negative size, E_NOINTERFACE without IOleObject, E_UNEXPECTED while an object is embedded.
    // A class that does not answer GetMiscStatus counts as having no status bits.
    HRESULT attach(IUnknown* object, QWidget* parent, const RECT& position, InitFunction init = {});

    // Gives the control the new size (SetExtent in HIMETRIC), then moves its window
    // (IOleInPlaceObject::SetObjectRects). Stops at the first failure and answers it;
    // E_UNEXPECTED when nothing is embedded, E_INVALIDARG for a negative size, E_NOINTERFACE when
    // the control has no IOleInPlaceObject.
    HRESULT moveTo(const RECT& position);
    // The position last given (create, attach or a successful moveTo).
    RECT position() const { return m_position; }

    // While on, every resize of the parent widget moves the control to fill the parent's rect;
    // turning it on while a control is embedded fills the parent at once. A parent that is
    // destroyed first is simply forgotten.
    void setFillParent(bool fill);
    bool fillsParent() const { return m_fillParent; }

    // Store the ambient property in the site, then tell the control
    // (IOleControl::OnAmbientPropertyChange with DISPID_AMBIENT_BACKCOLOR or _FONT) when one is
    // embedded and offers IOleControl. The site keeps a reference to the font.
    void setAmbientBackColor(OLE_COLOR colour);
    void clearAmbientBackColor();
    void setAmbientFont(IFontDisp* font);
    void clearAmbientFont();

    // Takes the control out: Close(OLECLOSE_NOSAVE), SetClientSite(nullptr), and releases it.
    // Answers Close's failure, if any, after doing every step; S_OK when nothing is embedded.
    HRESULT close();

    // Whether a control is embedded.
    bool isEmbedded() const { return bool(m_object); }
    // The embedded control (null when none); the caller gets its own reference.
    com::ComPtr<IUnknown> object() const { return m_unknown; }
    // QueryInterface of the embedded control; null when none is embedded or it lacks T.
    template <class T>
    com::ComPtr<T> as() const
    {
        return m_unknown.template as<T>();
    }
    // The site the control is given; it lives as long as this object.
    const com::ComPtr<ContainerSite>& site() const { return m_site; }

private:
    friend class internal::ParentResizeFilter;

    void tellAmbientChange(DISPID dispid);
    void fillParent();
    void installFilter();
    void removeFilter();

    com::ComPtr<ContainerSite> m_site;
    com::ComPtr<IUnknown> m_unknown;
    com::ComPtr<IOleObject> m_object;
    QPointer<QWidget> m_parent;
    RECT m_position;
    bool m_fillParent = false;
    std::unique_ptr<internal::ParentResizeFilter> m_filter;
};

} // namespace plat::ole
