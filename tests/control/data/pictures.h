// SPDX-License-Identifier: MIT
// Pictures for the image collection's tests: real bitmap pictures of the drawing layer, and a
// picture of an exact HIMETRIC size for the thumbnail choice.
#pragma once

#include <QImage>

#include "platform/com/object.h"
#include "platform/com/safearray.h"
#include "platform/gdi/picture.h"

namespace qmtest {

// A bitmap picture of w x h pixels as the IDispatch a host adds to the collection.
inline plat::com::ComPtr<IDispatch> bitmapPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    plat::com::ComPtr<IPicture> picture;
    if (FAILED(plat::gdi::createPictureFromImage(image, picture.put())))
        return nullptr;
    return picture.as<IPictureDisp>();
}

// Reports a fixed size in HIMETRIC; it draws nothing.
class SizedPicture : public plat::com::Object<SizedPicture, IPicture, IPictureDisp> {
public:
    SizedPicture(LONG w, LONG h)
        : m_w(w)
        , m_h(h)
    {}
    HRESULT get_Handle(OLE_HANDLE* h) override { return *h = 0, S_OK; }
    HRESULT get_hPal(OLE_HANDLE* p) override { return *p = 0, S_OK; }
    HRESULT get_Type(SHORT* t) override { return *t = PICTYPE_NONE, S_OK; }
    HRESULT get_Width(OLE_XSIZE_HIMETRIC* w) override { return *w = m_w, S_OK; }
    HRESULT get_Height(OLE_YSIZE_HIMETRIC* h) override { return *h = m_h, S_OK; }
    HRESULT Render(HDC, LONG, LONG, LONG, LONG, OLE_XPOS_HIMETRIC, OLE_YPOS_HIMETRIC,
                   OLE_XSIZE_HIMETRIC, OLE_YSIZE_HIMETRIC, const RECT*) override
    {
        return S_OK;
    }
    HRESULT set_hPal(OLE_HANDLE) override { return S_OK; }
    HRESULT get_CurDC(HDC* dc) override { return *dc = 0, S_OK; }
    HRESULT SelectPicture(HDC, HDC*, OLE_HANDLE*) override { return E_FAIL; }
    HRESULT get_KeepOriginalFormat(BOOL* k) override { return *k = FALSE, S_OK; }
    HRESULT put_KeepOriginalFormat(BOOL) override { return S_OK; }
    HRESULT PictureChanged() override { return S_OK; }
    HRESULT get_Attributes(DWORD* a) override { return *a = 0, S_OK; }
    HRESULT GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
    HRESULT GetIDsOfNames(REFIID, const DISPIDNAME*, UINT, LCID, DISPID*) override
    {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, plat::com::Variant*, EXCEPINFO*,
                   UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    LONG m_w, m_h;
};

// A VT_ARRAY | VT_DISPATCH variant holding `pictures` in order.
inline plat::com::Variant pictureArray(std::initializer_list<IDispatch*> pictures)
{
    plat::com::SafeArray* a =
        plat::com::SafeArrayCreateVector(VT_DISPATCH, 0, static_cast<ULONG>(pictures.size()));
    LONG i = 0;
    for (IDispatch* p : pictures) {
        a->putElement(i++, &p);
    }
    return plat::com::Variant::fromArray(a, VT_DISPATCH);
}

// The identity of an interface pointer, for comparing objects.
inline IUnknown* identity(IUnknown* p)
{
    if (!p)
        return nullptr;
    plat::com::ComPtr<IUnknown> u;
    p->QueryInterface(IUnknown::iid, u.putVoid());
    return u.get();
}

} // namespace qmtest
