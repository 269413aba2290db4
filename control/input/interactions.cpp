// SPDX-License-Identifier: MIT
#include "control/input/interactions.h"

#include <algorithm>
#include <new>

namespace arbrix {
namespace {

// The masks as plain numbers, so that button and key bits combine.
constexpr LONG kLeft = arLeftButton;
constexpr LONG kShift = arShift;
constexpr LONG kCtrl = arCtrl;
constexpr LONG kAlt = arAlt;

// clang-format off
constexpr InteractionRecord kWindowsMode[] = {
    {arDragTree, arMouseMove, kLeft | kShift},
    {arDragAndDrop, arMouseMove, kLeft},
    {arStretchChange, arMouseMove, kLeft | kAlt},
    {arSelection, arLeftClick, 0},
    {arSelection, arLeftClick, kAlt},
    {arExtendSelection, arLeftClick, kCtrl},
    {arMoveToCenter, arLeftClick, kShift},
};

constexpr InteractionRecord kTesselMode[] = {
    {arDragTree, arMouseMove, kLeft},
    {arDragTree, arMouseMove, kLeft | kCtrl},
    {arDragAndDrop, arMouseMove, kLeft | kShift},
    {arStretchChange, arMouseMove, kLeft | kAlt},
    {arSelection, arLeftClick, kShift},
    {arExtendSelection, arLeftClick, kShift | kCtrl},
    {arMoveToCenter, arLeftClick, 0},
    {arMoveToCenter, arLeftClick, kAlt},
    {arMoveToCenter, arLeftClick, kCtrl},
};
// clang-format on

} // namespace

InteractionList::InteractionList()
{
    // A fresh table has room for a mode's defaults and a host's own set without growing; a
    // table that cannot get that room still works and grows on demand.
    try {
        m_records.reserve(20);
    } catch (const std::bad_alloc&) {
    }
}

std::optional<LONG> InteractionList::find(LONG mouseEvent, LONG keyState) const
{
    for (const InteractionRecord& r : m_records)
        if (r.mouseEvent == mouseEvent && r.keyState == keyState)
            return r.action;
    return std::nullopt;
}

bool InteractionList::append(const InteractionRecord& record) noexcept
{
    try {
        m_records.push_back(record);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void InteractionList::removeAction(LONG action)
{
    std::erase_if(m_records, [action](const InteractionRecord& r) { return r.action == action; });
}

std::span<const InteractionRecord> windowsModeInteractions() { return kWindowsMode; }
std::span<const InteractionRecord> tesselModeInteractions() { return kTesselMode; }

} // namespace arbrix
