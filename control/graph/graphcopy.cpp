// SPDX-License-Identifier: MIT
// ArGraph: copies of a subtree, within this graph or into another one.
#include <unordered_map>

#include "control/graph/argraph.h"
#include "control/graph/graphcopydata.h"
#include "control/module/errors.h"

namespace arbrix {

using plat::com::ComPtr;
using plat::com::Variant;

// Copies a source node and everything below it by walking this graph's links breadth first and
// creating the matching nodes and links through the destination's IArGraph interface. The copy is
// first built under the destination's root and only at the end moved under the requested parent.
// Attributes travel separately, through a DataCopier, right after each node or link is created.
// Calls into the destination can run sinks that edit this graph, so records are checked again
// before the walk goes on.
HRESULT ArGraph::CopySubTree(NodeId srcNode, NodeId destParentNodeId, IDispatch* destGraph)
{
    ComPtr<ArGraph> keepAlive(this);
    ComPtr<IArGraph> dest;
    if (destGraph) {
        if (FAILED(destGraph->QueryInterface(IArGraph::iid, dest.putVoid())))
            return fail(arNoInterface);
    } else {
        dest = static_cast<IArGraph*>(this);
    }
    // Compares object identity, since the caller may pass this very graph explicitly. The root can
    // be copied into another graph, but not within its own.
    bool sameGraph = plat::com::sameObject(dest.get(), static_cast<IArGraph*>(this));
    if (sameGraph && srcNode != 0 && srcNode == m_store.root)
        return fail(arCantUseRoot);
    NodeId destRoot = 0;
    HRESULT hr = dest->get_Root(&destRoot);
    if (FAILED(hr))
        return hr;
    if (!isNode(srcNode))
        return fail(arInvalidNodeID);

    internal::DataCopier data(this, dest.get());
    auto managedVariant = [this](LONG node) {
        return Variant((m_store.nodes[node].flags & kNodeManaged) != 0);
    };
    NodeId top = 0;
    hr = dest->AddChild(destRoot, managedVariant(srcNode), &top);
    if (FAILED(hr))
        return hr;
    if (!top)
        return fail(arFail);
    hr = data.copyNode(srcNode, 0, top, 0);
    if (FAILED(hr))
        return hr;

    // Breadth first; a node met again through a second parent inside the subtree gets a further
    // link to its one copy.
    std::unordered_map<LONG, LONG> copies{{srcNode, top}};
    // Holds source nodes whose children are still to be copied. The loop goes by index because the
    // queue grows while it runs. A node enters at most once, when its first copy is made, so
    // shared branches are not walked twice.
    std::vector<LONG> queue{srcNode};
    for (std::size_t i = 0; i < queue.size(); ++i) {
        LONG from = queue[i];
        LONG fromCopy = copies[from];
        if (!isNode(from))
            return fail(arInvalidNodeID);
        for (LONG l = m_store.nodes[from].firstChild; l;) {
            LONG child = m_store.links[l].to;
            auto found = copies.find(child);
            if (found == copies.end()) {
                NodeId copy = 0;
                hr = dest->AddChild(fromCopy, managedVariant(child), &copy);
                if (FAILED(hr))
                    return hr;
                if (!copy)
                    return fail(arFail);
                copies.emplace(child, copy);
                hr = data.copyNode(child, from, copy, fromCopy);
                if (FAILED(hr))
                    return hr;
                if (isNode(child) && m_store.nodes[child].firstChild)
                    queue.push_back(child);
            } else {
                // Example: A has children B and C, and both lead to D. D is created under the copy
                // of B; when C is walked, D is already in the map, so only a link and that link's
                // attributes are added.
                LinkId added = 0;
                hr = dest->AddLink(fromCopy, found->second, &added);
                if (FAILED(hr))
                    return hr;
                hr = data.copyLink(child, from, found->second, fromCopy);
                if (FAILED(hr))
                    return hr;
            }
            // Sinks of the destination may have edited this graph meanwhile.
            if (!isNode(from) || !m_store.links.isValid(l) || m_store.links[l].from != from)
                return fail(arInvalidNodeID);
            // Read only after the check above, so that a link removed or moved by a sink is not
            // followed.
            LONG next = m_store.links[l].nextSibling;
            l = next;
        }
    }

    if (destParentNodeId == destRoot)
        return S_OK;
    LinkId topLink = 0;
    hr = dest->GetLinkBetween(destRoot, top, &topLink);
    if (FAILED(hr))
        return hr;
    hr = dest->MoveLink(topLink, destParentNodeId);
    if (SUCCEEDED(hr))
        return S_OK;
    // The copy cannot stand there: drop it (it goes at the next commit) and report why.
    plat::com::ErrorRecord moveError;
    // Taken before RemoveLink, which may replace the error record; it is put back so that the
    // caller sees why the move failed.
    bool hadInfo = plat::com::takeErrorInfo(moveError);
    HRESULT removed = dest->RemoveLink(topLink);
    if (FAILED(removed))
        return removed;
    if (hadInfo)
        plat::com::setErrorInfo(moveError);
    return hr;
}

} // namespace arbrix
