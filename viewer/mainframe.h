// SPDX-License-Identifier: MIT
// The viewer's main window: one view with the spotlight bar above and the status bar (message
// pane and node-count pane 103) below. It shows the document's title only while a file is open,
// and answers other viewer instances whether a file is open here.
//
//   auto* frame = new CMainFrame;   // made by the single-document template
//   listener.setQueryHandler([frame](const QString& path) { return frame->OnIsOpened(path); });
#pragma once

#include <memory>

#include "platform/appfw/sdiframe.h"

class QLabel;

namespace qm::viewer {

class CSpotlightBar;
class CDrifterView;

inline constexpr unsigned kFrameIcon = 121;
inline constexpr unsigned kSplashBitmap = 135;
inline constexpr int kSplashMs = 1000;

class CMainFrame : public plat::appfw::SDIFrame {
public:
    CMainFrame();
    ~CMainFrame() override;

    // The spotlight bar, the status bar with panes {0, 103}, then the splash (bitmap 135 for
    // 1000 ms; when it goes the application shows its welcome window). False when a bar cannot
    // be made.
    bool onCreate() override;
    // "<document title> - <program title>" while the document has a path, else the program
    // title alone.
    void onUpdateFrameTitle() override;
    // The spotlight bar, then the usual route.
    std::vector<plat::appfw::CommandTarget*> commandRoute() const override;

    // Whether this instance has `path` open (the application's IsPathOpen); brings the window
    // to the front when it has.
    bool OnIsOpened(const QString& path);

    // Shows a node's URL (or any text) in the message pane; an empty text empties the pane.
    void ShowNodeUrl(const QString& text);
    // The message pane's text.
    QString nodeUrlText() const;

    // The spotlight bar (null before onCreate). Owned by the frame.
    CSpotlightBar* spotlightBar() const { return m_spotlight.get(); }
    // The view (null before the template gives one).
    CDrifterView* drifterView() const;

private:
    QLabel* messagePane() const;

    std::unique_ptr<CSpotlightBar> m_spotlight;
};

} // namespace qm::viewer
