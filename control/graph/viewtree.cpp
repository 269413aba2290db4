// SPDX-License-Identifier: MIT
#include "control/graph/viewtree.h"

#include <algorithm>
#include <cstdint>

#include "control/graph/argraph.h"
#include "control/graph/graphcollections.h"
#include "control/module/errors.h"

namespace arbrix {

using plat::com::ComPtr;
using namespace internal;

namespace {
// Bare refusals of ExpandNode (the control turns the second into "Attempt to expand a graph
// cycle").
constexpr HRESULT kRefusedMainParent = hr(0x80044005);
constexpr HRESULT kRefusedCycle = hr(0x80040423);
constexpr LONG kStateMask = 0x139fcf;
constexpr LONG kRootState = 0x200;

// The address `records` records past `r`, to prefetch: the records of a large tree's links and
// nodes lie in id order, a block at a time, and a prefetch of an address past a block's end is
// harmless (it never faults), so no id or bound is worked out for it.
template <class Record>
const void* recordsAhead(const Record& r, std::size_t records)
{
    return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(&r) +
                                         records * sizeof(Record));
}

// The FirstNode/NextNode state of a link with these flags (the graph's and the view's).
LONG stateOfFlags(LONG f)
{
    if (f & kLinkRemoved)
        return kTreeNodeRemoved;
    if (f & kLinkNew)
        return (f & kLinkExpanded) ? kTreeNodeNewExpanded : kTreeNodeNew;
    return (f & kLinkExpanded) ? kTreeNodeExpanded : kTreeNodeCollapsed;
}

// The preamble of the queries about one tree node: E_POINTER for a null `out`; else `out` cleared,
// and S_FALSE for a link the view does not hold. S_OK to go on.
HRESULT beginQuery(LONG* out, bool linkHeld)
{
    if (!out)
        return E_POINTER;
    *out = 0;
    return linkHeld ? S_OK : S_FALSE;
}
} // namespace

ArViewTree::ArViewTree()
{
    m_selected = plat::com::makeObject<ArSelectedNodes>();
}

ArViewTree::~ArViewTree()
{
    m_selected->disconnect();
}

// The small helpers the queries share are inline: the module is built position independent,
// where a function another library could stand in for at load time is never inlined, and a
// large tree's layout and commit ask them of every link.
inline GraphStore* ArViewTree::store() const
{
    return m_graph ? &m_graph->store() : nullptr;
}

inline bool ArViewTree::validLink(LONG link) const
{
    GraphStore* s = store();
    return s && s->links.isValid(link) && m_index >= 0 &&
           m_index < static_cast<int>(s->views.size());
}

inline LONG ArViewTree::flagsOf(LONG link) const
{
    GraphStore* s = store();
    return s->links[link].flags | s->views[static_cast<std::size_t>(m_index)].links[link].flags;
}

inline LONG& ArViewTree::ownFlags(LONG link)
{
    return store()->views[static_cast<std::size_t>(m_index)].links[link].flags;
}

inline void ArViewTree::setFlags(LONG link, LONG mask, bool set)
{
    if (mask & (kLinkExpanded | kLinkRemoved))
        store()->shapeChanged();
    LONG& mine = ownFlags(link);
    LONG& shared = store()->links[link].flags;
    LONG own = mask & kPerViewMask;
    LONG other = mask & ~kPerViewMask;
    if (set) {
        mine |= own;
        shared |= other;
    } else {
        mine &= ~own;
        shared &= ~other;
    }
}

// Lists A (expanded since the commit) and B (collapsed since the commit): a link's entry keeps
// its position, positive in A and negative in B.
inline void ArViewTree::listAppend(bool listA, LONG link)
{
    LinkViewEntry& e = store()->views[static_cast<std::size_t>(m_index)].links[link];
    e.listPos = listA ? m_listA.append(link) : -m_listB.append(link);
}

inline void ArViewTree::listRemove(LONG link)
{
    LinkViewEntry& e = store()->views[static_cast<std::size_t>(m_index)].links[link];
    if (e.listPos > 0)
        m_listA.erase(e.listPos);
    else if (e.listPos < 0)
        m_listB.erase(-e.listPos);
    e.listPos = 0;
}

void ArViewTree::forgetLink(LONG link)
{
    if (validLink(link))
        listRemove(link);
}

// IArView -------------------------------------------------------------------------------------

HRESULT ArViewTree::SelectedNodes(IArSelectedNodes** nodes)
{
    if (!nodes)
        return E_POINTER;
    return ComPtr<IArSelectedNodes>(m_selected.get()).copyTo(nodes);
}

HRESULT ArViewTree::Connect(IUnknown* walker)
{
    ComPtr<IArNodeInfo> info;
    ComPtr<IArViewEvents> events;
    if (!walker || FAILED(walker->QueryInterface(IArNodeInfo::iid, info.putVoid())) ||
        FAILED(walker->QueryInterface(IArViewEvents::iid, events.putVoid())))
        return reportModuleError(arNoInterface, IArView::iid, kInstallationSource);
    if (!m_graph)
        return reportModuleError(arFail, IArView::iid, kInstallationSource);
    m_walkerInfo = info;
    m_viewEvents = events;
    m_selected->connect(this);
    return m_graph->addViewSlots(this, info.get());
}

HRESULT ArViewTree::Disconnect()
{
    m_selected->disconnect();
    if (!m_graph)
        return reportModuleError(arFail, IArView::iid, kInstallationSource);
    ComPtr<ArViewTree> keepAlive(this);
    return m_graph->removeViewSlots(this);
}

// IArNodeFlags --------------------------------------------------------------------------------

HRESULT ArViewTree::GetNodeFlags(LONG, LONG*)
{
    return reportModuleError(arNotImpl, IArNodeFlags::iid, kInstallationSource);
}

HRESULT ArViewTree::SetNodeFlags(LONG node, LONG mask, BOOL set)
{
    GraphStore* s = store();
    if (!s || !s->nodes.isValid(node) || m_index < 0)
        return S_FALSE;
    if (mask & (kLinkExpanded | kLinkRemoved))
        s->expansionMayLoop();
    for (LONG l = s->nodes[node].firstParent; l; l = s->links[l].nextParent)
        setFlags(l, mask, set != 0);
    return S_OK;
}

HRESULT ArViewTree::IsValidNode(LONG node)
{
    GraphStore* s = store();
    if (s && s->nodes.isValid(node))
        return S_OK;
    return reportModuleError(arInvalidArg, IArNodeFlags::iid, kInstallationSource);
}

// Expansion -----------------------------------------------------------------------------------

inline LONG ArViewTree::expandedInto(const GraphStore& s, LONG node) const
{
    if (!s.nodes.isValid(node))
        return 0;
    const ViewSlots& view = s.views[static_cast<std::size_t>(m_index)];
    const LONG e = view.nodes[node].expanded;
    if (e && s.links.isValid(e) && s.links[e].to == node) {
        const LONG f = s.links[e].flags | view.links[e].flags;
        if ((f & kLinkExpanded) && !(f & kLinkRemoved))
            return e;
    }
    return 0;
}

inline LONG ArViewTree::expandedParent(const GraphStore& s, LONG treeNode) const
{
    return expandedInto(s, s.links[treeNode].from);
}

// Expanding `treeNode` (a link from P to X) puts X under P. The walk up from X through expanded
// parents refuses when it meets a node twice: X again, when X is P or one of P's expanded
// ancestors and stands under an expanded parent itself, or a loop above P made without this
// check. The walk is as long as P is deep, so a chain whose links come in a hostile order would
// cost its depth at every link; while this view's expanded parents are known to form no loop,
// the same answer comes from walking up from P and down X's expanded subtree in turn, stopping
// at whichever ends first.
bool ArViewTree::cycleCheckPasses(LONG treeNode)
{
    GraphStore* s = store();
    const LONG x = s->links[treeNode].to;
    // A node without children is nobody's ancestor: showing it cannot close a loop, and a tree
    // read from the top down expands every node before its children exist.
    if (s->nodes[x].firstChild == 0 || treeNode == s->rootLink)
        return true;
    if (expansionLoopFree()) {
        bool above = false;
        if (expandedAncestor(x, s->links[treeNode].from, above)) {
            if (expandedInto(*s, x))
                return !above;
            // X under nobody: the walk stops at X and passes, and X's subtree closes on itself.
            if (above)
                m_loopFreeRisk = 0;
            return true;
        }
        m_loopFreeRisk = 0;
    }
    LONG stamp = ++s->visitCounter;
    LONG cur = treeNode;
    for (LONG guard = s->links.count() + 1; guard >= 0; --guard) {
        ++m_loopDebt;
        if (cur == s->rootLink)
            return true;
        s->nodes[s->links[cur].to].visitStamp = stamp;
        // `cur` is a valid link: the tree node asked about, then expanded parents.
        const LONG parent = expandedParent(*s, cur);
        if (!parent)
            return true;
        if (s->nodes[s->links[parent].to].visitStamp == stamp)
            return false;
        if (parent == s->rootLink)
            return true;
        cur = parent;
    }
    return false;
}

// Whether `node` is `of` or one of its expanded ancestors, with the view's expanded parents
// forming no loop: one step up from `of`, one child link down from `node`, in turn. False when
// either walk outgrows the graph, which only a loop could make it do.
bool ArViewTree::expandedAncestor(LONG node, LONG of, bool& above)
{
    GraphStore* s = store();
    const LONG limit = s->links.count() + 2;
    m_downStack.clear();
    m_downStack.push_back(s->nodes[node].firstChild);
    LONG up = of;
    for (LONG steps = 0; steps <= limit; ++steps) {
        if (up == node) {
            above = true;
            return true;
        }
        const LONG e = expandedInto(*s, up);
        if (!e) {
            above = false;
            return true;
        }
        up = s->links[e].from;
        // Down: the next child link of the deepest node not finished yet.
        while (!m_downStack.empty() && m_downStack.back() == 0)
            m_downStack.pop_back();
        if (m_downStack.empty()) {
            above = false;
            return true;
        }
        const LONG c = m_downStack.back();
        m_downStack.back() = s->links[c].nextSibling;
        const LONG child = s->links[c].to;
        if (expandedInto(*s, child) != c)
            continue;
        if (child == of) {
            above = true;
            return true;
        }
        m_downStack.push_back(s->nodes[child].firstChild);
    }
    return false;
}

// Whether this view's expanded parents are known to form no loop. Finding out takes a pass
// over every node: it is made once the walks made without knowing have cost as much.
bool ArViewTree::expansionLoopFree()
{
    GraphStore* s = store();
    if (m_loopFreeRisk == s->expansionRisk)
        return true;
    if (m_loopDebt <
        static_cast<std::size_t>(s->nodes.count()) + static_cast<std::size_t>(s->links.count()))
        return false;
    m_loopDebt = 0;
    // Each node's walk up ends at a node already known to end well, at a node without an
    // expanded parent, or at a node of its own walk: a loop.
    const auto size = static_cast<std::size_t>(s->nodes.capacity()) + 1;
    std::vector<char> state(size, 0); // 0 not seen, 1 on the current walk, 2 ends well
    std::vector<LONG> path;
    for (LONG n = s->nodes.head(); n; n = s->nodes[n].next) {
        path.clear();
        LONG cur = n;
        while (s->nodes.isValid(cur) && state[static_cast<std::size_t>(cur)] == 0) {
            state[static_cast<std::size_t>(cur)] = 1;
            path.push_back(cur);
            const LONG e = expandedInto(*s, cur);
            cur = e ? s->links[e].from : 0;
        }
        if (s->nodes.isValid(cur) && state[static_cast<std::size_t>(cur)] == 1)
            return false;
        for (LONG p : path)
            state[static_cast<std::size_t>(p)] = 2;
    }
    m_loopFreeRisk = s->expansionRisk;
    return true;
}

HRESULT ArViewTree::ExpandNode(LONG treeNode, bool expand)
{
    if (!validLink(treeNode))
        return E_HANDLE;
    GraphStore* s = store();
    LONG node = s->links[treeNode].to;
    NodeViewEntry& entry = s->views[static_cast<std::size_t>(m_index)].nodes[node];
    if (expand) {
        if (s->mainParentMode && treeNode != s->nodes[node].firstParent)
            return kRefusedMainParent;
        // The check's first answer, for a node without children, without the call: a tree read
        // from the top down expands every node before its children come.
        if (s->nodes[node].firstChild != 0 && treeNode != s->rootLink &&
            !cycleCheckPasses(treeNode))
            return kRefusedCycle;
    }
    LONG current = entry.expanded;
    const bool currentExpanded = current && validLink(current) && s->links[current].to == node &&
                                 (flagsOf(current) & kLinkExpanded);
    // Expanding the occurrence that is expanded already, with no change of its own pending,
    // would fold it and unfold it again and leave every flag and list as it was: the walks
    // remembered over the unchanged shape stay good.
    if (expand && currentExpanded && current == treeNode && !(flagsOf(current) & kLinkToggled))
        return S_OK;
    if (currentExpanded) {
        LONG f = flagsOf(current);
        if (f & kLinkToggled) {
            setFlags(current, kLinkToggled | kLinkExpanded, false);
            if (!(f & (kLinkNew | kLinkRemoved)))
                listRemove(current);
        } else {
            setFlags(current, kLinkExpanded, false);
            if (!(f & (kLinkNew | kLinkRemoved))) {
                setFlags(current, kLinkToggled, true);
                listAppend(false, current);
            }
        }
    }
    if (expand) {
        LONG before = flagsOf(treeNode);
        if (before & kLinkToggled) {
            listRemove(treeNode);
            setFlags(treeNode, kLinkToggled, false);
        }
        setFlags(treeNode, kLinkExpanded, true);
        if (!(before & (kLinkToggled | kLinkNew | kLinkRemoved))) {
            setFlags(treeNode, kLinkToggled, true);
            listAppend(true, treeNode);
        }
        entry.expanded = treeNode;
    } else {
        entry.expanded = 0;
    }
    s->shapeChanged();
    return S_OK;
}

HRESULT ArViewTree::ExpandPath(LONG)
{
    return S_OK;
}

HRESULT ArViewTree::ParentTreeNode(LONG treeNode, LONG* parent)
{
    if (HRESULT h = beginQuery(parent, validLink(treeNode)); h != S_OK)
        return h;
    *parent = expandedParent(*store(), treeNode);
    return *parent ? S_OK : S_FALSE;
}

HRESULT ArViewTree::FindVisibleNode(LONG treeNode, LONG* visible)
{
    if (!visible)
        return E_POINTER;
    *visible = 0;
    if (!validLink(treeNode))
        return E_HANDLE;
    WalkMemo walk;
    if (cyclesKnown() && rememberedWalk(treeNode, walk)) {
        // The walk may take one step for every link and two more.
        if (!walk.reached || walk.steps > store()->links.count() + 2)
            return E_HANDLE;
        *visible = walk.chosen ? walk.chosen : treeNode;
        return S_OK;
    }
    return walkToRoot(treeNode, visible);
}

HRESULT ArViewTree::walkToRoot(LONG treeNode, LONG* visible)
{
    GraphStore* s = store();
    LONG stamp = ++s->visitCounter;
    *visible = treeNode;
    LONG cur = treeNode;
    for (LONG guard = s->links.count() + 1; guard >= 0; --guard) {
        ++m_walkDebt;
        if (cur == s->rootLink)
            return S_OK;
        // `cur` is a valid link: the tree node asked about, then parents met on the way.
        const LONG parent = expandedParent(*s, cur);
        if (parent) {
            cur = parent;
            continue;
        }
        LONG p = s->links[cur].from;
        LONG chosen = 0;
        for (LONG l = s->nodes.isValid(p) ? s->nodes[p].firstParent : 0; l;
             l = s->links[l].nextParent) {
            LONG pp = s->links[l].from;
            if (pp == 0) {
                chosen = l;
                break;
            }
            if (s->nodes[pp].visitStamp != stamp) {
                s->nodes[pp].visitStamp = stamp;
                chosen = l;
                break;
            }
        }
        if (!chosen) {
            *visible = 0;
            return E_HANDLE;
        }
        cur = chosen;
        *visible = chosen;
    }
    *visible = 0;
    return E_HANDLE;
}

// A walk meets a parent it passed before only by going round a cycle of the graph: from a node
// off every cycle, it chooses the node's first parent link whatever it met before.
bool ArViewTree::rememberedWalk(LONG treeNode, WalkMemo& result)
{
    GraphStore* s = store();
    if (m_walksShape != s->shapeGeneration) {
        m_walksShape = s->shapeGeneration;
        if (++m_walksGen <= 0) {
            m_walksGen = 1;
            m_walks.clear();
        }
    }
    const auto capacity = static_cast<std::size_t>(s->links.capacity());
    if (m_walks.size() <= capacity)
        m_walks.resize(capacity + 1);
    // More steps than links means the walk goes round for ever.
    constexpr LONG kEndless = 0x7fffffff;
    const auto limit = static_cast<std::size_t>(s->links.count()) + 2;
    const LONG gen = m_walksGen;
    m_walkPath.clear();
    LONG cur = treeNode;
    WalkMemo found{gen, 0, 1, false};
    for (;;) {
        const WalkMemo& known = m_walks[static_cast<std::size_t>(cur)];
        if (known.gen == gen) {
            found = known;
            break;
        }
        if (cur == s->rootLink) {
            found.reached = true;
            break;
        }
        if (m_walkPath.size() > limit) {
            found.steps = kEndless;
            break;
        }
        if (const LONG parent = expandedParent(*s, cur)) {
            m_walkPath.emplace_back(cur, 0);
            cur = parent;
            continue;
        }
        const LONG p = s->links[cur].from;
        if (!s->nodes.isValid(p))
            break;
        if (static_cast<std::size_t>(p) < m_onCycle.size() && m_onCycle[static_cast<std::size_t>(p)])
            return false;
        const LONG first = s->nodes[p].firstParent;
        if (!first)
            break;
        m_walkPath.emplace_back(cur, first);
        cur = first;
    }
    m_walks[static_cast<std::size_t>(cur)] = found;
    for (std::size_t i = m_walkPath.size(); i-- > 0;) {
        const auto [link, chosen] = m_walkPath[i];
        found.chosen = found.chosen ? found.chosen : chosen;
        found.steps = found.steps == kEndless ? kEndless : found.steps + 1;
        m_walks[static_cast<std::size_t>(link)] = found;
    }
    result = found;
    return true;
}

bool ArViewTree::cyclesKnown()
{
    GraphStore* s = store();
    if (m_cyclesRisk == s->cycleGeneration)
        return true;
    // Finding the cycles takes a pass over the whole graph: it is made once the walks made
    // without it have cost as much, so a few short walks between edits never pay for it.
    if (m_walkDebt < static_cast<std::size_t>(s->nodes.count()) +
                         static_cast<std::size_t>(s->links.count()))
        return false;
    findCycles();
    m_cyclesRisk = s->cycleGeneration;
    m_walkDebt = 0;
    return true;
}

// The strongly connected components of the graph's nodes along child links (Tarjan's, without
// recursion, for trees of any depth): a node is on a cycle when its component holds more than
// it alone, or it is its own parent.
void ArViewTree::findCycles()
{
    GraphStore* s = store();
    const auto size = static_cast<std::size_t>(s->nodes.capacity()) + 1;
    m_onCycle.assign(size, 0);
    std::vector<LONG> order(size, 0);
    std::vector<LONG> low(size, 0);
    std::vector<char> stacked(size, 0);
    std::vector<LONG> stack;
    std::vector<std::pair<LONG, LONG>> calls; // node, its next child link to follow
    LONG counter = 0;
    auto visit = [&](LONG n) {
        order[static_cast<std::size_t>(n)] = low[static_cast<std::size_t>(n)] = ++counter;
        stack.push_back(n);
        stacked[static_cast<std::size_t>(n)] = 1;
        calls.emplace_back(n, s->nodes[n].firstChild);
    };
    for (LONG start = s->nodes.head(); start; start = s->nodes[start].next) {
        if (order[static_cast<std::size_t>(start)])
            continue;
        visit(start);
        while (!calls.empty()) {
            const LONG v = calls.back().first;
            const LONG l = calls.back().second;
            const auto vi = static_cast<std::size_t>(v);
            if (l) {
                calls.back().second = s->links[l].nextSibling;
                const LONG w = s->links[l].to;
                if (w == v) {
                    m_onCycle[vi] = 1;
                } else if (s->nodes.isValid(w)) {
                    const auto wi = static_cast<std::size_t>(w);
                    if (!order[wi])
                        visit(w);
                    else if (stacked[wi])
                        low[vi] = std::min(low[vi], order[wi]);
                }
                continue;
            }
            calls.pop_back();
            if (!calls.empty()) {
                const auto ui = static_cast<std::size_t>(calls.back().first);
                low[ui] = std::min(low[ui], low[vi]);
            }
            if (low[vi] != order[vi])
                continue;
            const std::size_t top = stack.size();
            std::size_t first = top;
            do
                --first;
            while (stack[first] != v);
            for (std::size_t i = first; i < top; ++i) {
                const auto wi = static_cast<std::size_t>(stack[i]);
                stacked[wi] = 0;
                if (top - first > 1)
                    m_onCycle[wi] = 1;
            }
            stack.resize(first);
        }
    }
}

HRESULT ArViewTree::VisibleAncestor(LONG treeNode, LONG* ancestor)
{
    if (!ancestor)
        return E_POINTER;
    GraphStore* s = store();
    if (!s)
        return E_HANDLE;
    LONG fallback = *ancestor ? *ancestor : s->rootLink;
    LONG cur = treeNode;
    for (LONG guard = s->links.count() + 1; guard >= 0 && validLink(cur); --guard) {
        LONG p = s->links[cur].from;
        if (!s->nodes.isValid(p))
            break;
        LONG e = s->views[static_cast<std::size_t>(m_index)].nodes[p].expanded;
        if (!e || !s->links.isValid(e))
            break;
        LONG f = flagsOf(e);
        if (s->links[e].to == p && (f & kLinkExpanded) && !(f & kLinkRemoved)) {
            *ancestor = e;
            return S_OK;
        }
        cur = e;
    }
    *ancestor = fallback;
    return S_OK;
}

// Navigation ----------------------------------------------------------------------------------

inline bool ArViewTree::isLeaf(LONG link)
{
    return isLeaf(*store(), link);
}

inline bool ArViewTree::isLeaf(const GraphStore& s, LONG link) const
{
    const LONG first = s.nodes[s.links[link].to].firstChild;
    if (m_showEdits)
        return first == 0;
    return first == 0 || (s.links[first].flags & kLinkNew);
}

inline LONG ArViewTree::childrenNotRemoved(const GraphStore& s, LONG node)
{
    const NodeRecord& n = s.nodes[node];
    LONG c = n.childCount;
    for (LONG l = n.lastChild; l && (s.links[l].flags & kLinkRemoved); l = s.links[l].prevSibling)
        --c;
    return c;
}

inline void ArViewTree::expandState(LONG link, BYTE* expanded, BYTE* leaf)
{
    if (expanded)
        *expanded = shownExpanded(flagsOf(link)) ? 1 : 0;
    if (leaf)
        *leaf = isLeaf(link) ? 1 : 0;
}

inline void ArViewTree::answerChild(LONG link, LONG* child, BYTE* expanded, BYTE* leaf)
{
    *child = link;
    expandState(link, expanded, leaf);
}

HRESULT ArViewTree::GetExpandState(LONG treeNode, BYTE* expanded, BYTE* leaf)
{
    if (!validLink(treeNode))
        return E_HANDLE;
    expandState(treeNode, expanded, leaf);
    return S_OK;
}

// The child or sibling of `treeNode` in one direction, passing over links added since the last
// commit while the view does not show edits.
HRESULT ArViewTree::neighbour(LONG treeNode, bool child, bool forward, LONG* out, BYTE* expanded,
                              BYTE* leaf)
{
    if (HRESULT h = beginQuery(out, validLink(treeNode)); h != S_OK)
        return h;
    GraphStore* s = store();
    const auto& from = s->links[treeNode];
    LONG l = child ? (forward ? s->nodes[from.to].firstChild : s->nodes[from.to].lastChild)
                   : (forward ? from.nextSibling : from.prevSibling);
    if (!m_showEdits)
        while (l && (s->links[l].flags & kLinkNew))
            l = forward ? s->links[l].nextSibling : s->links[l].prevSibling;
    if (!l)
        return S_FALSE;
    answerChild(l, out, expanded, leaf);
    return S_OK;
}

HRESULT ArViewTree::FirstChild(LONG treeNode, LONG* child, BYTE* expanded, BYTE* leaf)
{
    return neighbour(treeNode, true, true, child, expanded, leaf);
}

HRESULT ArViewTree::LastChild(LONG treeNode, LONG* child, BYTE* expanded, BYTE* leaf)
{
    return neighbour(treeNode, true, false, child, expanded, leaf);
}

HRESULT ArViewTree::NextSibling(LONG treeNode, LONG* sibling, BYTE* expanded, BYTE* leaf)
{
    return neighbour(treeNode, false, true, sibling, expanded, leaf);
}

HRESULT ArViewTree::PrevSibling(LONG treeNode, LONG* sibling, BYTE* expanded, BYTE* leaf)
{
    return neighbour(treeNode, false, false, sibling, expanded, leaf);
}

std::size_t ArViewTree::family(LONG treeNode, bool forward, std::vector<FamilyMember>& out)
{
    if (!validLink(treeNode))
        return 0;
    const GraphStore& s = *store();
    const ViewSlots& view = s.views[static_cast<std::size_t>(m_index)];
    const bool showEdits = m_showEdits != 0;
    const NodeRecord& parent = s.nodes[s.links[treeNode].to];
    std::size_t n = 0;
    FamilyMember* members = out.data();
    // Each child's values are read into locals before its member is written: the member's
    // fields could otherwise stand for the records' in the compiler's eyes, and every record
    // would be read again after each write.
    //
    // A tree read or built whole has its ids in the order a layout goes through it, a level at
    // a time: the records a family a little further on will need (its links, their nodes and
    // the last link below each) lie a little further on in memory, and are asked for ahead of
    // use. In any other order this only costs the asking. (The prefetches are written out in
    // the loop: a helper that only prefetches counts as one without effect, and its calls are
    // dropped.)
    constexpr std::size_t kAhead = 16;
    for (LONG l = forward ? parent.firstChild : parent.lastChild; l;) {
        const LinkRecord& r = s.links[l];
        const LONG linkFlags = r.flags;
        const LONG to = r.to;
        const LONG next = forward ? r.nextSibling : r.prevSibling;
        if (!showEdits && (linkFlags & kLinkNew)) {
            l = next;
            continue;
        }
        if (n == out.size()) {
            out.resize(std::max<std::size_t>(8, out.size() * 2));
            members = out.data();
        }
        // A child the view does not hold has no record and ends the family, as NextSibling
        // answers nothing past it.
        if (!s.links.isValid(l)) {
            FamilyMember& m = members[n++];
            m.link = l;
            m.expanded = shownExpanded(linkFlags | view.links[l].flags) ? 1 : 0;
            m.leaf = isLeaf(s, l) ? 1 : 0;
            m.expandedChildren = 0;
            m.handle = 0;
            break;
        }
        const LinkViewEntry& e = view.links[l];
        const NodeRecord& child = s.nodes[to];
        __builtin_prefetch(recordsAhead(r, kAhead));
        __builtin_prefetch(recordsAhead(e, kAhead));
        __builtin_prefetch(recordsAhead(child, kAhead));
        const LONG f = linkFlags | e.flags;
        const NodeInfoHandle handle = e.handle;
        const LONG first = child.firstChild;
        const bool leaf = first == 0 || (!showEdits && (s.links[first].flags & kLinkNew));
        LONG expandedChildren = 0;
        if (f & kLinkExpanded) {
            // The last links below the children a little further on, a few apiece.
            if (const LONG below = child.lastChild; below > 0)
                __builtin_prefetch(recordsAhead(s.links[below], 4 * kAhead));
            expandedChildren = childrenNotRemoved(s, to);
        }
        FamilyMember& m = members[n++];
        m.link = l;
        m.expandedChildren = expandedChildren;
        m.handle = handle;
        m.expanded = shownExpanded(f) ? 1 : 0;
        m.leaf = leaf ? 1 : 0;
        l = next;
    }
    return n;
}

std::size_t ArViewTree::changedNodes(LONG after, ChangedNode* out, std::size_t capacity)
{
    GraphStore* s = store();
    if (!s)
        return 0;
    LONG firstState = 0;
    LONG node = 0;
    if (after) {
        if (ArViewTree::NextNode(after, &node, &firstState) != S_OK)
            return 0;
    } else if (ArViewTree::FirstNode(&node, &firstState) != S_OK) {
        return 0;
    }
    const ViewSlots& view = s->views[static_cast<std::size_t>(m_index)];
    const bool showEdits = m_showEdits != 0;
    const PendingList& graphList = showEdits ? s->added : s->removed;
    const PendingList& viewList = showEdits ? m_listA : m_listB;
    const LONG listMark = showEdits ? kLinkNew : kLinkRemoved;
    // The tree node above a changed one depends on its parent node alone (but for the fallback
    // to the link itself), and siblings come one after another: the last answer is kept.
    LONG lastFrom = -1;
    LONG fromParent = 0;
    NodeInfoHandle fromParentHandle = 0;
    std::size_t n = 0;
    // A large commit walks a million links, in the order they were made, and the parent
    // nodes above them: the records a little further on are asked for ahead of use (see
    // family).
    constexpr std::size_t kAhead = 16;
    for (;;) {
        // `node` is valid: the walk answers only valid links. Its values are read before its
        // entry is written (see family).
        const LinkRecord& r = s->links[node];
        const LinkViewEntry& e = view.links[node];
        __builtin_prefetch(recordsAhead(r, kAhead));
        __builtin_prefetch(recordsAhead(e, kAhead));
        const LONG from = r.from;
        const LONG pendingPos = r.pendingPos;
        const LONG linkFlags = r.flags;
        const LONG listPos = e.listPos;
        const NodeInfoHandle handle = e.handle;
        const LONG state = stateOfFlags(linkFlags | e.flags);
        if (from != lastFrom) {
            lastFrom = from;
            if (s->nodes.isValid(from)) {
                __builtin_prefetch(recordsAhead(s->nodes[from], kAhead / 2));
                __builtin_prefetch(recordsAhead(view.nodes[from], kAhead / 2));
            }
            // The parent's expanded occurrence, else its first parent link.
            fromParent = expandedInto(*s, from);
            if (!fromParent)
                fromParent = s->nodes.isValid(from) ? s->nodes[from].firstParent : 0;
            fromParentHandle = 0;
            if (fromParent && validLink(fromParent)) {
                fromParentHandle = view.links[fromParent].handle;
                __builtin_prefetch(recordsAhead(s->links[fromParent], kAhead / 2));
                __builtin_prefetch(recordsAhead(view.links[fromParent], kAhead / 2));
            }
        }
        ChangedNode& c = out[n++];
        c.link = node;
        c.state = state;
        c.parent = fromParent ? fromParent : node;
        c.handle = handle;
        c.parentHandle = fromParent ? fromParentHandle : handle;
        if (n == capacity)
            break;
        // The next one as NextNode finds it, from the entries of `node` already read.
        LONG pos = 0;
        bool inViewList = false;
        if (pendingPos && (linkFlags & listMark)) {
            pos = pendingPos + 1;
        } else if ((showEdits && listPos > 0) || (!showEdits && listPos < 0)) {
            pos = (listPos > 0 ? listPos : -listPos) + 1;
            inViewList = true;
        } else {
            break;
        }
        node = 0;
        if (!inViewList) {
            for (; pos <= graphList.size(); ++pos) {
                const LONG l = graphList.at(pos);
                if (l && s->links.isValid(l)) {
                    node = l;
                    break;
                }
            }
            if (!node)
                pos = 1;
        }
        if (!node) {
            for (; pos <= viewList.size(); ++pos) {
                const LONG l = viewList.at(pos);
                if (l && s->links.isValid(l)) {
                    node = l;
                    break;
                }
            }
        }
        if (!node)
            break;
    }
    return n;
}

namespace {
HRESULT answer(LONG value, LONG* out)
{
    *out = value;
    return value ? S_OK : S_FALSE;
}
} // namespace

HRESULT ArViewTree::FirstParentLink(LONG treeNode, LONG* link)
{
    if (HRESULT h = beginQuery(link, validLink(treeNode)); h != S_OK)
        return h;
    GraphStore* s = store();
    LONG p = s->links[treeNode].from;
    return answer(s->nodes.isValid(p) ? s->nodes[p].firstParent : 0, link);
}

HRESULT ArViewTree::LastParentLink(LONG treeNode, LONG* link)
{
    if (HRESULT h = beginQuery(link, validLink(treeNode)); h != S_OK)
        return h;
    GraphStore* s = store();
    LONG p = s->links[treeNode].from;
    return answer(s->nodes.isValid(p) ? s->nodes[p].lastParent : 0, link);
}

HRESULT ArViewTree::NextClone(LONG treeNode, LONG* clone)
{
    if (HRESULT h = beginQuery(clone, validLink(treeNode)); h != S_OK)
        return h;
    return answer(store()->links[treeNode].nextParent, clone);
}

HRESULT ArViewTree::PrevClone(LONG treeNode, LONG* clone)
{
    if (HRESULT h = beginQuery(clone, validLink(treeNode)); h != S_OK)
        return h;
    return answer(store()->links[treeNode].prevParent, clone);
}

HRESULT ArViewTree::VisibleChildCount(LONG treeNode, LONG* count)
{
    if (HRESULT h = beginQuery(count, validLink(treeNode)); h != S_OK)
        return h;
    GraphStore* s = store();
    const NodeRecord& n = s->nodes[s->links[treeNode].to];
    LONG c = n.childCount;
    if (!m_showEdits)
        for (LONG l = n.firstChild; l; l = s->links[l].nextSibling)
            if (s->links[l].flags & kLinkNew)
                --c;
    *count = c;
    return S_OK;
}

HRESULT ArViewTree::ExpandedChildCount(LONG treeNode, LONG* count)
{
    if (HRESULT h = beginQuery(count, validLink(treeNode)); h != S_OK)
        return h;
    if (!(flagsOf(treeNode) & kLinkExpanded))
        return S_OK;
    const GraphStore& s = *store();
    *count = childrenNotRemoved(s, s.links[treeNode].to);
    return S_OK;
}

HRESULT ArViewTree::GetNodeCount(LONG* count)
{
    if (!count)
        return E_POINTER;
    GraphStore* s = store();
    if (!s) {
        *count = 0;
        return S_OK;
    }
    *count =
        m_showEdits ? s->added.count() + m_listA.count() : s->removed.count() + m_listB.count();
    return S_OK;
}

HRESULT ArViewTree::ParentLinkCount(LONG treeNode, LONG* count)
{
    if (HRESULT h = beginQuery(count, validLink(treeNode)); h != S_OK)
        return h;
    GraphStore* s = store();
    LONG p = s->links[treeNode].from;
    *count = s->nodes.isValid(p) ? s->nodes[p].parentCount : 0;
    return S_OK;
}

HRESULT ArViewTree::CloneCount(LONG treeNode, LONG* count)
{
    if (HRESULT h = beginQuery(count, validLink(treeNode)); h != S_OK)
        return h;
    GraphStore* s = store();
    *count = s->nodes[s->links[treeNode].to].parentCount;
    return S_OK;
}

HRESULT ArViewTree::GetRoot(LONG* treeNode, BYTE* expanded, BYTE* leaf)
{
    if (!treeNode)
        return E_POINTER;
    *treeNode = 0;
    GraphStore* s = store();
    if (!s || !validLink(s->rootLink))
        return S_FALSE;
    answerChild(s->rootLink, treeNode, expanded, leaf);
    return S_OK;
}

HRESULT ArViewTree::GetNodeInfo(LONG treeNode, NodeInfoHandle* handle)
{
    if (!handle)
        return E_POINTER;
    if (!validLink(treeNode))
        return E_HANDLE;
    *handle = store()->views[static_cast<std::size_t>(m_index)].links[treeNode].handle;
    return S_OK;
}

HRESULT ArViewTree::GetNodeState(LONG treeNode, LONG* state)
{
    if (!state)
        return E_POINTER;
    if (!validLink(treeNode))
        return E_HANDLE;
    if (*state) {
        ComPtr<ArGraph> graph(m_graph);
        graph->touchManaged(store()->links[treeNode].to);
        if (!validLink(treeNode))
            return E_HANDLE;
    }
    GraphStore* s = store();
    LONG f = flagsOf(treeNode);
    if (isLeaf(treeNode))
        f |= kNodeLeaf;
    LONG st = (f & kStateMask) | s->nodes[s->links[treeNode].to].flags;
    if (treeNode == s->rootLink)
        st |= kRootState;
    *state = st;
    return S_OK;
}

HRESULT ArViewTree::SetShowEdits(BYTE showEdits)
{
    m_showEdits = showEdits;
    return S_OK;
}

HRESULT ArViewTree::ShowCloneNodes(LONG treeNode, bool show)
{
    if (!treeNode || !validLink(treeNode))
        return S_OK;
    GraphStore* s = store();
    LONG node = s->links[treeNode].to;
    if (s->nodes[node].parentCount < 2)
        return S_OK;
    std::vector<LONG>& clones = m_clones;
    clones.clear();
    for (LONG l = s->nodes[node].firstParent; l; l = s->links[l].nextParent) {
        clones.push_back(l);
        if (show)
            s->links[l].flags |= kLinkCloneShown;
    }
    if (clones.size() >= 2) {
        std::vector<LONG>& stack = m_cloneStack;
        stack.clear();
        for (LONG c : clones) {
            stack.push_back(c);
            while (!stack.empty()) {
                LONG l = stack.back();
                stack.pop_back();
                for (LONG k = s->nodes[s->links[l].to].firstChild; k; k = s->links[k].nextSibling) {
                    LONG& f = s->links[k].flags;
                    if (show && !(f & (kLinkCloneShown | kLinkInShownClone))) {
                        f |= kLinkInShownClone;
                        stack.push_back(k);
                    } else if (!show && (f & kLinkInShownClone) && !(f & kLinkCloneShown)) {
                        f &= ~kLinkInShownClone;
                        stack.push_back(k);
                    }
                }
            }
        }
    }
    if (!show)
        for (LONG c : clones)
            s->links[c].flags &= ~kLinkCloneShown;
    return S_OK;
}

// Changed tree nodes --------------------------------------------------------------------------

inline LONG ArViewTree::stateCode(LONG link)
{
    return stateOfFlags(flagsOf(link));
}

// Walks the graph's list (added with show edits, else removed) and then this view's list (A,
// else B) from a position: `fromPos` counts in the graph's list unless `inViewList`.
LONG ArViewTree::walkChanged(LONG fromPos, bool inViewList, LONG* state, bool)
{
    GraphStore* s = store();
    const PendingList& graphList = m_showEdits ? s->added : s->removed;
    const PendingList& viewList = m_showEdits ? m_listA : m_listB;
    LONG pos = fromPos;
    if (!inViewList) {
        for (; pos <= graphList.size(); ++pos) {
            LONG l = graphList.at(pos);
            if (l && s->links.isValid(l)) {
                *state = stateCode(l);
                return l;
            }
        }
        pos = 1;
    }
    for (; pos <= viewList.size(); ++pos) {
        LONG l = viewList.at(pos);
        if (l && s->links.isValid(l)) {
            *state = stateCode(l);
            return l;
        }
    }
    return 0;
}

HRESULT ArViewTree::FirstNode(LONG* treeNode, LONG* state)
{
    if (!treeNode || !state)
        return E_POINTER;
    *treeNode = 0;
    *state = 0;
    if (!store())
        return S_FALSE;
    return answer(walkChanged(1, false, state, true), treeNode);
}

HRESULT ArViewTree::NextNode(LONG treeNode, LONG* next, LONG* state)
{
    if (!next || !state)
        return E_POINTER;
    *next = 0;
    *state = 0;
    if (!validLink(treeNode))
        return S_FALSE;
    GraphStore* s = store();
    const LinkRecord& r = s->links[treeNode];
    LONG listMark = m_showEdits ? kLinkNew : kLinkRemoved;
    if (r.pendingPos && (r.flags & listMark))
        return answer(walkChanged(r.pendingPos + 1, false, state, false), next);
    LONG pos = s->views[static_cast<std::size_t>(m_index)].links[treeNode].listPos;
    if ((m_showEdits && pos > 0) || (!m_showEdits && pos < 0))
        return answer(walkChanged((pos > 0 ? pos : -pos) + 1, true, state, false), next);
    return S_FALSE;
}

// What the graph tells the view tree ------------------------------------------------------------

void ArViewTree::beginCommit()
{
    if (m_viewEvents)
        m_viewEvents->EditsCommitted(false);
    GraphStore* s = store();
    if (!s)
        return;
    for (LONG pos = 1; pos <= m_listB.size(); ++pos) {
        LONG l = m_listB.at(pos);
        if (l && validLink(l)) {
            setFlags(l, kLinkToggled, false);
            s->views[static_cast<std::size_t>(m_index)].links[l].listPos = 0;
        }
    }
    m_listB.clear();
}

void ArViewTree::endCommit()
{
    if (m_viewEvents)
        m_viewEvents->EditsCommitted(true);
    GraphStore* s = store();
    if (!s)
        return;
    for (LONG pos = 1; pos <= m_listA.size(); ++pos) {
        LONG l = m_listA.at(pos);
        if (l && validLink(l)) {
            setFlags(l, kLinkToggled, false);
            s->views[static_cast<std::size_t>(m_index)].links[l].listPos = 0;
        }
    }
    m_listA.clear();
}

void ArViewTree::linkRemoving(LONG link)
{
    if (!validLink(link))
        return;
    listRemove(link);
    setFlags(link, kLinkToggled, false);
}

void ArViewTree::linkDeleting(LONG link)
{
    ShowCloneNodes(link, false);
    if (m_viewEvents)
        m_viewEvents->LinkRemoving(link);
    forgetLink(link);
}

void ArViewTree::linkDeleted(LONG link)
{
    if (m_viewEvents)
        m_viewEvents->LinkRemoved(link);
}

void ArViewTree::nodeDeleted(LONG node)
{
    m_selected->removeNode(node);
}

void ArViewTree::parentLinkAdded(LONG newLink, LONG firstLink)
{
    if (!validLink(newLink) || !validLink(firstLink))
        return;
    // A new clone of a selected node is selected.
    if (ownFlags(firstLink) & kLinkSelected)
        ownFlags(newLink) |= kLinkSelected;
}

void ArViewTree::graphCleared()
{
    m_listA.clear();
    m_listB.clear();
    m_selected->clear();
    if (m_viewEvents)
        m_viewEvents->GraphCleared();
}

HRESULT ArViewTree::canDiscard(LONG link, bool* answer)
{
    *answer = true;
    if (!m_viewEvents)
        return S_OK;
    return m_viewEvents->CanDiscardNode(link, answer);
}

} // namespace arbrix
