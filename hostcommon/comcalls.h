// SPDX-License-Identifier: MIT
// Small helpers for calls into the control and the access module: strings both ways, a failed
// call as the COM error it reports, a missing interface as an invalid pointer.
#pragma once

#include <string_view>

#include <QString>

#include "platform/appfw/exceptions.h"
#include "platform/com/bstr.h"
#include "platform/com/comptr.h"

namespace qm {

inline plat::com::Bstr bstr(const QString& s)
{
    return plat::com::Bstr(
        std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size())));
}

inline QString qstr(const plat::com::Bstr& b)
{
    return QString::fromUtf16(b.c_str(), qsizetype(b.length()));
}

// Raises the COM error of `hr` when it failed.
inline void check(HRESULT hr)
{
    plat::appfw::checkHr(hr);
}

// The interface `p` holds; an empty pointer raises the error of an invalid pointer.
template <class T>
T* need(const plat::com::ComPtr<T>& p)
{
    if (!p)
        throw plat::appfw::ComError(E_POINTER);
    return p.get();
}

} // namespace qm
