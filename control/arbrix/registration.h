// SPDX-License-Identifier: MIT
// What the module's registration writes beyond the class keys: the control's own keys and the
// type library.
#pragma once

#include <string>

#include "platform/com/types.h"

namespace arbrix::internal {

// "{E21EE2E3-E606-11d2-...}": a class or library identifier as the registration writes it, with
// its third group in lower case.
std::string registrationGuid(const GUID& id);

// Registering (true): the control's extra keys under its ProgID and class keys, then the type
// library under HKEY_CLASSES_ROOT\TypeLib. Unregistering (false): removes exactly those, while the
// control's ProgID still names the control. Answers S_OK, or SELFREG_E_CLASS /
// SELFREG_E_TYPELIB for a registry write that failed.
HRESULT extraRegistration(bool registering, const std::string& modulePath);

} // namespace arbrix::internal
