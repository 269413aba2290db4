// SPDX-License-Identifier: MIT
// Pictures of nodes: the icon for a node's state, its thumbnail, and the drag image.
#include <QImage>
#include <QPainter>

#include "arbrix/data.h"
#include "control/module/errors.h"
#include "control/painter/painterstandard.h"
#include "platform/com/safearray.h"

namespace arbrix {

using plat::com::ComPtr;
using plat::com::Variant;
using plat::gdi::Canvas;

namespace {

// The module's icon 1218: a disc with a small tree, drawn once into 32 x 32 pixels.
QImage defaultIconImage()
{
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 128), 1.5));
    p.setBrush(QColor(255, 255, 225));
    p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
    p.setPen(QPen(QColor(128, 128, 128), 1.2));
    const QPointF root(16, 16);
    const QPointF kids[] = {{7, 9}, {25, 9}, {9, 25}, {24, 23}};
    for (QPointF k : kids)
        p.drawLine(root, k);
    // The connecting lines are already painted, so the root and child dots drawn from here on
    // cover their ends.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 255));
    p.drawEllipse(root, 4, 4);
    p.setBrush(QColor(0, 140, 0));
    for (QPointF k : kids)
        p.drawEllipse(k, 2.2, 2.2);
    return img;
}

// Passing TRUE hands the icon handle to the new picture, which destroys it when it is released.
// The handle is therefore destroyed here only when no picture was made; doing so after success
// would leave the picture with a dead handle.
HRESULT defaultDragIcon(IPictureDisp** out)
{
    // The image is painted on the first call and kept, but each call makes a new HICON because
    // each picture owns its own.
    static const QImage image = defaultIconImage();
    HICON icon = plat::gdi::createIconFromImage(image);
    PICTDESC d;
    d.picType = PICTYPE_ICON;
    d.icon.hicon = icon;
    HRESULT h = plat::gdi::OleCreatePictureIndirect(&d, IPictureDisp::iid, TRUE,
                                                    reinterpret_cast<void**>(out));
    if (FAILED(h))
        plat::gdi::destroyIcon(icon);
    return h;
}

} // namespace

// Builds a short list of image references from the flags and returns the first one that yields a
// picture. A thumbnail request tries the thumbnail alone and does not fall back to an icon. On
// failure *out stays null.
HRESULT ArPainterStandard::fetchPicture(TreeNodeId treeNode, LONG flags, bool thumbnail,
                                        ComPtr<IPicture>* out)
{
    *out = nullptr;
    ComPtr<IArDataStandard> data = ComPtr<IArPaintData>(m_data).as<IArDataStandard>();
    if (!data)
        return E_NOINTERFACE;
    LONG parent = 0, child = 0;
    // The image getters below are keyed by node, not by tree node, so the tree node is first
    // resolved to its child.
    HRESULT h = m_data->GetParentChild(treeNode, &parent, &child);
    if (FAILED(h))
        return h;
    ComPtr<IArImages> images;
    h = data->get_Images(images.put());
    if (FAILED(h) || !images)
        return FAILED(h) ? h : E_FAIL;
    // The image references to try, in order: 0 Icon, 1 ExpandedIcon, 2 SelectedIcon,
    // 3 Thumbnail.
    int order[3];
    int n = 0;
    if (thumbnail) {
        order[n++] = 3;
    } else {
        // The state-specific images come before the plain icon. With flags 6 the order is 1, 2, 0:
        // expanded, then selected, then Icon as the last resort.
        if (flags & 2)
            order[n++] = 1;
        if (flags & 4)
            order[n++] = 2;
        order[n++] = 0;
    }
    h = E_FAIL;
    for (int i = 0; i < n; ++i) {
        Variant index;
        switch (order[i]) {
        case 1:
            h = data->get_ExpandedIcon(child, &index);
            break;
        case 2:
            h = data->get_SelectedIcon(child, &index);
            break;
        case 3:
            h = data->get_Thumbnail(child, &index);
            break;
        default:
            h = data->get_Icon(child, &index);
            break;
        }
        // A getter that fails is no reason to stop: the next candidate is tried, and h keeps the
        // latest error in case none is left.
        if (FAILED(h))
            continue;
        ComPtr<IPicture> pic;
        h = images->PainterGetImage(index, pic.put());
        if (SUCCEEDED(h) && pic) {
            *out = pic;
            return S_OK;
        }
    }
    // When the last candidate succeeded but gave no picture, h holds a success code, so E_FAIL is
    // returned in its place.
    return FAILED(h) ? h : E_FAIL;
}

// Returns an icon picture for dragging a node. A failed image lookup or a failed rendering ends in
// the module's icon; missing data and an item of an unexpected type are reported as errors
// instead.
HRESULT ArPainterStandard::CreateDragImage(NodeId node, IPictureDisp** image)
{
    if (!image)
        return E_POINTER;
    *image = nullptr;
    ComPtr<IArDataStandard> data =
        m_data ? ComPtr<IArPaintData>(m_data).as<IArDataStandard>() : nullptr;
    if (!data)
        return reportModuleError(arNoInterface, IArPainterStandard::iid,
                                 classSource(CLSID_ArPainterStandard));

    // 1. The node's Icon image.
    ComPtr<IPicture> picture;
    Variant index, item;
    ComPtr<IArImages> images;
    if (SUCCEEDED(data->get_Icon(node, &index)) && SUCCEEDED(data->get_Images(images.put())) &&
        images && SUCCEEDED(images->get_Item(index, &item))) {
        // The item may arrive as a reference to another variant, so one level is unwrapped before
        // its type is examined.
        const Variant* v = &item;
        if (v->vt == (VT_BYREF | VT_VARIANT))
            v = v->pvarVal;
        // This pointer is borrowed from the variant, which keeps its own reference, so it is not
        // released here.
        IDispatch* disp = nullptr;
        if (v->vt == VT_DISPATCH)
            disp = v->pdispVal;
        else if (v->vt == (VT_BYREF | VT_DISPATCH))
            disp = *v->ppdispVal;
        else if (v->vt == (VT_ARRAY | VT_DISPATCH)) {
            // For an array the first element is used, at the array's own lower bound, which need
            // not be 0. Fetching an element adds a reference, hence the Release after the query.
            IDispatch* element = nullptr;
            if (SUCCEEDED(v->parray->getElement(v->parray->lowerBound(), &element)) && element) {
                element->QueryInterface(IPicture::iid, picture.putVoid());
                element->Release();
            }
        } else {
            return reportModuleError(arTypeMismatch, IArPainterStandard::iid,
                                     classSource(CLSID_ArPainterStandard));
        }
        if (disp)
            disp->QueryInterface(IPicture::iid, picture.putVoid());
    }

    // 2. No picture: the module's icon.
    if (!picture)
        return defaultDragIcon(image);

    // 3. An icon goes as it is.
    SHORT type = PICTYPE_NONE;
    // If this call fails, type stays PICTYPE_NONE and the picture takes the rendering path.
    picture->get_Type(&type);
    if (type == PICTYPE_ICON)
        return picture->QueryInterface(IPictureDisp::iid, reinterpret_cast<void**>(image));

    // 4. Anything else becomes an icon of the system icon size, rendered on white, with an
    //    all-ones AND mask (so it is drawn by XOR).
    const int cx = plat::gdi::getSystemMetrics(SM_CXICON);
    const int cy = plat::gdi::getSystemMetrics(SM_CYICON);
    LONG hw = 0, hh = 0;
    picture->get_Width(&hw);
    picture->get_Height(&hh);
    HDC screen = plat::gdi::getScreenDC();
    HDC memory = plat::gdi::createCompatibleDC(screen);
    HBITMAP bitmap = plat::gdi::createCompatibleBitmap(screen, cx, cy);
    plat::gdi::releaseDC(screen);
    HICON icon = 0;
    if (memory && bitmap) {
        Canvas* mc = Canvas::fromHdc(memory);
        HGDIOBJ old = mc->selectObject(bitmap);
        mc->patBlt(0, 0, cx, cy, WHITENESS);
        // HIMETRIC y runs upward, so the source starts at its top edge, hh, and has height -hh;
        // with a positive height from 0 the image would come out upside down.
        HRESULT rendered = picture->Render(memory, 0, 0, cx, cy, 0, hh, hw, -hh, nullptr);
        // The bitmap must be out of the memory canvas before its bits are read and before it is
        // deleted.
        mc->selectObject(old);
        BITMAP format;
        std::vector<BYTE> bits;
        if (SUCCEEDED(rendered) && plat::gdi::getDIBits(bitmap, &format, &bits)) {
            // Each mask row is rounded up to whole 32-bit words: a 32 x 32 icon takes 1 * 32 * 4 =
            // 128 bytes.
            std::vector<BYTE> mask(std::size_t((cx + 31) / 32) * cy * 4, 0xFF);
            icon = plat::gdi::createIcon(cx, cy, BYTE(format.bmPlanes), BYTE(format.bmBitsPixel),
                                         mask.data(), bits.data());
        }
    }
    if (memory)
        plat::gdi::deleteDC(memory);
    if (bitmap)
        plat::gdi::deleteObject(bitmap);
    // A failure in any step above leaves icon at 0 and leads here, after the canvas and bitmap
    // have been freed.
    if (!icon)
        return defaultDragIcon(image);
    PICTDESC d;
    d.picType = PICTYPE_ICON;
    d.icon.hicon = icon;
    HRESULT h = plat::gdi::OleCreatePictureIndirect(&d, IPictureDisp::iid, TRUE,
                                                    reinterpret_cast<void**>(image));
    if (FAILED(h)) {
        plat::gdi::destroyIcon(icon);
        return defaultDragIcon(image);
    }
    return S_OK;
}

} // namespace arbrix
