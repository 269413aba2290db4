// SPDX-License-Identifier: MIT
// Printing the control's view onto a printer's canvas.
#include "control/ctl/arx.h"
#include "control/module/errors.h"

namespace arbrix {

using plat::com::Variant;

HRESULT ArX::PrintView(HDC, const Variant&, const Variant&, const Variant&, const Variant&)
{
    return error(arNotImpl);
}

} // namespace arbrix
