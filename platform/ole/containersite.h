// SPDX-License-Identifier: MIT
// The host's side of one embedded control: its client site, its control site and the ambient
// properties the control reads through the site's IDispatch.
//
//   ComPtr<ContainerSite> site = plat::ole::createContainerSite();
//   site->setAmbientBackColor(0x02FFFFFF);
//   object->SetClientSite(site.get());      // the control may read the ambient colour now
//
// Our hosts place a control in pixels of its own, so the site's coordinate transform is the
// identity through HIMETRIC: container units are the control's pixels. EmbeddedControl
// (embeddedcontrol.h) makes a site and hands it to the control.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/com/comptr.h"
#include "platform/com/object.h"
#include "platform/ole/embedding.h"
#include "platform/ole/font.h"

namespace plat::ole {

class ContainerSite
    : public com::Object<ContainerSite, IOleClientSite, IOleControlSite, IDispatch> {
public:
    ContainerSite() = default;

    // ---- IOleClientSite
    // Counted (saveRequests()); the host keeps no storage of its own, so S_OK.
    HRESULT SaveObject() override;
    // S_OK: the control fills its parent, it is always in view.
    HRESULT ShowObject() override;
    // S_OK: the host keeps the size it gave.
    HRESULT RequestNewObjectLayout() override;

    // ---- IOleControlSite
    // HIMETRIC to container: each axis becomes himetricToPixels(value) as a float; container to
    // HIMETRIC: pixelsToHimetric(lround(value)). Positions and sizes alike, no origin shift;
    // negative values are rounded as their positive counterparts are (-26 <-> -1). E_INVALIDARG
    // for flags naming neither or both directions and for a container value that is not finite;
    // E_POINTER for a null argument. Values beyond the 32-bit range are clamped.
    HRESULT TransformCoords(POINTL* himetric, POINTF* container, DWORD flags) override;
    // Records the notice (hasFocusNotice(), controlHasFocus()); S_OK.
    HRESULT OnFocus(BOOL gotFocus) override;

    // ---- IDispatch: ambient properties by property get
    // 0: no type information.
    HRESULT GetTypeInfoCount(UINT* count) override;
    // E_NOTIMPL.
    HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    // The ambient properties are reached by id only: DISP_E_UNKNOWNNAME with DISPID_UNKNOWN in
    // every slot.
    HRESULT GetIDsOfNames(REFIID riid, const DISPIDNAME* names, UINT count, LCID lcid,
                          DISPID* ids) override;
    // DISPATCH_PROPERTYGET of DISPID_AMBIENT_BACKCOLOR (VT_I4) or DISPID_AMBIENT_FONT
    // (VT_DISPATCH, the caller owns the reference in the variant) when the host set them.
    // DISP_E_MEMBERNOTFOUND for an unset property, another id or another kind of call;
    // DISP_E_UNKNOWNINTERFACE for a non-null riid; DISP_E_BADPARAMCOUNT for arguments;
    // E_POINTER without a result variant.
    HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                   com::Variant* result, EXCEPINFO* excepInfo, UINT* argErr) override;

    // ---- The host's side
    // The ambient background colour answered from now on; the site does not tell the control
    // (EmbeddedControl does).
    void setAmbientBackColor(OLE_COLOR colour) { m_backColor = colour; }
    void clearAmbientBackColor() { m_backColor.reset(); }
    std::optional<OLE_COLOR> ambientBackColor() const { return m_backColor; }
    // The ambient font; the site keeps a reference (null clears it).
    void setAmbientFont(IFontDisp* font) { m_font = font; }
    void clearAmbientFont() { m_font = nullptr; }
    // The site's reference; null when none is set.
    const com::ComPtr<IFontDisp>& ambientFont() const { return m_font; }

    // How often the control asked to be saved.
    int saveRequests() const { return m_saveRequests; }
    // Whether the control has told the site of a focus change, and the last one it told.
    bool hasFocusNotice() const { return m_focusNotices > 0; }
    bool controlHasFocus() const { return m_controlHasFocus; }

private:
    std::optional<OLE_COLOR> m_backColor;
    com::ComPtr<IFontDisp> m_font;
    int m_saveRequests = 0;
    int m_focusNotices = 0;
    bool m_controlHasFocus = false;
};

// A new site with no ambient properties set; the caller holds the first reference.
com::ComPtr<ContainerSite> createContainerSite();

namespace internal {
// embedding.h's conversions at the screen resolution, worked in 64 bits on the magnitude (a
// negative value rounds as its positive counterpart does) and clamped to the 32-bit range.
LONG himetricToPixelsSymmetric(LONG himetric);
LONG pixelsToHimetricSymmetric(std::int64_t pixels);
} // namespace internal

} // namespace plat::ole
