// SPDX-License-Identifier: MIT
// The registry keys of a module's type library, written and removed by the module's registration
// (ModuleDefinition::extraRegistration):
//
//   HRESULT extraRegistration(bool registering, const std::string& modulePath)
//   {
//       const plat::com::TypeLibKeys library{.libid = LIBID_ARACCESSARXLib,
//                                            .helpString = "ArAccessArx 1.0 Type Library"};
//       return registering ? plat::com::registerTypeLibKeys(library, modulePath)
//                          : plat::com::unregisterTypeLibKeys(library);
//   }
#pragma once

#include <string>
#include <string_view>

#include "platform/com/types.h"

namespace plat::com {

struct TypeLibKeys {
    GUID libid = {};
    WORD major = 1;
    WORD minor = 0;
    LCID locale = 0;
    // The default value of the version's key ("Arbrix 2.1 Type Library").
    std::string_view helpString = {};
};

// Writes the library below HKEY_CLASSES_ROOT\TypeLib\{LIBID}\<major>.<minor>, replacing whatever
// an older registration left there: the help string, "FLAGS" = "0", "HELPDIR" = the folder of
// `modulePath` (the help file sits beside the module) and <locale in hex>\win32 = `modulePath`.
// The library declares itself 32-bit Windows; its interfaces get no Interface keys, since every
// client here reaches them through the published headers, never through a proxy or a library
// lookup. Answers S_OK, or SELFREG_E_TYPELIB when a registry write failed.
HRESULT registerTypeLibKeys(const TypeLibKeys& library, const std::string& modulePath);
// Removes the library's version key, then TypeLib\{LIBID} when no other version or value is left
// in it; the "TypeLib" key itself, like "CLSID", is shared and stays. Answers S_OK also when
// nothing was registered, or SELFREG_E_TYPELIB when a removal failed.
HRESULT unregisterTypeLibKeys(const TypeLibKeys& library);

} // namespace plat::com
