// SPDX-License-Identifier: MIT
#include "control/arbrix/registration.h"

#include "arbrix/typelib.h"
#include "platform/com/typelibkeys.h"
#include "platform/registry/registry.h"

namespace arbrix::internal {

namespace reg = plat::registry;

namespace {

constexpr char kControlProgId[] = "Arbrix2.ArX.1";
constexpr plat::com::TypeLibKeys kTypeLib{.libid = LIBID_ARBRIXLib2,
                                          .major = kTypeLibMajor,
                                          .minor = kTypeLibMinor,
                                          .locale = kTypeLibLocale,
                                          .helpString = "Arbrix 2.1 Type Library"};

bool ok(LONG r)
{
    return r == reg::ERROR_SUCCESS;
}
bool goneOrOk(LONG r)
{
    return r == reg::ERROR_SUCCESS || r == reg::ERROR_FILE_NOT_FOUND;
}

bool createKey(const std::string& key)
{
    reg::Key k;
    return ok(reg::RegCreateKeyEx(reg::HKEY_CLASSES_ROOT, key.c_str(), 0, reg::KEY_READ, k.put()));
}
bool setDefault(const std::string& key, std::string_view value)
{
    return ok(reg::setString(reg::HKEY_CLASSES_ROOT, key, "", value));
}

std::string controlKey()
{
    return "CLSID\\" + registrationGuid(CLSID_ArX);
}

// The control's keys that a plain class row does not write. The class key itself was just
// written afresh (ForceRemove), so these land in a clean key.
bool registerControl(const std::string& modulePath)
{
    const std::string key = controlKey();
    // MiscStatus 131473 = 0x20191: set client site first, activate when visible, inside-out,
    // can't link inside, recompose on resize.
    return createKey(std::string(kControlProgId) + "\\Insertable") &&
           createKey(key + "\\Control") && createKey(key + "\\Insertable") &&
           setDefault(key + "\\ToolboxBitmap32", modulePath + ", 1") &&
           setDefault(key + "\\MiscStatus", "0") && setDefault(key + "\\MiscStatus\\1", "131473") &&
           setDefault(key + "\\TypeLib", registrationGuid(LIBID_ARBRIXLib2)) &&
           setDefault(key + "\\Version", "1.1");
}

// The class key goes whole with the class rows; only the ProgID's "Insertable" would outlive
// them and keep the ProgID key alive. It is ours only while the ProgID still names our control.
bool unregisterControl()
{
    std::optional<std::string> clsid =
        reg::queryString(reg::HKEY_CLASSES_ROOT, std::string(kControlProgId) + "\\CLSID", "");
    GUID g;
    if (!clsid || !plat::com::parseGuid(*clsid, g) || g != CLSID_ArX)
        return true;
    const std::string key = std::string(kControlProgId) + "\\Insertable";
    return goneOrOk(reg::RegDeleteTree(reg::HKEY_CLASSES_ROOT, key.c_str()));
}

} // namespace

std::string registrationGuid(const GUID& id)
{
    std::string text = plat::com::formatGuid(id);
    // "{XXXXXXXX-XXXX-XXXX-": the third group starts at 15.
    for (std::size_t i = 15; i < 19; ++i)
        if (text[i] >= 'A' && text[i] <= 'F')
            text[i] = char(text[i] - 'A' + 'a');
    return text;
}

HRESULT extraRegistration(bool registering, const std::string& modulePath)
{
    if (registering) {
        if (!registerControl(modulePath))
            return SELFREG_E_CLASS;
        return plat::com::registerTypeLibKeys(kTypeLib, modulePath);
    }
    const HRESULT typeLib = plat::com::unregisterTypeLibKeys(kTypeLib);
    if (!unregisterControl())
        return SELFREG_E_CLASS;
    return typeLib;
}

} // namespace arbrix::internal
