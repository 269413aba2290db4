// SPDX-License-Identifier: MIT
// What the module's registration writes beyond the class keys: the type library.
#pragma once

#include <string>

#include "platform/com/types.h"

namespace araccess::internal {

// Registering (true): each class key names the type library ("TypeLib"), and the library is
// written under HKEY_CLASSES_ROOT\TypeLib. Unregistering (false): removes the library's version
// (and the library's key when nothing else is left in it). Answers S_OK, or SELFREG_E_TYPELIB for
// a registry write that failed.
HRESULT extraRegistration(bool registering, const std::string& modulePath);

} // namespace araccess::internal
