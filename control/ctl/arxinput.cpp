// SPDX-License-Identifier: MIT
// The control's mouse, keyboard, tooltips and label editing.
#include "control/ctl/arxinput.h"

#include "control/ctl/arx.h"
#include "control/module/errors.h"

namespace arbrix {

using plat::com::Variant;

ArXInput::ArXInput(ArX& control)
    : m_control(control)
{}

ArXInput::~ArXInput() = default;

bool ArXInput::handleEvent(QEvent*)
{
    return false;
}

void ArXInput::windowCreated(QWidget*) {}

void ArXInput::windowDestroyed() {}

HRESULT ArXInput::startLabelEdit(const Variant&, const Variant&)
{
    return m_control.error(arNotImpl);
}

void ArXInput::endLabelEdit(bool) {}

void ArXInput::park() {}

void ArXInput::showAgain() {}

LONG ArXInput::editedNode() const
{
    return 0;
}

HRESULT ArX::StartLabelEdit(const Variant& Node, const Variant& Parent)
{
    return m_input->startLabelEdit(Node, Parent);
}

} // namespace arbrix
