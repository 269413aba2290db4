// SPDX-License-Identifier: MIT
// ArWalker: the object, its records, wiring, settings, questions and view events.
#include "control/walker/arwalker.h"

#include <algorithm>
#include <new>

#include "control/module/errors.h"

namespace arbrix {

namespace {

constexpr double kFullCircle = 6.283185307179586;

} // namespace

ArWalker::ArWalker() = default;

ArWalker::~ArWalker()
{
    resetAllSteppers();
}

HRESULT ArWalker::InterfaceSupportsErrorInfo(REFIID riid)
{
    return riid == IArWalker::iid ? S_OK : S_FALSE;
}

HRESULT ArWalker::failed(LONG id)
{
    return reportModuleError(id, IArWalker::iid, classSource(CLSID_ArWalker));
}

// ---------------------------------------------------------------------------------------------
// IArNodeInfo

HRESULT ArWalker::GetNodeInfoFlag(BYTE* flag)
{
    *flag = 0;
    return S_OK;
}

HRESULT ArWalker::ReservedQuery(NodeInfoHandle, LONG, LONG* value)
{
    if (value)
        *value = 0;
    return reportModuleError(arNotImpl, IArNodeInfo::iid, classSource(CLSID_ArWalker));
}

HRESULT ArWalker::ReservedTest(NodeInfoHandle, LONG, BYTE* flag)
{
    if (flag)
        *flag = 1;
    return reportModuleError(arNotImpl, IArNodeInfo::iid, classSource(CLSID_ArWalker));
}

HRESULT ArWalker::CreateNodeInfo(NodeInfoHandle* handle)
{
    *handle = 0;
    // A record without its geometry record could not be mapped; refuse before the view tree
    // hands it out.
    if (!m_mathInfo)
        return reportModuleError(arNoInterface, IArNodeInfo::iid, kInstallationSource);
    // The record is the geometry's: a large tree makes these by the million, and the walker's
    // own marks need no record of their own.
    NodeInfoHandle math = 0;
    const HRESULT h = m_mathInfo->CreateNodeInfo(&math);
    if (FAILED(h))
        return h;
    // Kept without a reference count's round trip per record while it is the same factory.
    if (m_recordFactory.get() != m_mathInfo.get())
        m_recordFactory = m_mathInfo;
    ++m_liveRecords;
    *handle = math;
    return S_OK;
}

HRESULT ArWalker::DeleteNodeInfo(NodeInfoHandle handle)
{
    if (!handle)
        return S_OK;
    HRESULT h = S_OK;
    if (m_recordFactory)
        h = m_recordFactory->DeleteNodeInfo(handle);
    if (--m_liveRecords == 0) {
        // No tree node is left to carry a mark: a view connected later starts clean.
        clearMarks();
        if (!m_mathInfo)
            m_recordFactory = nullptr;
    }
    return h;
}

HRESULT ArWalker::GetNodeInfoCount(LONG* count)
{
    *count = m_liveRecords;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IArWalkerInit

HRESULT ArWalker::Init(IUnknown* viewTree, IUnknown* painter, IUnknown* math)
{
    plat::com::ComPtr<IArViewTree> tree;
    plat::com::ComPtr<IArPaint> paint;
    plat::com::ComPtr<IArMath> geometry;
    plat::com::ComPtr<IArNodeInfo> records;
    if (viewTree)
        viewTree->QueryInterface(IArViewTree::iid, tree.putVoid());
    if (painter)
        painter->QueryInterface(IArPaint::iid, paint.putVoid());
    if (math) {
        math->QueryInterface(IArMath::iid, geometry.putVoid());
        math->QueryInterface(IArNodeInfo::iid, records.putVoid());
    }
    if (!tree || !paint || !geometry || !records)
        return reportModuleError(arNoInterface, IArWalkerInit::iid, kInstallationSource);
    resetAllSteppers();
    m_tree = std::move(tree);
    m_paint = std::move(paint);
    m_math = std::move(geometry);
    m_ownMath = dynamic_cast<ArMath*>(m_math.get());
    m_ownTree = dynamic_cast<ArViewTree*>(m_tree.get());
    m_mathInfo = std::move(records);
    m_batch = nullptr;
    m_hitTest = nullptr;
    painter->QueryInterface(IArPaintBatch::iid, m_batch.putVoid());
    painter->QueryInterface(IArPaintHitTest::iid, m_hitTest.putVoid());
    if (m_liveRecords == 0)
        m_recordFactory = m_mathInfo;
    return S_OK;
}

HRESULT ArWalker::Uninit()
{
    // Frame records belong to the geometry being let go.
    resetAllSteppers();
    m_tree = nullptr;
    m_paint = nullptr;
    m_batch = nullptr;
    m_hitTest = nullptr;
    m_math = nullptr;
    m_ownMath = nullptr;
    m_ownTree = nullptr;
    m_mathInfo = nullptr;
    if (m_liveRecords == 0)
        m_recordFactory = nullptr;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Helpers

HRESULT ArWalker::mathOf(TreeNodeId node, NodeInfoHandle* math)
{
    *math = 0;
    if (!m_tree)
        return reportModuleError(arObjectImproperlyInitialized, IArWalker::iid,
                                 kInstallationSource);
    NodeInfoHandle h = 0;
    // The module's own view tree is asked without a virtual call: a layout asks for every node.
    const HRESULT hr =
        m_ownTree ? m_ownTree->ArViewTree::GetNodeInfo(node, &h) : m_tree->GetNodeInfo(node, &h);
    if (FAILED(hr))
        return hr;
    if (!h)
        return E_HANDLE;
    *math = h;
    return S_OK;
}

HRESULT ArWalker::rootNode(TreeNodeId* root)
{
    BYTE expanded = 0, leaf = 0;
    *root = 0;
    const HRESULT h = m_tree->GetRoot(root, &expanded, &leaf);
    if (FAILED(h))
        return h;
    return *root ? S_OK : E_HANDLE;
}

bool ArWalker::onPath(TreeNodeId node) const
{
    return std::find(m_path.begin(), m_path.end(), node) != m_path.end();
}

HRESULT ArWalker::anchorPosition(TreeNodeId node, float* x, float* y)
{
    double stretch = 0;
    const HRESULT h = GetNodePosition(node, x, y, &stretch);
    if (FAILED(h))
        return h;
    if (*x == 0.0f && *y == 0.0f) {
        *x = centreX();
        *y = centreY();
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IArWalker: settings

HRESULT ArWalker::CalcStretch(float x, float y, float px, float py, double* stretch)
{
    if (!m_math)
        return reportModuleError(arObjectImproperlyInitialized, IArWalker::iid,
                                 kInstallationSource);
    double s = 0;
    const HRESULT h = m_math->CalcStretch(x, y, px, py, &s);
    if (FAILED(h))
        return h;
    *stretch = s * m_stretch;
    return S_OK;
}

HRESULT ArWalker::DrawBackground(HDC hdc)
{
    if (!m_paint)
        return reportModuleError(arObjectImproperlyInitialized, IArWalker::iid,
                                 kInstallationSource);
    return m_paint->DrawBackground(hdc, m_viewX, m_viewY, m_viewW, m_viewH);
}

HRESULT ArWalker::ExpandNode(TreeNodeId node, bool expand)
{
    if (!m_tree)
        return reportModuleError(arObjectImproperlyInitialized, IArWalker::iid,
                                 kInstallationSource);
    return m_tree->ExpandNode(node, expand);
}

HRESULT ArWalker::ExpandPath(TreeNodeId node, bool* visible)
{
    HRESULT h = IsNodeVisible(node, visible);
    if (FAILED(h) || *visible)
        return h;
    h = m_tree->ExpandPath(node);
    if (FAILED(h))
        return h;
    h = drawPass(0, 0.0, 1);
    if (FAILED(h))
        return h;
    return IsNodeVisible(node, visible);
}

HRESULT ArWalker::GetFirstToLast(bool* firstToLast)
{
    *firstToLast = m_firstToLast;
    return S_OK;
}

HRESULT ArWalker::SetFirstToLast(bool firstToLast)
{
    if (firstToLast != m_firstToLast) {
        m_firstToLast = firstToLast;
        m_fullRelayoutPending = true;
        m_orderChanged = true;
    }
    return S_OK;
}

HRESULT ArWalker::GetHighlight(TreeNodeId* node)
{
    *node = m_highlight;
    return S_OK;
}

HRESULT ArWalker::SetHighlight(TreeNodeId node)
{
    m_highlight = node;
    return S_OK;
}

HRESULT ArWalker::GetInitialNode(TreeNodeId* node, float* x, float* y)
{
    *node = m_initial;
    *x = m_initialX;
    *y = m_initialY;
    return S_OK;
}

HRESULT ArWalker::SetInitialNode(TreeNodeId node, float x, float y)
{
    m_initial = node;
    m_initialX = x;
    m_initialY = y;
    return S_OK;
}

HRESULT ArWalker::GetInMotion(bool* inMotion)
{
    *inMotion = m_inMotion;
    return S_OK;
}

HRESULT ArWalker::SetInMotion(bool inMotion)
{
    m_inMotion = inMotion;
    return S_OK;
}

HRESULT ArWalker::GetLayout(double* fraction, bool* circleMode)
{
    *fraction = m_angleWidth / kFullCircle;
    *circleMode = m_circleMode;
    return S_OK;
}

HRESULT ArWalker::SetLayout(double fraction, bool circleMode)
{
    const double width = fraction * kFullCircle;
    if (width != m_angleWidth || circleMode != m_circleMode) {
        m_angleWidth = width;
        m_circleMode = circleMode;
        m_fullRelayoutPending = true;
    }
    return S_OK;
}

HRESULT ArWalker::GetOrientation(double* angle)
{
    *angle = m_orientation;
    return S_OK;
}

HRESULT ArWalker::SetOrientation(double angle)
{
    m_orientation = angle;
    return S_OK;
}

HRESULT ArWalker::GetViewRect(float* x, float* y, float* w, float* h, tagSIZEL* dot)
{
    *x = m_viewX;
    *y = m_viewY;
    *w = m_viewW;
    *h = m_viewH;
    *dot = m_dot;
    return S_OK;
}

HRESULT ArWalker::SetViewRect(float x, float y, float w, float h, tagSIZEL dot)
{
    // The anchor keeps its place relative to the rectangle; a rectangle that had no extent gives
    // no proportion to keep, so the anchor goes to the centre.
    m_initialX = m_viewW != 0 ? x + (w / m_viewW) * (m_initialX - m_viewX) : x + w / 2;
    m_initialY = m_viewH != 0 ? y + (h / m_viewH) * (m_initialY - m_viewY) : y + h / 2;
    m_viewX = x;
    m_viewY = y;
    m_viewW = w;
    m_viewH = h;
    m_dot = dot;
    if (!m_math)
        return S_OK;
    return m_math->SetMapRect(x, y, w, h, dot);
}

HRESULT ArWalker::ShowCloneNodes(TreeNodeId node, bool show)
{
    if (!m_tree)
        return reportModuleError(arObjectImproperlyInitialized, IArWalker::iid,
                                 kInstallationSource);
    return m_tree->ShowCloneNodes(node, show);
}

HRESULT ArWalker::ShowSelection(bool show)
{
    m_showSelection = show;
    return S_OK;
}

HRESULT ArWalker::SecretFunc(ArHitMasks, ArErrorConstants, ArOLEDragOverConstants,
                             ArOLEDropEffectConstants, ArMouseButtonMasks, ArShiftMasks,
                             ArSpotlightMasks, ArStyleMasks, ArUseGlobalMasks, ArMiscConstants,
                             arShowExternalURLMasks, arActuateSurrogateNodeMasks)
{
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IArWalker: questions about the last pass

HRESULT ArWalker::GetNodePosition(TreeNodeId node, float* x, float* y, double* stretch)
{
    *stretch = m_stretch;
    NodeInfoHandle r = 0;
    HRESULT h = mathOf(node, &r);
    if (FAILED(h))
        return h;
    // A node the last pass did not reach has no current position: answer for the nearest
    // ancestor that has one.
    TreeNodeId at = node;
    while (!reached(at)) {
        TreeNodeId parent = 0;
        h = m_tree->ParentTreeNode(at, &parent);
        if (FAILED(h))
            return h;
        if (h != S_OK || !parent || parent == at) {
            at = m_top;
            r = 0;
            if (at) {
                h = mathOf(at, &r);
                if (FAILED(h))
                    return h;
            }
            break;
        }
        at = parent;
        h = mathOf(at, &r);
        if (FAILED(h))
            return h;
    }
    if (!r) {
        // Nothing has been drawn yet.
        *x = 0;
        *y = 0;
        return S_OK;
    }
    BYTE paintable = 0;
    float sx = 0, sy = 0, sw = 0, sh = 0;
    return m_math->GetNodeGeometry(r, &paintable, x, y, &sx, &sy, &sw, &sh);
}

HRESULT ArWalker::GetNodeSpace(TreeNodeId node, float* x, float* y, float* w, float* h)
{
    *x = *y = *w = *h = 0;
    NodeInfoHandle r = 0;
    const HRESULT hr = mathOf(node, &r);
    if (FAILED(hr))
        return hr;
    if (!reached(node))
        return S_OK;
    BYTE paintable = 0;
    float px = 0, py = 0;
    return m_math->GetNodeGeometry(r, &paintable, &px, &py, x, y, w, h);
}

HRESULT ArWalker::GetNearestNode(float x, float y, TreeNodeId* node)
{
    *node = 0;
    if (!m_top || !m_math)
        return S_OK;
    NodeInfoHandle r = 0;
    HRESULT h = mathOf(m_top, &r);
    if (FAILED(h))
        return h;
    FnnIteratorHandle it = 0;
    h = m_math->FnnBegin(m_top, r, x, y, &it);
    if (FAILED(h))
        return h;
    TreeNodeId at = m_top;
    for (;;) {
        // Only children the last pass reached have a current position; the others (below a
        // collapsed node, or beyond the rim) would be judged by stale geometry.
        LONG count = 0;
        h = listChildren(at, true, m_children, &count);
        if (FAILED(h))
            break;
        LONG kept = 0;
        for (LONG i = 0; i < count; ++i) {
            NodeInfoHandle c = 0;
            h = mathOf(m_children.ids[i], &c);
            if (FAILED(h))
                break;
            if (!reached(m_children.ids[i]))
                continue;
            m_children.ids[kept] = m_children.ids[i];
            m_children.handles[kept] = c;
            ++kept;
        }
        if (FAILED(h))
            break;
        BYTE done = 0;
        h = m_math->FnnNext(it, m_children.ids.data(), m_children.handles.data(), kept, &done, &at);
        if (FAILED(h))
            return h;
        if (done) {
            *node = at;
            return S_OK;
        }
    }
    // The search ends only through FnnNext: walk it out with no children so its iterator is
    // freed (each empty step ends one level; the bound guards against a search that never ends).
    BYTE done = 0;
    for (int i = 0; i < 4096 && !done; ++i) {
        if (FAILED(m_math->FnnNext(it, nullptr, nullptr, 0, &done, &at)))
            break;
    }
    return h;
}

HRESULT ArWalker::GetTextRect(TreeNodeId node, float* x, float* y, float* w, float* h)
{
    if (!m_paint)
        return reportModuleError(arObjectImproperlyInitialized, IArWalker::iid,
                                 kInstallationSource);
    return m_paint->GetTextRect(node, x, y, w, h);
}

HRESULT ArWalker::HitTest(float x, float y, TreeNodeId* node)
{
    if (!m_hitTest)
        return S_OK;
    return m_hitTest->HitTest(x, y, node);
}

HRESULT ArWalker::HitTestNode(float x, float y, TreeNodeId node, LONG* hitFlags)
{
    if (!m_hitTest)
        return S_OK;
    return m_hitTest->HitTestNode(x, y, node, hitFlags);
}

HRESULT ArWalker::IsNodeVisible(TreeNodeId node, bool* visible)
{
    *visible = false;
    NodeInfoHandle r = 0;
    const HRESULT h = mathOf(node, &r);
    if (FAILED(h))
        return h;
    *visible = reached(node);
    return S_OK;
}

HRESULT ArWalker::IsNodeExpanded(TreeNodeId node, bool* expanded)
{
    *expanded = false;
    if (!m_tree)
        return reportModuleError(arObjectImproperlyInitialized, IArWalker::iid,
                                 kInstallationSource);
    // A tree node shown through one of its clones is not expanded itself; a node with no path to
    // the root is not shown at all. The walk to the root is only needed for a node that is
    // expanded in the tree: a collapsed one is not expanded wherever it is shown.
    BYTE e = 0, leaf = 0;
    // A read asks this of every node it expands: the module's own view tree is asked without a
    // virtual call.
    const HRESULT state = m_ownTree ? m_ownTree->ArViewTree::GetExpandState(node, &e, &leaf)
                                    : m_tree->GetExpandState(node, &e, &leaf);
    if (SUCCEEDED(state) && e == 0)
        return S_OK;
    TreeNodeId shown = 0;
    if (FAILED(m_tree->FindVisibleNode(node, &shown)) || shown != node)
        return S_OK;
    if (FAILED(state))
        return state;
    *expanded = true;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IArViewEvents

HRESULT ArWalker::CanDiscardNode(LONG treeNode, bool* canDiscard)
{
    *canDiscard = false;
    NodeInfoHandle r = 0;
    const HRESULT h = mathOf(treeNode, &r);
    if (FAILED(h))
        return h;
    *canDiscard = !reached(treeNode) && !onPath(treeNode);
    return S_OK;
}

HRESULT ArWalker::GraphCleared()
{
    m_initial = 0;
    m_initialX = centreX();
    m_initialY = centreY();
    resetLaidOut();
    m_top = 0;
    // Every id we kept names a link of the old graph.
    m_path.clear();
    m_reached.clear();
    m_reachedBefore.clear();
    m_replacement = 0;
    m_highlight = 0;
    m_dragEnd.reset();
    m_dragNode = 0;
    clearMarks();
    m_rootLayoutPending = true;
    if (!m_tree || !m_math)
        return S_OK;
    HRESULT h = rootLayoutStep();
    if (FAILED(h))
        return h;
    h = layoutCarriedBranch();
    if (SUCCEEDED(h) && m_layoutAwaitsRoot) {
        // The layout a commit left to this change of root is done.
        m_layoutAwaitsRoot = false;
        m_fullRelayoutPending = m_fullRelayoutBefore;
    }
    return h;
}

HRESULT ArWalker::LeaveCommitLayoutToRootChange()
{
    m_commitLayoutLeft = true;
    return S_OK;
}

HRESULT ArWalker::layoutCarriedBranch()
{
    // A root made afresh has no children yet: its branch comes through commits, which lay it
    // out. A node that takes the root's place brings its branch along with no commit, laid out
    // (if at all) as it stood below the old root, so the whole tree is laid out here from the
    // new root down, every level whether or not its wedge moved, as a commit of every link lays
    // out a tree built afresh.
    TreeNodeId root = 0;
    HRESULT h = rootNode(&root);
    if (FAILED(h))
        return h;
    TreeNodeId child = 0;
    BYTE expanded = 0, leaf = 0;
    h = m_tree->FirstChild(root, &child, &expanded, &leaf);
    if (FAILED(h) || !child)
        return FAILED(h) ? h : S_OK;
    // With the order marked changed, the layout goes down every level; nothing is anchored yet,
    // so it moves no view. A change of order still pending stays pending.
    const bool orderChanged = m_orderChanged;
    m_orderChanged = true;
    h = layoutFrom(root, -1, 1.0);
    m_orderChanged = orderChanged;
    return h;
}

HRESULT ArWalker::LinkRemoving(LONG treeNode)
{
    m_replacement = m_top;
    // A view still connected to a walker that let its view tree go has nothing to ask.
    if (m_initial && m_tree) {
        TreeNodeId ancestor = 0;
        const HRESULT h = m_tree->VisibleAncestor(treeNode, &ancestor);
        if (FAILED(h))
            return h;
        m_replacement = ancestor;
    }
    return S_OK;
}

HRESULT ArWalker::LinkRemoved(LONG treeNode)
{
    // Ids of the freed link must not name a node any more: a later link may get the same id.
    m_reachedNow.erase(treeNode);
    m_laidOut.erase(treeNode);
    for (EditPhase& p : m_phases) {
        p.startListed.erase(treeNode);
        p.scaled.erase(treeNode);
    }
    if (m_top == treeNode)
        m_top = 0;
    if (m_highlight == treeNode)
        m_highlight = 0;
    if (m_dragNode == treeNode) {
        m_dragNode = 0;
        m_dragEnd.reset();
    }
    HRESULT h = S_OK;
    if (treeNode == m_initial && !m_inMotion) {
        TreeNodeId next = m_replacement ? m_replacement : m_top;
        if (next == treeNode)
            next = 0;
        float x = centreX(), y = centreY();
        if (next) {
            h = anchorPosition(next, &x, &y);
            if (FAILED(h)) {
                // The replacement went as well: the next pass anchors the root at the centre.
                next = 0;
                x = centreX();
                y = centreY();
                h = S_OK;
            }
        }
        SetInitialNode(next, x, y);
    }
    m_replacement = 0;
    return h;
}

HRESULT createArWalker(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    auto* walker = new (std::nothrow) ArWalker;
    if (!walker)
        return E_OUTOFMEMORY;
    walker->AddRef();
    const HRESULT h = walker->QueryInterface(riid, ppv);
    walker->Release();
    return h;
}

} // namespace arbrix
