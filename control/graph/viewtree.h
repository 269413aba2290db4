// SPDX-License-Identifier: MIT
// ArViewTree: one control view's tree of tree nodes over the graph, with the view's expansion
// and selection state, the lists of tree nodes whose expansion changed since the last commit, and
// the show-edits switch. Created by the graph (IArGraphViews::CreateView).
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "control/interfaces/nodeflags.h"
#include "control/interfaces/viewevents.h"
#include "control/interfaces/viewtree.h"
#include "control/graph/graphstore.h"
#include "platform/com/object.h"

namespace arbrix {

class ArGraph;
class ArSelectedNodes;

class ArViewTree : public plat::com::Object<ArViewTree, IArView, IArNodeFlags, IArViewTree> {
public:
    ArViewTree();
    ~ArViewTree() override;

    // IArView
    HRESULT SelectedNodes(IArSelectedNodes** nodes) override;
    HRESULT Connect(IUnknown* walker) override;
    HRESULT Disconnect() override;

    // IArNodeFlags
    HRESULT GetNodeFlags(LONG node, LONG* flags) override;
    HRESULT SetNodeFlags(LONG node, LONG mask, BOOL set) override;
    HRESULT IsValidNode(LONG node) override;

    // IArViewTree
    HRESULT ExpandNode(LONG treeNode, bool expand) override;
    HRESULT ExpandPath(LONG treeNode) override;
    HRESULT FindVisibleNode(LONG treeNode, LONG* visible) override;
    HRESULT VisibleAncestor(LONG treeNode, LONG* ancestor) override;
    HRESULT FirstChild(LONG treeNode, LONG* child, BYTE* expanded, BYTE* leaf) override;
    HRESULT FirstNode(LONG* treeNode, LONG* state) override;
    HRESULT FirstParentLink(LONG treeNode, LONG* link) override;
    HRESULT LastChild(LONG treeNode, LONG* child, BYTE* expanded, BYTE* leaf) override;
    HRESULT LastParentLink(LONG treeNode, LONG* link) override;
    HRESULT NextNode(LONG treeNode, LONG* next, LONG* state) override;
    HRESULT NextClone(LONG treeNode, LONG* clone) override;
    HRESULT NextSibling(LONG treeNode, LONG* sibling, BYTE* expanded, BYTE* leaf) override;
    HRESULT VisibleChildCount(LONG treeNode, LONG* count) override;
    HRESULT ExpandedChildCount(LONG treeNode, LONG* count) override;
    HRESULT GetNodeCount(LONG* count) override;
    HRESULT ParentLinkCount(LONG treeNode, LONG* count) override;
    HRESULT CloneCount(LONG treeNode, LONG* count) override;
    HRESULT ParentTreeNode(LONG treeNode, LONG* parent) override;
    HRESULT PrevSibling(LONG treeNode, LONG* sibling, BYTE* expanded, BYTE* leaf) override;
    HRESULT PrevClone(LONG treeNode, LONG* clone) override;
    HRESULT GetRoot(LONG* treeNode, BYTE* expanded, BYTE* leaf) override;
    HRESULT GetNodeInfo(LONG treeNode, NodeInfoHandle* handle) override;
    HRESULT GetNodeState(LONG treeNode, LONG* state) override;
    HRESULT GetExpandState(LONG treeNode, BYTE* expanded, BYTE* leaf) override;
    HRESULT SetShowEdits(BYTE showEdits) override;
    HRESULT ShowCloneNodes(LONG treeNode, bool show) override;

    // What the walker of this module asks about a whole family or the changed tree nodes, in
    // one call instead of a call (and a check of the tree node) per question: a large tree's
    // layout asks it of every node. The answers are those of the interface's calls named.
    struct FamilyMember {
        LONG link = 0;             // FirstChild/NextSibling (LastChild/PrevSibling)
        LONG expandedChildren = 0; // ExpandedChildCount
        NodeInfoHandle handle = 0; // GetNodeInfo
        BYTE expanded = 0;
        BYTE leaf = 0;
    };
    // The children of `treeNode` in order into `out` (grown as needed, never shrunk); their
    // count, 0 for a tree node the view does not hold.
    std::size_t family(LONG treeNode, bool forward, std::vector<FamilyMember>& out);
    struct ChangedNode {
        LONG link = 0; // FirstNode/NextNode
        LONG state = 0;
        LONG parent = 0;           // ParentTreeNode, else FirstParentLink, else the link itself
        NodeInfoHandle handle = 0; // GetNodeInfo of the link
        NodeInfoHandle parentHandle = 0; // and of `parent`
    };
    // The changed tree nodes after `after` (0: from the first), at most `capacity` of them into
    // `out`; their count, less than `capacity` once the last is given.
    std::size_t changedNodes(LONG after, ChangedNode* out, std::size_t capacity);

    // What the graph tells its view trees.
    void attach(ArGraph* graph, int index)
    {
        m_graph = graph;
        m_index = index;
        forgetWalks();
    }
    void detachGraph()
    {
        m_graph = nullptr;
        forgetWalks();
    }
    int index() const { return m_index; }
    void setIndex(int index)
    {
        m_index = index;
        forgetWalks();
    }
    IArNodeInfo* walkerInfo() const { return m_walkerInfo.get(); }
    void beginCommit();
    void endCommit();
    void linkRemoving(LONG link);
    void linkDeleting(LONG link);
    void linkDeleted(LONG link);
    void nodeDeleted(LONG node);
    void parentLinkAdded(LONG newLink, LONG firstLink);
    void graphCleared();
    HRESULT canDiscard(LONG link, bool* answer);
    // The list a link entry sits in is emptied when its record goes.
    void forgetLink(LONG link);

private:
    internal::GraphStore* store() const;
    bool validLink(LONG link) const;
    LONG flagsOf(LONG link) const;
    LONG& ownFlags(LONG link);
    void setFlags(LONG link, LONG mask, bool set);
    void answerChild(LONG link, LONG* child, BYTE* expanded, BYTE* leaf);
    HRESULT neighbour(LONG treeNode, bool child, bool forward, LONG* out, BYTE* expanded,
                      BYTE* leaf);
    void expandState(LONG link, BYTE* expanded, BYTE* leaf);
    bool isLeaf(LONG link);
    bool isLeaf(const internal::GraphStore& s, LONG link) const;
    // Whether a link with these flags (the graph's and this view's) is shown expanded.
    bool shownExpanded(LONG flags) const
    {
        return ((flags & internal::kLinkExpanded) != 0) !=
               (!m_showEdits && (flags & internal::kLinkToggled));
    }
    // The children of graph node `node` less the removed ones at the end of its list.
    static LONG childrenNotRemoved(const internal::GraphStore& s, LONG node);
    void listAppend(bool listA, LONG link);
    void listRemove(LONG link);
    // The tree node above the valid link `treeNode` (its parent's expanded occurrence while
    // that is not removed), 0 when there is none.
    LONG expandedParent(const internal::GraphStore& s, LONG treeNode) const;
    // The expanded link into `node` that is not removed, 0 when there is none.
    LONG expandedInto(const internal::GraphStore& s, LONG node) const;
    bool cycleCheckPasses(LONG treeNode);
    bool expandedAncestor(LONG node, LONG of, bool& above);
    bool expansionLoopFree();
    // The walk of FindVisibleNode from `treeNode` toward the root, one step at a time; it adds
    // its steps to m_walkDebt.
    HRESULT walkToRoot(LONG treeNode, LONG* visible);

    // What FindVisibleNode's walk from a tree node finds: whether it reaches the root, the last
    // parent it chose on the way where a node was not expanded (0 for none), and its steps.
    struct WalkMemo {
        LONG gen = 0; // m_walksGen when found
        LONG chosen = 0;
        LONG steps = 0;
        bool reached = false;
    };
    // The walk from `treeNode` as remembered, finishing and remembering what is not known yet;
    // false when the walk meets a choice at a node on a cycle, which a remembered answer cannot
    // stand for.
    bool rememberedWalk(LONG treeNode, WalkMemo& result);
    // Whether m_onCycle holds for the graph as it is, finding the cycles again once the walks
    // made without them have cost about as much as finding them.
    bool cyclesKnown();
    void findCycles();
    void forgetWalks()
    {
        m_walksShape = 0;
        m_cyclesRisk = 0;
        m_walkDebt = 0;
    }
    LONG stateCode(LONG link);
    LONG walkChanged(LONG fromPos, bool startOfB, LONG* state, bool first);

    ArGraph* m_graph = nullptr; // not owned: the graph holds its view trees
    int m_index = -1;
    plat::com::ComPtr<IArNodeInfo> m_walkerInfo;
    plat::com::ComPtr<IArViewEvents> m_viewEvents;
    plat::com::ComPtr<ArSelectedNodes> m_selected;
    internal::PendingList m_listA; // expanded since the last commit
    internal::PendingList m_listB; // collapsed since the last commit
    BYTE m_showEdits = 1;
    // ShowCloneNodes' lists, kept between calls: every link that goes at a commit asks for it.
    std::vector<LONG> m_clones;
    std::vector<LONG> m_cloneStack;
    // Walks toward the root, remembered by link id while the graph's shape count stays
    // m_walksShape: a tree read whole asks about every node, and a deep chain would walk its
    // depth for each. A walk's choices at a node off every cycle depend on nothing the walk met
    // before, so what it found from a link holds wherever a later walk reaches that link.
    std::vector<WalkMemo> m_walks;
    LONG m_walksGen = 0;
    LONG m_walksShape = 0;
    std::vector<std::pair<LONG, LONG>> m_walkPath; // link, parent chosen there (0: expanded)
    // Nodes on a cycle of the graph by id, found while the store's cycle count was m_cyclesRisk.
    std::vector<char> m_onCycle;
    LONG m_cyclesRisk = 0;
    std::size_t m_walkDebt = 0;
    // The store's expansion risk count when this view's expanded parents were last known to form
    // no loop (0: not known), and the steps walked by expansion checks since it was looked for.
    LONG m_loopFreeRisk = 0;
    std::size_t m_loopDebt = 0;
    std::vector<LONG> m_downStack; // child links still to look at, one per level
};

} // namespace arbrix
