// SPDX-License-Identifier: MIT
// Pictures: counted objects holding a bitmap, an icon or a recorded drawing, sized in HIMETRIC
// and rendered onto a canvas.
//
//   plat::com::ComPtr<IPicture> pic;
//   if (SUCCEEDED(plat::gdi::loadPicture(bytes.data(), bytes.size(), pic.put()))) {
//       OLE_XSIZE_HIMETRIC w; OLE_YSIZE_HIMETRIC h;
//       pic->get_Width(&w);
//       pic->get_Height(&h);
//       pic->Render(canvas.hdc(), 10, 10, 32, 32, 0, h, w, -h, nullptr);   // upright
//   }
//
// The source rectangle of Render is in HIMETRIC with y growing upward from the picture's bottom
// edge, so (0, height, width, -height) is the whole picture upright and (0, 0, width, height) is
// the whole picture upside down.
#pragma once

#include <cstddef>

#include <QImage>

#include "platform/com/dispatch.h"
#include "platform/gdi/gdi.h"

using OLE_HANDLE = std::uintptr_t;
using OLE_XPOS_HIMETRIC = LONG;
using OLE_YPOS_HIMETRIC = LONG;
using OLE_XSIZE_HIMETRIC = LONG;
using OLE_YSIZE_HIMETRIC = LONG;

inline constexpr SHORT PICTYPE_UNINITIALIZED = -1;
inline constexpr SHORT PICTYPE_NONE = 0;
inline constexpr SHORT PICTYPE_BITMAP = 1;
inline constexpr SHORT PICTYPE_METAFILE = 2;
inline constexpr SHORT PICTYPE_ICON = 3;
inline constexpr SHORT PICTYPE_ENHMETAFILE = 4;

inline constexpr DWORD PICTURE_SCALABLE = 0x1;
inline constexpr DWORD PICTURE_TRANSPARENT = 0x2;

// Dispatch ids of the picture's dispatch face.
inline constexpr DISPID DISPID_PICT_HANDLE = 0;
inline constexpr DISPID DISPID_PICT_HPAL = 2;
inline constexpr DISPID DISPID_PICT_TYPE = 3;
inline constexpr DISPID DISPID_PICT_WIDTH = 4;
inline constexpr DISPID DISPID_PICT_HEIGHT = 5;
inline constexpr DISPID DISPID_PICT_RENDER = 6;

// "Invalid picture": the bytes are no image the layer can read.
inline constexpr HRESULT CTL_E_INVALIDPICTURE = hr(0x800A01E1);

// How a picture is made from a handle (OleCreatePictureIndirect).
struct PICTDESC {
    UINT cbSizeofstruct = sizeof(PICTDESC);
    SHORT picType = PICTYPE_NONE;
    union {
        struct {
            HBITMAP hbitmap;
            HPALETTE hpal;
        } bmp;
        struct {
            HMETAFILE hmeta;
            LONG xExt; // HIMETRIC
            LONG yExt;
        } wmf;
        struct {
            HICON hicon;
        } icon;
        struct {
            HENHMETAFILE hemf;
        } emf;
    };
    PICTDESC()
        : bmp{0, 0}
    {}
};

struct IPicture : IUnknown {
    QM_INTERFACE(IUnknown, "7BF80980-BF32-101A-8BBB-00AA00300CAB");

    // The bitmap, icon or metafile handle; the picture keeps owning it.
    virtual HRESULT get_Handle(OLE_HANDLE* handle) = 0;
    virtual HRESULT get_hPal(OLE_HANDLE* palette) = 0;
    // One of the PICTYPE_ values.
    virtual HRESULT get_Type(SHORT* type) = 0;
    virtual HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) = 0;
    virtual HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) = 0;
    // Draws the source rectangle (HIMETRIC, y up: see the header comment) into the rectangle
    // (x, y, cx, cy) of the canvas in its logical units. `bounds` (metafiles only) is unused
    // here. E_INVALIDARG for a bad canvas handle or zero sizes; S_OK for an empty picture.
    virtual HRESULT Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc,
                           OLE_YPOS_HIMETRIC ySrc, OLE_XSIZE_HIMETRIC cxSrc,
                           OLE_YSIZE_HIMETRIC cySrc, const RECT* bounds) = 0;
    // There is no palette device: the palette is stored and reported only.
    virtual HRESULT set_hPal(OLE_HANDLE palette) = 0;
    // The canvas a bitmap picture is selected into through SelectPicture, else 0.
    virtual HRESULT get_CurDC(HDC* hdc) = 0;
    // Selects a bitmap picture's bitmap into a memory canvas; answers the canvas it was in
    // before and the bitmap handle. E_FAIL for other picture types.
    virtual HRESULT SelectPicture(HDC hdcIn, HDC* hdcOut, OLE_HANDLE* bitmapOut) = 0;
    virtual HRESULT get_KeepOriginalFormat(BOOL* keep) = 0;
    virtual HRESULT put_KeepOriginalFormat(BOOL keep) = 0;
    // Re-reads the size after the handle's contents changed.
    virtual HRESULT PictureChanged() = 0;
    // PICTURE_SCALABLE for metafiles, PICTURE_TRANSPARENT for icons and metafiles.
    virtual HRESULT get_Attributes(DWORD* attributes) = 0;
};

// The picture's dispatch face: properties Handle, hPal, Type, Width, Height and the method
// Render by the DISPID_PICT_ ids.
struct IPictureDisp : IDispatch {
    QM_INTERFACE(IDispatch, "7BF80981-BF32-101A-8BBB-00AA00300CAB");
};

namespace plat::gdi {

// Makes a picture from a handle. With `own` the picture deletes the handle when it goes; else
// the caller keeps the handle alive as long as the picture. A null `desc` makes an empty
// picture (PICTYPE_NONE). Answers E_POINTER for a null `out`, E_INVALIDARG for a handle of the
// wrong kind, E_NOINTERFACE for an interface the picture lacks.
HRESULT OleCreatePictureIndirect(const PICTDESC* desc, REFIID riid, BOOL own, void** out);

// A bitmap picture holding a copy of the image (alpha kept: it blends over what is below).
// Its HIMETRIC size is the image's at 96 dpi. E_INVALIDARG for a null image.
HRESULT createPictureFromImage(const QImage& image, IPicture** out);
// An icon picture from an image (transparent where its alpha is below one half).
HRESULT createIconPictureFromImage(const QImage& image, IPicture** out);
// A picture from the bytes of an image file (BMP, PNG, JPEG, GIF: a bitmap; ICO: an icon).
// CTL_E_INVALIDPICTURE when the bytes are no readable image.
HRESULT loadPicture(const void* bytes, std::size_t size, IPicture** out);

// HIMETRIC to pixels at `dpi` and back, rounding as the system does.
LONG himetricToPixels(LONG himetric, int dpi);
LONG pixelsToHimetric(LONG pixels, int dpi);

// Number of picture objects alive (leak checks in tests).
long livePictureCount();

} // namespace plat::gdi
