// SPDX-License-Identifier: MIT
// What the property page tests edit: an object with colour, font and picture properties behind
// IDispatch, which records every put and can be made to refuse one.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/gdi/picture.h"
#include "platform/ole/font.h"
#include "platform/ole/propertypage.h"
#include "platform/ole/stdpages.h"

namespace pagetest {

struct ITarget : IDispatch {
    QM_INTERFACE(IDispatch, "6B1C2A10-0000-4000-8000-0000000001A1");
    virtual HRESULT get_BackColor(OLE_COLOR* v) = 0;
    virtual HRESULT put_BackColor(OLE_COLOR v) = 0;
    virtual HRESULT get_ForeColor(OLE_COLOR* v) = 0;
    virtual HRESULT put_ForeColor(OLE_COLOR v) = 0;
    virtual HRESULT get_TintColor(OLE_COLOR* v) = 0;
    virtual HRESULT put_TintColor(OLE_COLOR v) = 0;
    virtual HRESULT get_Font(IFontDisp** v) = 0;
    virtual HRESULT put_Font(IFontDisp* v) = 0;
    virtual HRESULT get_MouseIcon(IPictureDisp** v) = 0;
    virtual HRESULT putref_MouseIcon(IPictureDisp* v) = 0;
};

inline constexpr DISPID kTintColor = 7;

using B = plat::com::DispBuilder<ITarget>;
inline constexpr plat::com::DispEntry kTargetEntries[] = {
    B::get<&ITarget::get_BackColor>(-501, u"BackColor"),
    B::put<&ITarget::put_BackColor>(-501, u"BackColor"),
    B::get<&ITarget::get_ForeColor>(-513, u"ForeColor"),
    B::put<&ITarget::put_ForeColor>(-513, u"ForeColor"),
    B::get<&ITarget::get_TintColor>(kTintColor, u"TintColor"),
    B::put<&ITarget::put_TintColor>(kTintColor, u"TintColor"),
    B::get<&ITarget::get_Font>(-512, u"Font"),
    B::put<&ITarget::put_Font>(-512, u"Font"),
    B::get<&ITarget::get_MouseIcon>(-522, u"MouseIcon"),
    B::putref<&ITarget::putref_MouseIcon>(-522, u"MouseIcon"),
};
inline constexpr plat::com::DispatchTable kTargetTable{ITarget::iid, kTargetEntries};

// The target's state and properties; Self is the class made.
template <class Self, class... Extra>
class TargetBase
    : public plat::com::Object<Self, plat::com::DispatchImpl<Self, ITarget, kTargetTable>,
                               Extra...> {
public:
    OLE_COLOR back = 0x00FFFFFF;
    OLE_COLOR fore = 0x80000008;
    OLE_COLOR tint = 0x0000FF00;
    plat::com::ComPtr<IFontDisp> font;
    plat::com::ComPtr<IPictureDisp> icon;
    // Every put, as "Name value".
    std::vector<std::string> puts;
    // A put of this property is refused with "Value refused".
    std::string refuse;

    HRESULT get_BackColor(OLE_COLOR* v) override { return *v = back, S_OK; }
    HRESULT put_BackColor(OLE_COLOR v) override { return record("BackColor", v, &back); }
    HRESULT get_ForeColor(OLE_COLOR* v) override { return *v = fore, S_OK; }
    HRESULT put_ForeColor(OLE_COLOR v) override { return record("ForeColor", v, &fore); }
    HRESULT get_TintColor(OLE_COLOR* v) override { return *v = tint, S_OK; }
    HRESULT put_TintColor(OLE_COLOR v) override { return record("TintColor", v, &tint); }
    HRESULT get_Font(IFontDisp** v) override { return font.copyTo(v); }
    HRESULT put_Font(IFontDisp* v) override
    {
        if (refuse == "Font")
            return fail();
        puts.push_back("Font");
        font = v;
        return S_OK;
    }
    HRESULT get_MouseIcon(IPictureDisp** v) override { return icon.copyTo(v); }
    HRESULT putref_MouseIcon(IPictureDisp* v) override
    {
        puts.push_back(v ? "MouseIcon picture" : "MouseIcon none");
        icon = v;
        return S_OK;
    }

private:
    HRESULT fail()
    {
        return plat::com::reportError(E_INVALIDARG, ITarget::iid, u"Value refused", u"Target");
    }
    HRESULT record(const char* name, OLE_COLOR v, OLE_COLOR* slot)
    {
        if (refuse == name)
            return fail();
        char text[16];
        std::snprintf(text, sizeof text, "%08X", v);
        puts.push_back(std::string(name) + " " + text);
        *slot = v;
        return S_OK;
    }
};

// The target without a property map: the standard pages find its stock properties.
class Target final : public TargetBase<Target> {};

// The target with a property map that gives the colour page its three colours, TintColor
// among them, and the font page its font.
class MappedTarget final : public TargetBase<MappedTarget, IPagedProperties> {
public:
    HRESULT GetPageProperties(REFCLSID page, std::vector<PAGEDPROPERTY>* properties) override
    {
        properties->clear();
        if (page == CLSID_StockColorPage)
            *properties = {{-501, plat::com::Bstr(u"BackColor")},
                           {-513, plat::com::Bstr(u"ForeColor")},
                           {kTintColor, plat::com::Bstr(u"TintColor")}};
        else if (page == CLSID_StockFontPage)
            *properties = {{-512, plat::com::Bstr(u"Font")}};
        return properties->empty() ? S_FALSE : S_OK;
    }
};

} // namespace pagetest
