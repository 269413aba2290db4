// SPDX-License-Identifier: MIT
// What the control tells about its class at run time.
#include "control/ctl/arx.h"

namespace arbrix {

// The description registered by the module's type library (control/arbrix/typelibrary.h);
// TYPE_E_ELEMENTNOTFOUND in a program that does not link the library in.
HRESULT ArX::GetClassInfo(ITypeInfo** info)
{
    return plat::com::findTypeInfo(CLSID_ArX, info);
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
