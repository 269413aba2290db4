// SPDX-License-Identifier: MIT
// The frame's dock state: where each sizing bar stands (side, row, place in the row, or
// floating at a position) and whether it shows, kept in the profile under one name: values
// "Version" (1) and "Bars" (1 to 64), and per bar a subkey "Bar<n>" with "BarID", "Side" (0 top,
// 1 bottom, 2 left, 3 right), "Row", "Pos", "Floating", "Visible", "FloatLeft" and "FloatTop".
// A stored state is used only when every value passes and every id names a bar of the frame.
//
//   saveDockState(profile, QStringLiteral("BarState"), captureDockState(frame, bars));
//   if (auto state = loadDockState(profile, QStringLiteral("BarState"), {59424, 59425, 59426}))
//       applyDockState(frame, bars, *state);
#pragma once

#include <optional>
#include <vector>

#include <QPoint>
#include <QString>

#include "studio/panes/sizingbar.h"

class QMainWindow;

namespace plat::appfw {
class Profile;
}

namespace qm::panes {

inline constexpr int kDockStateVersion = 1;
inline constexpr int kMaxDockedBars = 64;

struct DockedBar {
    unsigned id = 0; // the bar's control id (taken modulo 65536 when read)
    BarSide side = BarSide::Bottom;
    int row = 0;
    int pos = 0;
    bool floating = false;
    bool visible = true;
    QPoint floatPos; // the floating window's top-left corner

    bool operator==(const DockedBar&) const = default;
};

struct DockState {
    std::vector<DockedBar> bars;
};

// The stored state of `name`, or nothing when it is missing, of another version, has a count
// outside 1-64, a value missing or not an integer or out of range, an id twice or one that is
// not among `knownIds`.
std::optional<DockState> loadDockState(const plat::appfw::Profile& profile, const QString& name,
                                       const std::vector<unsigned>& knownIds);
// Writes `state`; false when the registry refuses a value.
bool saveDockState(plat::appfw::Profile& profile, const QString& name, const DockState& state);

// Where `bars` of `frame` stand now: a side's rows numbered top to bottom (left to right for
// the left and right sides), places within a row left to right (top to bottom).
DockState captureDockState(const QMainWindow* frame, const std::vector<CSizingControlBar*>& bars);
// Puts the bars the state names where it says (bars it does not name stay where they are).
void applyDockState(QMainWindow* frame, const std::vector<CSizingControlBar*>& bars,
                    const DockState& state);

} // namespace qm::panes
