// SPDX-License-Identifier: MIT
// The paged help: five picture pages (bitmaps 140 to 144). The first page lists the pages down
// its left side; releasing the left button over an entry shows that page, and the cursor turns
// into a hand over the entries.
//
//   auto* help = new qm::viewer::CPagedHelpDialog(mainWindow);
//   help->ShowModeless();            // made once; closing only hides it
#pragma once

#include <QRect>

#include "hostcommon/bitmapdialog.h"

namespace qm::viewer {

class CPagedHelpDialog : public qm::CBitmapDialog {
public:
    // The first entry's rectangle (left 0, top 15, right 113, bottom 63, right and bottom
    // outside); entry i lies i heights below it.
    static constexpr int kSpotLeft = 0;
    static constexpr int kSpotTop = 15;
    static constexpr int kSpotRight = 113;
    static constexpr int kSpotBottom = 63;

    explicit CPagedHelpDialog(QWidget* parent = nullptr);

    // The page (140 to 144) whose entry holds `point` (client pixels); 0 when none does.
    static unsigned PageAt(const QPoint& point);

protected:
    bool onInitDialog() override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

} // namespace qm::viewer
