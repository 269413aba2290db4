// SPDX-License-Identifier: MIT
// ArGraph: the extended interface IArGraph2 (creation under kept ids, reserved ids, a reset to a
// single root, the duplicate-parent test) and the removal of a node alone.
#include "control/graph/argraph.h"
#include "control/graph/viewtree.h"
#include "control/module/errors.h"

namespace arbrix {

using plat::com::Variant;
using namespace internal;

HRESULT ArGraph::AddChildWithId(NodeId parent, NodeId id, const Variant& managed, NodeId* newChild)
{
    if (!newChild)
        return E_POINTER;
    *newChild = 0;
    if (id == 0)
        return addChildAt(parent, 0, managed, newChild);
    if (id < 0)
        return fail(arInvalidNodeID);
    if (isNode(id)) {
        // The node exists: it gets the parent as a further parent.
        LONG link = 0;
        HRESULT hr = AddLink(parent, id, &link);
        if (FAILED(hr))
            return hr;
        *newChild = id;
        return S_OK;
    }
    return addChildAt(parent, id, managed, newChild);
}

HRESULT ArGraph::InsertChildWithId(NodeId parent, NodeId sibling, NodeId id, const Variant& managed,
                                   NodeId* newChild)
{
    if (!newChild)
        return E_POINTER;
    *newChild = 0;
    if (id < 0)
        return fail(arInvalidNodeID);
    return insertChildAt(parent, sibling, id, managed, newChild);
}

HRESULT ArGraph::ReserveNodeId(NodeId id)
{
    if (id <= 0)
        return fail(arInvalidNodeID);
    m_store.nodes.reserve(id);
    m_justReserved = id;
    return S_OK;
}

HRESULT ArGraph::ReleaseNodeId(NodeId id)
{
    if (id <= 0)
        return fail(arInvalidNodeID);
    m_store.nodes.unreserve(id);
    if (m_justReserved == id)
        m_justReserved = 0;
    return S_OK;
}

HRESULT ArGraph::ResetToRoot(NodeId id)
{
    structuralEdit();
    if (id < 0 || id - m_store.nodes.capacity() > kMaxGrowthAhead)
        return fail(arInvalidNodeID);
    return clearTo(id);
}

bool ArGraph::reachesRootAvoiding(LONG start, LONG avoid)
{
    if (start == avoid)
        return false;
    if (start == m_store.root)
        return true;
    LONG stamp = ++m_store.visitCounter;
    m_store.nodes[start].visitStamp = stamp;
    std::vector<LONG> queue{start};
    for (std::size_t i = 0; i < queue.size(); ++i) {
        for (LONG l = m_store.nodes[queue[i]].firstParent; l; l = m_store.links[l].nextParent) {
            const LinkRecord& r = m_store.links[l];
            // Links waiting for the commit are already gone for this question.
            if (r.flags & kLinkRemoved)
                continue;
            if (r.from == 0 || r.from == m_store.root)
                return true;
            if (r.from == avoid || m_store.nodes[r.from].visitStamp == stamp)
                continue;
            m_store.nodes[r.from].visitStamp = stamp;
            queue.push_back(r.from);
        }
    }
    return false;
}

HRESULT ArGraph::TestDuplicateParent(NodeId node, NodeId otherParent, NodeId parent,
                                     Variant* result, BOOL* answer)
{
    if (!isNode(node) || !isNode(otherParent) || (parent != 0 && !isNode(parent)))
        return fail(arInvalidNodeID);
    // The other parent lies in the node's own branch when every way up from it passes through
    // the node: dropping the node's other links would leave it cut off with its branch.
    bool cyclic = !reachesRootAvoiding(otherParent, node);
    if (result)
        *result = Variant(cyclic);
    if (answer)
        *answer = cyclic ? TRUE : FALSE;
    return S_OK;
}

HRESULT ArGraph::removeNodeAlone(LONG node)
{
    structuralEdit();
    std::vector<LONG> parents;
    std::vector<LONG> parentLinks;
    for (LONG l = m_store.nodes[node].firstParent; l; l = m_store.links[l].nextParent) {
        parentLinks.push_back(l);
        if (!(m_store.links[l].flags & kLinkRemoved))
            parents.push_back(l);
    }
    std::vector<LONG> children;
    std::vector<LONG> childLinks;
    for (LONG l = m_store.nodes[node].firstChild; l; l = m_store.links[l].nextSibling) {
        childLinks.push_back(l);
        if (!(m_store.links[l].flags & kLinkRemoved))
            children.push_back(m_store.links[l].to);
    }
    // Each child takes the node's place under each former parent, in the node's child order.
    for (LONG pl : parents) {
        if (!isLink(pl))
            continue;
        LONG p = m_store.links[pl].from;
        for (LONG c : children) {
            if (!isNode(p) || !isNode(c) || c == p || m_store.findLink(p, c))
                continue;
            LONG link = 0;
            HRESULT hr = AddLink(p, c, &link);
            if (FAILED(hr))
                return hr;
            m_store.unlinkChild(link);
            m_store.insertChildBefore(link, pl);
        }
    }
    for (LONG l : parentLinks) {
        if (!isLink(l) || m_store.links[l].to != node)
            continue;
        HRESULT hr = RemoveLink(l);
        if (FAILED(hr))
            return hr;
    }
    for (LONG l : childLinks) {
        if (!isLink(l) || m_store.links[l].from != node)
            continue;
        HRESULT hr = RemoveLink(l);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

} // namespace arbrix
