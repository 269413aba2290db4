// SPDX-License-Identifier: MIT
#include "platform/ole/embeddedcontrol.h"

#include <utility>

#include <QEvent>

#include "platform/com/activation.h"

namespace plat::ole {

namespace internal {

// Watches the parent widget for the control while it fills the parent. Destroying the filter
// takes it off the parent, so the embedder may go first; the parent may go first too, the
// embedder's QPointer then reads null.
class ParentResizeFilter : public QObject {
public:
    explicit ParentResizeFilter(EmbeddedControl* owner)
        : m_owner(owner)
    {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == m_owner->m_parent.data())
            m_owner->fillParent();
        return false;
    }

private:
    EmbeddedControl* m_owner;
};

} // namespace internal

namespace {

SIZEL extentOf(const RECT& r)
{
    return SIZEL{internal::pixelsToHimetricSymmetric(r.width()),
                 internal::pixelsToHimetricSymmetric(r.height())};
}

bool hasNegativeSize(const RECT& r)
{
    // 64 bits: right - left of two extreme LONGs would overflow.
    return std::int64_t(r.right) < r.left || std::int64_t(r.bottom) < r.top;
}

} // namespace

EmbeddedControl::EmbeddedControl()
    : m_site(createContainerSite())
{}

EmbeddedControl::~EmbeddedControl()
{
    close();
}

HRESULT EmbeddedControl::create(REFCLSID clsid, QWidget* parent, const RECT& position,
                                InitFunction init)
{
    if (m_object)
        return E_UNEXPECTED;
    if (!parent || hasNegativeSize(position))
        return E_INVALIDARG;
    com::ComPtr<IOleObject> object;
    HRESULT hr = com::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IOleObject::iid,
                                       object.putVoid());
    if (FAILED(hr))
        return hr;
    return attach(object.get(), parent, position, std::move(init));
}

HRESULT EmbeddedControl::attach(IUnknown* object, QWidget* parent, const RECT& position,
                                InitFunction init)
{
    if (!object)
        return E_POINTER;
    if (m_object)
        return E_UNEXPECTED;
    if (!parent || hasNegativeSize(position))
        return E_INVALIDARG;
    if (!m_site)
        return E_OUTOFMEMORY;
    com::ComPtr<IOleObject> ole;
    HRESULT hr = object->QueryInterface(IOleObject::iid, ole.putVoid());
    if (FAILED(hr))
        return hr;
    com::ComPtr<IUnknown> identity;
    hr = object->QueryInterface(IUnknown::iid, identity.putVoid());
    if (FAILED(hr))
        return hr;

    // A class that keeps no status (E_NOTIMPL, say) is embedded as one without any bits, as
    // hosts do: the site then comes after the properties.
    DWORD misc = 0;
    if (FAILED(ole->GetMiscStatus(DVASPECT_CONTENT, &misc)))
        misc = 0;

    bool siteGiven = false;
    bool activated = false;
    auto undo = [&](HRESULT failure) {
        if (activated)
            ole->Close(OLECLOSE_NOSAVE);
        if (siteGiven)
            ole->SetClientSite(nullptr);
        return failure;
    };
    auto giveSite = [&]() {
        HRESULT h = ole->SetClientSite(m_site.get());
        siteGiven = SUCCEEDED(h);
        return h;
    };

    // A control that reads ambient properties while it loads needs its site first.
    if (misc & OLEMISC_SETCLIENTSITEFIRST) {
        if (hr = giveSite(); FAILED(hr))
            return undo(hr);
    }
    if (init) {
        if (hr = init(object); FAILED(hr))
            return undo(hr);
    }
    if (!siteGiven) {
        if (hr = giveSite(); FAILED(hr))
            return undo(hr);
    }
    // A failed activation may have left a window behind: Close takes it down.
    activated = true;
    RECT where = position;
    if (hr = ole->DoVerb(OLEIVERB_INPLACEACTIVATE, m_site.get(), parent, &where); FAILED(hr))
        return undo(hr);
    SIZEL extent = extentOf(position);
    if (hr = ole->SetExtent(DVASPECT_CONTENT, &extent); FAILED(hr))
        return undo(hr);

    m_object = std::move(ole);
    m_unknown = std::move(identity);
    m_parent = parent;
    m_position = position;
    if (m_fillParent)
        installFilter();
    return S_OK;
}

HRESULT EmbeddedControl::moveTo(const RECT& position)
{
    if (!m_object)
        return E_UNEXPECTED;
    if (hasNegativeSize(position))
        return E_INVALIDARG;
    auto inPlace = m_unknown.as<IOleInPlaceObject>();
    if (!inPlace)
        return E_NOINTERFACE;
    SIZEL extent = extentOf(position);
    HRESULT hr = m_object->SetExtent(DVASPECT_CONTENT, &extent);
    if (FAILED(hr))
        return hr;
    RECT where = position;
    RECT clip = position;
    hr = inPlace->SetObjectRects(&where, &clip);
    if (FAILED(hr))
        return hr;
    m_position = position;
    return hr;
}

void EmbeddedControl::setFillParent(bool fill)
{
    m_fillParent = fill;
    if (!fill) {
        removeFilter();
        return;
    }
    if (m_object) {
        installFilter();
        fillParent();
    }
}

void EmbeddedControl::fillParent()
{
    if (!m_object || !m_parent)
        return;
    moveTo(RECT{0, 0, m_parent->width(), m_parent->height()});
}

void EmbeddedControl::installFilter()
{
    if (!m_parent)
        return;
    if (!m_filter)
        m_filter = std::make_unique<internal::ParentResizeFilter>(this);
    // Installing twice moves the filter to the front; it still runs once per event.
    m_parent->installEventFilter(m_filter.get());
}

void EmbeddedControl::removeFilter()
{
    if (m_filter && m_parent)
        m_parent->removeEventFilter(m_filter.get());
    m_filter.reset();
}

void EmbeddedControl::tellAmbientChange(DISPID dispid)
{
    if (auto control = as<IOleControl>())
        control->OnAmbientPropertyChange(dispid);
}

void EmbeddedControl::setAmbientBackColor(OLE_COLOR colour)
{
    if (!m_site)
        return;
    m_site->setAmbientBackColor(colour);
    tellAmbientChange(DISPID_AMBIENT_BACKCOLOR);
}

void EmbeddedControl::clearAmbientBackColor()
{
    if (!m_site)
        return;
    m_site->clearAmbientBackColor();
    tellAmbientChange(DISPID_AMBIENT_BACKCOLOR);
}

void EmbeddedControl::setAmbientFont(IFontDisp* font)
{
    if (!m_site)
        return;
    m_site->setAmbientFont(font);
    tellAmbientChange(DISPID_AMBIENT_FONT);
}

void EmbeddedControl::clearAmbientFont()
{
    if (!m_site)
        return;
    m_site->clearAmbientFont();
    tellAmbientChange(DISPID_AMBIENT_FONT);
}

HRESULT EmbeddedControl::close()
{
    removeFilter();
    // Taken out of the members first: the control may call back into the host while it closes,
    // and must then find nothing embedded.
    com::ComPtr<IOleObject> ole = std::move(m_object);
    com::ComPtr<IUnknown> identity = std::move(m_unknown);
    m_parent = nullptr;
    m_position = RECT{};
    if (!ole)
        return S_OK;
    HRESULT hr = ole->Close(OLECLOSE_NOSAVE);
    ole->SetClientSite(nullptr);
    return FAILED(hr) ? hr : S_OK;
}

} // namespace plat::ole
