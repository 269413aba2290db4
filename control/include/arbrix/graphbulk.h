// SPDX-License-Identifier: MIT
// IArGraphBulk: how a tree reader builds a large tree on the graph without hanging every record
// under a temporary node first. Records are made with no parent; the file's links then hang
// them in place, and one pass at the end discards the records no link brought to the root, with
// the same NodeOrphaned reports, in the same order, as cutting them loose one by one would give.
//
//   ComPtr<IArGraphBulk> bulk = graph.as<IArGraphBulk>();   // null: use AddChild as before
//   NodeId n = 0;
//   bulk->AddLooseNode(&n);                 // no parent yet; its id comes as AddChild's would
//   graph->AddLink(parent, n, &link);       // the first parent
//   bulk->DiscardUnreached(ids, count);     // the loose records still unreached go, in order
#pragma once

#include "arbrix/typelib.h"
#include "platform/com/unknown.h"

namespace arbrix {

struct IArGraphBulk : IUnknown {
    QM_INTERFACE(IUnknown, "8731E5C1-524B-48EA-88BE-0D3E2CC28881");

    // A new node with no parent link, pending like any structural edit until the commit. Its
    // first parent link starts collapsed. S_FALSE and no node where the graph expands main
    // parents only: make the node under a parent instead.
    virtual HRESULT AddLooseNode(NodeId* node) = 0;
    // Of the `count` ids, those still nodes that no chain of parent links brings to the root are
    // discarded as orphans (NodeOrphaned each, in the order given); the root and ids that are no
    // nodes are passed over.
    virtual HRESULT DiscardUnreached(const NodeId* nodes, LONG count) = 0;
    // The root's only child becomes the root with its branch as it stands, as a reset to that
    // child would leave the graph before the branch is built again: the old root and both its
    // links go, a fresh root link takes the child's old parent link's place, every view starts
    // afresh from the new root, free ids go out in rising order again. S_FALSE and no change
    // where that cannot stand for such a reset: the root has another child, a further parent or
    // none, edits wait for a commit, or nodes are spotlighted or managed.
    virtual HRESULT RootChildTakesPlace() = 0;
    // CommitEdits, with the views leaving its layout to RootChildTakesPlace, called next: the
    // views lay the tree out from the new root then, once. Where it does not follow (it refuses,
    // or is not called), a view lays the whole tree out at its next pass.
    virtual HRESULT CommitEditsBeforeRootChildTakesPlace() = 0;
};

} // namespace arbrix
