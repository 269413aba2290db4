// SPDX-License-Identifier: MIT
// ArGraph: construction, the data and view wiring, the internal faces and the sinks. The
// structural operations live in graphops.cpp, managed nodes in graphmanaged.cpp, the extended
// interface in graph2.cpp and subtree copies in graphcopy.cpp.
#include "control/graph/argraph.h"

#include "arbrix/graphevents.h"
#include "control/graph/graphcollections.h"
#include "control/graph/viewtree.h"
#include "control/interfaces/datasource.h"
#include "control/interfaces/paintdata.h"
#include "control/module/errors.h"

namespace arbrix {

using plat::com::ComPtr;
using plat::com::Variant;

// The spotlighted and surrogate nodes are made unconnected and get the graph in ConnectData; the
// two collections are given it from the start.
ArGraph::ArGraph()
    : m_asynchPoint(this, IID_IArAsynch)
    , m_eventsPoint(this, IID_IArGraphEvents, &kArGraphEventsTable)
{
    addConnectionPoint(&m_asynchPoint);
    addConnectionPoint(&m_eventsPoint);
    m_nodesCollection = plat::com::makeObject<ArGraphNodes>(this);
    m_linksCollection = plat::com::makeObject<ArGraphLinks>(this);
    m_spotlighted = plat::com::makeObject<ArSpotlightedNodes>();
    m_surrogates = plat::com::makeObject<ArSurrogateNodes>();
}

ArGraph::~ArGraph()
{
    // Whatever still holds a view tree or a collection must not reach a graph that is gone.
    for (auto& v : m_views)
        v->detachGraph();
    m_nodesCollection->detachGraph();
    m_linksCollection->detachGraph();
    m_spotlighted->disconnect();
    m_surrogates->disconnect();
    m_store.clear();
}

ComPtr<ArGraph> createArGraph()
{
    return plat::com::makeObject<ArGraph>();
}

HRESULT ArGraph::fail(LONG messageId)
{
    return reportModuleError(messageId, IID_IArGraph, kInstallationSource);
}

// Counts capacity, so room that is reserved but not in use is included.
std::size_t ArGraph::memoryUse() const
{
    return m_store.memoryUse() + m_managed.capacity() * sizeof(ManagedSlot) +
           m_freeManagedSlots.capacity() * sizeof(LONG);
}

HRESULT ArGraph::InterfaceSupportsErrorInfo(REFIID riid)
{
    return riid == IID_IArGraph || riid == IID_IArGraph2 ? S_OK : S_FALSE;
}

// IArGraphData -------------------------------------------------------------------------------

HRESULT ArGraph::GetLinkDataHandle(LONG link, NodeInfoHandle* handle)
{
    if (!handle)
        return E_POINTER;
    // On a bad ID the error is reported and `*handle` is left unwritten.
    if (!isLink(link))
        return fail(arInvalidLinkID);
    *handle = m_store.linkData(link);
    return S_OK;
}

HRESULT ArGraph::GetNodeDataHandle(LONG node, NodeInfoHandle* handle)
{
    if (!handle)
        return E_POINTER;
    if (!isNode(node))
        return fail(arInvalidNodeID);
    *handle = m_store.nodeData(node);
    return S_OK;
}

// IArNodeFlags -------------------------------------------------------------------------------

HRESULT ArGraph::GetNodeFlags(LONG node, LONG* flags)
{
    if (!flags)
        return E_POINTER;
    // An unknown node gives S_FALSE with `*flags` untouched and no error report, unlike
    // IsValidNode.
    internal::NodeRecord* n = m_store.node(node);
    if (!n)
        return S_FALSE;
    *flags = n->flags;
    // The leaf bit is worked out at each read and not written to the record here. A node with no
    // first child but a non-zero childCount does not get it.
    if (!n->firstChild && n->childCount == 0)
        *flags |= kNodeLeaf;
    return S_OK;
}

HRESULT ArGraph::SetNodeFlags(LONG node, LONG mask, BOOL set)
{
    return m_store.setNodeFlags(node, mask, set != 0);
}

HRESULT ArGraph::IsValidNode(LONG node)
{
    return isNode(node) ? S_OK : fail(arInvalidNodeID);
}

// IArGraphViews ------------------------------------------------------------------------------

HRESULT ArGraph::SpotlightedNodes(IArSpotlightedNodes** nodes)
{
    if (!nodes)
        return E_POINTER;
    return ComPtr<IArSpotlightedNodes>(m_spotlighted.get()).copyTo(nodes);
}

HRESULT ArGraph::SurrogateNodes(IArSurrogateNodes** nodes)
{
    if (!nodes)
        return E_POINTER;
    return ComPtr<IArSurrogateNodes>(m_surrogates.get()).copyTo(nodes);
}

HRESULT ArGraph::ConnectData(IUnknown* data)
{
    ComPtr<IArNodeInfo> info;
    ComPtr<IDispatch> disp;
    // Both interfaces are required. They are tested before the present data is touched, so a
    // refused object leaves the graph as it was.
    if (!data || FAILED(data->QueryInterface(IArNodeInfo::iid, info.putVoid())) ||
        FAILED(data->QueryInterface(IDispatch::iid, disp.putVoid())))
        return fail(arNoInterface);
    // A graph that was connected before starts over.
    if (m_store.root)
        clearTo(0);
    m_store.clear();
    m_spotlighted->connect(this);
    m_surrogates->connect(this, this);
    m_store.dataInfo = info;
    m_data = disp;
    m_paintData = nullptr;
    // IArPaintData is optional: the result is not checked, and a source without it leaves
    // m_paintData null.
    data->QueryInterface(IArPaintData::iid, m_paintData.putVoid());
    HRESULT hr = m_store.createRoot();
    // Only running out of memory is turned into a reported error here; other failures go back as
    // they are.
    if (FAILED(hr))
        return hr == moduleError(arOutofMemory) ? fail(arOutofMemory) : hr;
    return S_OK;
}

HRESULT ArGraph::CreateView(IUnknown** view)
{
    if (!view)
        return E_POINTER;
    *view = nullptr;
    ComPtr<ArViewTree> tree = plat::com::makeObject<ArViewTree>();
    // The first view takes over the slots every record has had from the start; later views get
    // theirs when they connect.
    if (!m_views.empty()) {
        // One entry is there already, so adding one only from the second view on keeps
        // m_store.views in step with m_views.
        m_store.views.emplace_back();
        m_store.coverViews();
    }
    m_views.push_back(tree);
    // A view's index is its position in m_views and in m_store.views; addViewSlots and
    // removeViewSlots find its slots by it.
    for (std::size_t i = 0; i < m_views.size(); ++i)
        m_views[i]->attach(this, static_cast<int>(i));
    *view = static_cast<IArView*>(tree.get());
    (*view)->AddRef();
    return S_OK;
}

HRESULT ArGraph::DisconnectData()
{
    // Refused while a view is left. removeViewSlots calls this itself once it has taken out the
    // last one.
    if (!m_views.empty())
        return fail(arFail);
    m_managed.clear();
    m_freeManagedSlots.clear();
    m_managedHead = m_managedTail = m_managedCount = 0;
    m_rebuild.clear();
    // The store is emptied while dataInfo is still set, and the source is told to disconnect only
    // after that, so no record is left when the source goes.
    m_store.clear();
    m_spotlighted->disconnect();
    m_surrogates->disconnect();
    if (m_data) {
        if (auto source = m_data.as<IArDataSource>())
            source->Disconnect();
    }
    m_store.dataInfo = nullptr;
    m_data = nullptr;
    m_paintData = nullptr;
    return S_OK;
}

HRESULT ArGraph::addViewSlots(ArViewTree* view, IArNodeInfo* walkerInfo)
{
    int index = view->index();
    if (index < 0 || index >= static_cast<int>(m_views.size()) ||
        index >= static_cast<int>(m_store.views.size()))
        return fail(arFail);
    m_store.shapeChanged();
    m_store.expansionMayLoop();
    internal::ViewSlots& slots = m_store.views[static_cast<std::size_t>(index)];
    // The slots must reach as far as the tables do before the loops below index them by link and
    // node ID.
    slots.nodes.cover(m_store.nodes.capacity());
    slots.links.cover(m_store.links.capacity());
    internal::ViewSlots* previous =
        index > 0 ? &m_store.views[static_cast<std::size_t>(index - 1)] : nullptr;
    for (LONG l = m_store.links.head(); l; l = m_store.links[l].next) {
        internal::LinkViewEntry& e = slots.links[l];
        // A later view starts with its predecessor's link flags, less kLinkToggled, but not with
        // its handle, which is made anew below. The first view keeps the flags its entries already
        // hold.
        if (previous)
            e = internal::LinkViewEntry{0, previous->links[l].flags & ~internal::kLinkToggled, 0};
        NodeInfoHandle h = 0;
        if (walkerInfo) {
            HRESULT hr = walkerInfo->CreateNodeInfo(&h);
            if (FAILED(hr))
                return hr;
        }
        e.handle = h;
    }
    if (previous)
        for (LONG n = m_store.nodes.head(); n; n = m_store.nodes[n].next)
            slots.nodes[n] = previous->nodes[n];
    // Kept because removeViewSlots needs the same object to delete the handles made above.
    slots.walkerInfo = walkerInfo;
    return S_OK;
}

HRESULT ArGraph::removeViewSlots(ArViewTree* view)
{
    int index = view->index();
    if (index < 0 || index >= static_cast<int>(m_views.size()))
        return fail(arFail);
    m_store.shapeChanged();
    m_store.expansionMayLoop();
    internal::ViewSlots& slots = m_store.views[static_cast<std::size_t>(index)];
    // The handles are deleted through the object that made them, so this has to come before
    // walkerInfo is dropped and the entry is erased.
    if (slots.walkerInfo)
        for (LONG l = m_store.links.head(); l; l = m_store.links[l].next)
            slots.walkerInfo->DeleteNodeInfo(slots.links[l].handle);
    slots.walkerInfo = nullptr;
    // The last view gives its slots back to the records' placeholder.
    if (m_store.views.size() > 1)
        m_store.views.erase(m_store.views.begin() + index);
    // Erasing from m_views may drop the last reference, so this one keeps the view alive until
    // detachGraph has run.
    ComPtr<ArViewTree> keep = m_views[static_cast<std::size_t>(index)];
    m_views.erase(m_views.begin() + index);
    keep->detachGraph();
    // Later views move down one place, as their entries in m_store.views did: after view 0 of
    // three goes, the old 1 and 2 become 0 and 1.
    for (std::size_t i = 0; i < m_views.size(); ++i)
        m_views[i]->setIndex(static_cast<int>(i));
    // m_views has to be empty by now, or DisconnectData would refuse. The graph then has no data
    // until ConnectData is called again.
    if (m_views.empty())
        return DisconnectData();
    return S_OK;
}

// Sinks --------------------------------------------------------------------------------------

void ArGraph::fireProvideChildren(LONG node, VARIANT_BOOL* answer)
{
    // A sink may release the last outside reference; this one keeps the graph and its connection
    // points alive until both rounds are over.
    ComPtr<ArGraph> keepAlive(this);
    // Event sinks are called first and IArAsynch sinks after them, with the same `answer`, so a
    // later sink can replace an earlier reply.
    m_eventsPoint.fire(dispidProvideChildren, {Variant(node), Variant::byRefBool(answer)});
    m_asynchPoint.forEach<IArAsynch>(
        [&](IArAsynch* sink) { sink->ProvideChildrenWrapper(node, answer); });
}

void ArGraph::fireRemovingNode(LONG node, VARIANT_BOOL* cancel)
{
    ComPtr<ArGraph> keepAlive(this);
    // `cancel` is not looked at between the two rounds, so IArAsynch sinks are called even when an
    // event sink has set it.
    m_eventsPoint.fire(dispidRemovingNode, {Variant(node), Variant::byRefBool(cancel)});
    m_asynchPoint.forEach<IArAsynch>(
        [&](IArAsynch* sink) { sink->RemovingNodeWrapper(node, cancel); });
}

void ArGraph::fireNodeOrphaned(LONG node)
{
    ComPtr<ArGraph> keepAlive(this);
    m_eventsPoint.fire(dispidNodeOrphaned, {Variant(node)});
    m_asynchPoint.forEach<IArAsynch>([&](IArAsynch* sink) { sink->NodeOrphanedWrapper(node); });
}

void ArGraph::invalidateView()
{
    ComPtr<ArGraph> keepAlive(this);
    // Only IArAsynch sinks are told; no event goes out through m_eventsPoint.
    m_asynchPoint.forEach<IArAsynch>([](IArAsynch* sink) { sink->InvalidateView(); });
}

} // namespace arbrix
