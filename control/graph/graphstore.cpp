// SPDX-License-Identifier: MIT
#include "control/graph/graphstore.h"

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
}

HRESULT GraphStore::createNode(LONG* id, LONG at)
{
    *id = 0;
    LONG n = 0;
    if (at) {
        if (!nodes.allocateAt(at))
            return moduleError(arOutofMemory);
        n = at;
    } else {
        n = nodes.allocate();
    }
    coverViews();
    NodeInfoHandle h = 0;
    if (dataInfo) {
        HRESULT hr = dataInfo->CreateNodeInfo(&h);
        if (FAILED(hr)) {
            nodes.release(n);
            return hr;
        }
    }
    nodes[n].dataHandle = h;
    for (ViewSlots& v : views)
        v.nodes[n] = NodeViewEntry{};
    *id = n;
    return S_OK;
}

HRESULT GraphStore::createLink(LONG* id)
{
    *id = 0;
    LONG l = links.allocate();
    coverViews();
    NodeInfoHandle h = 0;
    if (dataInfo) {
        HRESULT hr = dataInfo->CreateNodeInfo(&h);
        if (FAILED(hr)) {
            links.release(l);
            return hr;
        }
    }
    links[l].dataHandle = h;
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
                    dataInfo->DeleteNodeInfo(h);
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
    NodeRecord* n = node(id);
    if (!n)
        return;
    if (dataInfo)
        dataInfo->DeleteNodeInfo(n->dataHandle);
    // The views' entries are left as they are: nothing reads them for a freed id, and creation
    // resets them (a large graph is torn down without touching one more array per node).
    nodes.release(id);
}

void GraphStore::freeLink(LONG id)
{
    LinkRecord* l = link(id);
    if (!l)
        return;
    if (dataInfo)
        dataInfo->DeleteNodeInfo(l->dataHandle);
    for (ViewSlots& v : views)
        if (v.walkerInfo)
            v.walkerInfo->DeleteNodeInfo(v.links[id].handle);
    links.release(id);
}

void GraphStore::appendChild(LONG parent, LONG l)
{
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
    LinkRecord& r = links[l];
    NodeRecord* p = node(r.from);
    if (!p)
        return;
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
        // A node's first occurrence starts expanded in the first view.
        views[0].nodes[child].expanded = l;
        views[0].links[l].flags |= kLinkExpanded;
    }
}

void GraphStore::insertParentBefore(LONG l, LONG sibling)
{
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
    LinkRecord& r = links[l];
    NodeRecord* c = node(r.to);
    if (!c)
        return;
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

LONG GraphStore::findLink(LONG from, LONG to)
{
    NodeRecord* c = node(to);
    if (!c)
        return 0;
    for (LONG l = c->firstParent; l; l = links[l].nextParent)
        if (links[l].from == from)
            return l;
    return 0;
}

HRESULT GraphStore::createRoot(LONG at)
{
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
    while (links.head())
        freeLink(links.head());
    while (nodes.head())
        freeNode(nodes.head());
    root = rootLink = 0;
    added.clear();
    removed.clear();
}

// Spotlight marks ----------------------------------------------------------------------------

namespace {
void refreshOwnMark(NodeRecord& n)
{
    if (n.markedChildren > 0 && !(n.flags & kNodeSpotlighted))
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

void GraphStore::setLinkMark(LONG l, bool on, std::vector<LONG>& queue)
{
    LinkRecord& r = links[l];
    if (((r.flags & kLinkSpotMark) != 0) == on)
        return;
    if (on)
        r.flags |= kLinkSpotMark;
    else
        r.flags &= ~kLinkSpotMark;
    NodeRecord* p = node(r.from);
    if (!p)
        return;
    bool before = upState(*p);
    p->markedChildren += on ? 1 : -1;
    refreshOwnMark(*p);
    if (upState(*p) != before)
        queue.push_back(r.from);
}

void GraphStore::propagateFrom(std::vector<LONG>& queue)
{
    // First in, first out: each node is queued only when its own state changed, so the walk ends
    // even where links form a cycle.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        NodeRecord* x = node(queue[i]);
        if (!x)
            continue;
        bool want = upState(*x);
        for (LONG l = x->firstParent; l; l = links[l].nextParent)
            setLinkMark(l, want, queue);
    }
}

void GraphStore::refreshLinkMark(LONG l)
{
    std::vector<LONG> queue;
    setLinkMark(l, linkWantsMark(l), queue);
    propagateFrom(queue);
}

void GraphStore::clearLinkMark(LONG l)
{
    std::vector<LONG> queue;
    setLinkMark(l, false, queue);
    propagateFrom(queue);
}

HRESULT GraphStore::setNodeFlags(LONG id, LONG mask, bool set)
{
    NodeRecord* n = node(id);
    if (!n)
        return S_FALSE;
    // The children mark belongs to the propagation alone.
    LONG m = mask & ~kNodeSpotChildren;
    if (!m)
        return S_OK;
    bool before = upState(*n);
    if (set)
        n->flags |= m;
    else
        n->flags &= ~m;
    refreshOwnMark(*n);
    if (upState(*n) != before) {
        std::vector<LONG> queue{id};
        propagateFrom(queue);
    }
    return S_OK;
}

std::size_t GraphStore::memoryUse() const
{
    std::size_t total =
        nodes.memoryUse() + links.memoryUse() + added.memoryUse() + removed.memoryUse();
    for (const ViewSlots& v : views)
        total += v.nodes.memoryUse() + v.links.memoryUse();
    return total;
}

} // namespace arbrix::internal
