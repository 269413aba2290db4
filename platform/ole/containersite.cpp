// SPDX-License-Identifier: MIT
#include "platform/ole/containersite.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace plat::ole {

namespace internal {

constexpr std::int64_t kLongMin = std::numeric_limits<LONG>::min();
constexpr std::int64_t kLongMax = std::numeric_limits<LONG>::max();

LONG clampToLong(std::int64_t v)
{
    return LONG(v < kLongMin ? kLongMin : v > kLongMax ? kLongMax : v);
}

// embedding.h's integer formulas, worked in 64 bits so no 32-bit value overflows, and applied to
// the magnitude: C++ division truncates towards zero, so the plain formula would turn -26
// HIMETRIC into 0 pixels instead of -1 and a position left of the origin would drift.
LONG himetricToPixelsSymmetric(LONG himetric)
{
    std::int64_t m = std::llabs(std::int64_t(himetric));
    std::int64_t p = (m * kScreenDpi + 1270) / 2540;
    return clampToLong(himetric < 0 ? -p : p);
}

LONG pixelsToHimetricSymmetric(std::int64_t pixels)
{
    std::int64_t m = pixels < 0 ? -pixels : pixels;
    std::int64_t h = (m * 2540 + kScreenDpi / 2) / kScreenDpi;
    return clampToLong(pixels < 0 ? -h : h);
}

// lround of a container coordinate held within the 32-bit range (lround is unspecified beyond
// the range of long).
std::int64_t roundPixels(float v)
{
    double d = v;
    if (d >= double(kLongMax))
        return kLongMax;
    if (d <= double(kLongMin))
        return kLongMin;
    return std::lround(d);
}

} // namespace internal

HRESULT ContainerSite::SaveObject()
{
    ++m_saveRequests;
    return S_OK;
}

HRESULT ContainerSite::ShowObject()
{
    return S_OK;
}

HRESULT ContainerSite::RequestNewObjectLayout()
{
    return S_OK;
}

HRESULT ContainerSite::TransformCoords(POINTL* himetric, POINTF* container, DWORD flags)
{
    if (!himetric || !container)
        return E_POINTER;
    const bool toContainer = (flags & XFORMCOORDS_HIMETRICTOCONTAINER) != 0;
    const bool toHimetric = (flags & XFORMCOORDS_CONTAINERTOHIMETRIC) != 0;
    if (toContainer == toHimetric)
        return E_INVALIDARG;
    // Our hosts place the control at its own pixels: positions and sizes convert alike.
    if (toContainer) {
        container->x = float(internal::himetricToPixelsSymmetric(himetric->x));
        container->y = float(internal::himetricToPixelsSymmetric(himetric->y));
        return S_OK;
    }
    if (!std::isfinite(container->x) || !std::isfinite(container->y))
        return E_INVALIDARG;
    himetric->x = internal::pixelsToHimetricSymmetric(internal::roundPixels(container->x));
    himetric->y = internal::pixelsToHimetricSymmetric(internal::roundPixels(container->y));
    return S_OK;
}

HRESULT ContainerSite::OnFocus(BOOL gotFocus)
{
    ++m_focusNotices;
    m_controlHasFocus = gotFocus != FALSE;
    return S_OK;
}

HRESULT ContainerSite::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT ContainerSite::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT ContainerSite::GetIDsOfNames(REFIID, const DISPIDNAME* names, UINT count, LCID, DISPID* ids)
{
    if (count > 0 && (!names || !ids))
        return E_POINTER;
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

HRESULT ContainerSite::Invoke(DISPID dispid, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                              com::Variant* result, EXCEPINFO*, UINT*)
{
    if (riid != GUID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!(flags & DISPATCH_PROPERTYGET))
        return DISP_E_MEMBERNOTFOUND;
    const bool known = (dispid == DISPID_AMBIENT_BACKCOLOR && m_backColor) ||
                       (dispid == DISPID_AMBIENT_FONT && m_font);
    if (!known)
        return DISP_E_MEMBERNOTFOUND;
    if (params && params->cArgs != 0)
        return DISP_E_BADPARAMCOUNT;
    if (!result)
        return E_POINTER;
    if (dispid == DISPID_AMBIENT_BACKCOLOR)
        *result = com::Variant(LONG(*m_backColor));
    else
        *result = com::Variant(static_cast<IDispatch*>(m_font.get()));
    return S_OK;
}

com::ComPtr<ContainerSite> createContainerSite()
{
    return com::makeObject<ContainerSite>();
}

} // namespace plat::ole
