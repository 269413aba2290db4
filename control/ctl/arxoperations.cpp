// SPDX-License-Identifier: MIT
// The control's view operations: view state, hit tests, node geometry, expansion, selection,
// spotlights, animations, printing and drag and drop. They come with the control's input and
// animation clock; until then each answers "All or part of the method is not yet implemented".
#include "control/ctl/arx.h"
#include "control/module/errors.h"

namespace arbrix {

using plat::com::Bstr;
using plat::com::Variant;

HRESULT ArX::StartLabelEdit(const Variant&, const Variant&)
{
    return error(arNotImpl);
}

HRESULT ArX::AnimateEdits(Variant*)
{
    return error(arNotImpl);
}

HRESULT ArX::AnimateNodeToPoint(NodeId, float, float, const Variant&, Variant*, const Variant&)
{
    return error(arNotImpl);
}

HRESULT ArX::AnimatePointToPoint(float, float, float, float, const Variant&, Variant*)
{
    return error(arNotImpl);
}

HRESULT ArX::CenterNode(NodeId, Variant*, const Variant&)
{
    return error(arNotImpl);
}

HRESULT ArX::CenterPoint(float, float, Variant*)
{
    return error(arNotImpl);
}

HRESULT ArX::MoveToCenter(NodeId, LONG, LONG, const Variant&)
{
    return error(arNotImpl);
}

HRESULT ArX::StretchDrag(float, float, float, float)
{
    return error(arNotImpl);
}

HRESULT ArX::SetInMotion(VARIANT_BOOL)
{
    return error(arNotImpl);
}

HRESULT ArX::AnimateRelayout(LONG, double, double, Variant*)
{
    return error(arNotImpl);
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

HRESULT ArX::PrintView(HDC, const Variant&, const Variant&, const Variant&, const Variant&)
{
    return error(arNotImpl);
}

HRESULT ArX::OLEDrag()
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
