// SPDX-License-Identifier: MIT
#include "control/graph/graphstore.h"

#include <unordered_map>

namespace arbrix::internal {

GraphStore::GraphStore()
{
    views.emplace_back();
    coverViews();
}

void GraphStore::coverViews()
{
    LONG nodeCap = nodes.capacity();
    LONG linkCap = links.capacity();
    for (ViewSlots& v : views) {
        v.nodes.cover(nodeCap);
        v.links.cover(linkCap);
    }
    m_viewNodeCover = nodeCap;
    m_viewLinkCover = linkCap;
}

template <class Table>
HRESULT GraphStore::attachData(Table& table, LONG id,
                               std::unordered_map<LONG, NodeInfoHandle>& wide)
{
    NodeInfoHandle h = 0;
    if (dataInfo) {
        HRESULT hr = dataInfo->CreateNodeInfo(&h);
        if (FAILED(hr)) {
            table.release(id);
            return hr;
        }
    }
    try {
        table[id].dataHandle = keep(wide, id, h);
    } catch (const std::bad_alloc&) {
        if (dataInfo)
            dataInfo->DeleteNodeInfo(h);
        table.release(id);
        return moduleError(arOutofMemory);
    }
    return S_OK;
}

HRESULT GraphStore::createNode(LONG* id, LONG at)
{
    shapeChanged();
    *id = 0;
    LONG n = 0;
    if (at) {
        if (!nodes.allocateAt(at))
            return moduleError(arOutofMemory);
        n = at;
    } else {
        n = nodes.allocate();
    }
    if (!viewsCovered())
        coverViews();
    if (HRESULT hr = attachData(nodes, n, m_wideNodeData); FAILED(hr))
        return hr;
    if (n <= m_reachCovered)
        m_reach[n] = ReachEntry{};
    for (ViewSlots& v : views)
        v.nodes[n] = NodeViewEntry{};
    *id = n;
    return S_OK;
}

HRESULT GraphStore::createLink(LONG* id)
{
    shapeChanged();
    *id = 0;
    LONG l = links.allocate();
    if (!viewsCovered())
        coverViews();
    if (HRESULT hr = attachData(links, l, m_wideLinkData); FAILED(hr))
        return hr;
    for (std::size_t i = 0; i < views.size(); ++i) {
        LinkViewEntry& e = views[i].links[l];
        e = LinkViewEntry{};
        if (views[i].walkerInfo) {
            HRESULT hr = views[i].walkerInfo->CreateNodeInfo(&e.handle);
            if (FAILED(hr)) {
                for (std::size_t j = 0; j < i; ++j)
                    if (views[j].walkerInfo)
                        views[j].walkerInfo->DeleteNodeInfo(views[j].links[l].handle);
                if (dataInfo)
                    dataInfo->DeleteNodeInfo(linkData(l));
                if (links[l].dataHandle == kWideHandle)
                    m_wideLinkData.erase(l);
                links.release(l);
                return hr;
            }
        }
    }
    *id = l;
    return S_OK;
}

void GraphStore::freeNode(LONG id)
{
    shapeChanged();
    NodeRecord* n = node(id);
    if (!n)
        return;
    if (dataInfo)
        dataInfo->DeleteNodeInfo(nodeData(id));
    if (n->dataHandle == kWideHandle)
        m_wideNodeData.erase(id);
    // The views' entries are left as they are: nothing reads them for a freed id, and creation
    // resets them (a large graph is torn down without touching one more array per node).
    nodes.release(id);
    if (!m_markedChildren.empty())
        m_markedChildren.erase(id);
    if (!m_managedPos.empty())
        m_managedPos.erase(id);
    for (std::unordered_set<LONG>* met : visitSets)
        met->erase(id);
}

void GraphStore::freeLink(LONG id)
{
    shapeChanged();
    LinkRecord* l = link(id);
    if (!l)
        return;
    if (dataInfo)
        dataInfo->DeleteNodeInfo(linkData(id));
    if (l->dataHandle == kWideHandle)
        m_wideLinkData.erase(id);
    for (ViewSlots& v : views)
        if (v.walkerInfo)
            v.walkerInfo->DeleteNodeInfo(v.links[id].handle);
    links.release(id);
}

void GraphStore::appendChild(LONG parent, LONG l)
{
    childLinkChanged(l);
    NodeRecord& p = nodes[parent];
    LinkRecord& r = links[l];
    ++p.childCount;
    if (p.lastChild) {
        r.prevSibling = p.lastChild;
        links[p.lastChild].nextSibling = l;
        r.nextSibling = 0;
        p.lastChild = l;
    } else {
        p.firstChild = p.lastChild = l;
        r.prevSibling = r.nextSibling = 0;
    }
}

void GraphStore::insertChildBefore(LONG l, LONG sibling)
{
    childLinkChanged(l);
    LinkRecord& s = links[sibling];
    NodeRecord& p = nodes[s.from];
    LinkRecord& r = links[l];
    ++p.childCount;
    r.nextSibling = sibling;
    r.prevSibling = s.prevSibling;
    if (s.prevSibling)
        links[s.prevSibling].nextSibling = l;
    else
        p.firstChild = l;
    s.prevSibling = l;
}

void GraphStore::unlinkChild(LONG l)
{
    shapeChanged();
    LinkRecord& r = links[l];
    NodeRecord* p = node(r.from);
    if (!p)
        return;
    forgetReach(l);
    --p->childCount;
    if (r.prevSibling)
        links[r.prevSibling].nextSibling = r.nextSibling;
    else
        p->firstChild = r.nextSibling;
    if (r.nextSibling)
        links[r.nextSibling].prevSibling = r.prevSibling;
    else
        p->lastChild = r.prevSibling;
    r.prevSibling = r.nextSibling = 0;
}

void GraphStore::appendParent(LONG child, LONG l)
{
    shapeChanged();
    NodeRecord& c = nodes[child];
    LinkRecord& r = links[l];
    ++c.parentCount;
    if (c.lastParent) {
        r.prevParent = c.lastParent;
        links[c.lastParent].nextParent = l;
        r.nextParent = 0;
        c.lastParent = l;
    } else {
        c.firstParent = c.lastParent = l;
        r.prevParent = r.nextParent = 0;
        // A node's first occurrence starts expanded in the first view, but a loose node's.
        if (c.flags & kNodeLoose) {
            c.flags &= ~kNodeLoose;
        } else {
            // A node with children of its own might be an ancestor of its new parent.
            if (c.firstChild != 0 || r.from == child)
                expansionMayLoop();
            views[0].nodes[child].expanded = l;
            views[0].links[l].flags |= kLinkExpanded;
        }
    }
}

void GraphStore::insertParentBefore(LONG l, LONG sibling)
{
    shapeChanged();
    LinkRecord& s = links[sibling];
    NodeRecord& c = nodes[s.to];
    LinkRecord& r = links[l];
    ++c.parentCount;
    r.nextParent = sibling;
    r.prevParent = s.prevParent;
    if (s.prevParent)
        links[s.prevParent].nextParent = l;
    else
        c.firstParent = l;
    s.prevParent = l;
}

void GraphStore::unlinkParent(LONG l)
{
    shapeChanged();
    LinkRecord& r = links[l];
    NodeRecord* c = node(r.to);
    if (!c)
        return;
    forgetReach(l);
    --c->parentCount;
    if (r.prevParent)
        links[r.prevParent].nextParent = r.nextParent;
    else
        c->firstParent = r.nextParent;
    if (r.nextParent)
        links[r.nextParent].prevParent = r.prevParent;
    else
        c->lastParent = r.prevParent;
    r.prevParent = r.nextParent = 0;
}

HRESULT GraphStore::createRoot(LONG at)
{
    shapeChanged();
    LONG l = 0;
    HRESULT hr = createLink(&l);
    if (FAILED(hr))
        return hr;
    LONG n = 0;
    hr = createNode(&n, at);
    if (FAILED(hr)) {
        freeLink(l);
        return hr;
    }
    links[l].to = n;
    links[l].from = 0;
    appendParent(n, l);
    root = n;
    rootLink = l;
    return S_OK;
}

void GraphStore::clear()
{
    shapeChanged();
    expansionMayLoop();
    while (links.head())
        freeLink(links.head());
    while (nodes.head())
        freeNode(nodes.head());
    // A cleared graph numbers its nodes and links as a new one does: the order of ids is the
    // order of links under a node and of the text written from them, so a tree read into a
    // cleared control must get the ids it would get in a new one.
    nodes.restart();
    links.restart();
    root = rootLink = 0;
    ++reachGeneration;
    ++cycleGeneration;
    added.clear();
    removed.clear();
}

// Spotlight marks ----------------------------------------------------------------------------

namespace {
void refreshOwnMark(NodeRecord& n, LONG markedChildren)
{
    if (markedChildren > 0 && !(n.flags & kNodeSpotlighted))
        n.flags |= kNodeSpotChildren;
    else
        n.flags &= ~kNodeSpotChildren;
}
} // namespace

bool GraphStore::linkWantsMark(LONG l)
{
    NodeRecord* c = node(links[l].to);
    return c && upState(*c);
}

void GraphStore::markLinkOn(LONG l, std::vector<LONG>& queue)
{
    LinkRecord& r = links[l];
    if (r.flags & kLinkSpotMark)
        return;
    r.flags |= kLinkSpotMark;
    NodeRecord* p = node(r.from);
    if (!p)
        return;
    bool before = upState(*p);
    addMarkedChildren(r.from, 1);
    refreshOwnMark(*p, markedChildren(r.from));
    if (!before)
        queue.push_back(r.from);
}

void GraphStore::propagateOn(std::vector<LONG>& queue)
{
    // First in, first out: a node is queued only when it turned on, so the walk ends even where
    // links form a cycle.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        NodeRecord* x = node(queue[i]);
        if (!x || !upState(*x))
            continue;
        for (LONG l = x->firstParent; l; l = links[l].nextParent)
            markLinkOn(l, queue);
    }
}

// A mark can go only where nothing marked is left below. Counting alone cannot tell that where
// marked links form a cycle (each node of the cycle counts the link from the next one), so the
// question is settled for every node above `start` at once: its own mark, or a marked child
// outside that set, keeps a node lit, and a lit node lights its parents within the set.
void GraphStore::settleOff(LONG start, LONG leaving)
{
    if (!node(start))
        return;
    const LONG stamp = ++visitCounter;
    std::vector<LONG> set{start};
    std::unordered_map<LONG, std::size_t> position{{start, 0}};
    nodes[start].visitStamp = stamp;
    for (std::size_t i = 0; i < set.size(); ++i)
        for (LONG l = nodes[set[i]].firstParent; l; l = links[l].nextParent) {
            LONG p = links[l].from;
            if (!(links[l].flags & kLinkSpotMark) || !node(p) || nodes[p].visitStamp == stamp)
                continue;
            nodes[p].visitStamp = stamp;
            position.emplace(p, set.size());
            set.push_back(p);
        }

    // Marked child links that stay inside the set, per node of the set.
    std::vector<LONG> inside(set.size(), 0);
    for (LONG n : set)
        for (LONG l = nodes[n].firstParent; l; l = links[l].nextParent)
            if (links[l].flags & kLinkSpotMark) {
                auto found = position.find(links[l].from);
                if (found != position.end())
                    ++inside[found->second];
            }
    std::vector<char> lit(set.size(), 0);
    std::vector<std::size_t> queue;
    for (std::size_t i = 0; i < set.size(); ++i) {
        const NodeRecord& n = nodes[set[i]];
        if ((n.flags & kNodeMarked) || markedChildren(set[i]) > inside[i]) {
            lit[i] = 1;
            queue.push_back(i);
        }
    }
    for (std::size_t k = 0; k < queue.size(); ++k)
        for (LONG l = nodes[set[queue[k]]].firstParent; l; l = links[l].nextParent) {
            if (l == leaving)
                continue;
            auto found = position.find(links[l].from);
            if (found != position.end() && !lit[found->second]) {
                lit[found->second] = 1;
                queue.push_back(found->second);
            }
        }

    // Every link above a node of the set now says whether that node is lit; a parent outside
    // the set can only be turned on by this (a marked link would have put it in the set).
    std::vector<LONG> turnedOn;
    for (std::size_t i = 0; i < set.size(); ++i)
        for (LONG l = nodes[set[i]].firstParent; l; l = links[l].nextParent) {
            LinkRecord& r = links[l];
            if (l == leaving || ((r.flags & kLinkSpotMark) != 0) == (lit[i] != 0))
                continue;
            if (lit[i]) {
                markLinkOn(l, turnedOn);
                continue;
            }
            r.flags &= ~kLinkSpotMark;
            if (node(r.from))
                addMarkedChildren(r.from, -1);
        }
    for (LONG n : set)
        refreshOwnMark(nodes[n], markedChildren(n));
    propagateOn(turnedOn);
}

void GraphStore::refreshLinkMark(LONG l)
{
    if (!linkWantsMark(l)) {
        clearLinkMark(l);
        return;
    }
    std::vector<LONG> queue;
    markLinkOn(l, queue);
    propagateOn(queue);
}

void GraphStore::clearLinkMark(LONG l)
{
    LinkRecord& r = links[l];
    if (!(r.flags & kLinkSpotMark))
        return;
    r.flags &= ~kLinkSpotMark;
    NodeRecord* p = node(r.from);
    if (!p)
        return;
    addMarkedChildren(r.from, -1);
    refreshOwnMark(*p, markedChildren(r.from));
    // The link is on its way out (freed or moved): it must not light its parent again.
    settleOff(r.from, l);
}

HRESULT GraphStore::setNodeFlags(LONG id, LONG mask, bool set)
{
    NodeRecord* n = node(id);
    if (!n)
        return S_FALSE;
    // The children mark belongs to the propagation alone, the structural bits to the graph.
    LONG m = mask & ~(kNodeSpotChildren | kNodeStructural);
    if (!m)
        return S_OK;
    const bool before = upState(*n);
    const bool ownBefore = (n->flags & kNodeMarked) != 0;
    if (set)
        n->flags |= m;
    else
        n->flags &= ~m;
    refreshOwnMark(*n, markedChildren(id));
    if (!before && upState(*n)) {
        std::vector<LONG> queue{id};
        propagateOn(queue);
    } else if (ownBefore && !(n->flags & kNodeMarked)) {
        // What lit the node's own chain may have been this mark alone.
        settleOff(id);
    }
    return S_OK;
}

std::size_t GraphStore::memoryUse() const
{
    std::size_t total = nodes.memoryUse() + links.memoryUse() + added.memoryUse() +
                        removed.memoryUse() + m_reach.memoryUse();
    for (const ViewSlots& v : views)
        total += v.nodes.memoryUse() + v.links.memoryUse();
    // A hash node each (key, value, link) and the bucket array.
    for (const auto* map : {&m_markedChildren, &m_managedPos})
        total +=
            map->size() * (2 * sizeof(LONG) + sizeof(void*)) + map->bucket_count() * sizeof(void*);
    for (const auto* map : {&m_wideNodeData, &m_wideLinkData})
        total += map->size() * (sizeof(LONG) + sizeof(NodeInfoHandle) + sizeof(void*)) +
                 map->bucket_count() * sizeof(void*);
    return total;
}

} // namespace arbrix::internal
