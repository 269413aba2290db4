// SPDX-License-Identifier: MIT
// ArGraph: structural edits, navigation and the commit.
#include "control/graph/argraph.h"
#include "control/graph/graphcollections.h"
#include "control/graph/viewtree.h"
#include "control/interfaces/commitlayout.h"
#include "control/interfaces/paintdata.h"
#include "control/module/errors.h"

namespace arbrix {

using plat::com::ComPtr;
using plat::com::Variant;
using namespace internal;

namespace {

bool isTrue(const Variant& v)
{
    if (v.vt == VT_BOOL)
        return v.boolVal != 0;
    if (v.vt == (VT_BYREF | VT_BOOL))
        return v.pboolVal && *v.pboolVal != 0;
    return false;
}

} // namespace

// Creation ------------------------------------------------------------------------------------

HRESULT ArGraph::AddChild(NodeId parent, const Variant& managed, NodeId* newChild)
{
    return addChildAt(parent, 0, managed, newChild);
}

HRESULT ArGraph::addChildAt(NodeId parent, NodeId at, const Variant& managed, NodeId* newChild)
{
    if (!newChild)
        return E_POINTER;
    *newChild = 0;
    structuralEdit();
    if (!isNode(parent))
        return fail(arInvalidNodeID);
    if (m_store.nodes[parent].flags & kNodeSurrogate)
        return fail(arSurrogateNodeIsAlwaysLeafNode);
    bool isManaged = isTrue(managed);
    // No room for another managed node: no child and no error.
    if (isManaged && FAILED(makeRoom())) {
        plat::com::clearErrorInfo();
        return S_OK;
    }
    // Making room may have discarded the parent; its id must not come back as the new child's.
    if (isManaged && !isNode(parent))
        return fail(kInvalidParentNodeMessage);
    LONG child = 0;
    HRESULT hr = m_store.createNode(&child, at);
    if (FAILED(hr)) {
        if (hr == moduleError(arOutofMemory))
            return fail(at ? arInvalidNodeID : arOutofMemory);
        return hr;
    }
    LONG link = 0;
    hr = AddLink(parent, child, &link);
    if (FAILED(hr)) {
        m_store.freeNode(child);
        return hr;
    }
    if (isManaged)
        enterManaged(child);
    *newChild = child;
    return hr;
}

HRESULT ArGraph::AddLink(NodeId fromNode, NodeId toNode, LinkId* link)
{
    if (!link)
        return E_POINTER;
    *link = 0;
    structuralEdit();
    if (!isNode(fromNode))
        return fail(kInvalidParentNodeMessage);
    if (!isNode(toNode))
        return fail(kInvalidChildNodeMessage);
    if (fromNode == toNode)
        return fail(arInvalidNodeID);
    if (toNode == m_store.root)
        return fail(arCantUseRoot);
    if (m_store.nodes[fromNode].flags & kNodeSurrogate)
        return fail(arSurrogateNodeIsAlwaysLeafNode);
    if (m_store.findLink(fromNode, toNode))
        return fail(arLinkAlreadyExists);
    LONG l = 0;
    HRESULT hr = m_store.createLink(&l);
    if (FAILED(hr))
        return hr == moduleError(arOutofMemory) ? fail(arOutofMemory) : hr;
    LinkRecord& r = m_store.links[l];
    r.from = fromNode;
    r.to = toNode;
    m_store.appendChild(fromNode, l);
    m_store.appendParent(toNode, l);
    r.flags |= kLinkNew;
    r.flags &= ~(kNodeMarked | kLinkSpotMark);
    r.pendingPos = m_store.added.append(l);
    m_store.markNewLink(l);
    LONG first = m_store.nodes[toNode].firstParent;
    // The view trees only mark the new link here and call nobody.
    if (first != l)
        for (auto& v : m_views)
            v->parentLinkAdded(l, first);
    *link = l;
    return S_OK;
}

HRESULT ArGraph::AddLooseNode(NodeId* node)
{
    if (!node)
        return E_POINTER;
    *node = 0;
    // With only main parents expandable, a reader's holder decides what stays expanded: the
    // reader keeps to it.
    if (m_store.mainParentMode)
        return S_FALSE;
    structuralEdit();
    LONG id = 0;
    HRESULT hr = m_store.createNode(&id, 0);
    if (FAILED(hr))
        return hr == moduleError(arOutofMemory) ? fail(arOutofMemory) : hr;
    m_store.nodes[id].flags |= kNodeLoose;
    *node = id;
    return S_OK;
}

HRESULT ArGraph::DiscardUnreached(const NodeId* nodes, LONG count)
{
    if (!nodes && count > 0)
        return E_POINTER;
    structuralEdit();
    // Where the order of the ids does not settle it, one walk down from the root marks what it
    // reaches: each node and link is looked at once, and nothing is written beside the marks.
    std::vector<LONG> orphans;
    if (count > 0 && !reachedInOrder(nodes, count)) {
        const LONG stamp = markReached();
        for (LONG i = 0; i < count; ++i) {
            const LONG n = nodes[i];
            if (isNode(n) && m_store.nodes[n].visitStamp != stamp)
                orphans.push_back(n);
        }
    }
    discardOrphans(orphans);
    return S_OK;
}

bool ArGraph::reachedInOrder(const NodeId* nodes, LONG count)
{
    // A node with a parent already known to be reached is reached: a reader hands its records
    // over in the order of its file, which names a parent before its children far more often
    // than not, so one pass along the records, each looking at its own parents, settles a whole
    // tree without the walk down from the root and its jumps through the records.
    if (!isNode(m_store.root))
        return false;
    const LONG stamp = ++m_store.visitCounter;
    m_store.nodes[m_store.root].visitStamp = stamp;
    for (LONG i = 0; i < count; ++i) {
        const LONG n = nodes[i];
        if (!isNode(n))
            continue;
        NodeRecord& r = m_store.nodes[n];
        if (r.visitStamp == stamp)
            continue;
        LONG l = r.firstParent;
        for (; l; l = m_store.links[l].nextParent) {
            const LONG p = m_store.links[l].from;
            if (p != 0 && m_store.nodes[p].visitStamp == stamp)
                break;
        }
        if (!l)
            return false;
        r.visitStamp = stamp;
    }
    return true;
}

LONG ArGraph::markReached()
{
    const LONG stamp = ++m_store.visitCounter;
    if (!isNode(m_store.root))
        return stamp;
    // The nodes reached and not yet gone down from: going down depth first, it holds the
    // children still to go into of the nodes along one path, a few entries for most trees.
    std::vector<LONG> pending;
    m_store.nodes[m_store.root].visitStamp = stamp;
    pending.push_back(m_store.root);
    while (!pending.empty()) {
        const LONG n = pending.back();
        pending.pop_back();
        for (LONG l = m_store.nodes[n].firstChild; l; l = m_store.links[l].nextSibling) {
            NodeRecord& child = m_store.nodes[m_store.links[l].to];
            if (child.visitStamp != stamp) {
                child.visitStamp = stamp;
                pending.push_back(m_store.links[l].to);
            }
        }
    }
    return stamp;
}

HRESULT ArGraph::InsertChild(NodeId parent, NodeId sibling, const Variant& managed,
                             NodeId* newChild)
{
    return insertChildAt(parent, sibling, 0, managed, newChild);
}

HRESULT ArGraph::insertChildAt(NodeId parent, NodeId sibling, NodeId at, const Variant& managed,
                               NodeId* newChild)
{
    if (!newChild)
        return E_POINTER;
    *newChild = 0;
    if (!isNode(parent) || !isNode(sibling))
        return fail(arInvalidNodeID);
    if (!m_store.findLink(parent, sibling))
        return fail(arMissingLink);
    HRESULT hr = at ? AddChildWithId(parent, at, managed, newChild)
                    : addChildAt(parent, 0, managed, newChild);
    if (FAILED(hr) || *newChild == 0)
        return hr;
    return MoveChild(parent, *newChild, sibling);
}

// Queries -------------------------------------------------------------------------------------

HRESULT ArGraph::GetLinkBetween(NodeId fromNode, NodeId toNode, LinkId* link)
{
    if (!link)
        return E_POINTER;
    *link = 0;
    if (isNode(fromNode) && isNode(toNode)) {
        LONG l = m_store.findLink(fromNode, toNode);
        if (!l)
            return fail(arMissingLink);
        *link = l;
        return S_OK;
    }
    if (fromNode == 0 && toNode != 0 && toNode == m_store.root) {
        *link = m_store.rootLink;
        return S_OK;
    }
    return fail(arInvalidNodeID);
}

HRESULT ArGraph::GetParentChild(LinkId link, NodeId* fromNode, NodeId* toNode)
{
    if (!fromNode || !toNode)
        return E_POINTER;
    if (!isLink(link))
        return fail(arInvalidLinkID);
    *fromNode = m_store.links[link].from;
    *toNode = m_store.links[link].to;
    return S_OK;
}

namespace {
// Writes `value` in the caller's own variant type; false for a type that takes no number.
bool writeTyped(Variant* v, LONG value)
{
    switch (v->vt) {
    case VT_EMPTY:
        // An empty variant (a script's unset by-reference variable) becomes a 32-bit integer,
        // so the id is not lost.
        v->vt = VT_I4;
        v->lVal = value;
        return true;
    case VT_I4:
        v->lVal = value;
        return true;
    case VT_I2:
        v->iVal = static_cast<SHORT>(value);
        return true;
    case VT_R4:
        v->fltVal = static_cast<float>(value);
        return true;
    case VT_R8:
        v->dblVal = value;
        return true;
    case VT_BYREF | VT_I4:
        *v->plVal = value;
        return true;
    case VT_BYREF | VT_I2:
        *v->piVal = static_cast<SHORT>(value);
        return true;
    case VT_BYREF | VT_R4:
        *v->pfltVal = static_cast<float>(value);
        return true;
    case VT_BYREF | VT_R8:
        *v->pdblVal = value;
        return true;
    default:
        return false;
    }
}

bool takesNumber(const Variant& v)
{
    switch (v.vt) {
    case VT_EMPTY:
    case VT_I4:
    case VT_I2:
    case VT_R4:
    case VT_R8:
        return true;
    case VT_BYREF | VT_I4:
    case VT_BYREF | VT_I2:
    case VT_BYREF | VT_R4:
    case VT_BYREF | VT_R8:
        return v.byref != nullptr;
    default:
        return false;
    }
}
} // namespace

HRESULT ArGraph::GetLinkBetweenVariant(NodeId fromNode, NodeId toNode, Variant* link)
{
    if (!link)
        return E_POINTER;
    LONG l = 0;
    HRESULT hr = GetLinkBetween(fromNode, toNode, &l);
    if (FAILED(hr))
        return hr;
    if (!takesNumber(*link))
        return fail(arFail);
    writeTyped(link, l);
    return S_OK;
}

HRESULT ArGraph::GetParentChildVariant(LinkId link, Variant* fromNode, Variant* toNode)
{
    if (!fromNode || !toNode)
        return E_POINTER;
    LONG from = 0;
    LONG to = 0;
    HRESULT hr = GetParentChild(link, &from, &to);
    if (FAILED(hr))
        return hr;
    if (!takesNumber(*fromNode) || !takesNumber(*toNode))
        return fail(arFail);
    writeTyped(fromNode, from);
    writeTyped(toNode, to);
    return S_OK;
}

HRESULT ArGraph::get_FirstChild(NodeId parent, NodeId* node)
{
    if (!node)
        return E_POINTER;
    *node = 0;
    if (!isNode(parent))
        return fail(arInvalidNodeID);
    touchManaged(parent);
    if (!isNode(parent))
        return fail(arInvalidNodeID);
    LONG l = m_store.nodes[parent].firstChild;
    *node = l ? m_store.links[l].to : 0;
    return S_OK;
}

HRESULT ArGraph::get_LastChild(NodeId parent, NodeId* node)
{
    if (!node)
        return E_POINTER;
    *node = 0;
    if (!isNode(parent))
        return fail(arInvalidNodeID);
    LONG l = m_store.nodes[parent].lastChild;
    *node = l ? m_store.links[l].to : 0;
    return S_OK;
}

HRESULT ArGraph::get_ChildCount(NodeId parent, LONG* count)
{
    if (!count)
        return E_POINTER;
    if (!isNode(parent))
        return fail(arInvalidNodeID);
    *count = m_store.nodes[parent].childCount;
    return S_OK;
}

HRESULT ArGraph::get_ParentCount(NodeId child, LONG* count)
{
    if (!count)
        return E_POINTER;
    if (child != 0 && child == m_store.root) {
        *count = 0;
        return S_OK;
    }
    if (!isNode(child))
        return fail(arInvalidNodeID);
    *count = m_store.nodes[child].parentCount;
    return S_OK;
}

HRESULT ArGraph::get_FirstParent(NodeId child, NodeId* node)
{
    if (!node)
        return E_POINTER;
    *node = 0;
    if (!isNode(child))
        return fail(arInvalidNodeID);
    LONG l = m_store.nodes[child].firstParent;
    *node = l ? m_store.links[l].from : 0;
    return S_OK;
}

HRESULT ArGraph::get_LastParent(NodeId child, NodeId* node)
{
    if (!node)
        return E_POINTER;
    *node = 0;
    if (!isNode(child))
        return fail(arInvalidNodeID);
    LONG l = m_store.nodes[child].lastParent;
    *node = l ? m_store.links[l].from : 0;
    return S_OK;
}

HRESULT ArGraph::besideLink(NodeId parent, NodeId child, LONG LinkRecord::*step,
                            LONG LinkRecord::*end, NodeId* node)
{
    if (!node)
        return E_POINTER;
    *node = 0;
    LONG l = 0;
    HRESULT hr = GetLinkBetween(parent, child, &l);
    if (FAILED(hr))
        return hr;
    LONG beside = m_store.links[l].*step;
    *node = beside ? m_store.links[beside].*end : 0;
    return S_OK;
}

HRESULT ArGraph::get_NextChild(NodeId parent, NodeId curChild, NodeId* node)
{
    return besideLink(parent, curChild, &LinkRecord::nextSibling, &LinkRecord::to, node);
}

HRESULT ArGraph::get_PrevChild(NodeId parent, NodeId curChild, NodeId* node)
{
    return besideLink(parent, curChild, &LinkRecord::prevSibling, &LinkRecord::to, node);
}

HRESULT ArGraph::get_NextParent(NodeId child, NodeId curParent, NodeId* node)
{
    return besideLink(curParent, child, &LinkRecord::nextParent, &LinkRecord::from, node);
}

HRESULT ArGraph::get_PrevParent(NodeId child, NodeId curParent, NodeId* node)
{
    return besideLink(curParent, child, &LinkRecord::prevParent, &LinkRecord::from, node);
}

HRESULT ArGraph::get_Root(NodeId* node)
{
    if (!node)
        return E_POINTER;
    *node = m_store.root;
    return S_OK;
}

HRESULT ArGraph::get_Data(IDispatch** data)
{
    if (!data)
        return E_POINTER;
    *data = nullptr;
    if (!m_data)
        return fail(arObjectImproperlyInitialized);
    return m_data.copyTo(data);
}

HRESULT ArGraph::get_Links(IArGraphLinks** links)
{
    if (!links)
        return E_POINTER;
    return ComPtr<IArGraphLinks>(m_linksCollection.get()).copyTo(links);
}

HRESULT ArGraph::get_Nodes(IArGraphNodes** nodes)
{
    if (!nodes)
        return E_POINTER;
    return ComPtr<IArGraphNodes>(m_nodesCollection.get()).copyTo(nodes);
}

HRESULT ArGraph::get_MainParentMode(VARIANT_BOOL* mode)
{
    if (!mode)
        return E_POINTER;
    *mode = m_store.mainParentMode;
    return S_OK;
}

HRESULT ArGraph::put_MainParentMode(VARIANT_BOOL mode)
{
    m_store.mainParentMode = mode;
    return S_OK;
}

// Removal -------------------------------------------------------------------------------------

HRESULT ArGraph::RemoveLink(LinkId link)
{
    structuralEdit();
    if (link != 0 && link == m_store.rootLink)
        return fail(arCantRemoveRootLink);
    if (!isLink(link))
        return fail(arInvalidLinkID);
    // The view trees only take the link off their lists here and call nobody.
    for (auto& v : m_views)
        v->linkRemoving(link);
    LinkRecord& r = m_store.links[link];
    if (r.flags & kLinkNew)
        return deleteLink(link);
    if (r.flags & kLinkRemoved)
        return S_OK; // already waiting for the commit
    r.flags |= kLinkRemoved;
    m_store.shapeChanged();
    r.pendingPos = m_store.removed.append(link);
    return S_OK;
}

HRESULT ArGraph::deleteLink(LONG link)
{
    ComPtr<ArGraph> keepAlive(this);
    m_store.clearLinkMark(link);
    auto views = viewSnapshot();
    for (auto& v : views)
        v->linkDeleting(link);
    std::vector<LONG> orphans;
    detachLink(link, &orphans);
    for (auto& v : views)
        v->linkDeleted(link);
    discardOrphans(orphans);
    return S_OK;
}

void ArGraph::detachLink(LONG link, std::vector<LONG>* orphans)
{
    LinkRecord& r = m_store.links[link];
    // A freed link leaves whichever pending list it is in, so a reused id is never mistaken for
    // it by the commit.
    if (r.flags & kLinkNew)
        m_store.added.erase(r.pendingPos);
    if (r.flags & kLinkRemoved)
        m_store.removed.erase(r.pendingPos);
    m_store.unlinkChild(link);
    m_store.unlinkParent(link);
    LONG child = r.to;
    m_store.freeLink(link);
    if (orphans && isNode(child) && isOrphan(child))
        orphans->push_back(child);
}

bool ArGraph::isOrphan(LONG node)
{
    if (node == m_store.root)
        return false;
    NodeRecord& n = m_store.nodes[node];
    if (!n.firstParent)
        return true;
    if (m_store.knownReachable(node))
        return false;
    // Breadth first up the parent links until the root or a node known to reach it. The way
    // found is remembered on every node along it, so a tree whose links are cut one by one (a
    // reader's holder going, a subtree's top removed) walks each level once, not once a node.
    LONG stamp = ++m_store.visitCounter;
    n.visitStamp = stamp;
    std::vector<OrphanStep>& queue = m_orphanQueue;
    queue.clear();
    queue.push_back({node, 0, -1});
    for (std::size_t i = 0; i < queue.size(); ++i) {
        for (LONG l = m_store.nodes[queue[i].node].firstParent; l;
             l = m_store.links[l].nextParent) {
            LONG p = m_store.links[l].from;
            if (p == 0 || m_store.knownReachable(p)) {
                // The root link, or a parent with a known way: the way down to `node`.
                LONG via = l;
                for (auto at = static_cast<std::ptrdiff_t>(i); at >= 0;) {
                    const OrphanStep& step = queue[static_cast<std::size_t>(at)];
                    m_store.setReachable(step.node, via);
                    via = step.via;
                    at = step.from;
                }
                return false;
            }
            NodeRecord& pr = m_store.nodes[p];
            if (pr.visitStamp != stamp) {
                pr.visitStamp = stamp;
                queue.push_back({p, l, static_cast<std::ptrdiff_t>(i)});
            }
        }
    }
    return true;
}

void ArGraph::discardOrphans(std::vector<LONG>& queue)
{
    ComPtr<ArGraph> keepAlive(this);
    for (std::size_t i = 0; i < queue.size(); ++i) {
        LONG x = queue[i];
        // A node may be queued twice, and a sink may have freed it, reused its id or given it a
        // way back to the root: test again before every step.
        if (!isNode(x) || !isOrphan(x))
            continue;
        bool rebuild = m_rebuild.isTemporary(x);
        if (!rebuild)
            fireNodeOrphaned(x);
        if (!isNode(x) || !isOrphan(x))
            continue;
        auto views = viewSnapshot();
        // Every link of the orphan goes before its record: its children (which may become
        // orphans in turn) and the links from parents that are orphans themselves.
        for (LONG l; isNode(x) && (l = m_store.nodes[x].firstChild);) {
            m_store.clearLinkMark(l);
            for (auto& v : views)
                v->linkDeleting(l);
            detachLink(l, &queue);
            for (auto& v : views)
                v->linkDeleted(l);
        }
        for (LONG l; isNode(x) && (l = m_store.nodes[x].firstParent);) {
            m_store.clearLinkMark(l);
            for (auto& v : views)
                v->linkDeleting(l);
            detachLink(l, nullptr);
            for (auto& v : views)
                v->linkDeleted(l);
        }
        if (!isNode(x))
            continue;
        leaveManaged(x);
        m_spotlighted->removeNode(x);
        m_surrogates->removeNode(x);
        m_store.freeNode(x);
        m_rebuild.unmarkTemporary(x);
        for (auto& v : views)
            v->nodeDeleted(x);
    }
}

HRESULT ArGraph::removeParentLinks(LONG node, bool* anyCommitted)
{
    *anyCommitted = false;
    for (LONG l = m_store.nodes[node].firstParent; l;) {
        LONG next = m_store.links[l].nextParent;
        if (!(m_store.links[l].flags & kLinkNew))
            *anyCommitted = true;
        HRESULT hr = RemoveLink(l);
        if (FAILED(hr))
            return hr;
        // Deleting a new link at once may have discarded the node and its other links.
        if (!isNode(node) || !isLink(next) || m_store.links[next].to != node)
            break;
        l = next;
    }
    return S_OK;
}

HRESULT ArGraph::RemoveNode(NodeId node)
{
    if (node != 0 && node == m_store.root)
        return fail(arCantRemoveRootNode);
    if (!isNode(node))
        return fail(arInvalidNodeID);
    if (m_justReserved == node) {
        m_justReserved = 0;
        return removeNodeAlone(node);
    }
    structuralEdit();
    bool anyCommitted = false;
    HRESULT hr = removeParentLinks(node, &anyCommitted);
    if (FAILED(hr) || !anyCommitted || !isNode(node))
        return hr;
    NodeRecord& n = m_store.nodes[node];
    std::vector<LONG> children;
    children.reserve(static_cast<std::size_t>(n.childCount > 0 ? n.childCount : 0));
    for (LONG l = n.firstChild; l && static_cast<LONG>(children.size()) < n.childCount;
         l = m_store.links[l].nextSibling)
        children.push_back(l);
    for (LONG l : children) {
        // A sink may have freed the link and given its id to a link of its own.
        if (!isLink(l) || m_store.links[l].from != node)
            continue;
        hr = RemoveLink(l);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT ArGraph::RemoveDescendents(NodeId node)
{
    if (node != 0 && node == m_store.root)
        return fail(arCantRemoveRootNode);
    if (!isNode(node))
        return fail(arInvalidNodeID);
    structuralEdit();
    bool anyCommitted = false;
    HRESULT hr = removeParentLinks(node, &anyCommitted);
    if (FAILED(hr) || !anyCommitted || !isNode(node))
        return hr;
    // Removing parent links fires events, and a sink may call back into the graph: the nodes
    // met are kept apart from the records' walk marks.
    std::unordered_set<LONG> met;
    m_store.visitSets.push_back(&met);
    struct Unregister {
        std::vector<std::unordered_set<LONG>*>& sets;
        ~Unregister() { sets.pop_back(); }
    } unregister{m_store.visitSets};
    std::vector<LONG> queue{node};
    for (std::size_t i = 0; i < queue.size(); ++i) {
        LONG x = queue[i];
        if (!isNode(x) || met.count(x))
            continue;
        bool committed = false;
        hr = removeParentLinks(x, &committed);
        if (FAILED(hr))
            return hr;
        if (!committed || !isNode(x))
            continue;
        for (LONG l = m_store.nodes[x].firstChild; l; l = m_store.links[l].nextSibling)
            queue.push_back(m_store.links[l].to);
        met.insert(x);
    }
    return S_OK;
}

// Moves ---------------------------------------------------------------------------------------

HRESULT ArGraph::recordRebuild(LONG parent)
{
    // A temporary child whose link waits in the removed list makes the views rebuild the
    // parent's children at the commit; the child itself goes without a word to anybody. A
    // parent that has one already needs no other.
    if (const LONG c = m_rebuild.childOf(parent)) {
        if (isNode(c) && m_rebuild.isTemporary(c)) {
            const LONG l = m_store.nodes[c].firstParent;
            if (l && m_store.links[l].from == parent && (m_store.links[l].flags & kLinkRemoved))
                return S_OK;
        }
    }
    LONG child = 0;
    HRESULT hr = AddChild(parent, Variant(false), &child);
    if (FAILED(hr) || !child)
        return hr;
    m_rebuild.markTemporary(child);
    m_rebuild.setChild(parent, child);
    LONG link = m_store.findLink(parent, child);
    LinkRecord& r = m_store.links[link];
    m_store.added.erase(r.pendingPos);
    r.flags &= ~kLinkNew;
    r.pendingPos = 0;
    return RemoveLink(link);
}

HRESULT ArGraph::MoveChild(NodeId parent, NodeId child1, NodeId child2)
{
    structuralEdit();
    if (!isNode(parent) || !isNode(child1) || !isNode(child2))
        return fail(arInvalidNodeID);
    LONG l1 = m_store.findLink(parent, child1);
    LONG l2 = m_store.findLink(parent, child2);
    if (!l1 || !l2)
        return fail(arMissingLink);
    if (l1 == l2)
        return S_OK;
    m_store.unlinkChild(l1);
    m_store.insertChildBefore(l1, l2);
    recordRebuild(parent);
    plat::com::clearErrorInfo();
    return S_OK;
}

HRESULT ArGraph::MoveParent(NodeId child, NodeId parent1, NodeId parent2)
{
    structuralEdit();
    if (!isNode(child) || !isNode(parent1) || !isNode(parent2))
        return fail(arInvalidNodeID);
    LONG l1 = m_store.findLink(parent1, child);
    LONG l2 = m_store.findLink(parent2, child);
    if (!l1 || !l2)
        return fail(arMissingLink);
    if (l1 == l2)
        return S_OK;
    m_store.unlinkParent(l1);
    m_store.insertParentBefore(l1, l2);
    return S_OK;
}

HRESULT ArGraph::MoveParentToFront(NodeId child, NodeId parent)
{
    LONG first = 0;
    HRESULT hr = get_FirstParent(child, &first);
    if (FAILED(hr))
        return hr;
    return MoveParent(child, parent, first);
}

HRESULT ArGraph::MoveLink(LinkId link, NodeId fromNode)
{
    structuralEdit();
    if (link != 0 && link == m_store.rootLink)
        return fail(arCantMoveRootLink);
    if (!isLink(link))
        return fail(arInvalidLinkID);
    LONG to = m_store.links[link].to;
    LONG oldFrom = m_store.links[link].from;
    if (!isNode(fromNode) || fromNode == to)
        return fail(arInvalidNodeID);
    if (m_store.nodes[fromNode].flags & kNodeSurrogate)
        return fail(arSurrogateNodeIsAlwaysLeafNode);
    // Checked before the duplicate test, which would otherwise find the link itself.
    if (fromNode == oldFrom)
        return S_OK;
    if (m_store.findLink(fromNode, to))
        return fail(arLinkAlreadyExists);

    // The new parent must reach the root without passing through the moved link's child. A
    // child without children of its own is no ancestor of anything, and every node reaches the
    // root: only a child with a branch below it needs the walk.
    bool collapse = false;
    if (fromNode != m_store.root && m_store.nodes[to].firstChild != 0) {
        bool reached = false;
        LONG stamp = ++m_store.visitCounter;
        m_store.nodes[fromNode].visitStamp = stamp;
        std::vector<LONG> queue{fromNode};
        for (std::size_t i = 0; i < queue.size() && !reached; ++i) {
            for (LONG pl = m_store.nodes[queue[i]].firstParent; pl;
                 pl = m_store.links[pl].nextParent) {
                LONG p = m_store.links[pl].from;
                if (p == m_store.root) {
                    reached = true;
                    break;
                }
                if (p == 0 || m_store.nodes[p].visitStamp == stamp)
                    continue;
                m_store.nodes[p].visitStamp = stamp;
                if (p == to) {
                    if (m_store.viewFlags(0, pl) & kLinkExpanded)
                        collapse = true;
                    continue;
                }
                queue.push_back(p);
            }
        }
        if (!reached)
            return fail(arCyclicOrphanSubtreeNotAllowed);
    }

    // The spotlight mark leaves the old chain of ancestors and joins the new one.
    m_store.clearLinkMark(link);
    m_store.unlinkChild(link);
    m_store.links[link].from = fromNode;
    m_store.expansionMayLoop();
    m_store.appendChild(fromNode, link);
    if (collapse)
        m_store.viewFlags(0, link) &= ~kLinkExpanded;
    m_store.refreshLinkMark(link);
    recordRebuild(oldFrom);
    recordRebuild(fromNode);
    plat::com::clearErrorInfo();
    return S_OK;
}

// Clear and commit ----------------------------------------------------------------------------

HRESULT ArGraph::Clear()
{
    structuralEdit();
    return clearTo(0);
}

HRESULT ArGraph::clearTo(LONG rootId)
{
    m_managed.clear();
    m_freeManagedSlots.clear();
    m_managedHead = m_managedTail = m_managedCount = 0;
    m_rebuild.clear();
    m_spotlighted->clear();
    m_surrogates->clear();
    m_store.clear();
    HRESULT hr = S_OK;
    if (m_store.dataInfo) {
        hr = m_store.createRoot(rootId);
        if (hr == moduleError(arOutofMemory))
            hr = fail(rootId ? arInvalidNodeID : arOutofMemory);
    }
    for (auto& v : viewSnapshot())
        v->graphCleared();
    if (m_paintData)
        m_paintData->SetColorTable(nullptr, 0);
    m_store.visitCounter = 0;
    return hr;
}

HRESULT ArGraph::RootChildTakesPlace()
{
    const LONG oldRoot = m_store.root;
    const LONG oldRootLink = m_store.rootLink;
    if (!isNode(oldRoot) || m_store.added.count() != 0 || m_store.removed.count() != 0 ||
        m_managedCount != 0)
        return S_FALSE;
    const NodeRecord& r = m_store.nodes[oldRoot];
    if (r.childCount != 1 || r.parentCount != 1 || r.firstParent != oldRootLink)
        return S_FALSE;
    const LONG childLink = r.firstChild;
    const LONG child = m_store.links[childLink].to;
    LONG spotlighted = 0;
    if (child == oldRoot || FAILED(m_spotlighted->get_Count(&spotlighted)) || spotlighted != 0)
        return S_FALSE;
    structuralEdit();
    LONG fresh = 0;
    HRESULT hr = m_store.createLink(&fresh);
    if (FAILED(hr))
        return hr == moduleError(arOutofMemory) ? fail(arOutofMemory) : hr;
    m_store.links[fresh].from = 0;
    m_store.links[fresh].to = child;
    m_store.insertParentBefore(fresh, childLink);
    m_store.unlinkParent(childLink);
    m_store.unlinkChild(childLink);
    m_store.freeLink(childLink);
    m_store.unlinkParent(oldRootLink);
    m_store.freeLink(oldRootLink);
    m_surrogates->removeNode(oldRoot);
    m_rebuild.unmarkTemporary(oldRoot);
    m_rebuild.forgetChild(oldRoot);
    m_store.freeNode(oldRoot);
    m_store.root = child;
    m_store.rootLink = fresh;
    ++m_store.reachGeneration;
    ++m_store.cycleGeneration;
    m_store.shapeChanged();
    // The new root starts expanded in the first view and folded in the others, as a root made
    // afresh does.
    for (std::size_t v = 0; v < m_store.views.size(); ++v)
        m_store.views[v].nodes[child] = NodeViewEntry{v == 0 ? fresh : 0};
    m_store.views[0].links[fresh].flags |= kLinkExpanded;
    m_store.nodes.sortFree();
    for (auto& v : viewSnapshot())
        v->graphCleared();
    return S_OK;
}

HRESULT ArGraph::CommitEditsBeforeRootChildTakesPlace()
{
    for (auto& v : viewSnapshot()) {
        ComPtr<IArCommitLayout> leave;
        if (IArNodeInfo* walker = v->walkerInfo();
            walker && SUCCEEDED(walker->QueryInterface(IArCommitLayout::iid, leave.putVoid())))
            leave->LeaveCommitLayoutToRootChange();
    }
    return CommitEdits();
}

HRESULT ArGraph::CommitEdits()
{
    structuralEdit();
    ComPtr<ArGraph> keepAlive(this);
    for (auto& v : viewSnapshot())
        v->beginCommit();
    bool touched = false;
    // Sinks called while links go may remove further links: they join the list and are
    // deleted in this same pass.
    for (LONG pos = 1; pos <= m_store.removed.size(); ++pos) {
        LONG l = m_store.removed.at(pos);
        if (!l || !isLink(l))
            continue;
        LinkRecord& r = m_store.links[l];
        if (r.pendingPos != pos || !(r.flags & kLinkRemoved))
            continue;
        touched = true;
        HRESULT hr = deleteLink(l);
        if (FAILED(hr))
            return hr;
    }
    m_store.removed.clear();
    m_rebuild.forgetChildren();
    for (auto& v : viewSnapshot())
        v->endCommit();
    for (LONG pos = 1; pos <= m_store.added.size(); ++pos) {
        LONG l = m_store.added.at(pos);
        if (!l || !isLink(l))
            continue;
        LinkRecord& r = m_store.links[l];
        if (r.pendingPos != pos || !(r.flags & kLinkNew))
            continue;
        r.flags &= ~(kLinkToggled | kLinkNew | kLinkRemoved);
        m_store.shapeChanged();
        m_store.expansionMayLoop();
        r.pendingPos = 0;
        touched = true;
    }
    m_store.added.clear();
    if (touched)
        invalidateView();
    return S_OK;
}

} // namespace arbrix
