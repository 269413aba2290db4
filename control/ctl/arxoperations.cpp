// SPDX-License-Identifier: MIT
// The control's operations on its view: view state, hit tests, node geometry, expansion, full
// paths, selection, spotlights, the drop highlight and duplicates. A node is shown as a tree node
// (the link from one of its parents); members take the node and an optional parent.
#include "control/ctl/arx.h"
#include "control/interfaces/nodeflags.h"
#include "control/module/errors.h"

#include <unordered_set>
#include <utility>

namespace arbrix {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

// ---------------------------------------------------------------- shared steps

double ArX::readNumber(const Variant& v)
{
    // By-value and by-reference forms give the same number. A null reference and any other type,
    // VT_EMPTY included, give 0, so a parent the host left out reads as "no parent named".
    switch (v.vt) {
    case VT_I2:
        return v.iVal;
    case VT_I4:
        return v.lVal;
    case VT_R4:
        return v.fltVal;
    case VT_R8:
        return v.dblVal;
    case VT_BYREF | VT_I2:
        return v.piVal ? *v.piVal : 0;
    case VT_BYREF | VT_I4:
        return v.plVal ? *v.plVal : 0;
    case VT_BYREF | VT_R4:
        return v.pfltVal ? *v.pfltVal : 0;
    case VT_BYREF | VT_R8:
        return v.pdblVal ? *v.pdblVal : 0;
    default:
        return 0;
    }
}

namespace {

// A double truncated into a 32-bit integer, held within its range (NaN gives 0).
LONG truncated(double d)
{
    // NaN is the only value that differs from itself. It has to be caught first: it fails both
    // range tests below and would reach the cast, which is undefined for it.
    if (!(d == d))
        return 0;
    if (d >= 2147483647.0)
        return 2147483647;
    if (d <= -2147483648.0)
        return LONG(-2147483647 - 1);
    // In range by now, so the cast only drops the fraction, towards zero: 2.9 gives 2, -2.9 gives
    // -2.
    return LONG(d);
}

SHORT truncatedShort(double d)
{
    // Clamped twice, first to 32 bits and then to 16: 40000.7 becomes 40000 and then 32767, where
    // a bare cast to SHORT would wrap to a negative number.
    const LONG l = truncated(d);
    return SHORT(l > 32767 ? 32767 : l < -32768 ? -32768 : l);
}

} // namespace

// Answers in the type the host's variant already has, so a host that passed a double gets a double
// back. A null variant means the host does not want the value and counts as success; callers
// therefore pass optional outputs on unchecked.
HRESULT ArX::writeNumber(Variant* v, double number) const
{
    if (!v)
        return S_OK;
    // Integer targets are truncated and clamped, floating ones take the number as it is. A
    // by-reference variant with a null pointer is skipped with S_OK, like a null variant. An empty
    // variant becomes a 32-bit integer.
    switch (v->vt) {
    case VT_I2:
        v->iVal = truncatedShort(number);
        return S_OK;
    case VT_I4:
        v->lVal = truncated(number);
        return S_OK;
    case VT_R4:
        v->fltVal = float(number);
        return S_OK;
    case VT_R8:
        v->dblVal = number;
        return S_OK;
    case VT_BYREF | VT_I2:
        if (v->piVal)
            *v->piVal = truncatedShort(number);
        return S_OK;
    case VT_BYREF | VT_I4:
        if (v->plVal)
            *v->plVal = truncated(number);
        return S_OK;
    case VT_BYREF | VT_R4:
        if (v->pfltVal)
            *v->pfltVal = float(number);
        return S_OK;
    case VT_BYREF | VT_R8:
        if (v->pdblVal)
            *v->pdblVal = number;
        return S_OK;
    case VT_EMPTY:
        *v = Variant(truncated(number));
        return S_OK;
    default:
        // Any other type is first turned into a 32-bit integer in place. The converted value is
        // overwritten at once; the conversion matters for the type, and for refusing content that
        // cannot become a number.
        if (FAILED(plat::com::VariantChangeType(v, *v, 0, VT_I4)))
            return error(arFail);
        v->lVal = truncated(number);
        return S_OK;
    }
}

HRESULT ArX::treeNodeOf(NodeId node, const Variant& parent, TreeNodeId* treeNode) const
{
    *treeNode = 0;
    const auto& graph = m_components.wiring().graph;
    NodeId from = truncated(readNumber(parent));
    if (from == 0) {
        HRESULT h = graph->get_FirstParent(node, &from);
        if (FAILED(h))
            return h;
    }
    // `from` can still be 0 here, when the graph names no first parent; the link from 0 is then
    // looked up like any other.
    return graph->GetLinkBetween(from, node, treeNode);
}

// The node under a point in container units, with the parent whose link is shown there. Nothing
// under the point is not an error: S_OK with both ids 0, so callers must test the node and not
// just the result.
HRESULT ArX::nodeAtPoint(float x, float y, NodeId* node, NodeId* parent) const
{
    *node = 0;
    *parent = 0;
    const POINTF px = containerToPixels(x, y);
    TreeNodeId treeNode = 0;
    HRESULT h = m_components.wiring().walker->HitTest(px.x, px.y, &treeNode);
    if (FAILED(h) || treeNode == 0)
        return FAILED(h) ? h : S_OK;
    h = m_components.wiring().graph->GetParentChild(treeNode, parent, node);
    // Other success codes are folded into S_OK.
    return FAILED(h) ? h : S_OK;
}

// ---------------------------------------------------------------- view state

HRESULT ArX::GetViewState(NodeId* Node, float* X, float* Y, double* Stretch, Variant* Parent)
{
    // Parent is not checked: writeNumber accepts null for it.
    if (!Node || !X || !Y || !Stretch)
        return E_POINTER;
    const auto& w = m_components.wiring();
    TreeNodeId treeNode = 0;
    float x = 0, y = 0;
    HRESULT h = w.walker->GetInitialNode(&treeNode, &x, &y);
    if (FAILED(h))
        return h;
    NodeId parent = 0;
    h = w.graph->GetParentChild(treeNode, &parent, Node);
    if (FAILED(h))
        return h;
    *Stretch = m_stretch;
    h = writeNumber(Parent, parent);
    if (FAILED(h))
        return h;
    // The walker works in pixels, the host in container units, so positions are converted on the
    // way out here and on the way in in SetViewState.
    const POINTF c = pixelsToContainer(x, y);
    *X = c.x;
    *Y = c.y;
    return S_OK;
}

HRESULT ArX::GetViewStateVariant(Variant* Node, Variant* X, Variant* Y, Variant* Stretch,
                                 Variant* Parent)
{
    NodeId node = 0;
    float x = 0, y = 0;
    double stretch = 0;
    // Seeded as a 32-bit integer so that writeNumber, called inside GetViewState, keeps that type
    // and `lVal` can be read below.
    Variant parent(LONG(0));
    HRESULT h = GetViewState(&node, &x, &y, &stretch, &parent);
    if (FAILED(h))
        return h;
    // Each output keeps the type its variant came with, and null ones are skipped. The first
    // failure ends the loop, with the outputs before it already written.
    for (auto [v, n] :
         {std::pair{Node, double(node)}, std::pair{X, double(x)}, std::pair{Y, double(y)},
          std::pair{Stretch, stretch}, std::pair{Parent, double(parent.lVal)}}) {
        h = writeNumber(v, n);
        if (FAILED(h))
            return h;
    }
    return S_OK;
}

HRESULT ArX::SetViewState(NodeId Node, float X, float Y, double Stretch, const Variant& Parent)
{
    // A negative stretch is refused before anything changes; 0 means "keep the current stretch".
    if (Stretch < 0)
        return error(arInvalidArg);
    if (Stretch != 0 && Stretch != m_stretch) {
        // The event's handler may release the host's last reference to the control; this one keeps
        // it alive for the lines that follow. The other members that raise events hold `self` for
        // the same reason.
        ComPtr<ArX> self(this);
        // Raised before the member changes: a handler that asks for the stretch still gets the old
        // one, and the new one is the event's argument.
        m_events.fireStretchChanged(Stretch);
        m_stretch = Stretch;
    }
    const POINTF px = containerToPixels(X, Y);
    TreeNodeId treeNode = 0;
    HRESULT h = treeNodeOf(Node, Parent, &treeNode);
    if (FAILED(h))
        return h;
    // The host redraws when it is ready (Refresh).
    return m_components.wiring().walker->SetInitialNode(treeNode, px.x, px.y);
}

// ---------------------------------------------------------------- hit tests and geometry

HRESULT ArX::HitTest(float X, float Y, NodeId* Node, Variant* Parent, LONG* HitFlags)
{
    if (!Node || !HitFlags)
        return E_POINTER;
    *HitFlags = 0;
    // Copied now, because Parent is also an output and may be overwritten below.
    Variant parentIn = Parent ? *Parent : Variant(LONG(0));
    // *Node is input and output. 0 asks for whatever lies under the point; any other id tests that
    // node alone, even if a different node is there.
    if (*Node == 0) {
        NodeId parent = 0;
        HRESULT h = nodeAtPoint(X, Y, Node, &parent);
        if (FAILED(h))
            return h;
        h = writeNumber(Parent, parent);
        if (FAILED(h))
            return h;
        // Empty space: success, with node, parent and flags all 0.
        if (*Node == 0)
            return S_OK;
        // The parent just found has to be used from here on. With the host's value, a node shown
        // under two parents could be tested at its first link instead of the one under the point.
        parentIn = Variant(LONG(parent));
    }
    const POINTF px = containerToPixels(X, Y);
    TreeNodeId treeNode = 0;
    HRESULT h = treeNodeOf(*Node, parentIn, &treeNode);
    if (FAILED(h))
        return h;
    return m_components.wiring().walker->HitTestNode(px.x, px.y, treeNode, HitFlags);
}

HRESULT ArX::HitTestVariant(float X, float Y, Variant* Node, Variant* Parent, LONG* HitFlags)
{
    if (!Node || !HitFlags)
        return E_POINTER;
    // The parent is read as a number and handed back as a 32-bit integer, whatever it came as.
    Variant parent(LONG(readNumber(Parent ? *Parent : Variant())));
    NodeId node = LONG(readNumber(*Node));
    // `parent` is a 32-bit integer by now, so HitTest writes the found parent into it without a
    // conversion. The host's own variants are touched only after success.
    HRESULT h = HitTest(X, Y, &node, &parent, HitFlags);
    if (FAILED(h))
        return h;
    if (Parent)
        *Parent = parent;
    return writeNumber(Node, node);
}

// Unlike HitTest, this ignores what *Node holds on entry and takes the walker's choice of tree
// node.
HRESULT ArX::GetNearestNode(float X, float Y, Variant* Parent, NodeId* Node)
{
    if (!Node)
        return E_POINTER;
    const auto& w = m_components.wiring();
    const POINTF px = containerToPixels(X, Y);
    TreeNodeId treeNode = 0;
    HRESULT h = w.walker->GetNearestNode(px.x, px.y, &treeNode);
    if (FAILED(h))
        return h;
    NodeId parent = 0;
    h = w.graph->GetParentChild(treeNode, &parent, Node);
    if (FAILED(h))
        return h;
    return writeNumber(Parent, parent);
}

HRESULT ArX::GetNodePosition(NodeId Node, float* X, float* Y, VARIANT_BOOL* Visible,
                             const Variant& Parent)
{
    if (!X || !Y || !Visible)
        return E_POINTER;
    const auto& walker = m_components.wiring().walker;
    TreeNodeId treeNode = 0;
    HRESULT h = treeNodeOf(Node, Parent, &treeNode);
    if (FAILED(h))
        return h;
    float x = 0, y = 0;
    // The walker reports a stretch together with the position; it is not passed on.
    double stretch = 0;
    h = walker->GetNodePosition(treeNode, &x, &y, &stretch);
    if (FAILED(h))
        return h;
    bool visible = false;
    h = walker->IsNodeVisible(treeNode, &visible);
    if (FAILED(h))
        return h;
    // The outputs are written only after every query has succeeded. A node out of view still gets
    // its position, with Visible false.
    const POINTF c = pixelsToContainer(x, y);
    *X = c.x;
    *Y = c.y;
    *Visible = visible ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT ArX::GetNodePositionVariant(NodeId Node, Variant* X, Variant* Y, VARIANT_BOOL* Visible,
                                    const Variant& Parent)
{
    float x = 0, y = 0;
    // The plain member checks Visible for null and fills it; only X and Y need the host's variant
    // types.
    HRESULT h = GetNodePosition(Node, &x, &y, Visible, Parent);
    if (SUCCEEDED(h))
        h = writeNumber(X, x);
    if (SUCCEEDED(h))
        h = writeNumber(Y, y);
    return h;
}

HRESULT ArX::GetNodeArea(NodeId Node, float* X, float* Y, float* W, float* H, const Variant& Parent)
{
    if (!X || !Y || !W || !H)
        return E_POINTER;
    TreeNodeId treeNode = 0;
    HRESULT h = treeNodeOf(Node, Parent, &treeNode);
    if (FAILED(h))
        return h;
    float x = 0, y = 0, w = 0, ht = 0;
    h = m_components.wiring().walker->GetNodeSpace(treeNode, &x, &y, &w, &ht);
    if (FAILED(h))
        return h;
    // Corner by corner, so the size is the difference of two converted points.
    const POINTF a = pixelsToContainer(x, y);
    // The far corner: x 10 and w 100 give 110. Any offset in the conversion cancels when the
    // corners are subtracted, which would not happen if w were converted by itself.
    const POINTF b = pixelsToContainer(x + w, y + ht);
    *X = a.x;
    *Y = a.y;
    *W = b.x - a.x;
    *H = b.y - a.y;
    return S_OK;
}

HRESULT ArX::GetNodeAreaVariant(NodeId Node, Variant* X, Variant* Y, Variant* W, Variant* H,
                                const Variant& Parent)
{
    float x = 0, y = 0, w = 0, ht = 0;
    HRESULT h = GetNodeArea(Node, &x, &y, &w, &ht, Parent);
    // After a failure the remaining turns do nothing, and the first failing result is the one
    // returned.
    for (auto [v, n] : {std::pair{X, x}, std::pair{Y, y}, std::pair{W, w}, std::pair{H, ht}}) {
        if (SUCCEEDED(h))
            h = writeNumber(v, n);
    }
    return h;
}

// ---------------------------------------------------------------- visibility and expansion

HRESULT ArX::EnsureVisible(NodeId Node, const Variant& Parent, VARIANT_BOOL* ChangedView)
{
    if (!ChangedView)
        return E_POINTER;
    const auto& walker = m_components.wiring().walker;
    TreeNodeId treeNode = 0;
    HRESULT h = treeNodeOf(Node, Parent, &treeNode);
    if (FAILED(h))
        return h;
    bool visible = false;
    // Opens the path down to the tree node and tells whether it can be seen afterwards.
    // ChangedView is the opposite of that answer, so it reports the recentring below and not the
    // expansion.
    h = walker->ExpandPath(treeNode, &visible);
    if (FAILED(h))
        return h;
    *ChangedView = visible ? VARIANT_FALSE : VARIANT_TRUE;
    if (!visible) {
        // Still out of reach: the node itself goes to the middle of the view.
        float x = 0, y = 0, w = 0, ht = 0;
        tagSIZEL dot{1, 1};
        walker->GetViewRect(&x, &y, &w, &ht, &dot);
        // The middle of the view rectangle: a left edge of 100 and a width of 400 give x 300.
        walker->SetInitialNode(treeNode, x + w * 0.5f, y + ht * 0.5f);
    }
    invalidateView();
    return S_OK;
}

// The shared body of the yes/no properties: `question` is the walker's member to call for the tree
// node, and its bool comes back as an exact VARIANT_TRUE or VARIANT_FALSE. *answer is left alone
// on failure.
HRESULT ArX::askWalker(NodeId node, const Variant& parent,
                       HRESULT (IArWalker::*question)(TreeNodeId, bool*),
                       VARIANT_BOOL* answer) const
{
    if (!answer)
        return E_POINTER;
    TreeNodeId treeNode = 0;
    HRESULT h = treeNodeOf(node, parent, &treeNode);
    if (FAILED(h))
        return h;
    bool yes = false;
    h = (m_components.wiring().walker.get()->*question)(treeNode, &yes);
    if (FAILED(h))
        return h;
    *answer = yes ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT ArX::get_Expanded(NodeId Node, const Variant& Parent, VARIANT_BOOL* Value)
{
    return askWalker(Node, Parent, &IArWalker::IsNodeExpanded, Value);
}

HRESULT ArX::put_Expanded(NodeId Node, const Variant& Parent, VARIANT_BOOL Value)
{
    const auto& walker = m_components.wiring().walker;
    TreeNodeId treeNode = 0;
    HRESULT h = treeNodeOf(Node, Parent, &treeNode);
    if (FAILED(h))
        return h;
    bool was = false;
    walker->IsNodeExpanded(treeNode, &was);
    // Collapsing a node that is not expanded ends here, with no event and no end to an open label
    // edit. Expanding one that is already expanded still goes to the walker, but raises no event.
    if (!was && Value == VARIANT_FALSE)
        return S_OK;
    h = walker->ExpandNode(treeNode, Value != VARIANT_FALSE);
    // Only the low 16 bits are compared, so the code is recognised whatever its severity and
    // facility bits are.
    if ((std::uint32_t(h) & 0xFFFF) == 0x423)
        return error(arCircularDependency);
    if (h == moduleErrorCode(arFail))
        return h;
    // An open label edit is committed first, so its AfterLabelEdit comes before Expand or
    // Collapse.
    endLabelEdit(true);
    // Only the exact Boolean values are announced.
    ComPtr<ArX> self(this);
    // The event carries the parent as the host gave it: 0 when none was named, not the first
    // parent that treeNodeOf filled in.
    const LONG parent = LONG(readNumber(Parent));
    // VARIANT_TRUE is -1, so a Value of 1 expands the node without raising Expand.
    if (!was && Value == VARIANT_TRUE)
        m_events.fireExpand(Node, parent);
    else if (was && Value == VARIANT_FALSE)
        m_events.fireCollapse(Node, parent);
    return S_OK;
}

HRESULT ArX::get_VisibleNode(NodeId Node, const Variant& Parent, VARIANT_BOOL* Value)
{
    return askWalker(Node, Parent, &IArWalker::IsNodeVisible, Value);
}

HRESULT ArX::get_FullPath(NodeId Node, Bstr* Value)
{
    if (!Value)
        return E_POINTER;
    const auto& w = m_components.wiring();
    NodeId root = 0;
    HRESULT h = w.graph->get_Root(&root);
    if (FAILED(h))
        return h;
    std::u16string path;
    // Holds the starting node from the outset, so a cycle that leads straight back to it is
    // noticed as well.
    std::unordered_set<NodeId> visited{Node};
    // Climbs from the node through first parents until there is none, putting each piece in front
    // of the path. Node 0 skips the loop and gives an empty path.
    for (NodeId current = Node; current != 0;) {
        Bstr text;
        // Without a text component the pieces stay empty and the path consists of separators
        // alone.
        if (w.nodeText) {
            h = w.nodeText->GetDisplayText(current, &text);
            if (FAILED(h))
                return h;
        }
        // Node texts are the module's byte strings (UTF-8).
        std::u16string piece(Bstr::fromUtf8(text.bytes()).view());
        // Every node but the root brings the separator in front of its text. With separator "/"
        // and B under A under Root, the path grows as "/B", "/A/B", "Root/A/B". A chain that ends
        // at some other node therefore starts with a separator.
        if (current != root)
            piece = std::u16string(m_pathSeparator.view()) + piece;
        path.insert(0, piece);
        NodeId parent = 0;
        h = w.graph->get_FirstParent(current, &parent);
        if (FAILED(h))
            return h;
        current = parent;
        // insert reports false for a node already met. Without this test a cycle would keep the
        // loop running forever.
        if (current != 0 && !visited.insert(current).second) {
            // A cycle of first parents has no path.
            *Value = Bstr(u"");
            return S_OK;
        }
    }
    *Value = Bstr(path);
    return S_OK;
}

HRESULT ArX::ShowDuplicateNodes(NodeId Node, VARIANT_BOOL Show, const Variant& Parent)
{
    // The parent matters here: it decides which of the node's links the walker is asked about.
    TreeNodeId treeNode = 0;
    HRESULT h = treeNodeOf(Node, Parent, &treeNode);
    if (FAILED(h))
        return h;
    h = m_components.wiring().walker->ShowCloneNodes(treeNode, Show != VARIANT_FALSE);
    if (FAILED(h))
        return h;
    invalidateView();
    return S_OK;
}

HRESULT ArX::get_DropHighlight(Variant* Parent, NodeId* Node)
{
    if (!Node)
        return E_POINTER;
    *Node = 0;
    const auto& w = m_components.wiring();
    TreeNodeId treeNode = 0;
    HRESULT h = w.walker->GetHighlight(&treeNode);
    if (FAILED(h))
        return h;
    NodeId parent = 0;
    // With no highlight the tree node is 0, the lookup is skipped and both ids stay 0.
    if (treeNode != 0 && FAILED(w.graph->GetParentChild(treeNode, &parent, Node))) {
        // The highlighted link went away: nothing is highlighted any more.
        w.walker->SetHighlight(0);
        *Node = 0;
        parent = 0;
    }
    return writeNumber(Parent, parent);
}

HRESULT ArX::put_DropHighlight(Variant* Parent, NodeId Node)
{
    TreeNodeId treeNode = 0;
    // Node 0 leaves the tree node at 0, which removes the highlight. Parent is only read here,
    // although it comes as a pointer.
    if (Node != 0) {
        HRESULT h = treeNodeOf(Node, Parent ? *Parent : Variant(), &treeNode);
        if (FAILED(h))
            return h;
    }
    HRESULT h = m_components.wiring().walker->SetHighlight(treeNode);
    if (FAILED(h))
        return h;
    invalidateView();
    return S_OK;
}

// ---------------------------------------------------------------- selection

HRESULT ArX::get_Selected(NodeId Node, VARIANT_BOOL* Value)
{
    return m_components.wiring().selectedNodes->get_IsItem(Node, Value);
}

HRESULT ArX::put_Selected(NodeId Node, VARIANT_BOOL Value)
{
    // Selecting a node makes it the only selected one; unselecting clears the selection.
    ClearSelection();
    // If anything was selected, the host has by now received NodeSelected for arAllNodes with
    // VARIANT_FALSE; the event for this node follows as a second one.
    HRESULT h = m_components.wiring().selectedNodes->put_IsItem(Node, Value);
    if (FAILED(h))
        return h;
    ComPtr<ArX> self(this);
    m_events.fireNodeSelected(Node, Value);
    invalidateView();
    return S_OK;
}

HRESULT ArX::get_SelectedItem(NodeId* Node)
{
    return m_components.wiring().selectedNodes->get_ControlDefault(Node);
}

HRESULT ArX::put_SelectedItem(NodeId Node)
{
    return m_components.wiring().selectedNodes->put_ControlDefault(Node);
}

HRESULT ArX::get_SelectedNodes(IArSelectedNodes** Nodes)
{
    return m_components.wiring().selectedNodes.copyTo(Nodes);
}

// Flips this node and leaves the others selected, unlike put_Selected, which clears the selection
// first.
HRESULT ArX::ToggleSelection(NodeId Node)
{
    const auto& selected = m_components.wiring().selectedNodes;
    VARIANT_BOOL is = VARIANT_FALSE;
    HRESULT h = selected->get_IsItem(Node, &is);
    if (FAILED(h))
        return h;
    // Any non-zero answer counts as selected, and the new state is an exact Boolean, so the event
    // never carries another value.
    const VARIANT_BOOL now = is != VARIANT_FALSE ? VARIANT_FALSE : VARIANT_TRUE;
    h = selected->put_IsItem(Node, now);
    if (FAILED(h))
        return h;
    ComPtr<ArX> self(this);
    m_events.fireNodeSelected(Node, now);
    invalidateView();
    return S_OK;
}

HRESULT ArX::ClearSelection()
{
    const auto& selected = m_components.wiring().selectedNodes;
    LONG count = 0;
    // The event is raised only when something was selected, so clearing an empty selection is
    // silent. The view is redrawn either way.
    if (SUCCEEDED(selected->get_Count(&count)) && count != 0) {
        HRESULT h = selected->Clear();
        if (FAILED(h))
            return h;
        ComPtr<ArX> self(this);
        // One event with arAllNodes stands for the whole selection; there is none per node.
        m_events.fireNodeSelected(arAllNodes, VARIANT_FALSE);
    }
    invalidateView();
    return S_OK;
}

// ---------------------------------------------------------------- spotlights and collections

HRESULT ArX::get_Spotlighted(NodeId Node, LONG* Flags)
{
    if (!Flags)
        return E_POINTER;
    const auto& w = m_components.wiring();
    // A graph that offers IArNodeFlags is asked for all three spotlight marks. Otherwise the
    // spotlighted collection answers, which can tell only whether the node itself is spotlighted.
    if (auto flags = w.graph.as<IArNodeFlags>()) {
        // Checked before the flags are read, so an invalid node returns this check's failure.
        HRESULT h = flags->IsValidNode(Node);
        if (FAILED(h))
            return h;
        LONG word = 0;
        h = flags->GetNodeFlags(Node, &word);
        if (FAILED(h))
            return h;
        *Flags = word & (arSpotlightedNode | arSpotlightedChildren | arSpotlightedPending);
        return S_OK;
    }
    VARIANT_BOOL is = VARIANT_FALSE;
    HRESULT h = w.spotlightedNodes->get_IsItem(Node, &is);
    if (FAILED(h))
        return h;
    *Flags = is != VARIANT_FALSE ? arSpotlightedNode : 0;
    return S_OK;
}

HRESULT ArX::put_Spotlighted(NodeId Node, LONG Flags)
{
    const auto& w = m_components.wiring();
    // The node's own spotlight goes through the collection, and is taken away when Flags lacks
    // arSpotlightedNode. The other two marks go to the graph below.
    HRESULT h = w.spotlightedNodes->put_IsItem(Node, (Flags & arSpotlightedNode) ? VARIANT_TRUE
                                                                                 : VARIANT_FALSE);
    if (FAILED(h))
        return h;
    // Only the spotlight bits reach the node's flag word, never its structural ones.
    const LONG marks = Flags & (arSpotlightedChildren | arSpotlightedPending);
    // With neither mark in Flags the graph's flag word is not touched here. A graph without
    // IArNodeFlags takes part only through the collection above, and the answer is still S_OK.
    if (marks != 0)
        if (auto flags = w.graph.as<IArNodeFlags>()) {
            h = flags->SetNodeFlags(Node, marks, TRUE);
            if (FAILED(h))
                return h;
        }
    return S_OK;
}

HRESULT ArX::get_SpotlightedNodes(IArSpotlightedNodes** Nodes)
{
    return m_components.wiring().spotlightedNodes.copyTo(Nodes);
}

HRESULT ArX::get_SurrogateNodes(IArSurrogateNodes** Nodes)
{
    return m_components.wiring().surrogateNodes.copyTo(Nodes);
}

} // namespace arbrix
