// SPDX-License-Identifier: MIT
#include "studio/panes/palettepopup.h"

#include "studio/data/imagecollection.h"

namespace qm::panes {

namespace {

// Slot 0 is the colour pop-up, slot 1 the image one. The pointers are not owned.
PalettePopup* g_popups[2] = {nullptr, nullptr};

} // namespace

PalettePopup::~PalettePopup() = default;

bool postImageChoice(HWND holder, UINT message, bool newChoice, bool fromFile,
                     std::shared_ptr<const qm::studio::CImageEntry> entry)
{
    // A new choice from a file gives 0x00010001, a dragged one from the palette 0.
    const WPARAM flags = WPARAM(newChoice ? 1 : 0) | (WPARAM(fromFile ? 1 : 0) << 16);
    if (!entry)
        return plat::ui::postMessage(holder, message, flags, 0);
    // The payload stays owned here until the post succeeds, so the early return frees it.
    auto payload = std::make_unique<ImageChoice>(ImageChoice{std::move(entry)});
    if (!plat::ui::postMessage(holder, message, flags, reinterpret_cast<LPARAM>(payload.get())))
        return false;
    payload.release(); // the holder's now
    return true;
}

std::unique_ptr<ImageChoice> takeImageChoice(LPARAM lParam)
{
    // Call it once per message: a second call on the same lParam would free the payload twice.
    return std::unique_ptr<ImageChoice>(reinterpret_cast<ImageChoice*>(lParam));
}

PalettePopup* framePalettePopup(PaletteKind kind)
{
    return g_popups[kind == PaletteKind::Color ? 0 : 1];
}

void setFramePalettePopup(PaletteKind kind, PalettePopup* popup)
{
    g_popups[kind == PaletteKind::Color ? 0 : 1] = popup;
}

} // namespace qm::panes
