// SPDX-License-Identifier: MIT
// The view tree: one per control view, it shows the graph (where a node may have several
// parents) as a tree of tree nodes. A tree node is a link id: the occurrence of the link's child
// under the link's parent; the root's tree node is the root link. A multi-parent node has one
// tree node per parent link (its clones), at most one of them expanded per view.
//
//   ComPtr<IUnknown> unk;
//   graphViews->CreateView(unk.put());
//   ComPtr<IArView> view = unk.as<IArView>();
//   view->Connect(walker);                       // the walker's IArNodeInfo and IArViewEvents
//   ComPtr<IArViewTree> tree = unk.as<IArViewTree>();
//   LONG root, child; BYTE expanded, leaf;
//   tree->GetRoot(&root, &expanded, &leaf);
//   for (HRESULT h = tree->FirstChild(root, &child, &expanded, &leaf); h == S_OK;
//        h = tree->NextSibling(child, &child, &expanded, &leaf))
//       visit(child);
//
// Navigation answers 0 and S_FALSE where nothing exists. Expanded and Leaf are 0 or 1.
#pragma once

#include "arbrix/collections.h"
#include "control/interfaces/nodeinfo.h"

namespace arbrix {

// State codes of FirstNode/NextNode.
enum ViewTreeNodeState : LONG {
    kTreeNodeExpanded = 1,  // expansion changed to expanded
    kTreeNodeCollapsed = 2, // expansion changed to collapsed
    kTreeNodeNew = 3,       // a new link, collapsed
    kTreeNodeRemoved = 4,   // a link removed since the last commit
    kTreeNodeNewExpanded = 5,
};

struct IArViewTree : IUnknown {
    QM_INTERFACE(IUnknown, "D94E6EEA-E650-11D2-814A-00C04F6D8726");

    // Expands (collapsing the node's clone that was expanded) or collapses the tree node.
    // Refusals carry no error information: 0x80044005 under MainParentMode for a tree node that
    // is not the node's first parent link, 0x80040423 when expanding would enter a cycle.
    virtual HRESULT ExpandNode(LONG treeNode, bool expand) = 0;
    // Does nothing.
    virtual HRESULT ExpandPath(LONG treeNode) = 0;
    // The tree node itself when it is reached through expanded tree nodes, else an expanded path
    // to the root through its clones; E_HANDLE and 0 when none exists.
    virtual HRESULT FindVisibleNode(LONG treeNode, LONG* visible) = 0;
    // The nearest expanded ancestor; `ancestor` comes in as the default (0: the root tree node).
    virtual HRESULT VisibleAncestor(LONG treeNode, LONG* ancestor) = 0;
    virtual HRESULT FirstChild(LONG treeNode, LONG* child, BYTE* expanded, BYTE* leaf) = 0;
    // The first tree node whose link or expansion changed since the last commit.
    virtual HRESULT FirstNode(LONG* treeNode, LONG* state) = 0;
    // The first parent link of the tree node's parent node.
    virtual HRESULT FirstParentLink(LONG treeNode, LONG* link) = 0;
    virtual HRESULT LastChild(LONG treeNode, LONG* child, BYTE* expanded, BYTE* leaf) = 0;
    virtual HRESULT LastParentLink(LONG treeNode, LONG* link) = 0;
    virtual HRESULT NextNode(LONG treeNode, LONG* next, LONG* state) = 0;
    // The next tree node of the same node.
    virtual HRESULT NextClone(LONG treeNode, LONG* clone) = 0;
    virtual HRESULT NextSibling(LONG treeNode, LONG* sibling, BYTE* expanded, BYTE* leaf) = 0;
    virtual HRESULT VisibleChildCount(LONG treeNode, LONG* count) = 0;
    virtual HRESULT ExpandedChildCount(LONG treeNode, LONG* count) = 0;
    // The number of changed tree nodes FirstNode/NextNode walk.
    virtual HRESULT GetNodeCount(LONG* count) = 0;
    virtual HRESULT ParentLinkCount(LONG treeNode, LONG* count) = 0;
    virtual HRESULT CloneCount(LONG treeNode, LONG* count) = 0;
    // The tree node under which the parent node is expanded in this view.
    virtual HRESULT ParentTreeNode(LONG treeNode, LONG* parent) = 0;
    virtual HRESULT PrevSibling(LONG treeNode, LONG* sibling, BYTE* expanded, BYTE* leaf) = 0;
    virtual HRESULT PrevClone(LONG treeNode, LONG* clone) = 0;
    virtual HRESULT GetRoot(LONG* treeNode, BYTE* expanded, BYTE* leaf) = 0;
    // This view's walker record of the tree node; E_HANDLE (no error information) for an invalid
    // link.
    virtual HRESULT GetNodeInfo(LONG treeNode, NodeInfoHandle* handle) = 0;
    // The tree node's state bits; a non-zero incoming `state` first lets a managed node ask the
    // host for pending children.
    virtual HRESULT GetNodeState(LONG treeNode, LONG* state) = 0;
    virtual HRESULT GetExpandState(LONG treeNode, BYTE* expanded, BYTE* leaf) = 0;
    // 1: navigation follows the edited structure; 0: the committed one.
    virtual HRESULT SetShowEdits(BYTE showEdits) = 0;
    // Marks (or unmarks) every clone of the tree node's node and their subtrees.
    virtual HRESULT ShowCloneNodes(LONG treeNode, bool show) = 0;
};

// The view tree's own face.
struct IArView : IUnknown {
    QM_INTERFACE(IUnknown, "D94E6EEF-E650-11D2-814A-00C04F6D8726");

    // The view's selected nodes; the caller owns the reference.
    virtual HRESULT SelectedNodes(IArSelectedNodes** nodes) = 0;
    // Binds the walker (its IArNodeInfo and IArViewEvents, else 16386) and adds this view's
    // per-link records; 16389 when the view belongs to no graph.
    virtual HRESULT Connect(IUnknown* walker) = 0;
    // Removes this view's records and leaves the graph; the last view to go disconnects the
    // graph from its data.
    virtual HRESULT Disconnect() = 0;
};

} // namespace arbrix
