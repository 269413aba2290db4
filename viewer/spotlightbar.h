// SPDX-License-Identifier: MIT
// The spotlight toolbar: the frame's toolbar of resource 121 with the spotlight edit box (32780)
// in its third separator and the logo button (32782, bitmap 145) at its right end. Typing into
// the box spotlights the matching nodes of the active view; the box's own Cut, Copy, Paste and
// Undo commands reach the bar before the frame does.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QToolBar>
#include <QAbstractButton>

#include "platform/appfw/commands.h"

namespace plat::appfw {
class FrameWnd;
}

namespace qm::viewer {

inline constexpr unsigned kSpotlightToolBar = 121;
inline constexpr unsigned kSpotlightEdit = 32780;
inline constexpr unsigned kLogoButton = 32782;
inline constexpr unsigned kLogoBitmap = 145;
inline constexpr unsigned kExplainSpotlighting = 32778;
inline constexpr unsigned kCmdEditCut = 57635;
inline constexpr unsigned kCmdEditCopy = 57634;
inline constexpr unsigned kCmdEditPaste = 57637;
inline constexpr unsigned kCmdEditUndo = 57643;

class CSpotlightBar : public plat::appfw::CommandTarget {
public:
    CSpotlightBar();
    ~CSpotlightBar() override;

    // Builds the bar on the frame's toolbar (which the frame made from resource 121): the
    // separators 3, 7 and 9 become 5, 5 and 27 average characters wide, the edit box goes into
    // the third, the logo button onto the bar. False when the toolbar or an entry is missing.
    bool Create(plat::appfw::FrameWnd& frame);

    // The edit box and the logo button (children of the bar; null before Create).
    QLineEdit* edit() const { return m_edit; }
    QAbstractButton* logo() const { return m_logo; }
    // The spotlight text typed so far (empty before Create).
    QString text() const;
    // The average character width of the box's font, which sizes the separators.
    int averageCharWidth() const { return m_charWidth; }
    // Places the logo at the bar's right end (bar width - 88, 1, 87 wide, the bar's height).
    void placeLogo();

private:
    void spotlightActiveView();

    plat::appfw::FrameWnd* m_frame = nullptr;
    QPointer<QToolBar> m_bar;
    QPointer<QLineEdit> m_edit;
    QPointer<QAbstractButton> m_logo;
    int m_charWidth = 0;
};

} // namespace qm::viewer
