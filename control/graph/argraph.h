// SPDX-License-Identifier: MIT
// ArGraph: the graph component. It keeps the tree structure in a GraphStore, records structural
// edits until CommitEdits, manages the host's managed nodes, keeps one view tree per control view
// and reports to the control (IArAsynch) and to hosts (IArGraphEvents).
//
// Host sinks run inside AddChild (eviction), FirstChild (pending children), RemoveLink of a new
// link, MaxManagedNodes put and CommitEdits (NodeOrphaned), and may edit the graph there: every
// walk in here re-reads and re-validates its ids after a sink returned.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "arbrix/asynch.h"
#include "arbrix/graph.h"
#include "arbrix/graphbulk.h"
#include "control/graph/graphcollections.h"
#include "control/graph/graphstore.h"
#include "control/graph/graphtables.h"
#include "control/graph/viewtree.h"
#include "control/interfaces/graphdata.h"
#include "control/interfaces/graphviews.h"
#include "control/interfaces/nodeflags.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"

namespace arbrix {

struct IArPaintData;
struct IArDataSource;

namespace internal {

// The views at one moment, each held by a reference of its own: a sink called while the views
// hear of an edit may connect or disconnect one. A few views are held without the heap, as an
// edit is reported once per link.
class ViewSnapshot {
public:
    explicit ViewSnapshot(const std::vector<plat::com::ComPtr<ArViewTree>>& views)
        : m_size(views.size())
    {
        if (m_size <= m_inline.size()) {
            for (std::size_t i = 0; i < m_size; ++i)
                m_inline[i] = views[i];
            m_data = m_inline.data();
        } else {
            m_spill = views;
            m_data = m_spill.data();
        }
    }
    ViewSnapshot(const ViewSnapshot&) = delete;
    ViewSnapshot& operator=(const ViewSnapshot&) = delete;

    plat::com::ComPtr<ArViewTree>* begin() const { return m_data; }
    plat::com::ComPtr<ArViewTree>* end() const { return m_data + m_size; }

private:
    std::array<plat::com::ComPtr<ArViewTree>, 4> m_inline;
    std::vector<plat::com::ComPtr<ArViewTree>> m_spill;
    plat::com::ComPtr<ArViewTree>* m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace internal

// IDispatch answers IArGraph's members by their dispatch ids. The connection points are for
// IArAsynch (vtable sinks, the control's forwarder) and IArGraphEvents (IDispatch sinks, hosts).
class ArGraph
    : public plat::com::Object<ArGraph,
                               plat::com::DispatchImpl<ArGraph, IArGraph2, internal::kArGraphTable>,
                               IArGraphData, IArNodeFlags, IArGraphViews, IArGraphBulk,
                               ISupportErrorInfo, plat::com::ConnectionPointContainerImpl> {
public:
    ArGraph();
    ~ArGraph() override;

    // IArGraph
    HRESULT AddChild(NodeId parent, const plat::com::Variant& managed, NodeId* newChild) override;
    HRESULT AddLink(NodeId fromNode, NodeId toNode, LinkId* link) override;
    HRESULT Clear() override;
    HRESULT CommitEdits() override;
    HRESULT GetLinkBetween(NodeId fromNode, NodeId toNode, LinkId* link) override;
    HRESULT GetParentChild(LinkId link, NodeId* fromNode, NodeId* toNode) override;
    HRESULT InsertChild(NodeId parent, NodeId sibling, const plat::com::Variant& managed,
                        NodeId* newChild) override;
    HRESULT RemoveDescendents(NodeId node) override;
    HRESULT RemoveLink(LinkId link) override;
    HRESULT RemoveNode(NodeId node) override;
    HRESULT MoveChild(NodeId parent, NodeId child1, NodeId child2) override;
    HRESULT MoveParent(NodeId child, NodeId parent1, NodeId parent2) override;
    HRESULT MoveParentToFront(NodeId child, NodeId parent) override;
    HRESULT get_FirstChild(NodeId parent, NodeId* node) override;
    HRESULT get_ChildCount(NodeId parent, LONG* count) override;
    HRESULT get_Data(IDispatch** data) override;
    HRESULT get_LastChild(NodeId parent, NodeId* node) override;
    HRESULT get_LastParent(NodeId child, NodeId* node) override;
    HRESULT get_Links(IArGraphLinks** links) override;
    HRESULT get_MainParentMode(VARIANT_BOOL* mode) override;
    HRESULT put_MainParentMode(VARIANT_BOOL mode) override;
    HRESULT get_MaxManagedNodes(LONG* limit) override;
    HRESULT put_MaxManagedNodes(LONG limit) override;
    HRESULT get_NextChild(NodeId parent, NodeId curChild, NodeId* node) override;
    HRESULT get_NextParent(NodeId child, NodeId curParent, NodeId* node) override;
    HRESULT get_Nodes(IArGraphNodes** nodes) override;
    HRESULT get_FirstParent(NodeId child, NodeId* node) override;
    HRESULT get_ParentCount(NodeId child, LONG* count) override;
    HRESULT get_PendingChildren(NodeId node, VARIANT_BOOL* pending) override;
    HRESULT put_PendingChildren(NodeId node, VARIANT_BOOL pending) override;
    HRESULT get_PrevChild(NodeId parent, NodeId curChild, NodeId* node) override;
    HRESULT get_PrevParent(NodeId child, NodeId curParent, NodeId* node) override;
    HRESULT get_Root(NodeId* node) override;
    HRESULT MoveLink(LinkId link, NodeId fromNode) override;
    HRESULT GetLinkBetweenVariant(NodeId fromNode, NodeId toNode,
                                  plat::com::Variant* link) override;
    HRESULT GetParentChildVariant(LinkId link, plat::com::Variant* fromNode,
                                  plat::com::Variant* toNode) override;
    HRESULT IsManagedNode(NodeId node, BOOL* managed) override;
    HRESULT GetManagedNodeCount(LONG* count) override;
    HRESULT CopySubTree(NodeId srcNode, NodeId destParentNodeId, IDispatch* destGraph) override;

    // IArGraph2
    HRESULT AddChildWithId(NodeId parent, NodeId id, const plat::com::Variant& managed,
                           NodeId* newChild) override;
    HRESULT InsertChildWithId(NodeId parent, NodeId sibling, NodeId id,
                              const plat::com::Variant& managed, NodeId* newChild) override;
    HRESULT ReserveNodeId(NodeId id) override;
    HRESULT ReleaseNodeId(NodeId id) override;

    // IArGraphBulk
    HRESULT AddLooseNode(NodeId* node) override;
    HRESULT DiscardUnreached(const NodeId* nodes, LONG count) override;
    HRESULT RootChildTakesPlace() override;
    HRESULT CommitEditsBeforeRootChildTakesPlace() override;
    HRESULT ResetToRoot(NodeId id) override;
    HRESULT TestDuplicateParent(NodeId node, NodeId otherParent, NodeId parent,
                                plat::com::Variant* result, BOOL* answer) override;

    // IArGraphData
    HRESULT GetLinkDataHandle(LONG link, NodeInfoHandle* handle) override;
    HRESULT GetNodeDataHandle(LONG node, NodeInfoHandle* handle) override;

    // IArNodeFlags
    HRESULT GetNodeFlags(LONG node, LONG* flags) override;
    HRESULT SetNodeFlags(LONG node, LONG mask, BOOL set) override;
    HRESULT IsValidNode(LONG node) override;

    // IArGraphViews
    HRESULT SpotlightedNodes(IArSpotlightedNodes** nodes) override;
    HRESULT SurrogateNodes(IArSurrogateNodes** nodes) override;
    HRESULT ConnectData(IUnknown* data) override;
    HRESULT CreateView(IUnknown** view) override;
    HRESULT DisconnectData() override;

    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // What the view trees, the collections and the bench read.
    internal::GraphStore& store() { return m_store; }
    std::size_t memoryUse() const;

    // Called by a view tree (Connect/Disconnect): adds or removes the view's per-link records.
    HRESULT addViewSlots(ArViewTree* view, IArNodeInfo* walkerInfo);
    HRESULT removeViewSlots(ArViewTree* view);
    // Touch of a managed node (may ask the host for pending children). S_FALSE when the node
    // disappeared meanwhile.
    HRESULT touchManaged(LONG node);
    LONG addedCount() const { return m_store.added.count(); }
    LONG removedCount() const { return m_store.removed.count(); }

private:
    HRESULT fail(LONG messageId);
    // The node at the `end` of the link one `step` away from the link parent -> child.
    HRESULT besideLink(NodeId parent, NodeId child, LONG internal::LinkRecord::*step,
                       LONG internal::LinkRecord::*end, NodeId* node);
    bool isNode(LONG id) { return m_store.nodes.isValid(id); }
    bool isLink(LONG id) { return m_store.links.isValid(id); }
    void structuralEdit() { m_justReserved = 0; }

    HRESULT addChildAt(NodeId parent, NodeId at, const plat::com::Variant& managed,
                       NodeId* newChild);
    HRESULT insertChildAt(NodeId parent, NodeId sibling, NodeId at,
                          const plat::com::Variant& managed, NodeId* newChild);
    HRESULT deleteLink(LONG link);
    void detachLink(LONG link, std::vector<LONG>* orphans);
    bool isOrphan(LONG node);
    // Marks every node the root reaches with a fresh visit stamp, which it returns.
    LONG markReached();
    // True when each of the valid ids has a parent that is the root or met before it in the
    // list: every one is then reached. False says nothing either way.
    bool reachedInOrder(const NodeId* nodes, LONG count);
    void discardOrphans(std::vector<LONG>& queue);
    HRESULT removeParentLinks(LONG node, bool* anyCommitted);
    HRESULT removeNodeAlone(LONG node);
    HRESULT recordRebuild(LONG parent);
    HRESULT clearTo(LONG rootId);
    bool reachesRootAvoiding(LONG start, LONG avoid);

    // Managed nodes.
    HRESULT makeRoom();
    HRESULT trim(LONG limit);
    HRESULT evict(LONG node, bool* kept);
    void enterManaged(LONG node);
    void leaveManaged(LONG node);
    void moveManagedToFront(LONG node);
    // The managed list's slots: a node's slot at the front (its managed slot set, its flags left
    // alone), a slot taken out, and whether `slot` is the one that holds `node`.
    void linkManagedSlotAtFront(LONG node);
    void unlinkManagedSlot(LONG slot);
    bool holdsManagedSlot(LONG node, LONG slot);

    // Sinks.
    void fireProvideChildren(LONG node, VARIANT_BOOL* answer);
    void fireRemovingNode(LONG node, VARIANT_BOOL* cancel);
    void fireNodeOrphaned(LONG node);
    void invalidateView();
    internal::ViewSnapshot viewSnapshot() const { return internal::ViewSnapshot(m_views); }

    internal::GraphStore m_store;
    plat::com::ConnectionPoint m_asynchPoint;
    plat::com::ConnectionPoint m_eventsPoint;
    std::vector<plat::com::ComPtr<ArViewTree>> m_views;

    plat::com::ComPtr<IDispatch> m_data;
    plat::com::ComPtr<IArPaintData> m_paintData;
    plat::com::ComPtr<ArGraphNodes> m_nodesCollection;
    plat::com::ComPtr<ArGraphLinks> m_linksCollection;
    plat::com::ComPtr<ArSpotlightedNodes> m_spotlighted;
    plat::com::ComPtr<ArSurrogateNodes> m_surrogates;

    // Managed-node list, most recently used first: slots with intrusive links.
    struct ManagedSlot {
        LONG node = 0;
        LONG prev = 0; // slot numbers, 1-based
        LONG next = 0;
    };
    std::vector<ManagedSlot> m_managed;
    std::vector<LONG> m_freeManagedSlots;
    LONG m_managedHead = 0;
    LONG m_managedTail = 0;
    LONG m_managedCount = 0;
    LONG m_maxManaged = 1000;

    // Temporary children made to record a rebuild under a parent (MoveChild, MoveLink): they go
    // at the commit without being reported to anybody. A move under a new parent makes one, so
    // an import that moves every node asks here once a node and once more at the commit: the marks
    // are kept by id, not hashed.
    class RebuildMarks {
    public:
        bool isTemporary(LONG node) const
        {
            return node > 0 && std::size_t(node) < m_temporary.size() &&
                   m_temporary[std::size_t(node)];
        }
        void markTemporary(LONG node)
        {
            if (node <= 0 || isTemporary(node))
                return;
            if (std::size_t(node) >= m_temporary.size())
                m_temporary.resize(
                    std::max<std::size_t>(2 * m_temporary.size(), std::size_t(node) + 1));
            m_temporary[std::size_t(node)] = 1;
            ++m_count;
        }
        // The marks go with the last temporary child, which the commit discards.
        void unmarkTemporary(LONG node)
        {
            if (!isTemporary(node))
                return;
            m_temporary[std::size_t(node)] = 0;
            if (--m_count == 0)
                std::vector<std::uint8_t>().swap(m_temporary);
        }
        // The temporary child each parent has until the commit: one is enough to rebuild it.
        LONG childOf(LONG parent) const
        {
            if (m_children == 0 || parent <= 0)
                return 0;
            const ChildSlot& slot = m_childOf[slotOf(parent)];
            return slot.parent == parent ? slot.child : 0;
        }
        void setChild(LONG parent, LONG child)
        {
            if (parent <= 0)
                return;
            // At most half the slots are taken, so a probe meets a free slot soon.
            if (2 * (m_children + 1) > m_childOf.size())
                rehash(std::max<std::size_t>(16, 2 * m_childOf.size()));
            ChildSlot& slot = m_childOf[slotOf(parent)];
            if (slot.parent != parent) {
                slot.parent = parent;
                ++m_children;
            }
            slot.child = child;
        }
        // Leaves the parent's slot with no child: the table only loses slots all at once.
        void forgetChild(LONG parent)
        {
            if (m_children != 0 && parent > 0) {
                ChildSlot& slot = m_childOf[slotOf(parent)];
                if (slot.parent == parent)
                    slot.child = 0;
            }
        }
        void forgetChildren()
        {
            if (m_children != 0)
                std::vector<ChildSlot>().swap(m_childOf);
            m_children = 0;
        }
        void clear()
        {
            forgetChildren();
            std::vector<std::uint8_t>().swap(m_temporary);
            m_count = 0;
        }

    private:
        // A move under a new parent asks once per call: an open table of parent ids, no node
        // allocated per parent.
        struct ChildSlot {
            LONG parent = 0; // 0: free
            LONG child = 0;
        };
        std::size_t slotOf(LONG parent) const
        {
            const std::size_t mask = m_childOf.size() - 1;
            std::size_t i = (std::uint32_t(parent) * 0x9E3779B9u) & mask;
            while (m_childOf[i].parent != 0 && m_childOf[i].parent != parent)
                i = (i + 1) & mask;
            return i;
        }
        void rehash(std::size_t wanted)
        {
            std::vector<ChildSlot> old(wanted);
            old.swap(m_childOf);
            for (const ChildSlot& slot : old)
                if (slot.parent != 0)
                    m_childOf[slotOf(slot.parent)] = slot;
        }

        std::vector<std::uint8_t> m_temporary;
        std::size_t m_count = 0;
        std::vector<ChildSlot> m_childOf;
        std::size_t m_children = 0;
    };
    RebuildMarks m_rebuild;
    // The id named by the last ReserveNodeId while no structural edit followed it.
    LONG m_justReserved = 0;
    // The orphan test's queue, kept between calls: a large commit tests a node per link. Each
    // step names its node, the link down to the step it was reached from, and that step.
    struct OrphanStep {
        LONG node = 0;
        LONG via = 0;
        std::ptrdiff_t from = -1;
    };
    std::vector<OrphanStep> m_orphanQueue;
};

// Makes a graph with no node data connected (no root until ConnectData).
plat::com::ComPtr<ArGraph> createArGraph();

} // namespace arbrix
