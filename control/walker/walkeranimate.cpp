// SPDX-License-Identifier: MIT
// ArWalker: the animations. Each Begin prepares every frame, each Next draws one; the control
// owns the loop and the clock. Stepper 0 shrinks what an edit removes, stepper 1 grows what it
// adds, stepper 2 carries a node (or the point under the pointer) along a trajectory.
#include <algorithm>

#include "control/module/errors.h"
#include "control/walker/arwalker.h"

namespace arbrix {

namespace {

constexpr LONG kMaxUnreachedFrames = 20;

} // namespace

// ---------------------------------------------------------------------------------------------
// Steppers

void ArWalker::resetStepper(Stepper& s)
{
    if (m_recordFactory) {
        for (NodeInfoHandle f : s.frames)
            m_recordFactory->DeleteNodeInfo(f);
    }
    s.frames.clear();
    s.count = 0;
    s.current = 0;
    s.active = false;
}

void ArWalker::resetAllSteppers()
{
    for (Stepper& s : m_steppers)
        resetStepper(s);
}

HRESULT ArWalker::makeFrames(Stepper& s, LONG n)
{
    try {
        s.frames.reserve(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        return failed(arOutofMemory);
    }
    for (LONG i = 0; i < n; ++i) {
        NodeInfoHandle f = 0;
        const HRESULT h = m_mathInfo->CreateNodeInfo(&f);
        if (FAILED(h)) {
            resetStepper(s);
            return h;
        }
        s.frames.push_back(f);
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Edit phases

// Inline, as collectChanged asks them of every changed node (see the view tree's helpers).
inline HRESULT ArWalker::addStart(int phase, TreeNodeId node, TreeNodeId root,
                                  const NodeInfoHandle* known)
{
    // A node listed already had its record found then (a parent comes once per changed child).
    EditPhase& p = m_phases[phase];
    if (p.startListed.contains(node))
        return S_OK;
    NodeInfoHandle r = 0;
    const HRESULT h = known ? (*known ? S_OK : E_HANDLE) : mathOf(node, &r);
    if (FAILED(h))
        return h;
    p.startListed.insert(node);
    // The root first: laying it out first lets the others start from its settled wedges.
    if (node == root)
        p.starts.insert(p.starts.begin(), node);
    else
        p.starts.push_back(node);
    return S_OK;
}

inline HRESULT ArWalker::addScaled(int phase, TreeNodeId node, const NodeInfoHandle* known)
{
    NodeInfoHandle r = 0;
    const HRESULT h = known ? (*known ? S_OK : E_HANDLE) : mathOf(node, &r);
    if (FAILED(h))
        return h;
    m_phases[phase].scaled.insert(node);
    return S_OK;
}

HRESULT ArWalker::collectPhase(int phase)
{
    EditPhase& p = m_phases[phase];
    p.clear();
    TreeNodeId root = 0;
    HRESULT h = rootNode(&root);
    if (FAILED(h))
        return h;
    if (m_ownTree)
        return collectChanged(phase, root);
    TreeNodeId node = 0;
    LONG state = 0;
    HRESULT nav = m_tree->FirstNode(&node, &state);
    while (nav == S_OK && node) {
        TreeNodeId parent = 0;
        h = m_tree->ParentTreeNode(node, &parent);
        if (FAILED(h))
            return h;
        if (h != S_OK || !parent) {
            h = m_tree->FirstParentLink(node, &parent);
            if (FAILED(h))
                return h;
            if (h != S_OK || !parent)
                parent = node;
        }
        h = addStart(phase, parent, root);
        if (FAILED(h))
            return h;
        if (state == kTreeNodeExpanded || state == kTreeNodeCollapsed) {
            // An expansion changed: the node's own children come or go.
            h = addStart(phase, node, root);
            if (FAILED(h))
                return h;
            TreeNodeId child = 0;
            BYTE expanded = 0, leaf = 0;
            HRESULT c = m_tree->FirstChild(node, &child, &expanded, &leaf);
            while (c == S_OK && child) {
                h = addScaled(phase, child);
                if (FAILED(h))
                    return h;
                c = m_tree->NextSibling(child, &child, &expanded, &leaf);
            }
            if (FAILED(c))
                return c;
        } else {
            h = addScaled(phase, node);
            if (FAILED(h))
                return h;
        }
        nav = m_tree->NextNode(node, &node, &state);
    }
    return FAILED(nav) ? nav : S_OK;
}

// collectPhase over the module's own view tree, which answers the changed nodes a run at a
// time with the tree node above each and both records.
HRESULT ArWalker::collectChanged(int phase, TreeNodeId root)
{
    constexpr std::size_t kRun = 256;
    m_changed.resize(kRun);
    TreeNodeId after = 0;
    // Siblings come one after another with the same tree node above them: once listed, it is
    // listed (and its record known) for the rest of the phase.
    TreeNodeId listedParent = 0;
    for (;;) {
        const std::size_t n = m_ownTree->changedNodes(after, m_changed.data(), kRun);
        for (std::size_t i = 0; i < n; ++i) {
            const ArViewTree::ChangedNode& c = m_changed[i];
            HRESULT h = S_OK;
            if (c.parent != listedParent) {
                h = addStart(phase, c.parent, root, &c.parentHandle);
                if (FAILED(h))
                    return h;
                listedParent = c.parent;
            }
            if (c.state == kTreeNodeExpanded || c.state == kTreeNodeCollapsed) {
                // An expansion changed: the node's own children come or go.
                h = addStart(phase, c.link, root, &c.handle);
                if (FAILED(h))
                    return h;
                const std::size_t children = m_ownTree->family(c.link, true, m_family);
                for (std::size_t k = 0; k < children; ++k) {
                    h = addScaled(phase, m_family[k].link, &m_family[k].handle);
                    if (FAILED(h))
                        return h;
                }
            } else {
                h = addScaled(phase, c.link, &c.handle);
                if (FAILED(h))
                    return h;
            }
        }
        if (n < kRun)
            return S_OK;
        after = m_changed[n - 1].link;
    }
}

HRESULT ArWalker::relayoutPhase(int phase, double factor)
{
    const EditPhase& p = m_phases[phase];
    if (p.starts.empty())
        return S_OK;
    // Edits can come before the first pass: the root's wedge must be set before anything is
    // spread over it.
    if (m_rootLayoutPending) {
        const HRESULT h = rootLayoutStep();
        if (FAILED(h))
            return h;
    }
    resetLaidOut();
    for (std::size_t i = 0; i < p.starts.size(); ++i) {
        const HRESULT h = layoutFrom(p.starts[i], phase, factor);
        if (FAILED(h))
            return h;
    }
    return S_OK;
}

HRESULT ArWalker::EditsCommitted(bool display)
{
    if (!m_tree || !m_math)
        return S_OK;
    const int phase = display ? 1 : 0;
    HRESULT h = m_tree->SetShowEdits(display ? 1 : 0);
    if (FAILED(h))
        return h;
    if (m_commitLayoutLeft)
        return leaveCommitLayout(display);
    h = allocating([&] { return collectPhase(phase); });
    if (FAILED(h))
        return h;
    // The final sizes: what goes away has shrunk to nothing, what came has its full room.
    return relayoutPhase(phase, display ? 1.0 : 0.0);
}

HRESULT ArWalker::leaveCommitLayout(bool display)
{
    // Nothing is collected or laid out: the change of root lays the whole tree out, and a pass
    // that comes first lays it out whole. The phases' lists are collected afresh before use.
    m_phases[display ? 1 : 0].clear();
    if (display) {
        m_commitLayoutLeft = false;
        if (!m_layoutAwaitsRoot) {
            m_layoutAwaitsRoot = true;
            m_fullRelayoutBefore = m_fullRelayoutPending;
        }
        m_fullRelayoutPending = true;
    }
    return S_OK;
}

HRESULT ArWalker::AnimateEditsBegin(LONG* steps)
{
    if (!m_tree || !m_math || !m_paint)
        return reportModuleError(arObjectImproperlyInitialized, IArWalker::iid,
                                 kInstallationSource);
    resetStepper(m_steppers[0]);
    resetStepper(m_steppers[1]);
    LONG before = 0, after = 0;
    HRESULT h = m_tree->SetShowEdits(0);
    if (SUCCEEDED(h))
        h = m_tree->GetNodeCount(&before);
    if (SUCCEEDED(h))
        h = m_tree->SetShowEdits(1);
    if (SUCCEEDED(h))
        h = m_tree->GetNodeCount(&after);
    if (FAILED(h))
        return h;
    const LONG wanted = *steps;
    LONG frames[2] = {0, 0};
    if (after < 1) {
        if (before > 0)
            frames[0] = wanted;
    } else if (before < 1) {
        frames[1] = wanted;
    } else {
        frames[0] = wanted / 2;
        frames[1] = (wanted + 1) / 2;
    }
    // A phase with no frame to show does not start (its final sizes come with the commit).
    for (int p = 0; p < 2; ++p) {
        if (frames[p] <= 0)
            continue;
        Stepper& s = m_steppers[p];
        s.count = frames[p];
        s.current = 0;
        s.active = true;
        h = m_tree->SetShowEdits(static_cast<BYTE>(p));
        if (FAILED(h))
            return h;
        h = allocating([&] { return collectPhase(p); });
        if (FAILED(h))
            return h;
    }
    *steps = m_steppers[0].count + m_steppers[1].count;
    return S_OK;
}

HRESULT ArWalker::editFrame(int phase, HDC hdc)
{
    Stepper& s = m_steppers[phase];
    if (s.count == 0)
        return failed(arFail);
    const double factor =
        phase == 0 ? double(s.count - s.current) / s.count : double(s.current + 1) / (s.count + 1);
    HRESULT h = relayoutPhase(phase, factor);
    if (FAILED(h))
        return h;
    h = drawPass(hdc, 0.0, static_cast<BYTE>(phase));
    if (FAILED(h))
        return h;
    if (++s.current >= s.count)
        resetStepper(s);
    return S_OK;
}

HRESULT ArWalker::AnimateEditsNext(HDC hdc, LONG* stepsLeft)
{
    LONG left = std::max<LONG>(*stepsLeft, 0);
    m_inMotion = true;
    Stepper& s0 = m_steppers[0];
    Stepper& s1 = m_steppers[1];
    if (s0.active) {
        const LONG r = (s0.count - s0.current) + s1.count;
        if (r > 0) {
            s0.count = static_cast<LONG>(
                static_cast<long long>(left) * (s0.count - s0.current) / r + s0.current);
            s1.count = static_cast<LONG>(static_cast<long long>(left) * s1.count / r);
            if (s1.count <= 0 && s1.active)
                resetStepper(s1);
        }
        // The share of the frames left gave this phase none: it ends here.
        if (s0.count > s0.current)
            return editFrame(0, hdc);
        resetStepper(s0);
    }
    if (s1.active) {
        if (s1.count - s1.current > 0)
            s1.count = s1.current + left;
        if (s1.count > s1.current)
            return editFrame(1, hdc);
        resetStepper(s1);
    }
    *stepsLeft = 0;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Trajectories

HRESULT ArWalker::AnimateNodeToPointBegin(TreeNodeId node, float x, float y, double stretch,
                                          LONG* steps)
{
    if (!m_tree || !m_math || !m_paint)
        return reportModuleError(arObjectImproperlyInitialized, IArWalker::iid,
                                 kInstallationSource);
    TreeNodeId shown = 0;
    HRESULT h = m_tree->FindVisibleNode(node, &shown);
    if (FAILED(h))
        return h;
    SetInitialNode(shown, x, y);

    NodeInfoHandle r = 0;
    h = mathOf(shown, &r);
    if (FAILED(h))
        return h;
    LONG frames = *steps;
    if (!reached(shown) || frames <= 0) {
        // From the nearest node the last pass placed (the top node when none was); a move from
        // there has no known length, so the geometry sizes it, within bounds. A non-positive
        // request is sized the same way, as no frame could otherwise be shown.
        TreeNodeId at = shown;
        while (!reached(at)) {
            TreeNodeId parent = 0;
            h = m_tree->ParentTreeNode(at, &parent);
            if (FAILED(h))
                return h;
            at = (h == S_OK && parent && parent != at) ? parent : m_top;
            if (!at)
                return failed(arFail);
            h = mathOf(at, &r);
            if (FAILED(h))
                return h;
            if (at == m_top)
                break;
        }
        frames = 0;
        h = m_math->MapNodeTrajectory(r, x, y, stretch, &frames, nullptr);
        if (FAILED(h))
            return h;
        frames = std::clamp<LONG>(frames, 1, kMaxUnreachedFrames);
    }
    Stepper& s = m_steppers[2];
    resetStepper(s);
    h = makeFrames(s, frames);
    if (FAILED(h))
        return h;
    LONG made = frames;
    h = m_math->MapNodeTrajectory(r, x, y, stretch, &made, s.frames.data());
    if (FAILED(h)) {
        resetStepper(s);
        return h;
    }
    s.count = std::clamp<LONG>(made, 1, frames);
    s.current = 0;
    s.active = true;
    s.stretchStart = m_stretch;
    s.stretchEnd = stretch != 0.0 ? stretch : m_stretch;
    s.stretchStep = (s.stretchEnd - s.stretchStart) / s.count;
    s.stretch = s.stretchStart;
    s.targetX = x;
    s.targetY = y;
    *steps = s.count;
    return S_OK;
}

HRESULT ArWalker::AnimatePointToPointBegin(float x1, float y1, float x2, float y2, double stretch,
                                           LONG* steps)
{
    if (*steps <= 0)
        return failed(arFail);
    if (!m_tree || !m_math || !m_paint)
        return reportModuleError(arObjectImproperlyInitialized, IArWalker::iid,
                                 kInstallationSource);
    HRESULT h = S_OK;
    if (!m_dragEnd || m_dragEnd->first != x1 || m_dragEnd->second != y1) {
        // A new drag: find the node it carries. Steps that go on from where the last ended keep
        // carrying the same node.
        TreeNodeId near = 0;
        h = GetNearestNode(x1, y1, &near);
        if (FAILED(h))
            return h;
        if (!near)
            near = m_initial;
        TreeNodeId shown = 0;
        h = m_tree->FindVisibleNode(near, &shown);
        if (FAILED(h))
            return h;
        m_dragNode = shown;
    }
    m_dragEnd = std::make_pair(x2, y2);
    NodeInfoHandle r = 0;
    h = mathOf(m_dragNode, &r);
    if (FAILED(h))
        return h;
    if (!reached(m_dragNode))
        return failed(arFail);

    Stepper& s = m_steppers[2];
    resetStepper(s);
    const LONG frames = *steps;
    h = makeFrames(s, frames);
    if (FAILED(h))
        return h;
    LONG made = frames;
    h = m_math->MapPointTrajectory(x1, y1, x2, y2, stretch, r, &made, s.frames.data());
    if (FAILED(h)) {
        resetStepper(s);
        return h;
    }
    s.count = std::clamp<LONG>(made, 1, frames);
    BYTE paintable = 0;
    float x = 0, y = 0, sx = 0, sy = 0, sw = 0, sh = 0;
    h = m_math->GetNodeGeometry(s.frames[s.count - 1], &paintable, &x, &y, &sx, &sy, &sw, &sh);
    if (FAILED(h)) {
        resetStepper(s);
        return h;
    }
    SetInitialNode(m_dragNode, x, y);
    s.current = 0;
    s.active = true;
    s.stretchStart = m_stretch;
    s.stretchEnd = stretch != 0.0 ? stretch : m_stretch;
    s.stretchStep = (s.stretchEnd - s.stretchStart) / s.count;
    s.stretch = s.stretchStart;
    s.targetX = x;
    s.targetY = y;
    *steps = s.count;
    return S_OK;
}

HRESULT ArWalker::trajectoryNext(HDC hdc, LONG* stepsLeft)
{
    Stepper& s = m_steppers[2];
    if (!s.active)
        return S_FALSE;
    BYTE paintable = 0;
    float x = 0, y = 0, sx = 0, sy = 0, sw = 0, sh = 0;
    if (*stepsLeft < 0) {
        // A frame the caller skips: the anchor still moves on.
        const HRESULT h =
            m_math->GetNodeGeometry(s.frames[s.current], &paintable, &x, &y, &sx, &sy, &sw, &sh);
        if (FAILED(h))
            return h;
        SetInitialNode(m_initial, x, y);
        s.stretch += s.stretchStep;
    } else {
        s.count = std::min(s.current + *stepsLeft, s.count);
        if (s.current >= s.count) {
            x = s.targetX;
            y = s.targetY;
        } else {
            const HRESULT h = m_math->GetNodeGeometry(s.frames[s.current], &paintable, &x, &y, &sx,
                                                      &sy, &sw, &sh);
            if (FAILED(h))
                return h;
        }
        SetInitialNode(m_initial, x, y);
        // The last frame shown lands on the end stretch even when the caller cut frames.
        s.stretch = s.current + 1 >= s.count ? s.stretchEnd : s.stretch + s.stretchStep;
        const HRESULT h = drawPass(hdc, s.stretch, 1);
        if (FAILED(h))
            return h;
    }
    if (++s.current >= s.count)
        resetStepper(s);
    return S_OK;
}

HRESULT ArWalker::AnimateNodeToPointNext(HDC hdc, LONG* stepsLeft)
{
    return trajectoryNext(hdc, stepsLeft);
}

HRESULT ArWalker::AnimatePointToPointNext(HDC hdc, LONG* stepsLeft)
{
    return trajectoryNext(hdc, stepsLeft);
}

} // namespace arbrix
