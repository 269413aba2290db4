// SPDX-License-Identifier: MIT
#include "studio/panes/imagepalettepane.h"

#include <QPushButton>

#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "platform/appfw/waitcursor.h"
#include "platform/com/comptr.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/picture.h"
#include "platform/imaging/imaging.h"
#include "studio/res/ids.h"

namespace qm::panes {

using qm::studio::CImageEntry;

namespace {

// A counted copy of `entry` with a bitmap of its own; null when the image cannot be copied.
std::shared_ptr<const CImageEntry> sharedCopy(const CImageEntry& entry)
{
    plat::imaging::ImageDescriptor copy;
    if (entry.image().hasImage() &&
        plat::imaging::copyImage(entry.image(), &copy) != plat::imaging::ImagingStatus::Ok)
        return nullptr;
    return std::make_shared<const CImageEntry>(entry.name(), entry.bytes(), std::move(copy));
}

} // namespace

CImagePalettePane::CImagePalettePane(QWidget* frame, Sources sources)
    : CPalettePane(206, frame)
    , m_sources(std::move(sources))
{}

CImagePalettePane::~CImagePalettePane() = default;

void CImagePalettePane::Open(HWND holder, QWidget* anchor, unsigned titleId, UINT choiceMessage,
                             UINT closedMessage, unsigned noImageCaptionId)
{
    CPalettePane::Open(holder, anchor, titleId, choiceMessage, closedMessage, noImageCaptionId);
    if (auto* button = qobject_cast<QPushButton*>(window()->item(kNoImageButton));
        button && noImageCaptionId)
        button->setText(plat::appfw::loadString(noImageCaptionId));
}

void CImagePalettePane::initWindow()
{
    window()->addControl(kNoImageButton, LayoutMode::Relative, LayoutMode::Move);
    if (auto* button = qobject_cast<QPushButton*>(window()->item(kNoImageButton)))
        QObject::connect(button, &QPushButton::clicked, button, [this] { NoImage(); });
}

void CImagePalettePane::SetCurrent(const QString& imageName, bool noValue)
{
    m_name = imageName;
    setNoValue(noValue);
    markValue();
}

QString CImagePalettePane::tabPath(int index) const
{
    return index >= 2 && std::size_t(index - 2) < m_paths.size() ? m_paths[std::size_t(index - 2)]
                                                                 : QString();
}

void CImagePalettePane::FillTabs(int)
{
    m_paths = paletteFolders(m_sources.folder);
    for (const QString& path : m_paths)
        addTab(path.section(QLatin1Char('/'), -1));
}

void CImagePalettePane::LoadTab(int index)
{
    if (index == 0) {
        m_shown =
            document() && m_sources.documentImages ? m_sources.documentImages(document()) : nullptr;
    } else if (index == 1) {
        m_shown = m_sources.recent;
    } else {
        plat::appfw::WaitCursor wait;
        m_folderSet.LoadFolder(tabPath(index));
        m_shown = &m_folderSet;
    }
}

int CImagePalettePane::GetCellCount()
{
    return m_shown ? m_shown->GetCount() : 0;
}

int CImagePalettePane::GetCurrentIndex()
{
    if (noValue() || m_name.isEmpty() || !m_shown)
        return -1;
    return m_shown->IndexOf(m_name);
}

void CImagePalettePane::DrawCell(int index, plat::gdi::Canvas& dc, const RECT& rect)
{
    const CImageEntry* entry = m_shown ? m_shown->GetAt(index) : nullptr;
    const QImage* image = entry ? plat::gdi::bitmapImage(entry->image().bitmap()) : nullptr;
    if (!image)
        return;
    plat::com::ComPtr<IPicture> picture;
    if (FAILED(plat::gdi::createPictureFromImage(*image, picture.put())) || !picture)
        return;
    OLE_XSIZE_HIMETRIC w = 0;
    OLE_YSIZE_HIMETRIC h = 0;
    picture->get_Width(&w);
    picture->get_Height(&h);
    picture->Render(dc.hdc(), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                    0, h, w, -h, nullptr);
}

void CImagePalettePane::postChoice(int tab, bool newChoice, const CImageEntry* entry)
{
    if (!holder())
        return;
    const WPARAM flags = WPARAM(newChoice ? 1 : 0) | (WPARAM(tab & 0xFFFF) << 16);
    std::shared_ptr<const CImageEntry> shared = entry ? sharedCopy(*entry) : nullptr;
    if (!shared) {
        plat::ui::postMessage(holder(), choiceMessage(), flags, 0);
        return;
    }
    auto payload = std::make_unique<ImageChoice>(ImageChoice{std::move(shared)});
    if (plat::ui::postMessage(holder(), choiceMessage(), flags,
                              reinterpret_cast<LPARAM>(payload.get())))
        payload.release(); // the holder's now
}

void CImagePalettePane::OnCellClicked(int index, bool newChoice)
{
    CPalettePane::OnCellClicked(index, newChoice);
    const CImageEntry* entry = m_shown ? m_shown->GetAt(index) : nullptr;
    if (!entry)
        return;
    m_name = entry->name();
    const int tab = currentTab();
    if (tab >= 2 && newChoice && m_sources.recent)
        m_sources.recent->AddRecentImage(entry->name());
    postChoice(tab, newChoice, entry);
}

void CImagePalettePane::OnMore()
{
    plat::appfw::FileDialogRequest request;
    request.mode = plat::appfw::FileDialogRequest::Mode::Open;
    request.title = plat::appfw::loadString(studio::kIdsSelectImageTitle);
    request.defaultExtension = plat::appfw::loadString(studio::kIdsImageDefaultExtension);
    request.filter = plat::appfw::qtFilter(plat::appfw::loadString(studio::kIdsImageFilter));
    request.fileMustExist = true;
    request.pathMustExist = true;
    const std::optional<QString> path =
        plat::appfw::presenter().fileDialog(dialogParent(), request);
    if (!path)
        return;
    const CImageEntry* entry = m_sources.recent ? m_sources.recent->AddRecentImage(*path) : nullptr;
    if (entry && holder())
        postChoice(1, true, entry);
    Refresh(1);
}

void CImagePalettePane::NoImage()
{
    if (holder())
        plat::ui::postMessage(holder(), choiceMessage(),
                              WPARAM(1) | (WPARAM(currentTab() & 0xFFFF) << 16), 0);
    m_name.clear();
    Refresh(2);
}

} // namespace qm::panes
