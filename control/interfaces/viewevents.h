// SPDX-License-Identifier: MIT
// IArViewEvents: what a view tree tells its walker about changes of the graph. Tree nodes are
// link ids (the root's is the root link).
#pragma once

#include "platform/com/unknown.h"

namespace arbrix {

struct IArViewEvents : IUnknown {
    QM_INTERFACE(IUnknown, "D94E6EF0-E650-11D2-814A-00C04F6D8726");

    // Whether the tree node may be discarded (its managed node evicted): the walker refuses
    // nodes it is showing.
    virtual HRESULT CanDiscardNode(LONG treeNode, bool* canDiscard) = 0;
    // The graph was cleared and has a new root.
    virtual HRESULT GraphCleared() = 0;
    // A commit is starting (false) or has ended (true).
    virtual HRESULT EditsCommitted(bool committed) = 0;
    // The tree node's link was freed.
    virtual HRESULT LinkRemoved(LONG treeNode) = 0;
    // The tree node's link is about to be freed.
    virtual HRESULT LinkRemoving(LONG treeNode) = 0;
};

} // namespace arbrix
