// SPDX-License-Identifier: MIT
#include "platform/gdi/picture.h"

#include <QBuffer>
#include <QImageReader>

#include "platform/com/object.h"
#include "platform/gdi/canvas.h"

namespace plat::gdi {

namespace {

// Wraps a bitmap, icon or metafile handle in a COM picture that reports its size in HIMETRIC,
// draws itself and answers late-bound calls. OleCreatePictureIndirect() checks that the handle
// fits the declared type before it builds the Picture; the image and byte loaders make a handle
// first and then go through it. The size is worked out by readSize() at construction and again on
// PictureChanged(), and Render() depends on it to turn source coordinates into pixels. Invoke()
// unpacks its arguments and ends in the same Render(), or answers the same fields as the getters.
std::atomic<long> g_pictures{0};
constexpr int screenDpi = 96;

// Type, handle and ownership are fixed at construction. The picture adds no reference of its own
// to the handle, so with m_own false the caller must keep the object alive as long as the picture
// uses it.
class Picture final : public com::Object<Picture, IPicture, IPictureDisp> {
public:
    Picture(SHORT type, HGDIOBJ handle, bool own, LONG xExt = 0, LONG yExt = 0)
        : m_type(type)
        , m_handle(handle)
        , m_own(own)
        , m_xExt(xExt)
        , m_yExt(yExt)
    {
        ++g_pictures;
        readSize();
    }
    ~Picture() override
    {
        if (m_curDC)
            Canvas::fromHdc(m_curDC)->selectObject(getStockObject(-1));
        if (m_own && m_handle)
            deleteObject(m_handle);
        --g_pictures;
    }

    // ---- IPicture
    HRESULT get_Handle(OLE_HANDLE* handle) override
    {
        if (!handle)
            return E_POINTER;
        *handle = m_handle;
        return S_OK;
    }
    HRESULT get_hPal(OLE_HANDLE* palette) override
    {
        if (!palette)
            return E_POINTER;
        *palette = m_palette;
        return S_OK;
    }
    HRESULT get_Type(SHORT* type) override
    {
        if (!type)
            return E_POINTER;
        *type = m_type;
        return S_OK;
    }
    HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) override
    {
        if (!width)
            return E_POINTER;
        *width = m_width;
        return S_OK;
    }
    HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) override
    {
        if (!height)
            return E_POINTER;
        *height = m_height;
        return S_OK;
    }
    // Takes one of three paths by type. Metafiles are played into the target rectangle and ignore
    // the source; bitmaps and icons have their source rectangle converted to pixels and are
    // stretched; an empty picture draws nothing and still succeeds.
    HRESULT Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc,
                   OLE_YPOS_HIMETRIC ySrc, OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc,
                   const RECT*) override
    {
        Canvas* canvas = Canvas::fromHdc(hdc);
        if (!canvas || cx == 0 || cy == 0)
            return E_INVALIDARG;
        if (m_type == PICTYPE_NONE || m_type == PICTYPE_UNINITIALIZED || !m_handle)
            return S_OK;
        if (m_type == PICTYPE_METAFILE || m_type == PICTYPE_ENHMETAFILE) {
            canvas->playMetafile(m_handle, RECT{x, y, x + cx, y + cy});
            return S_OK;
        }
        // The cached size is the divisor in the conversions below, so a zero side has to stop
        // here. Metafiles have already returned, and so may have any size.
        if (m_width == 0 || m_height == 0 || cxSrc == 0 || cySrc == 0)
            return E_INVALIDARG;
        const QImage* image = nullptr;
        IconObject* icon = nullptr;
        if (m_type == PICTYPE_BITMAP) {
            image = bitmapImage(m_handle);
        } else if (m_type == PICTYPE_ICON) {
            icon = GdiObject::fromHandleAs<IconObject>(m_handle);
            image = icon ? &icon->mask : nullptr;
        }
        if (!image)
            return E_FAIL;
        int pw = image->width(), ph = image->height();
        // HIMETRIC source, y up from the bottom edge, to pixels of the image, y down.
        LONG sx = MulDiv(xSrc, pw, m_width);
        // A 96 x 48 bitmap measures 2540 x 1270. The usual whole-picture call passes ySrc = 1270
        // and cySrc = -1270, which gives sy = 0 and sh = 48. With ySrc = 0 and cySrc = 1270 the
        // result is sy = 48 and sh = -48, the same rows taken from the bottom up.
        LONG sy = MulDiv(m_height - ySrc, ph, m_height);
        LONG sw = MulDiv(cxSrc, pw, m_width);
        LONG sh = MulDiv(-cySrc, ph, m_height);
        if (m_type == PICTYPE_BITMAP) {
            canvas->stretchImage(x, y, cx, cy, *image, sx, sy, sw, sh, SRCCOPY);
        } else if (!icon->argb.isNull()) {
            canvas->stretchImage(x, y, cx, cy, icon->argb, sx, sy, sw, sh, SRCCOPY);
        } else {
            // The order matters. AND clears the destination where the mask is black and keeps it
            // where it is white, then XOR sets the colour into the cleared pixels; run the other
            // way round, AND would wipe the colour out again.
            canvas->stretchImage(x, y, cx, cy, icon->mask, sx, sy, sw, sh, SRCAND);
            canvas->stretchImage(x, y, cx, cy, icon->color, sx, sy, sw, sh, SRCINVERT);
        }
        return S_OK;
    }
    HRESULT set_hPal(OLE_HANDLE palette) override
    {
        m_palette = palette;
        return S_OK;
    }
    HRESULT get_CurDC(HDC* hdc) override
    {
        if (!hdc)
            return E_POINTER;
        *hdc = m_curDC;
        return S_OK;
    }
    // Moves the bitmap into the canvas hdcIn and reports the one it was in before, 0 the first
    // time. Other picture types are refused. Both out pointers may be null.
    HRESULT SelectPicture(HDC hdcIn, HDC* hdcOut, OLE_HANDLE* bitmapOut) override
    {
        if (m_type != PICTYPE_BITMAP)
            return E_FAIL;
        Canvas* canvas = Canvas::fromHdc(hdcIn);
        if (!canvas)
            return E_INVALIDARG;
        HDC previous = m_curDC;
        // A bitmap sits in one memory canvas at most, so the old canvas gets the 1 x 1 stock
        // bitmap back before the new one selects this bitmap.
        if (m_curDC && m_curDC != hdcIn)
            Canvas::fromHdc(m_curDC)->selectObject(getStockObject(-1));
        if (!canvas->selectObject(m_handle))
            return E_FAIL;
        m_curDC = hdcIn;
        if (hdcOut)
            *hdcOut = previous;
        if (bitmapOut)
            *bitmapOut = m_handle;
        return S_OK;
    }
    HRESULT get_KeepOriginalFormat(BOOL* keep) override
    {
        if (!keep)
            return E_POINTER;
        *keep = m_keepOriginal;
        return S_OK;
    }
    HRESULT put_KeepOriginalFormat(BOOL keep) override
    {
        m_keepOriginal = keep ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT PictureChanged() override
    {
        readSize();
        return S_OK;
    }
    HRESULT get_Attributes(DWORD* attributes) override
    {
        if (!attributes)
            return E_POINTER;
        DWORD a = 0;
        if (m_type == PICTYPE_METAFILE || m_type == PICTYPE_ENHMETAFILE)
            a = PICTURE_SCALABLE | PICTURE_TRANSPARENT;
        else if (m_type == PICTYPE_ICON)
            a = PICTURE_TRANSPARENT;
        *attributes = a;
        return S_OK;
    }

    // ---- IDispatch (the IPictureDisp face)
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID, const DISPIDNAME* names, UINT count, LCID, DISPID* ids) override
    {
        static const struct {
            std::u16string_view name;
            DISPID id;
        } table[] = {{u"handle", DISPID_PICT_HANDLE}, {u"hpal", DISPID_PICT_HPAL},
                     {u"type", DISPID_PICT_TYPE},     {u"width", DISPID_PICT_WIDTH},
                     {u"height", DISPID_PICT_HEIGHT}, {u"render", DISPID_PICT_RENDER}};
        if (!names || !ids)
            return E_POINTER;
        HRESULT h = S_OK;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            // Names match without regard to ASCII case; a null name becomes an empty string, which
            // is in no table row.
            std::u16string lower = names[i] ? std::u16string(names[i]) : std::u16string();
            for (char16_t& c : lower)
                if (c >= u'A' && c <= u'Z')
                    c = char16_t(c - u'A' + u'a');
            // The first name is the member and the rest are its argument names, none of which are
            // known. Asking for "Render" and "hdc" fills ids[0] with DISPID_PICT_RENDER and ids[1]
            // with DISPID_UNKNOWN, and the call reports DISP_E_UNKNOWNNAME.
            if (i == 0) {
                for (const auto& e : table)
                    if (e.name == lower)
                        ids[i] = e.id;
            }
            if (ids[i] == DISPID_UNKNOWN)
                h = DISP_E_UNKNOWNNAME;
        }
        return h;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, com::Variant* result,
                   EXCEPINFO*, UINT* argErr) override
    {
        UINT argc = params ? params->cArgs : 0;
        if (id == DISPID_PICT_RENDER) {
            if (!(flags & DISPATCH_METHOD))
                return DISP_E_MEMBERNOTFOUND;
            if (argc != 10)
                return DISP_E_BADPARAMCOUNT;
            LONG v[9];
            // Arguments arrive last to first; the last one (bounds) is not read.
            for (UINT i = 0; i < 9; ++i) {
                // With argc = 10, i = 0 reads rgvarg[9], the canvas, and i = 8 reads rgvarg[1],
                // the source height; rgvarg[0] holds the bounds.
                const com::Variant& a = params->rgvarg[argc - 1 - i];
                if (a.vt == VT_I4 || a.vt == VT_INT)
                    v[i] = a.lVal;
                else if (a.vt == VT_I2)
                    v[i] = a.iVal;
                else {
                    if (argErr)
                        *argErr = argc - 1 - i;
                    return DISP_E_TYPEMISMATCH;
                }
            }
            return Render(HDC(v[0]), v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], nullptr);
        }
        if (!(flags & DISPATCH_PROPERTYGET))
            return DISP_E_MEMBERNOTFOUND;
        if (argc != 0)
            return DISP_E_BADPARAMCOUNT;
        LONG value = 0;
        switch (id) {
        case DISPID_PICT_HANDLE:
            value = LONG(m_handle);
            break;
        case DISPID_PICT_HPAL:
            value = LONG(m_palette);
            break;
        case DISPID_PICT_TYPE:
            value = m_type;
            break;
        case DISPID_PICT_WIDTH:
            value = m_width;
            break;
        case DISPID_PICT_HEIGHT:
            value = m_height;
            break;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
        // The result arrives empty from every caller of Invoke; only a number is written.
        if (result) {
            if (id == DISPID_PICT_TYPE) {
                result->vt = VT_I2;
                result->iVal = SHORT(value);
            } else {
                result->vt = VT_I4;
                result->lVal = value;
            }
        }
        return S_OK;
    }

private:
    void readSize()
    {
        // Clearing first leaves 0 x 0 for an empty picture and for a handle that no longer
        // resolves.
        m_width = m_height = 0;
        switch (m_type) {
        case PICTYPE_BITMAP:
            if (const QImage* img = bitmapImage(m_handle)) {
                // Images are taken to be 96 dpi: 96 pixels are 2540 HIMETRIC, and 32 pixels are
                // 846.67, rounded to 847.
                m_width = pixelsToHimetric(img->width(), screenDpi);
                m_height = pixelsToHimetric(img->height(), screenDpi);
            }
            break;
        case PICTYPE_ICON:
            if (auto* icon = GdiObject::fromHandleAs<IconObject>(m_handle)) {
                m_width = pixelsToHimetric(icon->width(), screenDpi);
                m_height = pixelsToHimetric(icon->height(), screenDpi);
            }
            break;
        case PICTYPE_METAFILE:
            // The extents come from the descriptor as they are, already in HIMETRIC; the recorded
            // drawing is not asked.
            m_width = m_xExt;
            m_height = m_yExt;
            break;
        case PICTYPE_ENHMETAFILE:
            if (auto* mf = GdiObject::fromHandleAs<MetafileObject>(m_handle)) {
                // An enhanced metafile brings no extents, so the bounds of its drawing serve as
                // its size, counted as 96 dpi pixels.
                QRect r = mf->picture.boundingRect();
                m_width = pixelsToHimetric(r.width(), screenDpi);
                m_height = pixelsToHimetric(r.height(), screenDpi);
            }
            break;
        default:
            break;
        }
    }

    SHORT m_type;
    HGDIOBJ m_handle;
    bool m_own;
    LONG m_xExt;
    LONG m_yExt;
    LONG m_width = 0;
    LONG m_height = 0;
    OLE_HANDLE m_palette = 0;
    HDC m_curDC = 0;
    BOOL m_keepOriginal = TRUE;
};

HRESULT hand(com::ComPtr<Picture> p, REFIID riid, void** out)
{
    // Never null (new throws), but saying so keeps GCC's overflow analysis from inventing a path.
    if (!p)
        return E_OUTOFMEMORY;
    return p->QueryInterface(riid, out);
}

} // namespace

LONG himetricToPixels(LONG himetric, int dpi)
{
    // One inch is 2540 HIMETRIC, units of 0.01 mm. 847 at 96 dpi gives 32.01, rounded to 32, so an
    // icon's 32 pixels survive the trip there and back.
    return MulDiv(himetric, dpi, 2540);
}
LONG pixelsToHimetric(LONG pixels, int dpi)
{
    return MulDiv(pixels, 2540, dpi);
}

long livePictureCount()
{
    return g_pictures.load();
}

HRESULT OleCreatePictureIndirect(const PICTDESC* desc, REFIID riid, BOOL own, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // No descriptor is not an error: the caller gets an empty picture, which Render() accepts and
    // draws nothing for.
    if (!desc)
        return hand(com::makeObject<Picture>(PICTYPE_NONE, 0, false), riid, out);
    switch (desc->picType) {
    case PICTYPE_NONE:
    case PICTYPE_UNINITIALIZED:
        return hand(com::makeObject<Picture>(desc->picType, 0, false), riid, out);
    case PICTYPE_BITMAP:
        // A handle of 0 or of another kind fails here, so a Picture is not built with a type that
        // its handle does not fit.
        if (!GdiObject::fromHandleAs<BitmapObject>(desc->bmp.hbitmap))
            return E_INVALIDARG;
        return hand(com::makeObject<Picture>(PICTYPE_BITMAP, desc->bmp.hbitmap, own != 0), riid,
                    out);
    case PICTYPE_ICON:
        if (!GdiObject::fromHandleAs<IconObject>(desc->icon.hicon))
            return E_INVALIDARG;
        return hand(com::makeObject<Picture>(PICTYPE_ICON, desc->icon.hicon, own != 0), riid, out);
    case PICTYPE_METAFILE:
        if (!GdiObject::fromHandleAs<MetafileObject>(desc->wmf.hmeta))
            return E_INVALIDARG;
        return hand(com::makeObject<Picture>(PICTYPE_METAFILE, desc->wmf.hmeta, own != 0,
                                             desc->wmf.xExt, desc->wmf.yExt),
                    riid, out);
    case PICTYPE_ENHMETAFILE:
        if (!GdiObject::fromHandleAs<MetafileObject>(desc->emf.hemf))
            return E_INVALIDARG;
        return hand(com::makeObject<Picture>(PICTYPE_ENHMETAFILE, desc->emf.hemf, own != 0), riid,
                    out);
    default:
        return E_INVALIDARG;
    }
}

HRESULT createPictureFromImage(const QImage& image, IPicture** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    HBITMAP bmp = createBitmapFromImage(image);
    if (!bmp)
        return E_INVALIDARG;
    PICTDESC d;
    d.picType = PICTYPE_BITMAP;
    d.bmp.hbitmap = bmp;
    // TRUE makes the picture the bitmap's owner, so releasing the picture is all the caller has to
    // do.
    HRESULT h = OleCreatePictureIndirect(&d, IPicture::iid, TRUE, reinterpret_cast<void**>(out));
    if (FAILED(h))
        deleteObject(bmp);
    return h;
}

HRESULT createIconPictureFromImage(const QImage& image, IPicture** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    HICON icon = createIconFromImage(image);
    if (!icon)
        return E_INVALIDARG;
    PICTDESC d;
    d.picType = PICTYPE_ICON;
    d.icon.hicon = icon;
    HRESULT h = OleCreatePictureIndirect(&d, IPicture::iid, TRUE, reinterpret_cast<void**>(out));
    if (FAILED(h))
        destroyIcon(icon);
    return h;
}

HRESULT loadPicture(const void* bytes, std::size_t size, IPicture** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!bytes || size == 0)
        return CTL_E_INVALIDPICTURE;
    // No copy is made here, so bytes must stay valid until the return; the picture itself keeps a
    // decoded image and not this memory.
    QByteArray data = QByteArray::fromRawData(static_cast<const char*>(bytes), qsizetype(size));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Ask for the format before read(), while the buffer still stands at the start of the data.
    QByteArray format = reader.format();
    QImage image = reader.read();
    if (image.isNull())
        return CTL_E_INVALIDPICTURE;
    // Icons and cursors become icon pictures, so that Render() draws them with their see-through
    // parts; other formats become bitmap pictures.
    if (format == "ico" || format == "cur")
        return createIconPictureFromImage(image, out);
    return createPictureFromImage(image, out);
}

} // namespace plat::gdi
