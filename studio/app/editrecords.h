// SPDX-License-Identifier: MIT
// The undo records of the tree's structural edits: nodes made (Add Child, Insert Sibling, the
// pastes, Paste as Duplicates, Insert Parent, a new root), moved among their siblings, and taken
// out (Delete Only, Delete Branch, Cut, Remove Duplicate, clearing the tree), and the record that
// selects a node with its step. Every record keeps the ids of the nodes it makes or removes, so
// a redo or an undo brings a node back under the id later steps know it by.
//
//   UndoManager& undo = doc.undoManager();
//   undo.BeginStep(187, 188);                              // "&Undo Add Child"
//   auto add = std::make_unique<AddChildRecord>(parent);
//   AddChildRecord* made = add.get();
//   undo.AddRecord(std::move(add));                        // applied: the child exists
//   undo.AddRecord(std::make_unique<SelectNodeRecord>(made->GetNode(), parent));
//
// A record that holds a snapshot block (snapshot text in global memory) owns it and frees it
// with the record; a block handed to a constructor becomes the record's.
#pragma once

#include <QSet>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

#include "arbrix/typelib.h"
#include "platform/com/variant.h"
#include "platform/ole/dataobject.h"
#include "studio/app/undomanager.h"

namespace qm::studio {

using arbrix::NodeId;

namespace internal {

// Owns a global memory block (GlobalFree when reset or destroyed).
class SnapshotBlock {
public:
    SnapshotBlock() = default;
    explicit SnapshotBlock(HGLOBAL block)
        : m_block(block)
    {}
    ~SnapshotBlock() { reset(); }
    SnapshotBlock(const SnapshotBlock&) = delete;
    SnapshotBlock& operator=(const SnapshotBlock&) = delete;

    HGLOBAL get() const { return m_block; }
    explicit operator bool() const { return m_block != nullptr; }
    // Frees the held block and takes `block`.
    void reset(HGLOBAL block = nullptr);

private:
    HGLOBAL m_block = nullptr;
};

// A link and where it stands: the parent and child it joins, the child's next sibling under
// that parent (0: the last child), the parent that follows this one among the child's parents
// (0: the last), its colour, style and thickness, and whether the child is shown expanded
// under that parent.
struct LinkCapture {
    NodeId parent = 0;
    NodeId child = 0;
    NodeId nextSibling = 0;
    NodeId nextParent = 0;
    bool expanded = true;
    OLE_COLOR color = 0;
    LONG style = 0;
    LONG thickness = 0;
};

// The properties of one node; image keys as the control reports them.
struct NodeCapture {
    QString text;
    QString text2;
    QString toolTip;
    QString tag;
    OLE_COLOR fillColor = 0;
    OLE_COLOR textColor = 0;
    OLE_COLOR quantityColor = 0;
    double quantityValue = 0;
    plat::com::Variant icon;
    plat::com::Variant thumbnail;
    plat::com::Variant clientData;
};

// The parents, in order, of every node of a subtree that has more than one. Snapshot text
// re-creates a node's links in its own order, which may put another parent first.
using ParentOrders = std::vector<std::pair<NodeId, std::vector<NodeId>>>;

// A quantity as the snapshot text keeps it: written to hundredths (ties away from zero) and
// read back.
double keptQuantity(double quantity);

} // namespace internal

// ---- node creation

// Makes a child at the end of `parent`'s children with the three strings as its Text,
// ToolTipText and Tag, and the colours and link attributes of a reference node: the parent's
// last child, or for a childless parent the parent itself (fill 0x02000000 under the root).
// Apply on a redo makes the node again under the id it got the first time; Revert removes the
// link from the parent (the node goes when it has no other).
class AddChildRecord : public UndoRecord {
public:
    explicit AddChildRecord(NodeId parent);
    AddChildRecord(NodeId parent, QString text, QString tooltip, QString tag);
    ~AddChildRecord() override;

    void Apply(CQuillmapDoc& doc) override;
    void Revert(CQuillmapDoc& doc) override;

    // The made node's id (for DuplicateRecord the node that got the parent); 0 before the first
    // Apply.
    virtual NodeId GetNode() const { return m_node; }

protected:
    // Takes the reference values once.
    virtual void Capture(CQuillmapDoc& doc);
    // The node to copy colours from and the parent that shows it (0: none).
    virtual void GetReference(CQuillmapDoc& doc, NodeId& node, NodeId& parent);
    // Puts the link attributes, the strings and the colours on the made node, counting the
    // colours' uses.
    virtual void ApplyProperties(CQuillmapDoc& doc);
    // Puts the captured link attributes on the link from the parent to the node, counting its
    // colour's use.
    virtual void ApplyLink(CQuillmapDoc& doc);
    // Makes the node: the first time with a fresh id (stored in m_node), later under m_node.
    virtual void CreateNode(CQuillmapDoc& doc);
    // The creation shared by the pastes: Capture, CreateNode, ReserveNodeId, ApplyProperties.
    void applyCreation(CQuillmapDoc& doc);

    NodeId m_parent;
    NodeId m_node = 0;
    QString m_text;
    QString m_tooltip;
    QString m_tag;
    OLE_COLOR m_fillColor = 0;
    OLE_COLOR m_textColor = 0;
    OLE_COLOR m_quantityColor = 0;
    // The displayed parent of a childless parent, found once.
    NodeId m_referenceParent = 0;
    bool m_hasReferenceParent = false;
    OLE_COLOR m_linkColor = 0;
    LONG m_linkStyle = 0;
    LONG m_linkThickness = 0;
    // Whether the reference node's link gave the link attributes (else the new link keeps its
    // own).
    bool m_copiesLink = true;
    bool m_captured = false;
};

// Makes a node in front of `sibling` among `parent`'s children, copying the sibling's colours
// and the attributes of its link from the parent.
class InsertSiblingRecord : public AddChildRecord {
public:
    InsertSiblingRecord(NodeId sibling, NodeId parent);
    InsertSiblingRecord(NodeId sibling, NodeId parent, QString text, QString tooltip, QString tag);

protected:
    void GetReference(CQuillmapDoc& doc, NodeId& node, NodeId& parent) override;
    void CreateNode(CQuillmapDoc& doc) override;

    NodeId m_sibling;
};

// Pastes the snapshot in `block` (owned by the record from here on) as a new child of
// `parent`: the first Apply makes the holder node, reads the block under it with fresh ids and
// keeps a snapshot of the result (its ids reserved); a redo reads that back with its own ids.
class PasteChildRecord : public AddChildRecord {
public:
    PasteChildRecord(NodeId parent, HGLOBAL block);
    ~PasteChildRecord() override;

    void Apply(CQuillmapDoc& doc) override;

private:
    internal::SnapshotBlock m_pasted;
    internal::SnapshotBlock m_snapshot;
};

// As PasteChildRecord, the new node standing in front of `sibling`.
class PasteSiblingRecord : public InsertSiblingRecord {
public:
    PasteSiblingRecord(NodeId sibling, NodeId parent, HGLOBAL block);
    ~PasteSiblingRecord() override;

    void Apply(CQuillmapDoc& doc) override;

private:
    internal::SnapshotBlock m_pasted;
    internal::SnapshotBlock m_snapshot;
};

// Gives the existing `node` `parent` as a further parent (a link at the end of the parent's
// children) with the link attributes of the reference node's link; Revert removes that link.
class DuplicateRecord : public AddChildRecord {
public:
    DuplicateRecord(NodeId parent, NodeId node);

    void Apply(CQuillmapDoc& doc) override;

protected:
    void CreateNode(CQuillmapDoc& doc) override;
};

// ---- moves and new parents

// Moves `child` in front of `before` among `parent`'s children (0: to the end). Apply and
// Revert are the same move: each puts the child back in front of the sibling it stood before.
class MoveChildRecord : public UndoRecord {
public:
    MoveChildRecord(NodeId parent, NodeId child, NodeId before);

    void Apply(CQuillmapDoc& doc) override;
    void Revert(CQuillmapDoc& doc) override;

private:
    NodeId m_parent;
    NodeId m_child;
    NodeId m_before;
};

// Puts a new node N where the run `first`..`last` of `parent`'s children stood and moves the
// run under it (the run may wrap from the last child to the first). Revert moves each run
// member back to the place it had, then removes N.
class InsertParentRecord : public UndoRecord {
public:
    InsertParentRecord(NodeId parent, NodeId first, NodeId last);
    ~InsertParentRecord() override;

    void Apply(CQuillmapDoc& doc) override;
    void Revert(CQuillmapDoc& doc) override;

    // N, 0 before the first Apply.
    NodeId GetNode() const;

private:
    NodeId m_parent;
    NodeId m_first;
    NodeId m_last;
    // Each run member with the sibling it stood in front of, in run order.
    std::vector<std::pair<NodeId, NodeId>> m_places;
    std::unique_ptr<AddChildRecord> m_inner;
};

// Gives the tree a new root whose only child is the old root, with its whole tree and ids. The
// new root keeps its id across redos.
class NewRootRecord : public UndoRecord {
public:
    NewRootRecord();
    ~NewRootRecord() override;

    void Apply(CQuillmapDoc& doc) override;
    void Revert(CQuillmapDoc& doc) override;

    // The new root, 0 before the first Apply.
    NodeId GetNode() const { return m_newRoot; }

private:
    NodeId m_oldRoot = 0;
    NodeId m_newRoot = 0;
    internal::SnapshotBlock m_snapshot;
    internal::ParentOrders m_parentOrders;
};

// The lone root gives way to its only child, which becomes the root with its whole branch under
// the same ids, as an import into a new document ends. The tree is the one a snapshot written
// and read back gives, without the text: the first Apply lets the child take the root's place
// where it stands and settles its branch's values as the text would keep them; the branch is
// kept in memory only once Revert needs it (or where the graph cannot take that step), and built
// again from there. Revert brings the root back above the child.
class ImportBranchRecord;
class RootGivesWayRecord : public UndoRecord {
public:
    // `uncounted`: the record of the one branch below the root whose uses are not counted yet;
    // this step counts the whole tree and tells it so (see ImportBranchRecord).
    explicit RootGivesWayRecord(ImportBranchRecord* uncounted = nullptr);
    ~RootGivesWayRecord() override;

    void Apply(CQuillmapDoc& doc) override;
    void Revert(CQuillmapDoc& doc) override;

    struct Branch;

private:
    NodeId m_root = 0;
    NodeId m_child = 0;
    internal::LinkCapture m_link;
    internal::NodeCapture m_properties;
    // Which of the root's colours follow the globals.
    LONG m_globals = 0;
    std::unique_ptr<Branch> m_branch;
    ImportBranchRecord* m_uncounted = nullptr;
};

// ---- selection, removal and links

// Makes `node` (shown under `parent`; parent 0: whatever node is the root then) the current
// node, clearing the selection. Apply and Revert do the same.
class SelectNodeRecord : public UndoRecord {
public:
    SelectNodeRecord(NodeId node, NodeId parent);

    void Apply(CQuillmapDoc& doc) override;
    void Revert(CQuillmapDoc& doc) override;

private:
    NodeId m_node;
    NodeId m_parent;
};

// Takes `node` (not the root) out alone: its children join its parents directly. Revert brings
// it back under its id, in its places under every parent and above every child, with its
// properties and link attributes, and removes only the direct links the removal made.
class DeleteNodeRecord : public UndoRecord {
public:
    explicit DeleteNodeRecord(NodeId node);
    ~DeleteNodeRecord() override;

    void Apply(CQuillmapDoc& doc) override;
    void Revert(CQuillmapDoc& doc) override;

    // The key of the pair (parent, child) in the set of links that stood before the removal:
    // "12_7".
    static QString linkPairKey(NodeId parent, NodeId child);

private:
    NodeId m_node;
    bool m_captured = false;
    std::vector<internal::LinkCapture> m_parents;
    std::vector<internal::LinkCapture> m_children;
    QSet<QString> m_linkPairs;
    internal::NodeCapture m_properties;
};

// Takes the root out: its first child, with that child's subtree and ids, becomes the tree.
class DeleteRootNodeRecord : public UndoRecord {
public:
    DeleteRootNodeRecord();
    ~DeleteRootNodeRecord() override;

    void Apply(CQuillmapDoc& doc) override;
    void Revert(CQuillmapDoc& doc) override;

private:
    NodeId m_root = 0;
    NodeId m_firstChild = 0;
    bool m_captured = false;
    internal::SnapshotBlock m_snapshot;
    internal::LinkCapture m_link;
    internal::NodeCapture m_properties;
    // Which of the root's colours (and its root link's) follow the globals.
    LONG m_globals = 0;
    internal::ParentOrders m_parentOrders;
};

// Removes `node` (not the root) with its subtree; Revert brings the branch back under its ids
// and in its places. `handedSnapshot` (owned from here on; null: the record writes one) is a
// snapshot of the branch with its ids reserved, as Cut writes it for the clipboard.
class DeleteBranchRecord : public UndoRecord {
public:
    explicit DeleteBranchRecord(NodeId node, HGLOBAL handedSnapshot = nullptr);
    ~DeleteBranchRecord() override;

    void Apply(CQuillmapDoc& doc) override;
    void Revert(CQuillmapDoc& doc) override;

protected:
    // Captures the parent links and writes the snapshot, once.
    void capture(CQuillmapDoc& doc);
    // Takes the branch out.
    void remove(CQuillmapDoc& doc);
    // Brings the branch back.
    void restore(CQuillmapDoc& doc);

    NodeId m_node;
    bool m_captured = false;
    internal::SnapshotBlock m_snapshot;
    // The links from parents outside the branch, and those from parents inside it (a cycle).
    std::vector<internal::LinkCapture> m_outerParents;
    std::vector<internal::LinkCapture> m_innerParents;
    internal::ParentOrders m_parentOrders;
};

// Records a branch an import has just made under `node`: the first Apply leaves it as it is;
// Revert (undo) captures and removes it and a later Apply (redo) brings it back under its ids.
// With `uncountedUnder` (the node the branch hangs from) its colour and image uses are not
// counted yet: a lone root giving way to it next counts the whole tree once (usesCounted).
// Taken back before that, the record counts them first, so that removing the branch gives up
// exactly the uses it had.
class ImportBranchRecord : public DeleteBranchRecord {
public:
    explicit ImportBranchRecord(NodeId node, NodeId uncountedUnder = 0);

    void Apply(CQuillmapDoc& doc) override;
    void Revert(CQuillmapDoc& doc) override;
    void usesCounted() { m_uncountedUnder = 0; }

private:
    bool m_applied = false;
    NodeId m_uncountedUnder = 0;
};

// Removes the link from `parent` to `child` (the child keeps another parent); Revert puts it
// back with its attributes in front of the sibling it stood before.
class UnlinkRecord : public UndoRecord {
public:
    UnlinkRecord(NodeId parent, NodeId child);

    void Apply(CQuillmapDoc& doc) override;
    void Revert(CQuillmapDoc& doc) override;

private:
    internal::LinkCapture m_link;
};

// Empties the tree to a single new root; Revert brings the whole tree back under its ids.
// `handedSnapshot` (owned from here on; null: the record writes one) is a snapshot of the whole
// tree with its ids reserved, as Cut of the root writes it.
class ClearTreeRecord : public UndoRecord {
public:
    explicit ClearTreeRecord(HGLOBAL handedSnapshot = nullptr);
    ~ClearTreeRecord() override;

    void Apply(CQuillmapDoc& doc) override;
    void Revert(CQuillmapDoc& doc) override;

private:
    NodeId m_oldRoot = 0;
    NodeId m_newRoot = 0;
    internal::SnapshotBlock m_snapshot;
    internal::ParentOrders m_parentOrders;
};

} // namespace qm::studio
