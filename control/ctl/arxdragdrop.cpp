// SPDX-License-Identifier: MIT
// The control as an OLE drag source and drop target.
#include "control/ctl/arxdragdrop.h"

#include "control/ctl/arx.h"
#include "control/module/errors.h"

namespace arbrix {

ArXDragDrop::ArXDragDrop(ArX& control)
    : m_control(control)
{}

ArXDragDrop::~ArXDragDrop() = default;

bool ArXDragDrop::handleEvent(QEvent*)
{
    return false;
}

HRESULT ArX::OLEDrag()
{
    return error(arNotImpl);
}

} // namespace arbrix
