// SPDX-License-Identifier: MIT
// IArGraph: the tree structure (nodes, links, the root, managed nodes, pending children, copies
// of subtrees), its event interface IArGraphEvents, and the extended interface IArGraph2.
//
// Structural edits are recorded at once but take effect for the views at CommitEdits:
//
//   NodeId child;
//   graph->AddChild(root, Variant(), &child);
//   graph->RemoveNode(other);                  // links marked removed, still readable
//   graph->CommitEdits();                      // removals take effect, orphans go, one repaint
//
// IArGraph2 sits beside IArGraph on the same object:
//
//   ComPtr<IArGraph2> g2 = graph.as<IArGraph2>();
//   g2->ReserveNodeId(n);                      // n is not handed to another node
//   g2->RemoveNode(n);                         // n goes alone; its children join its parents
//   g2->CommitEdits();
//   g2->AddChildWithId(parent, n, Variant(), &child);   // child == n
#pragma once

#include "arbrix/collections.h"
#include "arbrix/typelib.h"
#include "platform/com/dispatch.h"

namespace arbrix {

// Dispatch ids of IArGraph.
enum ArGraphDispIds : DISPID {
    dispidAddChild = 3,
    dispidAddLink = 4,
    dispidClear = 113,
    dispidCommitEdits = 22,
    dispidGetLinkBetween = 40,
    dispidGetParentChild = 44,
    dispidInsertChild = 57,
    dispidRemoveDescendents = 114,
    dispidRemoveLink = 115,
    dispidRemoveNode = 116,
    dispidMoveChild = 137,
    dispidMoveParent = 138,
    dispidMoveParentToFront = 164,
    dispidFirstChild = 16,
    dispidChildCount = 17,
    dispidData = 25,
    dispidLastChild = 169,
    dispidLastParent = 66,
    dispidLinks = 76,
    dispidMainParentMode = 78,
    dispidMaxManagedNodes = 81,
    dispidNextChild = 167,
    dispidNextParent = 86,
    dispidNodes = 89,
    dispidFirstParent = 101,
    dispidParentCount = 102,
    dispidPendingChildren = 104,
    dispidPrevChild = 168,
    dispidPrevParent = 106,
    dispidRoot = 118,
    dispidMoveLink = 178,
    dispidGetLinkBetweenVariant = 188,
    dispidGetParentChildVariant = 189,
    dispidIsManagedNode = 190,
    dispidGetManagedNodeCount = 191,
    dispidCopySubTree = 193,
};

// Dispatch ids of the events of IArGraphEvents (a dispinterface: sinks are IDispatch, called
// with DISPATCH_METHOD). RemovingNode and ProvideChildren pass the node as VT_I4 and the answer
// as VT_BYREF|VT_BOOL; NodeOrphaned passes the node alone.
enum ArGraphEventDispIds : DISPID {
    dispidRemovingNode = 117,
    dispidProvideChildren = 108,
    dispidNodeOrphaned = 219,
};

// Node flag word bits beyond the spotlight masks of the type library.
inline constexpr LONG kNodeLeaf = 0x1000; // reported only, never stored
inline constexpr LONG kNodeManaged = 0x4000;
inline constexpr LONG kNodePendingChildren = 0x8000;
inline constexpr LONG kNodeSurrogate = 0x100000;

// Every failure answers 0x80040000 plus a message id of the module (see ArErrorConstants) with
// error information; invalid ids answer arInvalidNodeID (8194) or arInvalidLinkID (8195).
// Getters of a neighbour answer 0 where there is none.
struct IArGraph : IDispatch {
    using Base = IDispatch;
    static constexpr IID iid = IID_IArGraph;

    // A new node as Parent's last child. Managed counts when it is a true VT_BOOL (or a
    // reference to one); when no room can be made for a managed node, S_OK with NewChild 0.
    virtual HRESULT AddChild(NodeId parent, const plat::com::Variant& managed,
                             NodeId* newChild) = 0;
    // A further link: the last child of From and the last parent of To. No cycle check.
    virtual HRESULT AddLink(NodeId fromNode, NodeId toNode, LinkId* link) = 0;
    // Removes every node and link and makes a new root; fires nothing.
    virtual HRESULT Clear() = 0;
    // The recorded edits take effect: removed links go, orphaned nodes are discarded (each with
    // NodeOrphaned), and the sinks get one InvalidateView when anything changed.
    virtual HRESULT CommitEdits() = 0;
    // The link From to To; From 0 with To the root gives the root link.
    virtual HRESULT GetLinkBetween(NodeId fromNode, NodeId toNode, LinkId* link) = 0;
    // The link's ends (From 0 for the root link).
    virtual HRESULT GetParentChild(LinkId link, NodeId* fromNode, NodeId* toNode) = 0;
    // A new node as Parent's child in front of Sibling.
    virtual HRESULT InsertChild(NodeId parent, NodeId sibling, const plat::com::Variant& managed,
                                NodeId* newChild) = 0;
    // Removes every link reachable from Node, Node's own parent links included.
    virtual HRESULT RemoveDescendents(NodeId node) = 0;
    virtual HRESULT RemoveLink(LinkId link) = 0;
    // Removes every parent and child link of Node; descendants without another way to the root
    // go at the commit.
    virtual HRESULT RemoveNode(NodeId node) = 0;
    // Child1 moves in front of Child2 among Parent's children.
    virtual HRESULT MoveChild(NodeId parent, NodeId child1, NodeId child2) = 0;
    // Parent1 moves in front of Parent2 among Child's parents.
    virtual HRESULT MoveParent(NodeId child, NodeId parent1, NodeId parent2) = 0;
    // Parent becomes Child's first (main) parent.
    virtual HRESULT MoveParentToFront(NodeId child, NodeId parent) = 0;
    // May first ask the host for a managed node's pending children (ProvideChildren).
    virtual HRESULT get_FirstChild(NodeId parent, NodeId* node) = 0;
    virtual HRESULT get_ChildCount(NodeId parent, LONG* count) = 0;
    // The connected node data component; the caller owns the reference.
    virtual HRESULT get_Data(IDispatch** data) = 0;
    virtual HRESULT get_LastChild(NodeId parent, NodeId* node) = 0;
    virtual HRESULT get_LastParent(NodeId child, NodeId* node) = 0;
    // The caller owns the collection reference.
    virtual HRESULT get_Links(IArGraphLinks** links) = 0;
    virtual HRESULT get_MainParentMode(VARIANT_BOOL* mode) = 0;
    virtual HRESULT put_MainParentMode(VARIANT_BOOL mode) = 0;
    virtual HRESULT get_MaxManagedNodes(LONG* limit) = 0;
    // Trims the managed nodes to the new limit; S_FALSE when vetoes kept more (the limit is then
    // the number kept); negative: arInvalidArg.
    virtual HRESULT put_MaxManagedNodes(LONG limit) = 0;
    virtual HRESULT get_NextChild(NodeId parent, NodeId curChild, NodeId* node) = 0;
    virtual HRESULT get_NextParent(NodeId child, NodeId curParent, NodeId* node) = 0;
    virtual HRESULT get_Nodes(IArGraphNodes** nodes) = 0;
    // The first (main) parent; 0 for the root.
    virtual HRESULT get_FirstParent(NodeId child, NodeId* node) = 0;
    // 0 for the root.
    virtual HRESULT get_ParentCount(NodeId child, LONG* count) = 0;
    virtual HRESULT get_PendingChildren(NodeId node, VARIANT_BOOL* pending) = 0;
    // Only for managed nodes (else arInvalidArg) other than the root (arCantUseRoot).
    virtual HRESULT put_PendingChildren(NodeId node, VARIANT_BOOL pending) = 0;
    virtual HRESULT get_PrevChild(NodeId parent, NodeId curChild, NodeId* node) = 0;
    virtual HRESULT get_PrevParent(NodeId child, NodeId curParent, NodeId* node) = 0;
    virtual HRESULT get_Root(NodeId* node) = 0;
    // The link's parent end moves to From; arCyclicOrphanSubtreeNotAllowed when From can reach
    // the root only through the link's own child (nothing changes then).
    virtual HRESULT MoveLink(LinkId link, NodeId fromNode) = 0;
    // As GetLinkBetween, written in the caller's variant type (I4, I2, R4, R8, a reference to
    // one of them, or VT_EMPTY, which becomes VT_I4); other types: arFail.
    virtual HRESULT GetLinkBetweenVariant(NodeId fromNode, NodeId toNode,
                                          plat::com::Variant* link) = 0;
    virtual HRESULT GetParentChildVariant(LinkId link, plat::com::Variant* fromNode,
                                          plat::com::Variant* toNode) = 0;
    // 1 for a managed node, else 0.
    virtual HRESULT IsManagedNode(NodeId node, BOOL* managed) = 0;
    virtual HRESULT GetManagedNodeCount(LONG* count) = 0;
    // Copies srcNode's subtree under destParent of destGraph (null: this graph), node and link
    // data included. Nothing is committed.
    virtual HRESULT CopySubTree(NodeId srcNode, NodeId destParentNodeId, IDispatch* destGraph) = 0;
};

// The graph's extended interface: creation under kept ids for undo and redo. Taking a node out
// alone and bringing it back under the same id:
//
//   auto g2 = graph.as<IArGraph2>();        // QueryInterface on the graph object
//   g2->ReserveNodeId(node);                // the id stays out of reuse
//   g2->RemoveNode(node);                   // alone: its children join its former parents
//   g2->CommitEdits();
//   g2->AddChildWithId(parent, node, Variant(), &back);   // back == node
//   g2->ReleaseNodeId(node);                // when no record will bring it back any more
struct IArGraph2 : IArGraph {
    using Base = IArGraph;
    static constexpr IID iid = IID_IArGraph2;

    // As AddChild, but the child gets `id` (0: a fresh id); NewChild is exactly `id`. When a node
    // with that id exists, it gets Parent as a further parent. NewChild 0 means no node was made.
    virtual HRESULT AddChildWithId(NodeId parent, NodeId id, const plat::com::Variant& managed,
                                   NodeId* newChild) = 0;
    // The same in front of Sibling.
    virtual HRESULT InsertChildWithId(NodeId parent, NodeId sibling, NodeId id,
                                      const plat::com::Variant& managed, NodeId* newChild) = 0;
    // Keeps `id` from being handed to another node until ReleaseNodeId. RemoveNode of the node
    // named by the last ReserveNodeId, with no structural edit in between, removes it alone and
    // joins its children to its former parents.
    virtual HRESULT ReserveNodeId(NodeId id) = 0;
    // The id may be handed out again once no node holds it.
    virtual HRESULT ReleaseNodeId(NodeId id) = 0;
    // Removes every node and link and leaves a single root with `id`.
    virtual HRESULT ResetToRoot(NodeId id) = 0;
    // Whether OtherParent (a parent of Node) reaches the root only through Node, i.e. it lies in
    // Node's own branch. The answer goes to both outputs (VT_BOOL and TRUE/FALSE); Parent is the
    // parent through which Node is shown (0 for none) and must be valid when given.
    virtual HRESULT TestDuplicateParent(NodeId node, NodeId otherParent, NodeId parent,
                                        plat::com::Variant* result, BOOL* answer) = 0;
};

} // namespace arbrix
