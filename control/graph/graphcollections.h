// SPDX-License-Identifier: MIT
// The node collections: ArGraphNodes and ArGraphLinks (all records of a graph, read-only),
// ArSpotlightedNodes (the graph's spotlighted nodes), ArSelectedNodes (one view's selection) and
// ArSurrogateNodes (the graph's surrogate nodes with their external URLs and flags).
//
// The graph owns the collections and binds them to its IArNodeFlags (a view tree binds its
// selection to its own); a binding is a plain pointer that the owner clears before it goes, so a
// collection that outlives its owner answers "Object improperly initialized".
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "arbrix/asynch.h"
#include "arbrix/collections.h"
#include "control/graph/graphtables.h"
#include "control/interfaces/nodeflags.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"

namespace arbrix {

class ArGraph;

// All nodes or all links of a graph, in creation order.
template <class Interface, bool Links>
class GraphRecords
    : public plat::com::Object<GraphRecords<Interface, Links>,
                               plat::com::DispatchImpl<GraphRecords<Interface, Links>, Interface,
                                                       internal::kRecordsTable<Interface>>,
                               ISupportErrorInfo> {
public:
    explicit GraphRecords(ArGraph* graph)
        : m_graph(graph)
    {}
    void detachGraph() { m_graph = nullptr; }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return riid == Interface::iid ? S_OK : S_FALSE;
    }

    HRESULT get__NewEnum(IUnknown** enumerator) override;
    HRESULT get_ControlDefault(LONG* id) override;
    HRESULT get_Count(LONG* count) override;
    HRESULT get_IsItem(LONG id, VARIANT_BOOL* isItem) override;
    HRESULT get_Item(LONG index, LONG* id) override;

private:
    ArGraph* m_graph = nullptr; // not owned: the graph owns this collection
};

class ArGraphNodes : public GraphRecords<IArGraphNodes, false> {
public:
    using GraphRecords::GraphRecords;
};
class ArGraphLinks : public GraphRecords<IArGraphLinks, true> {
public:
    using GraphRecords::GraphRecords;
};

// A keyed list of nodes that keeps a member flag on each node through an IArNodeFlags.
template <class Interface, LONG MemberFlag>
class KeyedNodes
    : public plat::com::Object<KeyedNodes<Interface, MemberFlag>,
                               plat::com::DispatchImpl<KeyedNodes<Interface, MemberFlag>, Interface,
                                                       internal::kKeyedTable<Interface>>,
                               ISupportErrorInfo> {
public:
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return riid == Interface::iid ? S_OK : S_FALSE;
    }
    // Binds the face that keeps the member flags (not owned).
    void connect(IArNodeFlags* flags) { m_flags = flags; }
    // Forgets every member without touching flags and drops the binding.
    void disconnect();
    // The node's record is going: it leaves the collection.
    void removeNode(LONG node);
    void clear() { Clear(); }

    HRESULT Add(NodeId node, const plat::com::Variant& key) override;
    HRESULT Clear() override;
    HRESULT Remove(const plat::com::Variant& index) override;
    HRESULT get__NewEnum(IUnknown** enumerator) override;
    HRESULT get_ControlDefault(NodeId* node) override;
    HRESULT put_ControlDefault(NodeId node) override;
    HRESULT get_Count(LONG* count) override;
    HRESULT get_IsItem(NodeId node, VARIANT_BOOL* isItem) override;
    HRESULT put_IsItem(NodeId node, VARIANT_BOOL isItem) override;
    HRESULT get_Item(const plat::com::Variant& index, NodeId* node) override;
    HRESULT put_Item(const plat::com::Variant& index, NodeId node) override;

private:
    struct Item {
        LONG node = 0;
        bool hasKey = false;
        std::string key; // UTF-8
    };
    HRESULT fail(LONG messageId);
    // Index of the item `index` names, or -1.
    long find(const plat::com::Variant& index) const;
    void dropAt(std::size_t pos);
    void reindexFrom(std::size_t pos);

    IArNodeFlags* m_flags = nullptr;
    std::vector<Item> m_items;
    std::unordered_map<LONG, std::size_t> m_positions;
};

class ArSpotlightedNodes : public KeyedNodes<IArSpotlightedNodes, 64> {};
class ArSelectedNodes : public KeyedNodes<IArSelectedNodes, 4> {};

// The surrogate nodes of a graph. Its connection point calls IArAsynch sinks (the control's
// forwarder) to load a node added with arActuateAutomatic.
class ArSurrogateNodes
    : public plat::com::Object<
          ArSurrogateNodes,
          plat::com::DispatchImpl<ArSurrogateNodes, IArSurrogateNodes, internal::kSurrogateTable>,
          ISupportErrorInfo, plat::com::ConnectionPointContainerImpl> {
public:
    ArSurrogateNodes() { addConnectionPoint(&m_asynchPoint); }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return riid == IID_IArSurrogateNodes ? S_OK : S_FALSE;
    }

    // Binds the graph's flags face and the graph that answers for the asynch sinks (not owned).
    void connect(IArNodeFlags* flags, ArGraph* graph)
    {
        m_flags = flags;
        m_graph = graph;
    }
    void disconnect();
    void removeNode(LONG node);
    void clear() { Clear(); }

    HRESULT Add(NodeId node, const plat::com::Bstr& externalURL, LONG externFlags,
                const plat::com::Variant& key) override;
    HRESULT Clear() override;
    HRESULT Remove(const plat::com::Variant& index) override;
    HRESULT get__NewEnum(IUnknown** enumerator) override;
    HRESULT get_ControlDefault(NodeId* node) override;
    HRESULT put_ControlDefault(NodeId node) override;
    HRESULT get_Count(LONG* count) override;
    HRESULT get_IsItem(NodeId node, VARIANT_BOOL* isItem) override;
    HRESULT get_Item(const plat::com::Variant& index, NodeId* node) override;
    HRESULT put_Item(const plat::com::Variant& index, NodeId node) override;
    HRESULT get_ExternalURL(NodeId node, plat::com::Bstr* url) override;
    HRESULT put_ExternalURL(NodeId node, const plat::com::Bstr& url) override;
    HRESULT get_ExternalFlags(NodeId node, LONG* flags) override;
    HRESULT put_ExternalFlags(NodeId node, LONG flags) override;

private:
    struct Entry {
        LONG node = 0;
        std::string url; // UTF-8
        LONG flags = 0;
        bool hasKey = false;
        std::string key;
    };
    HRESULT fail(LONG messageId);
    long find(const plat::com::Variant& index) const;
    long findNode(LONG node) const;
    void dropAt(std::size_t pos);

    IArNodeFlags* m_flags = nullptr;
    ArGraph* m_graph = nullptr;
    std::vector<Entry> m_entries;
    plat::com::ConnectionPoint m_asynchPoint{this, IID_IArAsynch};
};

// Creators for the module's class table. A collection made alone belongs to no graph (or view)
// and answers "Object improperly initialized" until one binds it.
plat::com::ComPtr<ArGraphNodes> createArGraphNodes();
plat::com::ComPtr<ArGraphLinks> createArGraphLinks();
plat::com::ComPtr<ArSpotlightedNodes> createArSpotlightedNodes();
plat::com::ComPtr<ArSelectedNodes> createArSelectedNodes();
plat::com::ComPtr<ArSurrogateNodes> createArSurrogateNodes();

} // namespace arbrix
