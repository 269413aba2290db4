// SPDX-License-Identifier: MIT
// ArGraph: managed nodes, their limit and eviction, and pending children.
#include <unordered_set>

#include "control/graph/argraph.h"
#include "control/graph/viewtree.h"
#include "control/module/errors.h"

namespace arbrix {

using plat::com::ComPtr;
using namespace internal;

void ArGraph::linkManagedSlotAtFront(LONG node)
{
    LONG slot;
    if (!m_freeManagedSlots.empty()) {
        slot = m_freeManagedSlots.back();
        m_freeManagedSlots.pop_back();
    } else {
        m_managed.emplace_back();
        slot = static_cast<LONG>(m_managed.size());
    }
    ManagedSlot& s = m_managed[static_cast<std::size_t>(slot - 1)];
    s.node = node;
    s.prev = 0;
    s.next = m_managedHead;
    if (m_managedHead)
        m_managed[static_cast<std::size_t>(m_managedHead - 1)].prev = slot;
    else
        m_managedTail = slot;
    m_managedHead = slot;
    ++m_managedCount;
    m_store.setManagedPos(node, slot);
}

void ArGraph::unlinkManagedSlot(LONG slot)
{
    ManagedSlot& s = m_managed[static_cast<std::size_t>(slot - 1)];
    if (s.prev)
        m_managed[static_cast<std::size_t>(s.prev - 1)].next = s.next;
    else
        m_managedHead = s.next;
    if (s.next)
        m_managed[static_cast<std::size_t>(s.next - 1)].prev = s.prev;
    else
        m_managedTail = s.prev;
    s = ManagedSlot{};
    m_freeManagedSlots.push_back(slot);
    --m_managedCount;
}

bool ArGraph::holdsManagedSlot(LONG node, LONG slot)
{
    return slot >= 1 && slot <= static_cast<LONG>(m_managed.size()) &&
           m_managed[static_cast<std::size_t>(slot - 1)].node == node;
}

void ArGraph::enterManaged(LONG node)
{
    linkManagedSlotAtFront(node);
    m_store.nodes[node].flags |= kNodeManaged;
}

void ArGraph::leaveManaged(LONG node)
{
    // The node's own slot says it is in the list; the flag alone is not trusted.
    const LONG slot = m_store.managedPos(node);
    if (holdsManagedSlot(node, slot))
        unlinkManagedSlot(slot);
    m_store.nodes[node].flags &= ~(kNodeManaged | kNodePendingChildren);
    m_store.setManagedPos(node, 0);
}

void ArGraph::moveManagedToFront(LONG node)
{
    // Only the node's place changes: its flags (pending children among them) stay.
    const LONG slot = m_store.managedPos(node);
    if (!(m_store.nodes[node].flags & kNodeManaged) || !holdsManagedSlot(node, slot) ||
        slot == m_managedHead)
        return;
    unlinkManagedSlot(slot);
    linkManagedSlotAtFront(node);
}

HRESULT ArGraph::touchManaged(LONG node)
{
    if (!isNode(node))
        return S_FALSE;
    if (!(m_store.nodes[node].flags & kNodeManaged))
        return S_OK;
    if (m_store.nodes[node].flags & kNodePendingChildren) {
        ComPtr<ArGraph> keepAlive(this);
        VARIANT_BOOL answer = VARIANT_FALSE;
        fireProvideChildren(node, &answer);
        if (!isNode(node))
            return S_FALSE;
        if (answer)
            m_store.nodes[node].flags &= ~kNodePendingChildren;
    }
    moveManagedToFront(node);
    return S_OK;
}

HRESULT ArGraph::evict(LONG node, bool* kept)
{
    *kept = true;
    for (LONG l = m_store.nodes[node].firstParent; l; l = m_store.links[l].nextParent) {
        // A child of the root is never discarded.
        if (m_store.links[l].from == m_store.root)
            return S_OK;
        for (auto& v : viewSnapshot()) {
            bool answer = true;
            HRESULT hr = v->canDiscard(l, &answer);
            if (FAILED(hr))
                return hr;
            if (!answer)
                return S_OK;
        }
        if (!isNode(node))
            return S_OK;
    }
    VARIANT_BOOL cancel = VARIANT_FALSE;
    fireRemovingNode(node, &cancel);
    if (!isNode(node)) {
        *kept = false; // the host removed it itself
        return S_OK;
    }
    if (cancel)
        return S_OK;
    *kept = false;
    std::vector<LONG> parents;
    for (LONG l = m_store.nodes[node].firstParent; l; l = m_store.links[l].nextParent)
        parents.push_back(m_store.links[l].from);
    // Only managed parents accept the mark; the others' refusals are of no interest.
    for (LONG p : parents)
        put_PendingChildren(p, VARIANT_TRUE);
    plat::com::clearErrorInfo();
    structuralEdit();
    return RemoveNode(node);
}

HRESULT ArGraph::trim(LONG limit)
{
    if (limit < 0)
        return fail(arInvalidArg);
    ComPtr<ArGraph> keepAlive(this);
    // Every node kept in this trim. The loop stops when one of them comes round to the back
    // again: they were moved to the front one after the other, so the first kept one comes
    // first, unless it is gone by then (an eviction after it may take it with its branch),
    // and then the next kept one stops the round in its place.
    std::unordered_set<LONG> kept;
    while (m_managedCount > limit && m_managedTail) {
        const LONG slot = m_managedTail;
        const LONG node = m_managed[static_cast<std::size_t>(slot - 1)].node;
        // An entry that no longer names a managed node holding this slot (freed, or its id
        // reused) is dropped without asking anybody about it.
        if (!isNode(node) || !(m_store.nodes[node].flags & kNodeManaged) ||
            m_store.managedPos(node) != slot) {
            unlinkManagedSlot(slot);
            continue;
        }
        if (kept.count(node))
            break;
        bool keptNow = true;
        HRESULT hr = evict(node, &keptNow);
        if (FAILED(hr))
            return hr;
        if (!keptNow) {
            hr = CommitEdits();
            if (FAILED(hr))
                return hr;
        }
        // A node that is still the least recently used one after its eviction (a sink gave it
        // back a way to the root) counts as kept, so the loop always ends.
        bool stillLast = m_managedTail &&
                         m_managed[static_cast<std::size_t>(m_managedTail - 1)].node == node &&
                         isNode(node);
        if ((keptNow || stillLast) && isNode(node)) {
            kept.insert(node);
            moveManagedToFront(node);
        }
    }
    if (m_managedCount > limit) {
        m_maxManaged = m_managedCount;
        return S_FALSE;
    }
    m_maxManaged = limit;
    return S_OK;
}

HRESULT ArGraph::makeRoom()
{
    LONG limit = m_maxManaged;
    if (limit > 0 && trim(limit - 1) == S_OK) {
        trim(limit);
        return S_OK;
    }
    return fail(arFail);
}

HRESULT ArGraph::get_MaxManagedNodes(LONG* limit)
{
    if (!limit)
        return E_POINTER;
    *limit = m_maxManaged;
    return S_OK;
}

HRESULT ArGraph::put_MaxManagedNodes(LONG limit)
{
    HRESULT hr = trim(limit);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT ArGraph::get_PendingChildren(NodeId node, VARIANT_BOOL* pending)
{
    if (!pending)
        return E_POINTER;
    if (!isNode(node))
        return fail(arInvalidNodeID);
    *pending = (m_store.nodes[node].flags & kNodePendingChildren) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT ArGraph::put_PendingChildren(NodeId node, VARIANT_BOOL pending)
{
    if (!isNode(node))
        return fail(arInvalidNodeID);
    if (node == m_store.root)
        return fail(arCantUseRoot);
    NodeRecord& n = m_store.nodes[node];
    if (!(n.flags & kNodeManaged))
        return fail(arInvalidArg);
    if (pending)
        n.flags |= kNodePendingChildren;
    else
        n.flags &= ~kNodePendingChildren;
    return S_OK;
}

HRESULT ArGraph::IsManagedNode(NodeId node, BOOL* managed)
{
    if (!managed)
        return E_POINTER;
    if (!isNode(node))
        return fail(arInvalidNodeID);
    *managed = (m_store.nodes[node].flags & kNodeManaged) ? 1 : 0;
    return S_OK;
}

HRESULT ArGraph::GetManagedNodeCount(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = m_managedCount;
    return S_OK;
}

} // namespace arbrix
