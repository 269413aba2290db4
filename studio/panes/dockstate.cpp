// SPDX-License-Identifier: MIT
#include "studio/panes/dockstate.h"

#include <algorithm>
#include <map>
#include <set>

#include <QMainWindow>

#include "platform/appfw/profile.h"

namespace qm::panes {

namespace {

// The separator is one backslash, so name "BarState" with index 0 gives "BarState\Bar0", a subkey
// of the state's own key. Load and save both build their paths here and must keep agreeing on
// them.
QString barSection(const QString& name, int index)
{
    return QStringLiteral("%1\\Bar%2").arg(name).arg(index);
}

// The final return only serves a value outside the four enumerators, which then docks at the
// bottom, the same side a fresh DockedBar has.
Qt::DockWidgetArea areaOf(BarSide side)
{
    switch (side) {
    case BarSide::Top:
        return Qt::TopDockWidgetArea;
    case BarSide::Bottom:
        return Qt::BottomDockWidgetArea;
    case BarSide::Left:
        return Qt::LeftDockWidgetArea;
    case BarSide::Right:
        return Qt::RightDockWidgetArea;
    }
    return Qt::BottomDockWidgetArea;
}

// Tells which way a row runs: along x for top and bottom, along y for left and right. Capture and
// apply both rely on it, so rows are read and rebuilt on the same axis.
bool isHorizontalSide(BarSide side)
{
    return side == BarSide::Top || side == BarSide::Bottom;
}

} // namespace

// All or nothing: the first bad value of any bar drops the whole state, so a caller never applies
// half an arrangement. Bars come back in stored order.
std::optional<DockState> loadDockState(const plat::appfw::Profile& profile, const QString& name,
                                       const std::vector<unsigned>& knownIds)
{
    // A missing value is an empty optional, which compares unequal to the version and is refused
    // too. So is the 0 that saveDockState leaves when it stops early.
    if (profile.profileIntValue(name, QStringLiteral("Version")) != kDockStateVersion)
        return std::nullopt;
    const std::optional<int> count = profile.profileIntValue(name, QStringLiteral("Bars"));
    if (!count || *count < 1 || *count > kMaxDockedBars)
        return std::nullopt;
    DockState state;
    std::set<unsigned> seen;
    for (int i = 0; i < *count; ++i) {
        const QString section = barSection(name, i);
        const auto value = [&](const char* entry) {
            return profile.profileIntValue(section, QString::fromLatin1(entry));
        };
        const auto id = value("BarID");
        const auto side = value("Side");
        const auto row = value("Row");
        const auto pos = value("Pos");
        const auto floating = value("Floating");
        const auto visible = value("Visible");
        const auto left = value("FloatLeft");
        const auto top = value("FloatTop");
        // Every entry is required, even those the bar's state doesn't use: a docked bar must still
        // have its float position, and a floating one its side, row and place.
        if (!id || !side || !row || !pos || !floating || !visible || !left || !top)
            return std::nullopt;
        // The side must be checked before the cast to BarSide below. Rows and places run from 0 to
        // 63, since 64 bars can't need more. The float position has no range check, so negative
        // coordinates pass.
        if (*side < 0 || *side > 3 || *row < 0 || *row >= kMaxDockedBars || *pos < 0 ||
            *pos >= kMaxDockedBars || (*floating != 0 && *floating != 1) ||
            (*visible != 0 && *visible != 1))
            return std::nullopt;
        // Ids are kept in 16 bits: a larger one names the bar of its low word.
        const unsigned barId = unsigned(*id) % 65536u;
        // Both tests use the reduced id: a stored 124960 becomes 59424 (124960 - 65536), and
        // counts as a duplicate if 59424 was already read. The insert runs only for a known id and
        // fails on the second occurrence.
        if (std::find(knownIds.begin(), knownIds.end(), barId) == knownIds.end() ||
            !seen.insert(barId).second)
            return std::nullopt;
        state.bars.push_back({barId, BarSide(*side), *row, *pos, *floating == 1, *visible == 1,
                              QPoint(*left, *top)});
    }
    return state;
}

// Nothing is rolled back on failure, but the version then no longer matches, so loadDockState
// ignores what was written. Subkeys of an earlier, longer state are not removed; the loader stops
// at "Bars" and doesn't reach them.
bool saveDockState(plat::appfw::Profile& profile, const QString& name, const DockState& state)
{
    // These are the loader's own limits on the count. An empty state is refused before anything is
    // written, which leaves the previously stored one intact.
    if (state.bars.empty() || state.bars.size() > std::size_t(kMaxDockedBars))
        return false;
    // The version goes last, so a state cut short by a refused value is never taken.
    if (!profile.writeProfileInt(name, QStringLiteral("Version"), 0) ||
        !profile.writeProfileInt(name, QStringLiteral("Bars"), int(state.bars.size())))
        return false;
    for (std::size_t i = 0; i < state.bars.size(); ++i) {
        const DockedBar& b = state.bars[i];
        const QString section = barSection(name, int(i));
        // Enumerators and flags are stored as plain integers. The entry names must match those
        // loadDockState reads, because one missing name makes it reject the state.
        const std::pair<const char*, int> values[] = {{"BarID", int(b.id)},
                                                      {"Side", int(b.side)},
                                                      {"Row", b.row},
                                                      {"Pos", b.pos},
                                                      {"Floating", b.floating},
                                                      {"Visible", b.visible},
                                                      {"FloatLeft", b.floatPos.x()},
                                                      {"FloatTop", b.floatPos.y()}};
        for (const auto& [entry, value] : values)
            if (!profile.writeProfileInt(section, QString::fromLatin1(entry), value))
                return false;
    }
    return profile.writeProfileInt(name, QStringLiteral("Version"), kDockStateVersion);
}

// The result has one entry per bar, in the order of `bars`, whose pointers must not be null. Rows
// and places are worked out in a second pass, once all docked bars are known.
DockState captureDockState(const QMainWindow* frame, const std::vector<CSizingControlBar*>& bars)
{
    DockState state;
    // Docked bars by side, then by their row's coordinate and their place along it.
    std::map<BarSide, std::map<int, std::vector<std::pair<int, std::size_t>>>> rows;
    for (const CSizingControlBar* bar : bars) {
        DockedBar b;
        b.id = bar->barId();
        // isHidden() is true only for a bar hidden explicitly, so bars of a frame that isn't on
        // screen yet still count as visible.
        b.visible = !bar->isHidden();
        b.floating = bar->isFloating();
        // A floating bar keeps the default side, row and place (bottom, 0, 0), and a docked one
        // keeps a float position of (0, 0).
        if (b.floating) {
            b.floatPos = bar->pos();
        } else {
            b.side = bar->side();
            // A hidden bar keeps the rectangle it had when it was last shown.
            const QRect g = bar->geometry();
            const bool horizontal = isHorizontalSide(b.side);
            // Bars share a row when this coordinate is exactly equal. The index stored is the one
            // the bar gets from the push_back below, so it must be taken before that call.
            rows[b.side][horizontal ? g.y() : g.x()].push_back(
                {horizontal ? g.x() : g.y(), state.bars.size()});
        }
        state.bars.push_back(b);
    }
    // The maps iterate in ascending order, which turns coordinates into numbers. Top bars at
    // (0,0), (200,0) and (0,30) become row 0 place 0, row 0 place 1 and row 1 place 0.
    for (auto& [side, byCoordinate] : rows) {
        int row = 0;
        for (auto& [coordinate, members] : byCoordinate) {
            // Pairs compare by coordinate, then by index, so bars at the same place keep the order
            // of `bars`.
            std::stable_sort(members.begin(), members.end());
            int pos = 0;
            for (const auto& member : members) {
                state.bars[member.second].row = row;
                state.bars[member.second].pos = pos++;
            }
            ++row;
        }
    }
    (void)frame;
    return state;
}

// Works in two passes: docked bars are placed first in sorted order, then floating positions and
// visibility are set. Ids without a matching bar are skipped in both.
void applyDockState(QMainWindow* frame, const std::vector<CSizingControlBar*>& bars,
                    const DockState& state)
{
    if (!frame)
        return;
    const auto barOf = [&](unsigned id) -> CSizingControlBar* {
        for (CSizingControlBar* bar : bars)
            if (bar->barId() == id)
                return bar;
        return nullptr;
    };
    // The pointers refer into state.bars, which stays unchanged for the whole call.
    std::vector<const DockedBar*> docked;
    for (const DockedBar& b : state.bars)
        if (!b.floating && barOf(b.id))
            docked.push_back(&b);
    // Sorting brings the bars of one row next to each other in place order, so the loop below
    // needs to remember only the previous bar.
    std::stable_sort(docked.begin(), docked.end(), [](const DockedBar* a, const DockedBar* b) {
        return std::tie(a->side, a->row, a->pos) < std::tie(b->side, b->row, b->pos);
    });
    // Each row's first bar starts a new row of its side; the others split their neighbour.
    const DockedBar* previous = nullptr;
    // With A and B in top row 0 and C in row 1, A is added, B splits A horizontally, and C is
    // added vertically, below them. On the left and right the directions swap. Row numbers matter
    // only for order and equality, so a gap such as 0, 2 acts like 0, 1.
    for (const DockedBar* b : docked) {
        CSizingControlBar* bar = barOf(b->id);
        bar->setFloating(false);
        const bool horizontal = isHorizontalSide(b->side);
        if (previous && previous->side == b->side && previous->row == b->row)
            frame->splitDockWidget(barOf(previous->id), bar,
                                   horizontal ? Qt::Horizontal : Qt::Vertical);
        else
            frame->addDockWidget(areaOf(b->side), bar, horizontal ? Qt::Vertical : Qt::Horizontal);
        previous = b;
    }
    for (const DockedBar& b : state.bars) {
        CSizingControlBar* bar = barOf(b.id);
        if (!bar)
            continue;
        if (b.floating) {
            bar->setFloating(true);
            // Only the position is stored, so the size comes from the bar's floating mode. The bar
            // must float first, as the dock layout dictates the geometry of a docked one.
            bar->setGeometry(QRect(b.floatPos, bar->sizeFor(BarMode::Floating)));
        }
        // Applied to docked and floating bars alike, after all placing is done, so the stored
        // visibility has the last word.
        bar->setVisible(b.visible);
    }
}

} // namespace qm::panes
