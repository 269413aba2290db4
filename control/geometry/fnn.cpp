// SPDX-License-Identifier: MIT
// ArMath's nearest-node search. It walks down from the top node keeping two candidates: at each
// node it picks the children whose directions bracket the query's direction, as seen from that
// node, and goes on with the nearer ones until neither side gets nearer.
#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <utility>

#include "control/geometry/armath.h"
#include "control/geometry/fnn.h"
#include "control/module/errors.h"

namespace arbrix {

namespace internal {

bool FnnIterator::wasExpanded(TreeNodeId id) const
{
    return std::find(expanded.begin(), expanded.end(), id) != expanded.end();
}

} // namespace internal

using internal::FnnIterator;
using internal::FnnSlot;

namespace {

// A node without a view record counts as lying at 1 on the rim. Apply keeps rim points at modulus
// 1, so distance() gives 1 for it, more than for a node inside the disk.
Complex layoutPosition(NodeInfoHandle h)
{
    const MathNodeRecord& r = *mathRecord(h);
    return r.view() ? r.view()->position : kOne;
}

} // namespace

HRESULT ArMath::FnnBegin(TreeNodeId root, NodeInfoHandle rootInfo, float x, float y,
                         FnnIteratorHandle* iterator)
{
    *iterator = 0;
    auto it = std::unique_ptr<FnnIterator>(new (std::nothrow) FnnIterator);
    if (!it)
        return reportModuleError(arOutofMemory, IArMath::iid, classSource(CLSID_ArMath));
    it->query = unmapLayoutPoint(screenToDisk(x, y));
    it->toQuery = Moebius::Translation(it->query);
    const Complex p = layoutPosition(rootInfo);
    // Both slots start at the root, with B already exhausted. If the first FnnNext brings no
    // children, the two distances are equal, the strict comparison keeps A and the root is the
    // answer.
    it->a = FnnSlot{root, p, false};
    it->b = FnnSlot{root, p, true};
    *iterator = reinterpret_cast<FnnIteratorHandle>(it.get());
    // The handle is the address of the heap object, not of its vector entry, so it stays good when
    // m_iterators grows or moves its entries.
    m_iterators.push_back(std::move(it));
    return S_OK;
}

void ArMath::releaseIterator(FnnIterator* it)
{
    std::erase_if(m_iterators, [it](const auto& p) { return p.get() == it; });
}

// `children` and `childInfos` must describe the node in slot A, which is the one named by the
// previous `next`, or the root on the first call. A call either asks for another node with `done`
// 0 or ends the search and destroys the iterator.
HRESULT ArMath::FnnNext(FnnIteratorHandle iterator, const TreeNodeId* children,
                        const NodeInfoHandle* childInfos, LONG count, BYTE* done, TreeNodeId* next)
{
    // Only iterators that are still running are accepted: a finished search's handle is stale.
    auto found = std::find_if(m_iterators.begin(), m_iterators.end(), [iterator](const auto& p) {
        return reinterpret_cast<FnnIteratorHandle>(p.get()) == iterator;
    });
    if (found == m_iterators.end())
        return E_HANDLE;
    FnnIterator& it = **found;
    *done = 0;

    auto finish = [&](TreeNodeId result) {
        *next = result;
        *done = 1;
        releaseIterator(&it);
        return S_OK;
    };

    if (count <= 0 || it.a.exhausted) {
        if (it.b.exhausted) {
            const bool bNearer = it.distance(it.b.position) < it.distance(it.a.position);
            return finish(bNearer ? it.b.id : it.a.id);
        }
        // The finished A moves to B, where it still takes part in the final comparison of
        // distances.
        std::swap(it.a, it.b);
        it.a.exhausted = false;
        it.b.exhausted = true;
        *next = it.a.id;
        return S_OK;
    }

    // The children that bracket the query's direction, seen from A.
    const Moebius fromA = Moebius::Translation(it.a.position);
    const Complex queryDir = fromA.Apply(it.query);
    LONG neg = -1, pos = -1;
    double negAngle = -1000, posAngle = 1000;
    for (LONG k = 0; k < count; ++k) {
        // The angle is measured from the query's direction and lies between -pi and pi; a child
        // exactly in line (0) falls on the negative side.
        const double angle = std::arg(fromA.Apply(layoutPosition(childInfos[k])) / queryDir);
        if (angle <= 0) {
            if (angle > negAngle) {
                negAngle = angle;
                neg = k;
            }
        } else if (angle < posAngle) {
            posAngle = angle;
            pos = k;
        }
    }
    // Two children more than pi apart do not enclose the query, so the one turned further away is
    // dropped: -0.5 and 3.0 span 3.5, and the child at 3.0 goes. A side that found no child still
    // has its 1000 and drops out the same way.
    if (posAngle - negAngle > std::numbers::pi) {
        if (std::fabs(negAngle) >= std::fabs(posAngle))
            neg = -1;
        else
            pos = -1;
    }

    if (neg < 0 && pos < 0) {
        std::swap(it.a, it.b);
        it.b.exhausted = true;
        *next = it.a.id;
        return S_OK;
    }

    const double distA = it.distance(it.a.position);
    if (neg < 0 || pos < 0) {
        const LONG c = neg < 0 ? pos : neg;
        const FnnSlot candidate{children[c], layoutPosition(childInfos[c]), false};
        it.expanded.push_back(it.a.id);
        const FnnSlot oldA = it.a;
        // B gets the next turn. If it is already exhausted, as after the root's first step, the
        // next call swaps the other slot in, so `next` can name the same node twice.
        it.a = it.b;
        if (it.distance(candidate.position) < distA) {
            it.b = candidate;
        } else {
            it.b = oldA;
            it.b.exhausted = true;
        }
        *next = it.a.id;
        return S_OK;
    }

    const FnnSlot n{children[neg], layoutPosition(childInfos[neg]), false};
    const FnnSlot p{children[pos], layoutPosition(childInfos[pos]), false};
    // A tie counts as no gain, so A wins over children at the same distance.
    if (distA <= it.distance(n.position) && distA <= it.distance(p.position))
        return finish(it.a.id);
    it.expanded.push_back(it.a.id);
    // A child expanded before is not expanded again: its slot gets the other child, marked
    // exhausted. With only n expanded, both slots hold p, and the next call swaps them and goes on
    // from p. With both expanded, the next call finishes.
    if (it.wasExpanded(n.id)) {
        it.a = p;
        it.a.exhausted = true;
    } else {
        it.a = n;
    }
    if (it.wasExpanded(p.id)) {
        it.b = n;
        it.b.exhausted = true;
    } else {
        it.b = p;
    }
    *next = it.a.id;
    return S_OK;
}

} // namespace arbrix
