// SPDX-License-Identifier: MIT
// GraphStore: the records of the graph's nodes and links, their lists, the root, the per-view
// slots and the spotlight marks. It knows nothing of events or views beyond their slots; the
// operations of ArGraph are built on it.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "arbrix/graph.h"
#include "arbrix/typelib.h"
#include "control/graph/handletable.h"
#include "control/interfaces/nodeinfo.h"
#include "platform/com/comptr.h"
#include "platform/mem/growarray.h"

namespace arbrix::internal {

// Link flag bits.
inline constexpr LONG kLinkToggled = 1;    // per view: expansion changed since the commit
inline constexpr LONG kLinkExpanded = 2;   // per view
inline constexpr LONG kLinkSelected = 4;   // per view
inline constexpr LONG kLinkNew = 16;       // added since the last commit
inline constexpr LONG kLinkRemoved = 32;   // removed, waiting for the commit
inline constexpr LONG kLinkSpotMark = 128; // a spotlighted node lies below
inline constexpr LONG kLinkCloneShown = 0x10000;
inline constexpr LONG kLinkInShownClone = 0x20000;
// Bits of a link's flags that live in each view's own word.
inline constexpr LONG kPerViewMask = 0x101c0f;

// Node flag bits.
inline constexpr LONG kNodeSpotlighted = 64;
inline constexpr LONG kNodeSpotChildren = 128;
inline constexpr LONG kNodeSpotPending = 256;
inline constexpr LONG kNodeMarked = kNodeSpotlighted | kNodeSpotPending;
// Bits of the node flag word that belong to the graph's own bookkeeping: the managed-node list
// (managed 0x4000, pending children 0x8000) and the leaf bit that is only ever reported
// (0x1000). SetNodeFlags leaves them alone whatever the mask says; a managed bit cleared from
// outside would leave the node's entry in the managed list behind when the node goes.
// (The surrogate bit 0x100000 stays the callers' own: the surrogate collection keeps it in step
// through IArNodeFlags.) A loose node (made with no parent by a reader) keeps its first parent
// link collapsed, as a node hung under a reader's holder has its first file link collapsed: the
// reader then expands that link itself and the host hears of it.
inline constexpr LONG kNodeLoose = 0x40000000;
inline constexpr LONG kNodeStructural =
    kNodeLeaf | kNodeManaged | kNodePendingChildren | kNodeLoose;

// A node data record's handle as the node and link records keep it. The node data numbers its
// records, so a handle fits in 32 bits and a large tree's records stay small; a handle that does
// not fit (another factory's) is kept whole beside the records, its record holding kWideHandle.
using CompactHandle = std::uint32_t;
inline constexpr CompactHandle kWideHandle = 0xFFFFFFFFu;

struct NodeRecord {
    LONG firstParent = 0; // link ids
    LONG firstChild = 0;
    LONG lastParent = 0;
    LONG lastChild = 0;
    LONG parentCount = 0;
    LONG childCount = 0;
    CompactHandle dataHandle = 0; // see GraphStore::nodeData
    // Marks the nodes a walk over the graph has met: the walk takes a fresh visitCounter value.
    // The walks that use it call nothing that walks in turn, so one mark serves all of them.
    LONG visitStamp = 0;
    LONG flags = 0;
    LONG next = 0; // all-nodes list (free list while free)
    LONG prev = 0;
};
static_assert(sizeof(NodeRecord) == 44);

struct LinkRecord {
    LONG from = 0; // 0 only for the root link
    LONG prevSibling = 0;
    LONG nextSibling = 0;
    LONG to = 0;
    LONG prevParent = 0;
    LONG nextParent = 0;
    CompactHandle dataHandle = 0; // see GraphStore::linkData
    LONG flags = 0;
    LONG pendingPos = 0; // 1-based position in the added or removed list, 0 when in neither
    LONG next = 0;       // all-links list (free list while free)
    LONG prev = 0;
};
static_assert(sizeof(LinkRecord) == 44);

// A view's entry for one link: its walker record, its own flag word, its place in the view's
// list of toggled tree nodes.
struct LinkViewEntry {
    NodeInfoHandle handle = 0;
    LONG flags = 0;
    LONG listPos = 0;
};

// A path to the root known for a node since the last cut of such a path: while `generation`
// equals the store's reachGeneration, `via` is a parent link whose from node is the root or a
// node known the same way. It spares the orphan test the walk to the root for every node. Kept
// beside the node records, in a table made at the first orphan test that finds a way: a tree
// that is read and shown, and never cut, does without it.
struct ReachEntry {
    LONG generation = 0;
    LONG via = 0;
};

// A view's entry for one node: the tree node under which it is expanded.
struct NodeViewEntry {
    LONG expanded = 0;
};

// An array indexed by 1-based id, in blocks that follow a HandleTable's growth.
template <class T>
class BlockArray {
public:
    void cover(LONG capacity)
    {
        while (static_cast<LONG>(m_blocks.size()) * kTableStep < capacity) {
            // A bulk block comes zeroed, and a zeroed entry is a value-initialised one.
            static_assert(std::is_trivially_destructible_v<T> && std::is_aggregate_v<T>);
            m_blocks.reserve(m_blocks.size() + 1);
            void* storage = bulkAllocate(sizeof(T) * kTableStep);
            if (!storage)
                throw std::bad_alloc();
            m_blocks.emplace_back(std::launder(static_cast<T*>(storage)));
        }
    }
    T& operator[](LONG id) { return m_blocks[block(id)].get()[slot(id)]; }
    const T& operator[](LONG id) const { return m_blocks[block(id)].get()[slot(id)]; }
    std::size_t memoryUse() const { return m_blocks.size() * kTableStep * sizeof(T); }

private:
    // Ids are at least 1 (see HandleTable).
    static std::size_t block(LONG id)
    {
        return (static_cast<std::uint32_t>(id) - 1u) / std::uint32_t(kTableStep);
    }
    static std::size_t slot(LONG id)
    {
        return (static_cast<std::uint32_t>(id) - 1u) % std::uint32_t(kTableStep);
    }
    struct BlockFree {
        void operator()(T* b) const { bulkFree(b, sizeof(T) * kTableStep); }
    };
    std::vector<std::unique_ptr<T, BlockFree>> m_blocks;
};

// One view's slots for every node and link.
struct ViewSlots {
    BlockArray<LinkViewEntry> links;
    BlockArray<NodeViewEntry> nodes;
    plat::com::ComPtr<IArNodeInfo> walkerInfo; // null until the view is connected
};

// The added or removed list: link ids in order, with holes where a link left early. A read that
// adds a million links fills it without copying it as it grows, and its memory goes back to the
// system when the list is cleared.
class PendingList {
public:
    LONG append(LONG link)
    {
        m_ids.push_back(link);
        ++m_count;
        return static_cast<LONG>(m_ids.size());
    }
    void erase(LONG pos)
    {
        if (pos >= 1 && pos <= size() && m_ids[static_cast<std::size_t>(pos - 1)]) {
            m_ids[static_cast<std::size_t>(pos - 1)] = 0;
            --m_count;
        }
    }
    // A list that held a large read's links gives its memory back: kept, it would cost 4 bytes
    // a link for as long as the tree is shown. A small list keeps its memory for the next edits.
    void clear()
    {
        if (m_ids.capacityBytes() > kKeptBytes)
            m_ids = plat::mem::GrowArray<LONG>();
        else
            m_ids.clear();
        m_count = 0;
    }
    LONG count() const { return m_count; }
    // Positions run 1..size(); an entry of 0 is a hole.
    LONG size() const { return static_cast<LONG>(m_ids.size()); }
    LONG at(LONG pos) const { return m_ids[static_cast<std::size_t>(pos - 1)]; }
    std::size_t memoryUse() const { return m_ids.capacityBytes(); }

private:
    static constexpr std::size_t kKeptBytes = std::size_t(16) << 10;
    plat::mem::GrowArray<LONG> m_ids;
    LONG m_count = 0;
};

class GraphStore {
public:
    GraphStore();

    HandleTable<NodeRecord> nodes;
    HandleTable<LinkRecord> links;
    // Slot set 0 exists before any view does; the first view takes it over.
    std::vector<ViewSlots> views;
    PendingList added;
    PendingList removed;
    LONG root = 0;
    LONG rootLink = 0;
    VARIANT_BOOL mainParentMode = VARIANT_FALSE;
    LONG visitCounter = 0;
    // A walk that hands control to callers between its steps cannot keep its marks in the
    // records (a nested walk would overwrite them): it keeps the ids it has met in a set of its
    // own, registered here while it runs, so that a node freed meanwhile leaves it and its id,
    // if made again, counts as unmet.
    std::vector<std::unordered_set<LONG>*> visitSets;
    LONG reachGeneration = 1;
    // Counts the changes to what a view tree's walk toward the root reads: links made, freed or
    // moved, parent lists, the views' expansion and the removed mark. A view keeps what such
    // walks found while the count stays.
    LONG shapeGeneration = 1;
    // Counts the links put under a node to a node that has children, the only links that can
    // close a cycle: a view keeps which nodes lie on cycles while the count stays.
    LONG cycleGeneration = 1;
    // Counts the changes that can put a node under an expanded parent without the views' own
    // check against loops (a first parent expanded as it is added, a link moved, flags set from
    // outside, views added or removed): a view that knows its expanded parents form no loop
    // keeps knowing it while the count stays.
    LONG expansionRisk = 1;
    void shapeChanged() { ++shapeGeneration; }
    void expansionMayLoop() { ++expansionRisk; }
    // `link` joins a child list: its node's children might lead back to the new parent.
    void childLinkChanged(LONG link)
    {
        shapeChanged();
        const LONG to = links[link].to;
        if (!nodes.isValid(to) || nodes[to].firstChild != 0 || links[link].from == to)
            ++cycleGeneration;
    }
    plat::com::ComPtr<IArNodeInfo> dataInfo;

    NodeRecord* node(LONG id) { return nodes.find(id); }
    LinkRecord* link(LONG id) { return links.find(id); }

    // The node data's handle of a valid node or link.
    NodeInfoHandle nodeData(LONG node) const
    {
        return wideOr(m_wideNodeData, node, nodes[node].dataHandle);
    }
    NodeInfoHandle linkData(LONG link) const
    {
        return wideOr(m_wideLinkData, link, links[link].dataHandle);
    }

    // Record creation and release, with the data component's and each view's records.
    // `at` non-zero asks for that exact node id. Errors: arOutofMemory for a failed allocation
    // (also an unusable `at`), or the failure of a record factory.
    HRESULT createNode(LONG* id, LONG at = 0);
    HRESULT createLink(LONG* id);
    void freeNode(LONG id);
    void freeLink(LONG id);

    // Child and parent lists.
    void appendChild(LONG parent, LONG link);
    void insertChildBefore(LONG link, LONG sibling);
    void unlinkChild(LONG link);
    void appendParent(LONG child, LONG link);
    void insertParentBefore(LONG link, LONG sibling);
    void unlinkParent(LONG link);
    // The first link From -> To in To's parent list, 0 when none. Inline: asked once or twice
    // for every link a read adds, mostly of a node with no parent yet, right after the caller
    // has checked both ids.
    LONG findLink(LONG from, LONG to)
    {
        const NodeRecord* c = node(to);
        if (!c)
            return 0;
        for (LONG l = c->firstParent; l; l = links[l].nextParent)
            if (links[l].from == from)
                return l;
        return 0;
    }

    // Known paths to the root (ReachEntry): a node known to reach the root, and a link on its
    // way out of a list, which forgets every known path when one ran through it.
    bool knownReachable(LONG node) const
    {
        return node == root ||
               (node <= m_reachCovered && m_reach[node].generation == reachGeneration);
    }
    void setReachable(LONG node, LONG via)
    {
        if (node > m_reachCovered)
            coverReach();
        m_reach[node] = ReachEntry{reachGeneration, via};
    }
    void forgetReach(LONG link)
    {
        const LinkRecord& r = links[link];
        if (!nodes.isValid(r.to) || r.to > m_reachCovered)
            return;
        const ReachEntry& e = m_reach[r.to];
        if (e.generation == reachGeneration && e.via == link)
            ++reachGeneration;
    }

    // The root link, then the root node (at `at` when non-zero).
    HRESULT createRoot(LONG at = 0);
    // Frees every link and node record; the root is gone afterwards.
    void clear();

    // Spotlight marks. A node is marked while it holds 64 or 256; a link carries 128 while its
    // child is marked or has marked descendants; a node counts its marked child links and shows
    // 128 while that count is above 0, unless it is spotlighted itself (64). The mask loses 128
    // and the structural bits (kNodeStructural) first; what is left is set or cleared.
    HRESULT setNodeFlags(LONG node, LONG mask, bool set);
    // Brings the mark of `link` in line with its child and propagates upward.
    void refreshLinkMark(LONG link);
    // The same for a link just made, which carries no mark yet: only a child that is marked or
    // has marks below gives it one, and a read of a large tree makes a million such links.
    void markNewLink(LONG link)
    {
        const LONG to = links[link].to;
        if (nodes.isValid(to) && upState(nodes[to]))
            refreshLinkMark(link);
    }
    // Takes the mark off `link` (before it is freed or moved) and propagates upward.
    void clearLinkMark(LONG link);

    // Per-view flag words.
    LONG& viewFlags(std::size_t view, LONG link) { return views[view].links[link].flags; }
    LONG combinedFlags(std::size_t view, LONG link)
    {
        return links[link].flags | views[view].links[link].flags;
    }

    // Values few nodes ever have, kept beside the records so that a large tree's records stay
    // small: the count of a node's child links carrying kLinkSpotMark, and its 1-based slot in
    // the managed list (0 when not managed). Both read 0 for a node that has none, and go with
    // the node.
    LONG markedChildren(LONG node) const { return valueOf(m_markedChildren, node); }
    void addMarkedChildren(LONG node, LONG delta)
    {
        setValue(m_markedChildren, node, markedChildren(node) + delta);
    }
    LONG managedPos(LONG node) const { return valueOf(m_managedPos, node); }
    void setManagedPos(LONG node, LONG pos) { setValue(m_managedPos, node, pos); }

    std::size_t memoryUse() const;

    // Gives every view's slots the blocks that cover the node and link tables: called where
    // a view is added and where a table grew.
    void coverViews();

private:
    // Handles that do not fit a record's 32 bits, by node or link id.
    std::unordered_map<LONG, NodeInfoHandle> m_wideNodeData;
    std::unordered_map<LONG, NodeInfoHandle> m_wideLinkData;
    static NodeInfoHandle wideOr(const std::unordered_map<LONG, NodeInfoHandle>& wide, LONG id,
                                 CompactHandle kept)
    {
        return kept == kWideHandle ? wide.at(id) : kept;
    }
    static CompactHandle keep(std::unordered_map<LONG, NodeInfoHandle>& wide, LONG id,
                              NodeInfoHandle h)
    {
        if (h < kWideHandle)
            return static_cast<CompactHandle>(h);
        wide[id] = h;
        return kWideHandle;
    }
    // A fresh node data record for record `id` of `table` (none without a data source), its
    // handle kept in the record; `id` goes back to `table` when the record cannot be made.
    template <class Table>
    HRESULT attachData(Table& table, LONG id, std::unordered_map<LONG, NodeInfoHandle>& wide);

    static LONG valueOf(const std::unordered_map<LONG, LONG>& map, LONG node)
    {
        if (map.empty())
            return 0;
        const auto it = map.find(node);
        return it == map.end() ? 0 : it->second;
    }
    static void setValue(std::unordered_map<LONG, LONG>& map, LONG node, LONG value)
    {
        if (value)
            map[node] = value;
        else
            map.erase(node);
    }
    std::unordered_map<LONG, LONG> m_markedChildren;
    std::unordered_map<LONG, LONG> m_managedPos;

    // Known paths by node id, for ids up to m_reachCovered (the node table's capacity when the
    // table was last extended); a node made afresh starts with none.
    BlockArray<ReachEntry> m_reach;
    LONG m_reachCovered = 0;
    void coverReach()
    {
        m_reach.cover(nodes.capacity());
        m_reachCovered = nodes.capacity();
    }

    bool upState(const NodeRecord& n) const
    {
        return (n.flags & (kNodeMarked | kNodeSpotChildren)) != 0;
    }
    bool linkWantsMark(LONG link);
    // Marks `link`; its parent joins `queue` when it turned on by it.
    void markLinkOn(LONG link, std::vector<LONG>& queue);
    // Marks the links above every queued node that is on, and above every node that turns on.
    void propagateOn(std::vector<LONG>& queue);
    // After a mark went below `start`: takes the marks off every node above it that has nothing
    // marked below it any more. `leaving` names a link on its way out, which counts for nothing.
    void settleOff(LONG start, LONG leaving = 0);
    // The capacities the views' slots covered at the last coverViews(): creation looks at the
    // views only when a table grew past them.
    LONG m_viewNodeCover = 0;
    LONG m_viewLinkCover = 0;
    bool viewsCovered() const
    {
        return nodes.capacity() <= m_viewNodeCover && links.capacity() <= m_viewLinkCover;
    }
};

} // namespace arbrix::internal
