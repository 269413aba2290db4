// SPDX-License-Identifier: MIT
#include "access/module/registration.h"

#include "access/module/classes.h"
#include "araccess/typelib.h"
#include "platform/com/typelibkeys.h"
#include "platform/registry/registry.h"

namespace araccess::internal {

namespace reg = plat::registry;

namespace {

// Writes and removes the registry entries that tie the module's classes to its type library. On
// registering, each row of the class table gets a TypeLib entry under its CLSID key, and then the
// library's own keys are written from this description; unregistering removes only the library's
// keys.
constexpr plat::com::TypeLibKeys kTypeLib{.libid = LIBID_ARACCESSARXLib,
                                          .major = kTypeLibMajor,
                                          .minor = kTypeLibMinor,
                                          .locale = kTypeLibLocale,
                                          .helpString = "ArAccessArx 1.0 Type Library"};

// Each class key names the library; the class keys were just written afresh.
bool nameTypeLibInClasses()
{
    const std::string library = plat::com::formatGuid(LIBID_ARACCESSARXLib);
    // Stops at the first write that fails; entries already made for earlier rows stay in place.
    for (const AccessClassRow& row : accessClassTable())
        if (reg::setString(reg::HKEY_CLASSES_ROOT,
                           "CLSID\\" + plat::com::formatGuid(*row.clsid) + "\\TypeLib", "",
                           library) != reg::ERROR_SUCCESS)
            return false;
    return true;
}

} // namespace

HRESULT extraRegistration(bool registering, const std::string& modulePath)
{
    // The library's keys are written only once every class names it, so a failure in the class
    // entries leaves them untouched.
    if (registering)
        return nameTypeLibInClasses() ? plat::com::registerTypeLibKeys(kTypeLib, modulePath)
                                      : SELFREG_E_TYPELIB;
    return plat::com::unregisterTypeLibKeys(kTypeLib);
}

} // namespace araccess::internal
