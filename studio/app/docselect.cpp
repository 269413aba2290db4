// SPDX-License-Identifier: MIT
// The document's current node and the control's selection: the calls of the view's mouse
// handlers, the undo records and the edit commands, and the selection and navigation commands.
#include "studio/app/doc.h"

#include <set>

#include "arbrix/collections.h"
#include "arbrix/graph.h"
#include "hostcommon/arx.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/messagebox.h"
#include "platform/com/errorinfo.h"
#include "platform/com/variant.h"
#include "studio/app/docinternal.h"

namespace qm::studio {

using arbrix::NodeId;
using internal::check;
using internal::need;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

Variant parentContext(NodeId parent)
{
    return Variant(static_cast<LONG>(parent));
}

// The control's selected-node collection; null without a control.
ComPtr<arbrix::IArSelectedNodes> selectionOf(CArX* arx)
{
    if (!arx || !arx->isBound())
        return nullptr;
    return arx->GetSelectedNodes().as<arbrix::IArSelectedNodes>();
}

// Collects the ids first, so callers may change the selection while going through them. NextChild
// needs the parent too because a node can have several; 0 ends the walk.
std::vector<NodeId> childrenOf(arbrix::IArGraph2* graph, NodeId node)
{
    std::vector<NodeId> out;
    NodeId child = 0;
    check(graph->get_FirstChild(node, &child));
    while (child) {
        out.push_back(child);
        check(graph->get_NextChild(node, child, &child));
    }
    return out;
}

} // namespace

CArX& CQuillmapDoc::control() const
{
    if (!m_arx || !m_arx->isBound())
        throw plat::appfw::ComError(E_POINTER);
    return *m_arx;
}

// ---- the current node and the selection

void CQuillmapDoc::SetCurrentNode(NodeId node, NodeId parent, bool clearSelection, bool refresh)
{
    // Read before m_currentNode is overwritten below: EnsureVisible runs only when there was a
    // current node already.
    const bool hadCurrent = m_currentNode != 0;
    if (auto selected = selectionOf(m_arx)) {
        if (clearSelection) {
            noteSelectionChange(0);
            check(selected->Clear());
        }
        if (node) {
            VARIANT_BOOL member = VARIANT_FALSE;
            // After a clear the node can't be a member, so the control is asked only when the
            // selection was kept. A failed query has its error info cleared and goes on from the
            // initial false.
            if (!clearSelection && FAILED(selected->get_IsItem(node, &member)))
                plat::com::clearErrorInfo();
            // The note must come before put_IsItem, since it compares the live count with the
            // cached one. With 3 nodes cached and 3 selected, the new node becomes cache.added;
            // after the put, 4 against 3 would drop the cache.
            if (member == VARIANT_FALSE)
                noteSelectionChange(node);
            check(selected->put_IsItem(node, VARIANT_TRUE));
            if (hadCurrent && refresh)
                m_arx->EnsureVisible(node, parentContext(parent));
        }
    }
    // Both fields change even without a bound control, and node 0 forces parent 0, so no old
    // parent outlives its node.
    m_currentNode = node;
    m_currentParent = node ? parent : 0;
    UpdatePanes();
    if (refresh && m_arx && m_arx->isBound())
        m_arx->Refresh(Variant(true));
}

// Call it before the selection changes. Node 0 drops the cache outright and fits every change
// other than a single add; a second add before the next read also drops it, because cache.added is
// then taken.
void CQuillmapDoc::noteSelectionChange(NodeId node)
{
    SelectionProperties& cache = m_selectionProperties;
    // Only one node added at the end of the selection the cache describes keeps it: the next
    // read merges that node alone.
    if (node != 0 && cache.valid && cache.added == 0 && GetSelectionCount() == cache.count)
        cache.added = node;
    else
        cache.valid = false;
}

void CQuillmapDoc::GetCurrentNode(NodeId& node, NodeId& parent) const
{
    node = m_currentNode;
    parent = m_currentParent;
}

bool CQuillmapDoc::IsSelected(NodeId node) const
{
    auto selected = selectionOf(m_arx);
    VARIANT_BOOL is = VARIANT_FALSE;
    return selected && SUCCEEDED(selected->get_IsItem(node, &is)) && is != VARIANT_FALSE;
}

void CQuillmapDoc::Deselect(NodeId node)
{
    auto selected = selectionOf(m_arx);
    if (!selected)
        return;
    noteSelectionChange(0);
    check(selected->put_IsItem(node, VARIANT_FALSE));
    if (node != m_currentNode) {
        m_arx->Refresh(Variant(true));
        UpdatePanes();
    } else {
        // With node 0 and no clear, the other selected nodes stay while the current node and
        // parent go to 0; the refresh and pane update happen in there.
        SetCurrentNode(0, 0, false, true);
    }
}

void CQuillmapDoc::ExtendSelectionTo(NodeId node, NodeId parent)
{
    auto selected = selectionOf(m_arx);
    if (!selected || !m_graph || m_currentNode == 0 || parent != m_currentParent ||
        m_currentParent == 0) {
        SetCurrentNode(node, parent, false, true);
        return;
    }
    noteSelectionChange(0);
    NodeId root = 0;
    check(m_graph->get_Root(&root));
    if (m_currentParent == root && m_arx->GetLayoutStyle() == 0) {
        // The root's children make a ring: forward from the current node, wrapping, up to node.
        std::set<NodeId> seen;
        NodeId child = m_currentNode;
        // With root children A, B, C, D, current C and node A, this puts C and D, wraps from 0 to
        // the first child and stops at A, which SetCurrentNode then adds; B stays out. The seen
        // set ends the loop after one round if node is not among them.
        while (child && child != node && seen.insert(child).second) {
            check(selected->put_IsItem(child, VARIANT_TRUE));
            check(m_graph->get_NextChild(root, child, &child));
            if (child == 0)
                check(m_graph->get_FirstChild(root, &child));
        }
        SetCurrentNode(node, parent, false, true);
        return;
    }
    // Every sibling from one end to the other, in either order.
    int met = 0;
    // met counts the ends passed. With A to E, current B and node D, it turns 1 at B, so B and C
    // are put, and 2 at D, where the loop stops; SetCurrentNode then adds D and makes it current.
    for (NodeId child : childrenOf(m_graph.get(), parent)) {
        if (child == node || child == m_currentNode)
            ++met;
        if (met == 2)
            break;
        if (met == 1)
            check(selected->put_IsItem(child, VARIANT_TRUE));
    }
    SetCurrentNode(node, parent, false, true);
}

LONG CQuillmapDoc::GetSelectionCount() const
{
    auto selected = selectionOf(m_arx);
    LONG count = 0;
    if (selected)
        check(selected->get_Count(&count));
    return count;
}

NodeId CQuillmapDoc::GetLastSelectedNode() const
{
    auto selected = selectionOf(m_arx);
    LONG count = 0;
    if (!selected || (check(selected->get_Count(&count)), count == 0))
        return 0;
    NodeId node = 0;
    check(selected->get_Item(Variant(count - 1), &node));
    return node;
}

void CQuillmapDoc::ForEachSelectedNode(const std::function<void(NodeId)>& visit,
                                       bool clearSelection)
{
    auto selected = selectionOf(m_arx);
    if (!selected)
        return;
    LONG count = 0;
    check(selected->get_Count(&count));
    // The ids are copied out before the clear and the visits, so visit may add or remove selected
    // nodes without shifting the items being read.
    std::vector<NodeId> nodes(static_cast<std::size_t>(count));
    for (LONG i = 0; i < count; ++i)
        check(selected->get_Item(Variant(i), &nodes[static_cast<std::size_t>(i)]));
    if (clearSelection) {
        noteSelectionChange(0);
        check(selected->Clear());
    }
    for (NodeId node : nodes)
        visit(node);
}

void CQuillmapDoc::UpdatePanes()
{
    internal::updatePanes(1);
}

// ---- selection and navigation commands

void CQuillmapDoc::OnSelectChildren(bool keepSelection)
{
    auto selected = selectionOf(m_arx);
    if (!selected)
        return;
    arbrix::IArGraph2* graph = need(m_graph);
    // Needed here as well as in ForEachSelectedNode, which drops the cache only when it clears;
    // the puts below go straight to the control's collection.
    noteSelectionChange(0);
    ForEachSelectedNode(
        [&](NodeId node) {
            for (NodeId child : childrenOf(graph, node))
                check(selected->put_IsItem(child, VARIANT_TRUE));
        },
        !keepSelection);
    if (keepSelection) {
        m_arx->Refresh(Variant(true));
        UpdatePanes();
        return;
    }
    // The current node follows into the new selection: its own first child, else the first
    // selected item under that item's first parent. With neither, node and parent go to 0.
    if (m_currentNode) {
        NodeId child = 0;
        check(graph->get_FirstChild(m_currentNode, &child));
        if (child) {
            SetCurrentNode(child, m_currentNode, false, true);
            return;
        }
        LONG count = 0;
        check(selected->get_Count(&count));
        if (count > 0) {
            NodeId first = 0;
            check(selected->get_Item(Variant(LONG(0)), &first));
            NodeId parent = 0;
            check(graph->get_FirstParent(first, &parent));
            SetCurrentNode(first, parent, false, true);
            return;
        }
    }
    m_currentNode = 0;
    m_currentParent = 0;
    m_arx->Refresh(Variant(true));
    UpdatePanes();
}

void CQuillmapDoc::OnSelectBranch()
{
    auto selected = selectionOf(m_arx);
    if (!selected)
        return;
    arbrix::IArGraph2* graph = need(m_graph);
    noteSelectionChange(0);
    // Depth first: each child joins the selection, then its own children, so the selection's
    // order (which F2 and F6 read from its end) is the branch's reading order. A node reached
    // twice (several parents, or a cycle) is walked once.
    std::set<NodeId> seen;
    // The tops are copied before the walk, so nodes added here don't become tops. A selected node
    // inside an earlier top's branch is skipped through the shared seen set.
    ForEachSelectedNode(
        [&](NodeId top) {
            if (!seen.insert(top).second)
                return;
            std::vector<NodeId> stack;
            const std::vector<NodeId> first = childrenOf(graph, top);
            // Pushed in reverse so that the first child is popped first: for children A and B,
            // with A1 under A, the order is A, A1, B.
            stack.assign(first.rbegin(), first.rend());
            while (!stack.empty()) {
                const NodeId node = stack.back();
                stack.pop_back();
                // A node can be on the stack twice before it is first popped, so the test is made
                // here and not at the push.
                if (!seen.insert(node).second)
                    continue;
                check(selected->put_IsItem(node, VARIANT_TRUE));
                const std::vector<NodeId> children = childrenOf(graph, node);
                stack.insert(stack.end(), children.rbegin(), children.rend());
            }
        },
        false);
    m_arx->Refresh(Variant(true));
    UpdatePanes();
}

void CQuillmapDoc::SelectParent(bool clearSelection)
{
    if (m_currentParent == 0)
        return;
    NodeId grandParent = 0;
    check(need(m_graph)->get_FirstParent(m_currentParent, &grandParent));
    SetCurrentNode(m_currentParent, grandParent, clearSelection, true);
}

void CQuillmapDoc::SelectFirstChild(bool clearSelection)
{
    const NodeId last = GetLastSelectedNode();
    if (last == 0)
        return;
    NodeId child = 0;
    check(need(m_graph)->get_FirstChild(last, &child));
    if (child)
        SetCurrentNode(child, last, clearSelection, true);
}

void CQuillmapDoc::SelectSibling(bool next, bool clearSelection)
{
    if (m_currentParent == 0)
        return;
    arbrix::IArGraph2* graph = need(m_graph);
    NodeId candidate = 0;
    check(next ? graph->get_NextChild(m_currentParent, m_currentNode, &candidate)
               : graph->get_PrevChild(m_currentParent, m_currentNode, &candidate));
    NodeId parent = m_currentParent;
    if (candidate == 0)
        FindCousin(m_currentNode, m_currentParent, next, candidate, parent);
    SetCurrentNode(candidate, parent, clearSelection, true);
}

// Climbs until an ancestor has a sibling on the wanted side, counting levels in depth, then goes
// down as many levels along the near edge. With root children A (a1, a2) and B (b1), next from a2
// climbs to A, finds B and goes down to b1. Next from b1 finds no sibling on the way up, so it
// goes down from the root to a1: the walk wraps round.
void CQuillmapDoc::FindCousin(NodeId node, NodeId parent, bool next, NodeId& cousin,
                              NodeId& cousinParent)
{
    try {
        arbrix::IArGraph2* graph = need(m_graph);
        check(graph->get_Root(&cousin));
        cousinParent = 0;
        int depth = 1;
        // Climb until a branch has a sibling in the wanted direction; a node met twice means a
        // cycle, which has no way up.
        std::set<NodeId> seen;
        while (parent != 0) {
            if (!seen.insert(node).second)
                throw plat::appfw::UserException();
            NodeId sibling = 0;
            check(next ? graph->get_NextChild(parent, node, &sibling)
                       : graph->get_PrevChild(parent, node, &sibling));
            if (sibling) {
                cousin = sibling;
                cousinParent = parent;
                break;
            }
            node = parent;
            check(graph->get_FirstParent(node, &parent));
            ++depth;
        }
        while (depth > 1) {
            LONG count = 0;
            check(graph->get_ChildCount(cousin, &count));
            NodeId child = 0;
            if (count > 0)
                check(next ? graph->get_FirstChild(cousin, &child)
                           : graph->get_LastChild(cousin, &child));
            // A branch that is too shallow ends the descent early, so the cousin may lie higher
            // than the node: next from a2 gives B itself when B has no children.
            if (count == 0 || child == 0)
                break;
            cousinParent = cousin;
            cousin = child;
            --depth;
        }
    } catch (...) {
        // Any failure, the cycle above included, shows one message and leaves as a UserException,
        // so SelectSibling doesn't reach SetCurrentNode and the selection stays.
        plat::appfw::messageBox(kIdsOperationFailed, plat::appfw::MB_ICONEXCLAMATION);
        throw plat::appfw::UserException();
    }
}

void CQuillmapDoc::CenterOnNode()
{
    if (!m_arx || !m_arx->isBound())
        return;
    m_arx->CenterNode(GetLastSelectedNode(), Variant(SHORT(0)), Variant(LONG(0)));
}

void CQuillmapDoc::CenterOnRoot()
{
    NodeId root = 0;
    check(need(m_graph)->get_Root(&root));
    // The clear leaves the root as the only selected node, which is what CenterOnNode takes from
    // the end of the selection.
    SetCurrentNode(root, 0, true, true);
    CenterOnNode();
}

} // namespace qm::studio
