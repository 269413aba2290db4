// SPDX-License-Identifier: MIT
#include "studio/panes/imagebutton.h"

#include "platform/gdi/canvas.h"
#include "platform/gdi/objects.h"
#include "studio/res/ids.h"
#include "studio/data/imagecollection.h"

namespace qm::panes {

CImageButton::CImageButton(QPushButton* button, int controlId, int kind)
    : PaletteButton(button, controlId, PaletteKind::Image)
    , m_kind(kind)
{}

CImageButton::~CImageButton()
{
    // Choices posted but not yet delivered own their payloads.
    plat::ui::MSG msg;
    while (hwnd() && plat::ui::peekMessage(&msg, hwnd(), WM_IMAGECHOSEN, WM_IMAGECHOSEN, PM_REMOVE))
        takeImageChoice(msg.lParam);
    closeWindow();
}

void CImageButton::SetImage(const qm::studio::CImageEntry* entry, bool differs, bool notifyPopup)
{
    // The button keeps its own counted picture and the name, never the entry: a palette or a
    // collection may delete the entry while the button still shows it.
    m_picture = nullptr;
    m_name = entry ? entry->name() : QString();
    m_useCount = entry ? entry->useCount() : 0;
    if (entry) {
        if (const QImage* image = plat::gdi::bitmapImage(entry->image().bitmap()))
            if (FAILED(plat::gdi::createPictureFromImage(*image, m_picture.put())))
                m_picture = nullptr;
    }
    setDiffers(differs);
    if (notifyPopup && isOpen()) {
        if (PalettePopup* p = popup(); p && p->IsOpenFor(hwnd()))
            p->SetCurrent(m_name, differs);
    }
    if (button())
        button()->update();
}

void CImageButton::openPopup(PalettePopup& p)
{
    const bool icon = m_kind == kIconImage;
    p.Open(hwnd(), button(), icon ? studio::kIdsSelectIconTitle : studio::kIdsSelectThumbnailTitle,
           WM_IMAGECHOSEN, WM_IMAGEPOPUPCLOSED,
           icon ? studio::kIdsNoIconCaption : studio::kIdsNoThumbnailCaption);
    // Nodes that differ mark nothing; one image is marked when there is one.
    if (differs() || !m_name.isEmpty())
        p.SetCurrent(m_name, differs());
}

void CImageButton::drawValue(plat::gdi::Canvas& dc, const RECT& inner) const
{
    if (!m_picture || inner.isEmpty())
        return;
    OLE_XSIZE_HIMETRIC w = 0;
    OLE_YSIZE_HIMETRIC h = 0;
    m_picture->get_Width(&w);
    m_picture->get_Height(&h);
    m_picture->Render(dc.hdc(), inner.left, inner.top, inner.width(), inner.height(), 0, h, w, -h,
                      nullptr);
}

LRESULT CImageButton::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_IMAGECHOSEN: {
        std::unique_ptr<ImageChoice> choice = takeImageChoice(lParam);
        SetImage(choice ? choice->entry.get() : nullptr, false, false);
        NMIMAGEBUTTON nm;
        nm.newChoice = DWORD(wParam & 0xFFFF);
        nm.fromFile = DWORD((wParam >> 16) & 0xFFFF);
        nm.name = &m_name;
        nm.useCount = m_useCount;
        notify(nm.hdr, kImageButtonNotify);
        return 0;
    }
    case WM_IMAGEPOPUPCLOSED:
        popupClosed();
        return 0;
    default:
        return 0;
    }
}

} // namespace qm::panes
