// SPDX-License-Identifier: MIT
// The image button of the property panes: a node's icon or thumbnail, drawn stretched over the
// button, chosen from the image pop-up.
//
//   auto* icon = new qm::panes::CImageButton(dialog.item(1175), 1175, qm::panes::kIconImage);
//   icon->SetImage(document.images().Lookup(name), differs, false);
#pragma once

#include <QString>

#include "platform/com/comptr.h"
#include "platform/gdi/picture.h"
#include "studio/panes/colorbutton.h"

namespace qm::studio {
class CImageEntry;
}

namespace qm::panes {

inline constexpr int kThumbnailImage = 0;
inline constexpr int kIconImage = 1;

class CImageButton : public PaletteButton {
public:
    // Draws `button` (control `controlId` of its dialog) for an icon (kIconImage) or a thumbnail
    // (kThumbnailImage).
    CImageButton(QPushButton* button, int controlId, int kind);
    ~CImageButton() override;

    int kind() const { return m_kind; }
    // The image's name, empty for none.
    const QString& imageName() const { return m_name; }
    // Whether there is a picture to draw.
    bool hasPicture() const { return bool(m_picture); }

    // Takes the entry's name, use count and a counted copy of its picture (none for a null
    // entry, or when no picture can be made of its bitmap); the entry may go right after. With
    // `notifyPopup`, an open pop-up marks the name. Repaints.
    void SetImage(const qm::studio::CImageEntry* entry, bool differs, bool notifyPopup);

    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void openPopup(PalettePopup& popup) override;
    void drawValue(plat::gdi::Canvas& canvas, const RECT& inner) const override;

private:
    int m_kind;
    QString m_name;
    long m_useCount = 0;
    plat::com::ComPtr<IPicture> m_picture;
};

} // namespace qm::panes
