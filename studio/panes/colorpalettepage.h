// SPDX-License-Identifier: MIT
// The colour pop-up (layout 202) of the colour buttons: the document's colours, the recent ones,
// one tab per palette file of the colour palettes folder, and Custom Color, which applies its
// colour live through the holder and takes it back when cancelled.
//
//   qm::panes::ColorPalettePage colours(frame, {.documentColors = ..., .recent = &recent,
//                                                .folder = paths.colorPalettesPath});
//   qm::panes::setFramePalettePopup(qm::panes::PaletteKind::Color, &colours);
#pragma once

#include "studio/panes/palettepane.h"
#include "studio/data/colorpalettes.h"

namespace qm::panes {

class ColorPalettePage : public CPalettePane {
public:
    struct Sources {
        // The colours the document uses (tab 0); null without a document.
        std::function<const qm::studio::ColorPalettes*(plat::appfw::Document*)> documentColors;
        // The application's recent colours (tab 1), which the pop-up updates.
        qm::studio::ColorPalettes* recent = nullptr;
        // The colour palettes folder, its ".qmp" files one tab each.
        QString folder;
        // The document's undo step count: a Custom Color cancelled after the count moved runs
        // Undo. Null: never.
        std::function<long(plat::appfw::Document*)> undoSteps;
        // Runs the Undo command; null: the frame's command 57643.
        std::function<void()> undo;
    };

    ColorPalettePage(QWidget* frame, Sources sources);
    ~ColorPalettePage() override;

    COLORREF currentColor() const { return m_current; }
    // The colour of cell `index` of the set shown: 0x02000000 without a set or for a negative
    // index, 0 past the end.
    COLORREF cellColor(int index) const;
    const qm::studio::ColorPalettes* shownSet() const { return m_shown; }
    // The palette file of tab `index` (2 and up), empty for the others.
    QString tabPath(int index) const;

    void SetCurrent(COLORREF colour, bool noValue = false) override;
    void DrawCell(int index, plat::gdi::Canvas& dc, const RECT& rect) override;
    void FillTabs(int first) override;
    void LoadTab(int index) override;
    int GetCellCount() override;
    int GetCurrentIndex() override;
    void OnCellClicked(int index, bool newChoice) override;
    void OnMore() override;

protected:
    void onSelfMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    Sources m_sources;
    qm::studio::ColorPalettes m_fileSet;
    const qm::studio::ColorPalettes* m_shown = nullptr;
    COLORREF m_current = 0;
    std::vector<QString> m_paths; // tab 2 on
    long m_stepsAtCustom = 0;
};

} // namespace qm::panes
