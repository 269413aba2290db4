// SPDX-License-Identifier: MIT
#include "access/xml/arfstate.h"

namespace araccess {

bool isDirtyClientData(std::u16string_view)
{
    return false;
}

HRESULT checkArfFormatTag(ArfState&, const plat::com::Bstr&, plat::com::Bstr*)
{
    return E_NOTIMPL;
}

HRESULT readArfUrlSummary(ArfState&, const plat::com::Bstr&)
{
    return E_NOTIMPL;
}

} // namespace araccess
