// SPDX-License-Identifier: MIT
// What the control tells about its class at run time.
#include "control/ctl/arx.h"
#include "control/module/errors.h"

namespace arbrix {

HRESULT ArX::GetClassInfo(ITypeInfo** info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    return error(arNotImpl);
}

HRESULT ArX::GetGUID(DWORD kind, GUID* guid)
{
    if (!guid)
        return E_POINTER;
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID)
        return E_INVALIDARG;
    *guid = IID_IArEvents;
    return S_OK;
}

} // namespace arbrix
