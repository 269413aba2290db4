// SPDX-License-Identifier: MIT
// Where a pop-up pane stood when it went, kept in the profile between runs: section
// "WindowPositions\<key>" with "(valid)", "Left", "Top", "Right", "Bottom", "Visibility" and
// "State". The rectangle is the window's client area (Right = x + width): the window manager
// owns the frame.
//
//   savePlacement(profile, QStringLiteral("ID=0x000000ca"), popup);
//   if (!restorePlacement(profile, key, popup))
//       centrePlacement(popup, owner);
#pragma once

#include <optional>

#include <QRect>
#include <QString>

class QWidget;

namespace plat::appfw {
class Profile;
}

namespace qm::panes {

// The key of template `templateId`: "ID=0x%08x".
QString placementKey(unsigned templateId);
// "WindowPositions\<key>".
QString placementSection(const QString& key);

// What a section holds; a value missing or not an integer is nothing.
struct StoredPlacement {
    std::optional<int> valid, left, top, right, bottom, visibility, state;
};
StoredPlacement readPlacement(const plat::appfw::Profile& profile, const QString& key);

// Writes the seven values of `window` ("(valid)" 0 first, 1 last); stops at the first value the
// registry refuses and answers false then.
bool savePlacement(plat::appfw::Profile& profile, const QString& key, const QWidget* window);
// Puts `window` where a valid stored placement says: reversed edges swapped, maximised with
// State 1, minimised with 0, shown with Visibility 1, hidden with 0, left alone without it.
// Answers false, changing nothing, when no valid placement is stored or its rectangle meets no
// screen.
bool restorePlacement(const plat::appfw::Profile& profile, const QString& key, QWidget* window);
// Centres `window` over `owner` (null: the work area) and enlarges it about its centre by 10% of
// its size, the odd pixel going right and down.
void centrePlacement(QWidget* window, const QWidget* owner);
// The rectangle centrePlacement gives a window of `size` over `ownerRect`.
QRect centredRect(QSize size, const QRect& ownerRect);
// Where a pop-up of `size` opens beside the button at `anchor` (screen coordinates): right of
// it and level with its top, else left of it when the right side of `area` (the work area; empty:
// no limit) has no room; moved up and in as far as needed to stay inside `area`.
QRect besideRect(QSize size, const QRect& anchor, const QRect& area);

} // namespace qm::panes
