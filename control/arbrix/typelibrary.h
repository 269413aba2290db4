// SPDX-License-Identifier: MIT
// The control module's type library ARBRIXLib2 as run-time data: its 18 interfaces (the dual
// ones and the two event interfaces from their dispatch tables, the four custom ones by method
// name and vtable slot), its 17 classes in class-table order with their default and source
// interfaces, its 29 enumerations, the aliases NodeId, LinkId and TreeNodeId and the record
// tagSIZEL.
//
// Whatever links this file (the module, a test) has the library registered with the process
// from load on, so every dual interface of the module answers GetTypeInfo and the control its
// class information:
//
//   ComPtr<ITypeLib> lib;
//   arbrix::loadTypeLibrary(lib.put());
//   ComPtr<ITypeInfo> arx;
//   lib->GetTypeInfoOfGuid(CLSID_ArX, arx.put());   // the control's class
#pragma once

#include <string_view>

#include "platform/com/typeinfo.h"

namespace arbrix {

inline constexpr std::u16string_view kTypeLibName = u"ARBRIXLib2";
inline constexpr std::u16string_view kTypeLibHelpString = u"Arbrix 2.1 Type Library";
inline constexpr std::u16string_view kTypeLibHelpFile = u"ARX_F1HELP.HLP";

// Writes the library's 68 descriptions into `builder`. Answers S_OK, or E_UNEXPECTED when a class
// of the class table has no description here.
HRESULT describeTypeLibrary(plat::com::TypeLibBuilder& builder);

// The registered library (built at the first request and shared); the caller owns the reference.
// Fails only when memory runs out or the description is broken.
HRESULT loadTypeLibrary(ITypeLib** lib);

} // namespace arbrix
