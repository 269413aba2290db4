// SPDX-License-Identifier: MIT
// The control's property pages and about box.
#include "control/ctl/arx.h"
#include "control/module/errors.h"

namespace arbrix {

HRESULT ArX::GetPages(CAUUID* pages)
{
    if (!pages)
        return E_POINTER;
    pages->cElems = 0;
    pages->pElems = nullptr;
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
