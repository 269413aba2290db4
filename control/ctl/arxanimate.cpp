// SPDX-License-Identifier: MIT
// The control's animations: the IArX animation methods, the frame loop and the clock.
#include "control/ctl/arxanimator.h"

#include "control/ctl/arx.h"
#include "control/module/errors.h"

namespace arbrix {

using plat::com::Variant;

ArXAnimator::ArXAnimator(ArX& control)
    : m_control(control)
{}

ArXAnimator::~ArXAnimator() = default;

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

} // namespace arbrix
