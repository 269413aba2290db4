// SPDX-License-Identifier: MIT
// The control's property stream: saved and loaded through IPersistStreamInit and, as the
// stream "Contents", through IPersistStorage.
#include "control/ctl/arx.h"
#include "control/module/errors.h"

namespace arbrix {

HRESULT ArX::GetClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_ArX;
    return S_OK;
}

HRESULT ArX::IsDirty()
{
    return m_propertiesDirty ? S_OK : S_FALSE;
}

HRESULT ArX::Load(IStream*)
{
    return error(arNotImpl);
}

HRESULT ArX::Save(IStream*, BOOL)
{
    return error(arNotImpl);
}

HRESULT ArX::GetSizeMax(ULARGE_INTEGER*)
{
    return error(arNotImpl);
}

HRESULT ArX::InitNew()
{
    return S_OK;
}

HRESULT ArX::InitNew(IStorage*)
{
    return S_OK;
}

HRESULT ArX::Load(IStorage*)
{
    return error(arNotImpl);
}

HRESULT ArX::Save(IStorage*, BOOL)
{
    return error(arNotImpl);
}

HRESULT ArX::SaveCompleted(IStorage*)
{
    return S_OK;
}

HRESULT ArX::HandsOffStorage()
{
    return S_OK;
}

} // namespace arbrix
