// SPDX-License-Identifier: MIT
// The image pop-up (layout 206) of the node pane's icon and thumbnail buttons: the document's
// images, the recently chosen files, one tab per sub-folder of the image palettes folder, Browse
// for any JPEG file, and No Image.
//
//   qm::panes::CImagePalettePane images(frame, {.documentImages = ..., .recent = &recentImages,
//                                               .folder = paths.imagePalettesPath});
//   qm::panes::setFramePalettePopup(qm::panes::PaletteKind::Image, &images);
//
// Every choice carries a counted copy of its entry, so a tab reloaded before the holder reads
// the choice frees nothing the holder draws.
#pragma once

#include <functional>
#include <vector>

#include "studio/panes/palettepane.h"
#include "studio/data/imagecollection.h"

namespace qm::panes {

class CImagePalettePane : public CPalettePane {
public:
    static constexpr int kNoImageButton = 1227;

    struct Sources {
        // The document's images (tab 0); null without a document.
        std::function<qm::studio::CImageCollection*(plat::appfw::Document*)> documentImages;
        // The application's recent images (tab 1), which the pop-up updates.
        qm::studio::CImageCollection* recent = nullptr;
        // The image palettes folder, its sub-folders one tab each.
        QString folder;
    };

    CImagePalettePane(QWidget* frame, Sources sources);
    ~CImagePalettePane() override;

    // Opens as the base does; the No Image button takes string `noImageCaptionId`.
    void Open(HWND holder, QWidget* anchor, unsigned titleId, UINT choiceMessage,
              UINT closedMessage, unsigned noImageCaptionId = 0) override;
    void SetCurrent(const QString& imageName, bool noValue = false) override;
    using CPalettePane::SetCurrent;

    const QString& currentName() const { return m_name; }
    const qm::studio::CImageCollection* shownCollection() const { return m_shown; }
    // The folder of tab `index` (2 and up), empty for the others.
    QString tabPath(int index) const;
    // No Image: posts the choice of no image and forgets the current name.
    void NoImage();

    void DrawCell(int index, plat::gdi::Canvas& dc, const RECT& rect) override;
    void FillTabs(int first) override;
    void LoadTab(int index) override;
    int GetCellCount() override;
    int GetCurrentIndex() override;
    void OnCellClicked(int index, bool newChoice) override;
    void OnMore() override;

protected:
    void initWindow() override;

private:
    // Posts `entry` (null: none) as chosen, flagged (tab, new choice).
    void postChoice(int tab, bool newChoice, const qm::studio::CImageEntry* entry);

    Sources m_sources;
    qm::studio::CImageCollection m_folderSet;
    qm::studio::CImageCollection* m_shown = nullptr;
    QString m_name;
    std::vector<QString> m_paths; // tab 2 on
};

} // namespace qm::panes
