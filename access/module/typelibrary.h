// SPDX-License-Identifier: MIT
// The access module's type library ARACCESSARXLib as run-time data: IArAccess (dual) and the
// three event interfaces from their dispatch tables, the read and write flags, and the four
// classes with their default and source interfaces.
//
// Whatever links this file (the module, a test) has the library registered with the process from
// load on, so the access objects answer GetTypeInfo:
//
//   ComPtr<ITypeInfo> info;
//   access->GetTypeInfo(0, 0, info.put());          // IArAccess
#pragma once

#include <string_view>

#include "platform/com/typeinfo.h"

namespace araccess {

inline constexpr std::u16string_view kTypeLibName = u"ARACCESSARXLib";
inline constexpr std::u16string_view kTypeLibHelpString = u"ArAccessArx 1.0 Type Library";

// Writes the library's descriptions into `builder`; answers S_OK.
HRESULT describeTypeLibrary(plat::com::TypeLibBuilder& builder);

// The registered library (built at the first request and shared); the caller owns the reference.
HRESULT loadTypeLibrary(ITypeLib** lib);

} // namespace araccess
