// SPDX-License-Identifier: MIT
// The studio's main window: the document windows, the toolbar and the status bar, and the one
// place that knows which document is active. Made once by the application:
//
//   auto frame = std::make_unique<CMainFrame>();
//   if (!frame->loadFrame(114, 0xCF8000)) return false;   // menus, bars, then OnCreate
#pragma once

#include "platform/appfw/mdiframe.h"

namespace qm::studio {

class CQuillmapDoc;

// The status bar's panes after the message pane: Caps, Num and Scroll Lock, then the document's
// pane (as wide as its string of 24 underscores).
inline constexpr unsigned kDocumentPane = 148;

class CMainFrame : public plat::appfw::MDIFrame {
public:
    CMainFrame();
    ~CMainFrame() override;

    // The toolbar of resource 114 and the status bar's five panes; false when either cannot be
    // made. Then shows the splash window.
    bool onCreate() override;
    // Coming to the front when the application becomes active.
    void onActivateApp(bool active) override;

    // Makes `document` (or none) the active document. Not owned.
    void SetActiveDocument(CQuillmapDoc* document);
    // SetActiveDocument(none) when `document` is the active one (a document that closes).
    void ClearActiveDocument(CQuillmapDoc* document);
    // The active document, null when none.
    CQuillmapDoc* ActiveDocument() const { return m_activeDocument; }

    // The property panes and Find and Replace are not part of the frame yet: the members that
    // refresh them or move the focus into them have nothing to act on and return at once.
    // Refreshes the panes of one kind: 0 caption, global and node; 1 node and Find and Replace;
    // 2 colour palette; 3 image palette.
    void UpdatePanes(int kind);
    // Focuses the node pane's Text field.
    void FocusNodeText();
    // Focuses the caption pane's Text field (a click on the view's caption band).
    void FocusCaptionText();
    // Focuses control `id` of the node pane.
    void FocusNodePropertiesField(int id);
    // Selects characters `start` to `end` of control `id` of the node pane.
    void SelectNodePropertiesText(int id, int start, int end);

private:
    CQuillmapDoc* m_activeDocument = nullptr;
};

} // namespace qm::studio
