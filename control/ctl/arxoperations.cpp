// SPDX-License-Identifier: MIT
// The control's view operations: view state, hit tests, node geometry, expansion, selection,
// spotlights, animations, printing and drag and drop. They come with the control's input and
// animation clock; until then each answers "All or part of the method is not yet implemented".
#include "control/ctl/arx.h"
#include "control/module/errors.h"

namespace arbrix {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

// ---------------------------------------------------------------- shared steps

double ArX::readNumber(const Variant& v)
{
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
    if (!(d == d))
        return 0;
    if (d >= 2147483647.0)
        return 2147483647;
    if (d <= -2147483648.0)
        return LONG(-2147483647 - 1);
    return LONG(d);
}

SHORT truncatedShort(double d)
{
    const LONG l = truncated(d);
    return SHORT(l > 32767 ? 32767 : l < -32768 ? -32768 : l);
}

} // namespace

HRESULT ArX::writeNumber(Variant* v, double number) const
{
    if (!v)
        return S_OK;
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
    return graph->GetLinkBetween(from, node, treeNode);
}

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
    return FAILED(h) ? h : S_OK;
}

HRESULT ArX::GetViewState(NodeId*, float*, float*, double*, Variant*)
{
    return error(arNotImpl);
}

HRESULT ArX::GetViewStateVariant(Variant*, Variant*, Variant*, Variant*, Variant*)
{
    return error(arNotImpl);
}

HRESULT ArX::SetViewState(NodeId, float, float, double, const Variant&)
{
    return error(arNotImpl);
}

HRESULT ArX::HitTest(float, float, NodeId*, Variant*, LONG*)
{
    return error(arNotImpl);
}

HRESULT ArX::HitTestVariant(float, float, Variant*, Variant*, LONG*)
{
    return error(arNotImpl);
}

HRESULT ArX::GetNearestNode(float, float, Variant*, NodeId*)
{
    return error(arNotImpl);
}

HRESULT ArX::GetNodePosition(NodeId, float*, float*, VARIANT_BOOL*, const Variant&)
{
    return error(arNotImpl);
}

HRESULT ArX::GetNodePositionVariant(NodeId, Variant*, Variant*, VARIANT_BOOL*, const Variant&)
{
    return error(arNotImpl);
}

HRESULT ArX::GetNodeArea(NodeId, float*, float*, float*, float*, const Variant&)
{
    return error(arNotImpl);
}

HRESULT ArX::GetNodeAreaVariant(NodeId, Variant*, Variant*, Variant*, Variant*, const Variant&)
{
    return error(arNotImpl);
}

HRESULT ArX::EnsureVisible(NodeId, const Variant&, VARIANT_BOOL*)
{
    return error(arNotImpl);
}

HRESULT ArX::get_Expanded(NodeId, const Variant&, VARIANT_BOOL*)
{
    return error(arNotImpl);
}

HRESULT ArX::put_Expanded(NodeId, const Variant&, VARIANT_BOOL)
{
    return error(arNotImpl);
}

HRESULT ArX::get_VisibleNode(NodeId, const Variant&, VARIANT_BOOL*)
{
    return error(arNotImpl);
}

HRESULT ArX::get_FullPath(NodeId, Bstr*)
{
    return error(arNotImpl);
}

HRESULT ArX::ShowDuplicateNodes(NodeId, VARIANT_BOOL, const Variant&)
{
    return error(arNotImpl);
}

HRESULT ArX::get_DropHighlight(Variant*, NodeId*)
{
    return error(arNotImpl);
}

HRESULT ArX::put_DropHighlight(Variant*, NodeId)
{
    return error(arNotImpl);
}

HRESULT ArX::get_Selected(NodeId, VARIANT_BOOL*)
{
    return error(arNotImpl);
}

HRESULT ArX::put_Selected(NodeId, VARIANT_BOOL)
{
    return error(arNotImpl);
}

HRESULT ArX::get_SelectedItem(NodeId*)
{
    return error(arNotImpl);
}

HRESULT ArX::put_SelectedItem(NodeId)
{
    return error(arNotImpl);
}

HRESULT ArX::get_SelectedNodes(IArSelectedNodes**)
{
    return error(arNotImpl);
}

HRESULT ArX::ToggleSelection(NodeId)
{
    return error(arNotImpl);
}

HRESULT ArX::ClearSelection()
{
    return error(arNotImpl);
}

HRESULT ArX::get_Spotlighted(NodeId, LONG*)
{
    return error(arNotImpl);
}

HRESULT ArX::put_Spotlighted(NodeId, LONG)
{
    return error(arNotImpl);
}

HRESULT ArX::get_SpotlightedNodes(IArSpotlightedNodes**)
{
    return error(arNotImpl);
}

HRESULT ArX::get_SurrogateNodes(IArSurrogateNodes**)
{
    return error(arNotImpl);
}

HRESULT ArX::DoProperties()
{
    return error(arNotImpl);
}

HRESULT ArX::AboutBox()
{
    return error(arNotImpl);
}

} // namespace arbrix
