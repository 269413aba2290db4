// SPDX-License-Identifier: MIT
#include "access/xml/arfstate.h"

namespace araccess {

HRESULT writeArfFile(ArfState&, const plat::com::Bstr&, NodeId, LONG)
{
    return E_NOTIMPL;
}

} // namespace araccess
