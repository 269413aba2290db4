// SPDX-License-Identifier: MIT
// A dialog whose whole face is one bitmap, with the layout's controls drawn over it. The window's
// client area is the bitmap's size.
//
//   qm::CBitmapDialog welcome(130, 131, mainWindow);   // layout 130, bitmap 131
//   welcome.ShowModeless();                            // made once; closing only hides it
//   welcome.SetBitmap(132, true);                      // the next page, centred again
#pragma once

#include <QImage>

#include "platform/appfw/dialog.h"

namespace qm {

class CBitmapDialog : public plat::appfw::Dialog {
public:
    // Layout `templateId` and bitmap `bitmapId` of the program's resources.
    CBitmapDialog(unsigned templateId, unsigned bitmapId, QWidget* parent = nullptr);

    // Shows bitmap `bitmapId` (a missing one shows nothing and leaves the window a menu bar's
    // height) and sizes the window to it; with `centre` also centres the window over the parent
    // window, or over the screen without a parent. The window is not activated.
    void SetBitmap(unsigned bitmapId, bool centre);
    // Creates the window when it does not exist yet, shows it and brings it to the top.
    void ShowModeless();

    unsigned bitmapId() const { return m_bitmapId; }
    const QImage& bitmap() const { return m_bitmap; }

protected:
    // The framework's initialisation, then SetBitmap(bitmapId(), true).
    bool onInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

private:
    unsigned m_bitmapId;
    QImage m_bitmap;
};

} // namespace qm
