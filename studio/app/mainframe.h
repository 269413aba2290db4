// SPDX-License-Identifier: MIT
// The studio's main window: the document windows, the toolbar and the status bar, and the one
// place that knows which document is active. Made once by the application:
//
//   auto frame = std::make_unique<CMainFrame>();
//   if (!frame->loadFrame(114, 0xCF8000)) return false;   // menus, bars, then OnCreate
#pragma once

#include <memory>
#include <vector>

#include <QPointer>

#include "platform/appfw/mdiframe.h"
#include "studio/panes/sizingbar.h"
#include "studio/res/ids.h"

namespace qm::panes {
class ColorPalettePage;
class CImagePalettePane;
class CNodePropertiesPane;
class GlobalPropertiesPane;
class CaptionPropertiesPane;
} // namespace qm::panes

namespace qm::studio {

class CQuillmapDoc;
class FindReplaceDialog;

// The profile name of the property bars' sizes and dock state.
inline constexpr char kBarStateProfile[] = "BarState";

class CMainFrame : public plat::appfw::MDIFrame {
public:
    CMainFrame();
    ~CMainFrame() override;

    // The toolbar of resource 114 and the status bar's five panes; false when either cannot be
    // made. Then the three property bars (Node shown at the bottom, Caption beside it and Global
    // at the right hidden), their sizes and the saved dock state when it is usable, and the
    // splash window.
    bool onCreate() override;
    // Coming to the front when the application becomes active.
    void onActivateApp(bool active) override;

    // Makes `document` (or none) the active document. Not owned.
    void SetActiveDocument(CQuillmapDoc* document);
    // SetActiveDocument(none) when `document` is the active one (a document that closes).
    void ClearActiveDocument(CQuillmapDoc* document);
    // The active document, null when none.
    CQuillmapDoc* ActiveDocument() const { return m_activeDocument; }

    // The property bars (null before onCreate). Owned by the frame.
    qm::panes::cdxCDynamicBar* nodePropertiesBar() const { return m_nodeBar; }
    qm::panes::cdxCDynamicBar* captionPropertiesBar() const { return m_captionBar; }
    qm::panes::cdxCDynamicBar* globalPropertiesBar() const { return m_globalBar; }
    // The panes the bars hold (null before onCreate); they follow the active document.
    qm::panes::CNodePropertiesPane* nodePropertiesPane() const { return m_nodePane; }
    qm::panes::GlobalPropertiesPane* globalPropertiesPane() const { return m_globalPane; }
    qm::panes::CaptionPropertiesPane* captionPropertiesPane() const { return m_captionPane; }
    // The colour and image palette pop-ups (null before onCreate). Owned by the frame.
    qm::panes::ColorPalettePage* colorPalettePopup() const { return m_colorPopup.get(); }
    qm::panes::CImagePalettePane* imagePalettePopup() const { return m_imagePopup.get(); }
    // Shows `bar` when it is hidden, hides it when it shows.
    void toggleBar(qm::panes::CSizingControlBar* bar);
    // Writes every bar's sizes and the dock state under "BarState"; false when the registry
    // refused a value. Done when the frame closes.
    bool saveBarStates();

    // Refreshes the panes of one kind: 0 caption, global and node; 1 node and Find and Replace;
    // 2 colour palette; 3 image palette (each pop-up's refresh of its first tab).
    void UpdatePanes(int kind);
    // While a hold is on, each kind asked for is kept and refreshed once when the last hold
    // ends (Find All and Replace All make many nodes current in turn).
    void HoldPanes(bool hold);
    // The Find and Replace window (null before onCreate). Owned by the frame.
    FindReplaceDialog* findReplaceDialog() const { return m_find; }
    // Find and Replace: shows the window and focuses its find field.
    void OnFind();
    // Shows the Node Properties bar when hidden and focuses its Text field.
    void FocusNodeText();
    // Shows the Caption Properties bar when hidden and focuses its Text field (a click on the
    // view's caption band).
    void FocusCaptionText();
    // Shows the Node Properties bar when hidden and focuses its control `id`, when there is one.
    void FocusNodePropertiesField(int id);
    // Shows the Node Properties bar when hidden and selects characters `start` to `end` of its
    // edit `id`, the caret scrolled into view.
    void SelectNodePropertiesText(int id, int start, int end);

protected:
    // The bars' sizes and dock state are saved once the frame agreed to close.
    void closeEvent(QCloseEvent* event) override;

private:
    void createBars();
    void createPalettePopups();
    void loadBarStates();
    std::vector<qm::panes::CSizingControlBar*> bars() const;

    CQuillmapDoc* m_activeDocument = nullptr;
    QPointer<qm::panes::cdxCDynamicBar> m_nodeBar;
    QPointer<qm::panes::cdxCDynamicBar> m_globalBar;
    QPointer<qm::panes::cdxCDynamicBar> m_captionBar;
    qm::panes::CNodePropertiesPane* m_nodePane = nullptr;
    qm::panes::GlobalPropertiesPane* m_globalPane = nullptr;
    qm::panes::CaptionPropertiesPane* m_captionPane = nullptr;
    std::unique_ptr<qm::panes::ColorPalettePage> m_colorPopup;
    std::unique_ptr<qm::panes::CImagePalettePane> m_imagePopup;
    FindReplaceDialog* m_find = nullptr; // a child of the frame
    int m_panesHeld = 0;
    unsigned m_heldKinds = 0;
};

// Holds the main frame's pane refreshes (CMainFrame::HoldPanes) while it lives; null: none.
class PaneRefreshHold {
public:
    explicit PaneRefreshHold(CMainFrame* frame)
        : m_frame(frame)
    {
        if (m_frame)
            m_frame->HoldPanes(true);
    }
    ~PaneRefreshHold()
    {
        if (m_frame)
            m_frame->HoldPanes(false);
    }
    PaneRefreshHold(const PaneRefreshHold&) = delete;
    PaneRefreshHold& operator=(const PaneRefreshHold&) = delete;

private:
    CMainFrame* m_frame;
};

} // namespace qm::studio
