// SPDX-License-Identifier: MIT
// ArWalker: the drawing pass, the lazy layout and the painting of single nodes.
//
// A pass anchors the initial node at its screen point, maps up its path for as long as the
// mapping keeps precision (that fixes the top node), then walks breadth-first down from the top
// node. Only nodes reached from there are mapped, stamped and painted, so the work of a pass
// follows what is on screen, not the size of the tree; every list it uses is a member that
// keeps its capacity from pass to pass.
#include <algorithm>
#include <new>

#include "control/module/errors.h"
#include "control/walker/arwalker.h"

namespace arbrix {

namespace {

// Node state bits the walker reads or changes.
constexpr LONG kSelected = 0x4;
constexpr LONG kHighlighted = 0x8;
constexpr LONG kSpotlighted = 0x40;
constexpr LONG kSpotlightedChildren = 0x80;
constexpr LONG kTiny = 0x200;
constexpr LONG kPaintable = 0x800;
constexpr LONG kInCloneSubtree = 0x20000;
constexpr LONG kHasClones = 0x40000;

// Link flags.
constexpr LONG kLinkInMotion = 1;
constexpr LONG kLinkOutside = 2;
constexpr LONG kLinkFromTop = 4;

} // namespace

HRESULT ArWalker::listChildren(TreeNodeId parent, bool forward, ChildList& list, LONG* count)
{
    *count = 0;
    TreeNodeId child = 0;
    BYTE expanded = 0, leaf = 0;
    HRESULT h = forward ? m_tree->FirstChild(parent, &child, &expanded, &leaf)
                        : m_tree->LastChild(parent, &child, &expanded, &leaf);
    LONG n = 0;
    try {
        while (h == S_OK && child) {
            if (static_cast<std::size_t>(n) == list.ids.size())
                list.grow(list.ids.size() + 1);
            list.ids[n] = child;
            list.stop[n] = (leaf || !expanded) ? 1 : 0;
            ++n;
            h = forward ? m_tree->NextSibling(child, &child, &expanded, &leaf)
                        : m_tree->PrevSibling(child, &child, &expanded, &leaf);
        }
    } catch (const std::bad_alloc&) {
        list = ChildList{};
        return reportModuleError(arOutofMemory, IArWalker::iid, classSource(CLSID_ArWalker));
    }
    if (FAILED(h))
        return h;
    *count = n;
    return S_OK;
}

// The children of `parent` for layout into m_children: each one's requested space (scaled in
// the edit phase `scaledPhase` by `factor`) and record.
HRESULT ArWalker::listSpacedChildren(TreeNodeId parent, bool forward, int scaledPhase,
                                     double factor, LONG* count)
{
    LONG n = 0;
    HRESULT h = listChildren(parent, forward, m_children, &n);
    if (FAILED(h))
        return h;
    for (LONG i = 0; i < n; ++i) {
        const TreeNodeId child = m_children.ids[i];
        LONG grandChildren = 0;
        h = m_tree->ExpandedChildCount(child, &grandChildren);
        if (FAILED(h))
            return h;
        h = requestedSpace(grandChildren, &m_children.angles[i], &m_children.radii[i]);
        if (FAILED(h))
            return h;
        NodeInfoHandle c = 0;
        h = mathOf(child, &c);
        if (FAILED(h))
            return h;
        m_children.handles[i] = c;
        if (scaledPhase >= 0 && isScaled(scaledPhase, child)) {
            m_children.angles[i] *= factor;
            m_children.radii[i] *= factor;
        }
    }
    *count = n;
    return S_OK;
}

// The same from the module's own view tree, which answers the whole family in one call.
HRESULT ArWalker::listFamily(TreeNodeId parent, bool forward, int scaledPhase, double factor,
                             LONG* count)
{
    *count = 0;
    const std::size_t n = m_ownTree->family(parent, forward, m_family);
    ChildList& list = m_children;
    if (list.ids.size() < n) {
        try {
            list.grow(n);
        } catch (const std::bad_alloc&) {
            list = ChildList{};
            return reportModuleError(arOutofMemory, IArWalker::iid, classSource(CLSID_ArWalker));
        }
    }
    // The module's own geometry answers finite sizes, which a factor of 1 leaves as they are:
    // the final sizes of a commit need no look-up of the scaled set per child.
    const bool ownMath = m_ownMath != nullptr;
    const bool scaling = scaledPhase >= 0 && !(ownMath && factor == 1.0);
    // The lists' storage is held in locals: a byte written to `stop` could otherwise stand for
    // any of them, and each would be found again for every child.
    const ArViewTree::FamilyMember* members = m_family.data();
    TreeNodeId* ids = list.ids.data();
    NodeInfoHandle* handles = list.handles.data();
    double* angles = list.angles.data();
    double* radii = list.radii.data();
    BYTE* stop = list.stop.data();
    for (std::size_t i = 0; i < n; ++i) {
        const ArViewTree::FamilyMember& m = members[i];
        ids[i] = m.link;
        stop[i] = (m.leaf || !m.expanded) ? 1 : 0;
        if (ownMath) {
            ArMath::requestedSpace(m.expandedChildren, &angles[i], &radii[i]);
        } else if (const HRESULT h =
                       m_math->GetRequestedSpace(m.expandedChildren, &angles[i], &radii[i]);
                   FAILED(h)) {
            return h;
        }
        if (!m.handle)
            return E_HANDLE;
        handles[i] = m.handle;
        if (scaling && isScaled(scaledPhase, m.link)) {
            angles[i] *= factor;
            radii[i] *= factor;
        }
    }
    *count = static_cast<LONG>(n);
    return S_OK;
}

HRESULT ArWalker::rootLayoutStep()
{
    TreeNodeId root = 0;
    HRESULT h = rootNode(&root);
    if (FAILED(h))
        return h;
    NodeInfoHandle r = 0;
    h = mathOf(root, &r);
    if (FAILED(h))
        return h;
    h = m_math->LayoutRoot(m_angleWidth, m_circleMode ? 1 : 0, r);
    if (FAILED(h))
        return h;
    m_rootLayoutPending = false;
    return S_OK;
}

// Lays out the children of `start` and, where the geometry says their wedges changed, the
// levels below. Children of a node are laid out once until the laid-out set is emptied.
// `scaledPhase` (0 or 1, or -1 for none) names the edit phase whose scaled set shrinks or grows
// its members' requested space by `factor`.
HRESULT ArWalker::layoutFrom(TreeNodeId start, int scaledPhase, double factor)
{
    return allocating([&] { return layoutFromUnguarded(start, scaledPhase, factor); });
}

HRESULT ArWalker::layoutFromUnguarded(TreeNodeId start, int scaledPhase, double factor)
{
    // A node is marked laid out only once its record was found, and a link that goes takes its
    // mark along: a marked start has its record and nothing left to do (an edit lists every
    // parent of a changed node as a start, and most lie below a start laid out before them).
    if (m_laidOut.contains(start))
        return S_OK;
    NodeInfoHandle r = 0;
    HRESULT h = mathOf(start, &r);
    if (FAILED(h))
        return h;
    if (m_orderChanged) {
        // The new child order moves every node: keep the one the view is anchored at in place.
        TreeNodeId root = 0;
        h = rootNode(&root);
        if (FAILED(h))
            return h;
        if (m_initial && m_initial != root) {
            float x = 0, y = 0;
            double stretch = 0;
            h = GetNodePosition(m_initial, &x, &y, &stretch);
            if (FAILED(h))
                return h;
            SetInitialNode(m_initial, x, y);
        }
    }

    // The layout lists children in the order opposite to the drawing walk.
    const bool forward = m_firstToLast;
    m_queue.clear();
    m_queue.push_back(start);
    for (std::size_t head = 0; head < m_queue.size(); ++head) {
        const TreeNodeId node = m_queue[head];
        h = mathOf(node, &r);
        if (FAILED(h))
            return h;
        if (!m_laidOut.insert(node))
            continue;
        const NodeInfoHandle parentMath = r;
        LONG n = 0;
        h = m_ownTree ? listFamily(node, forward, scaledPhase, factor, &n)
                      : listSpacedChildren(node, forward, scaledPhase, factor, &n);
        if (FAILED(h))
            return h;
        BYTE again = 0;
        if (m_ownMath) {
            m_ownMath->layoutChildren(*mathRecord(parentMath), n, m_children.angles.data(),
                                      m_children.radii.data(), m_children.handles.data(), &again);
        } else {
            h = m_math->LayoutChildren(parentMath, n, m_children.angles.data(),
                                       m_children.radii.data(), m_children.handles.data(), &again);
            if (FAILED(h))
                return h;
        }
        if (!m_orderChanged && !again)
            continue;
        for (LONG i = 0; i < n; ++i) {
            // A leaf or collapsed child has its record from the loop above.
            if (!m_children.stop[i])
                m_queue.push_back(m_children.ids[i]);
            else
                m_laidOut.insert(m_children.ids[i]);
        }
    }
    return S_OK;
}

HRESULT ArWalker::DrawTree(HDC hdc, double newStretch)
{
    return drawPass(hdc, newStretch, 1);
}

HRESULT ArWalker::drawPass(HDC hdc, double newStretch, BYTE editDisplay)
{
    return allocating([&] { return drawPassUnguarded(hdc, newStretch, editDisplay); });
}

HRESULT ArWalker::drawPassUnguarded(HDC hdc, double newStretch, BYTE editDisplay)
{
    if (!m_tree || !m_math || !m_paint)
        return reportModuleError(arObjectImproperlyInitialized, IArWalker::iid,
                                 kInstallationSource);
    if (newStretch != 0.0)
        m_stretch = newStretch;
    HRESULT h = m_tree->SetShowEdits(editDisplay);
    if (FAILED(h))
        return h;
    TreeNodeId root = 0;
    h = rootNode(&root);
    if (FAILED(h))
        return h;
    if (!m_top)
        m_top = root;
    if (!m_initial)
        m_initial = root;

    if (m_rootLayoutPending) {
        h = rootLayoutStep();
        if (FAILED(h))
            return h;
    }
    if (m_fullRelayoutPending) {
        resetLaidOut();
        h = rootLayoutStep();
        if (FAILED(h))
            return h;
        h = layoutFrom(root, -1, 1.0);
        if (FAILED(h))
            return h;
        m_fullRelayoutPending = false;
        m_layoutAwaitsRoot = false;
        m_orderChanged = false;
    }

    // Anchor check: the initial node may have been hidden (a collapsed ancestor, a clone
    // expanded elsewhere); its visible representative takes its place where it is now.
    TreeNodeId shown = 0;
    if (FAILED(m_tree->FindVisibleNode(m_initial, &shown)) || !shown)
        shown = root;
    if (shown != m_initial) {
        float x = 0, y = 0;
        h = anchorPosition(shown, &x, &y);
        if (FAILED(h))
            return h;
        SetInitialNode(shown, x, y);
    }

    const bool batch = m_batch && hdc;
    if (batch) {
        h = m_batch->BeginDraw(hdc, m_inMotion ? 1 : 0);
        if (FAILED(h))
            return h;
    }
    h = traverse(hdc);
    if (FAILED(h))
        return h;
    if (batch)
        return m_batch->EndDraw(hdc);
    return S_OK;
}

// Frees the view data of nodes an earlier pass reached that neither the last pass reached nor
// the current path holds. Only those can have become stale, so the cost follows the drawn region
// rather than the tree; every other node's view data is rewritten before it is read, since a
// pass maps each node it reaches from its parent (or, on the path, from its child).
HRESULT ArWalker::discardPass()
{
    for (const TreeNodeId node : m_reachedBefore) {
        NodeInfoHandle r = 0;
        if (FAILED(mathOf(node, &r)))
            continue; // the link has gone since
        bool discard = false;
        HRESULT h = CanDiscardNode(node, &discard);
        if (FAILED(h))
            return h;
        if (discard) {
            h = m_math->ClearViewData(r);
            if (FAILED(h))
                return h;
        }
    }
    m_reachedBefore.clear();
    return S_OK;
}

HRESULT ArWalker::traverse(HDC hdc)
{
    // 1. The path from the initial node up to the root, oriented from the root down.
    m_path.clear();
    for (TreeNodeId at = m_initial; at;) {
        m_path.push_back(at);
        TreeNodeId parent = 0;
        const HRESULT h = m_tree->ParentTreeNode(at, &parent);
        if (FAILED(h))
            return h;
        if (h != S_OK || parent == at)
            break;
        at = parent;
    }
    HRESULT h = S_OK;
    if (!m_inMotion) {
        h = discardPass();
        if (FAILED(h))
            return h;
    }
    // Math handles along the path (index as in m_path).
    NodeInfoHandle parentMath = 0, childMath = 0;
    h = mathOf(m_path.back(), &parentMath);
    if (FAILED(h))
        return h;
    h = m_math->OrientRoot(m_orientation, parentMath);
    if (FAILED(h))
        return h;
    for (std::size_t i = m_path.size() - 1; i > 0; --i) {
        h = mathOf(m_path[i - 1], &childMath);
        if (FAILED(h))
            return h;
        h = m_math->OrientChild(parentMath, childMath);
        if (FAILED(h))
            return h;
        parentMath = childMath;
    }
    m_top = m_path.back();

    // 2. Anchor the initial node and map upwards while precision lasts.
    NodeInfoHandle initialMath = 0, topMath = 0;
    h = mathOf(m_initial, &initialMath);
    if (FAILED(h))
        return h;
    h = mathOf(m_top, &topMath);
    if (FAILED(h))
        return h;
    BYTE visible = 0, precise = 0;
    h = m_math->MapNode(m_initialX, m_initialY, m_stretch, initialMath, topMath, &visible);
    if (FAILED(h))
        return h;
    m_top = m_initial;
    childMath = initialMath;
    for (std::size_t i = 1; i < m_path.size(); ++i) {
        h = mathOf(m_path[i], &parentMath);
        if (FAILED(h))
            return h;
        h = m_math->MapParent(childMath, parentMath, &visible, &precise);
        if (FAILED(h))
            return h;
        if (!precise)
            break;
        m_top = m_path[i];
        childMath = parentMath;
    }

    // 3. A new pass: stamp the top node and start the walk there. Every node the last pass
    // stamped is in its list, so unstamping them costs what that pass cost, not the tree's size.
    for (const TreeNodeId node : m_reached)
        m_reachedNow.erase(node);
    std::swap(m_reached, m_reachedBefore);
    m_reached.clear();
    m_front.clear();
    m_back.clear();
    m_queue.clear();
    NodeInfoHandle topRecord = 0;
    h = mathOf(m_top, &topRecord);
    if (FAILED(h))
        return h;
    m_reached.push_back(m_top);
    m_reachedNow.insert(m_top);
    {
        BYTE expanded = 0, leaf = 0;
        h = m_tree->GetExpandState(m_top, &expanded, &leaf);
        if (FAILED(h))
            return h;
        if (expanded && !leaf)
            m_queue.push_back(m_top);
    }

    // 4. Breadth-first walk.
    const bool forward = !m_firstToLast;
    const LONG motionBit = m_inMotion ? kLinkInMotion : 0;
    for (std::size_t head = 0; head < m_queue.size(); ++head) {
        const TreeNodeId parent = m_queue[head];
        NodeInfoHandle pr = 0;
        h = mathOf(parent, &pr);
        if (FAILED(h))
            return h;
        BYTE parentVisible = 0;
        h = m_math->IsNodeVisible(pr, &parentVisible);
        if (FAILED(h))
            return h;
        const LONG topBit = parent == m_top ? kLinkFromTop : 0;
        TreeNodeId child = 0;
        BYTE expanded = 0, leaf = 0;
        HRESULT nav = forward ? m_tree->FirstChild(parent, &child, &expanded, &leaf)
                              : m_tree->LastChild(parent, &child, &expanded, &leaf);
        while (nav == S_OK && child) {
            NodeInfoHandle cr = 0;
            h = mathOf(child, &cr);
            if (FAILED(h))
                return h;
            m_reached.push_back(child);
            m_reachedNow.insert(child);
            BYTE childVisible = 0, childPrecise = 0;
            h = m_math->MapChild(pr, cr, &childVisible, &childPrecise);
            if (FAILED(h))
                return h;
            // A non-zero request touches a managed node, so the nodes on screen stay the most
            // recently used and their pending children are asked for.
            LONG state = 1;
            h = m_tree->GetNodeState(child, &state);
            if (FAILED(h))
                return h;
            LONG linkFlags = -1;
            if (childVisible) {
                ((state & (kSelected | kSpotlighted)) ? m_back : m_front).push_back(child);
                linkFlags = motionBit | topBit;
            } else if (parentVisible) {
                ((state & (kSelected | kSpotlighted | kSpotlightedChildren)) ? m_back : m_front)
                    .push_back(child);
                linkFlags = kLinkOutside | motionBit | topBit;
            } else if (!m_inMotion) {
                bool discard = false;
                h = CanDiscardNode(child, &discard);
                if (FAILED(h))
                    return h;
                if (discard) {
                    h = m_math->ClearViewData(cr);
                    if (FAILED(h))
                        return h;
                }
            }
            if (linkFlags >= 0 && hdc) {
                float bx = 0, by = 0, bw = 0, bh = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
                h = m_math->GetLinkPosition(pr, cr, &bx, &by, &bw, &bh, &x1, &y1, &x2, &y2);
                if (FAILED(h))
                    return h;
                h = m_paint->DrawLink(hdc, child, bx, by, bw, bh, x1, y1, x2, y2, linkFlags);
                if (FAILED(h))
                    return h;
            }
            if (expanded && !leaf && childPrecise && !(!childVisible && parentVisible))
                m_queue.push_back(child);
            nav = forward ? m_tree->NextSibling(child, &child, &expanded, &leaf)
                          : m_tree->PrevSibling(child, &child, &expanded, &leaf);
        }
        if (FAILED(nav))
            return nav;
    }
    if (!hdc)
        return S_OK;

    // 5. The draw list from the front: plain nodes deepest first, then the selected and
    // spotlighted ones in the order they were found.
    for (auto it = m_front.rbegin(); it != m_front.rend(); ++it) {
        h = DrawNode(hdc, *it);
        if (FAILED(h))
            return h;
    }
    for (const TreeNodeId node : m_back) {
        h = DrawNode(hdc, node);
        if (FAILED(h))
            return h;
    }
    // 6. The top node last.
    return paintTop(hdc);
}

HRESULT ArWalker::adjustState(TreeNodeId node, LONG* state)
{
    if (node == m_highlight)
        *state |= kHighlighted;
    if (!m_showSelection)
        *state &= ~kSelected;
    LONG clones = 0;
    const HRESULT h = m_tree->CloneCount(node, &clones);
    if (FAILED(h))
        return h;
    if (clones > 1)
        *state |= kHasClones;
    return S_OK;
}

HRESULT ArWalker::DrawNode(HDC hdc, TreeNodeId node)
{
    NodeInfoHandle r = 0;
    HRESULT h = mathOf(node, &r);
    if (FAILED(h))
        return h;
    BYTE visible = 0;
    h = m_math->IsNodeVisible(r, &visible);
    if (FAILED(h))
        return h;
    LONG state = 0;
    h = m_tree->GetNodeState(node, &state);
    if (FAILED(h))
        return h;
    BYTE paintable = 0;
    float x = 0, y = 0, sx = 0, sy = 0, sw = 0, sh = 0;
    h = m_math->GetNodeGeometry(r, &paintable, &x, &y, &sx, &sy, &sw, &sh);
    if (FAILED(h))
        return h;
    if (paintable)
        state |= kPaintable;
    // The spotlighted-children mark and the clone-subtree cue show what an expanded node's own
    // children show already.
    if ((state & (kSpotlightedChildren | kInCloneSubtree)) && (paintable || visible)) {
        bool expanded = false;
        h = IsNodeExpanded(node, &expanded);
        if (FAILED(h))
            return h;
        if (expanded)
            state &= ~(kSpotlightedChildren | kInCloneSubtree);
    }
    h = adjustState(node, &state);
    if (FAILED(h))
        return h;
    return m_paint->DrawNode(hdc, node, x, y, sx, sy, sw, sh, state);
}

// The top node is painted last, over its children. It is the root unless the mapping lost
// precision on the way up; then the root lies beyond the rim and the top node stands for it, so
// the top node is painted with its own id and geometry.
HRESULT ArWalker::paintTop(HDC hdc)
{
    NodeInfoHandle r = 0;
    HRESULT h = mathOf(m_top, &r);
    if (FAILED(h))
        return h;
    LONG state = 0;
    h = m_tree->GetNodeState(m_top, &state);
    if (FAILED(h))
        return h;
    BYTE paintable = 0;
    float x = 0, y = 0, sx = 0, sy = 0, sw = 0, sh = 0;
    h = m_math->GetNodeGeometry(r, &paintable, &x, &y, &sx, &sy, &sw, &sh);
    if (FAILED(h))
        return h;
    if (paintable) {
        state |= kPaintable;
        BYTE expanded = 0, leaf = 0;
        h = m_tree->GetExpandState(m_top, &expanded, &leaf);
        if (FAILED(h))
            return h;
        if (expanded)
            state &= ~kSpotlightedChildren;
    }
    state &= ~kInCloneSubtree;
    // Below the root the top node may be one occurrence of several; it keeps that cue here too.
    h = adjustState(m_top, &state);
    if (FAILED(h))
        return h;
    state |= kTiny;
    return m_paint->DrawNode(hdc, m_top, x, y, sx, sy, sw, sh, state);
}

} // namespace arbrix
