// SPDX-License-Identifier: MIT
// State of one nearest-node search of ArMath (FnnBegin .. FnnNext).
#pragma once

#include <vector>

#include "arbrix/typelib.h"
#include "control/geometry/moebius.h"

namespace arbrix::internal {

// The search keeps two candidate nodes; a slot marked exhausted has nothing left to expand.
struct FnnSlot {
    TreeNodeId id = 0;
    Complex position{};
    bool exhausted = false;
};

struct FnnIterator {
    std::vector<TreeNodeId> expanded; // nodes whose children the search has looked at
    FnnSlot a, b;
    Moebius toQuery; // carries the query point to the origin
    Complex query{}; // the query point in the layout frame

    // Squared distance of a layout point from the query, in the query's frame.
    double distance(Complex p) const { return std::norm(toQuery.Apply(p)); }
    bool wasExpanded(TreeNodeId id) const;
};

} // namespace arbrix::internal
