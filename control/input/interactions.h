// SPDX-License-Identifier: MIT
// The input handler's table of interactions: which action a mouse gesture (a mouse event with an
// exact key state) triggers, in the order the records were added.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "arbrix/typelib.h"

namespace arbrix {

struct InteractionRecord {
    LONG action = 0;     // ArInteractions
    LONG mouseEvent = 0; // ArMouseEvents
    LONG keyState = 0;   // ArMouseButtonMasks | ArShiftMasks
    friend bool operator==(const InteractionRecord&, const InteractionRecord&) = default;
};

class InteractionList {
public:
    InteractionList();

    // The action of the first record whose mouse event and key state both equal the arguments
    // (no masking), or nullopt.
    std::optional<LONG> find(LONG mouseEvent, LONG keyState) const;
    // Appends a record; false when memory ran out (the list is unchanged).
    bool append(const InteractionRecord& record) noexcept;
    // Removes every record of `action`.
    void removeAction(LONG action);
    void clear() { m_records.clear(); }

    std::span<const InteractionRecord> records() const { return m_records; }

private:
    std::vector<InteractionRecord> m_records;
};

// The tables the Windows and Tessel UI modes load, in load order.
std::span<const InteractionRecord> windowsModeInteractions();
std::span<const InteractionRecord> tesselModeInteractions();

} // namespace arbrix
