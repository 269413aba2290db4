// SPDX-License-Identifier: MIT
// The palette pop-ups the colour and image buttons open, the messages a pop-up posts back to its
// button, and the notifications the buttons send their dialog.
//
//   // In a pop-up, when the user picks a colour for the button that opened it:
//   plat::ui::postMessage(holder, choiceMessage, /*new choice*/ 1, LPARAM(colour));
//   // ... an image (the holder frees the payload; a failed post frees it here):
//   qm::panes::postImageChoice(holder, choiceMessage, true, false, entry);
//   // ... and when it closes:
//   plat::ui::postMessage(holder, closedMessage, 0, 0);
//
// The main frame installs its two pop-ups with setFramePalettePopup; a button whose pop-up is
// missing stays raised when clicked.
#pragma once

#include <memory>

#include <QString>

#include "platform/gdi/gdi.h"
#include "platform/ui/messages.h"

class QWidget;

namespace qm::studio {
class CImageEntry;
}

namespace qm::panes {

// Posted by a pop-up to its holder. WM_APP+1: wParam the new-choice flag, lParam the colour.
// WM_APP+3: wParam's low word the new-choice flag, its high word the from-a-file flag, lParam an
// ImageChoice the holder takes (0: no image). WM_APP+2 and WM_APP+4: the pop-up closed.
inline constexpr UINT WM_COLORCHOSEN = WM_APP + 1;
inline constexpr UINT WM_COLORPOPUPCLOSED = WM_APP + 2;
inline constexpr UINT WM_IMAGECHOSEN = WM_APP + 3;
inline constexpr UINT WM_IMAGEPOPUPCLOSED = WM_APP + 4;

// Notification codes the buttons send their dialog (WM_NOTIFY, sender: the button).
inline constexpr UINT kColorButtonNotify = 1;
inline constexpr UINT kImageButtonNotify = 2;

// Code 1: the colour chosen and whether it is a new choice (not one dragged on to).
struct NMCOLORBUTTON {
    plat::ui::NMHDR hdr;
    COLORREF colour = 0;
    DWORD newChoice = 0;
};

// Code 2: the flags of the choice, the chosen image's name (empty for none; the button keeps
// it, valid for the call) and its use count when it was chosen (0 for none).
struct NMIMAGEBUTTON {
    plat::ui::NMHDR hdr;
    DWORD newChoice = 0;
    DWORD fromFile = 0;
    const QString* name = nullptr;
    long useCount = 0;
};

// What an image choice carries: a counted reference, so a palette that reloads its images
// before the holder handles the message frees nothing the holder still reads.
struct ImageChoice {
    std::shared_ptr<const qm::studio::CImageEntry> entry;
};

// Posts an image choice to `holder` (wParam from the flags, lParam a new ImageChoice, or 0 for
// no entry). Answers false, and frees the payload, when the holder is gone.
bool postImageChoice(HWND holder, UINT message, bool newChoice, bool fromFile,
                     std::shared_ptr<const qm::studio::CImageEntry> entry);
// Takes the payload of a delivered image choice; null for lParam 0. The caller owns it.
std::unique_ptr<ImageChoice> takeImageChoice(LPARAM lParam);

class PalettePopup {
public:
    virtual ~PalettePopup();

    // Opens the pop-up for `holder` beside `anchor`, titled with string `titleId`: it posts
    // `choiceMessage` for every choice and `closedMessage` when it closes. A pop-up open for
    // another holder first posts that holder its closed message. `noImageCaptionId` (image
    // pop-up only, else 0) captions the No-Image button.
    virtual void Open(HWND holder, QWidget* anchor, unsigned titleId, UINT choiceMessage,
                      UINT closedMessage, unsigned noImageCaptionId = 0) = 0;
    // Marks the colour (colour pop-up) or the image of that name (image pop-up) as current;
    // the other kind ignores it. With `noValue` (the selected nodes differ) no swatch is marked
    // and the tab showing stays.
    virtual void SetCurrent(COLORREF colour, bool noValue = false) = 0;
    virtual void SetCurrent(const QString& imageName, bool noValue = false) = 0;
    // Closes the pop-up; it posts its holder the closed message. Nothing when it is closed.
    virtual void Close() = 0;
    // Whether it is open for `holder`.
    virtual bool IsOpenFor(HWND holder) const = 0;
};

enum class PaletteKind { Color, Image };

// The main frame's pop-up of that kind, or null while it has none.
PalettePopup* framePalettePopup(PaletteKind kind);
// Installs the frame's pop-up of that kind (null removes it); the frame keeps owning it and
// removes it before it goes.
void setFramePalettePopup(PaletteKind kind, PalettePopup* popup);

} // namespace qm::panes
