// SPDX-License-Identifier: MIT
#include "control/arbrix/registration.h"

#include <cstdio>
#include <filesystem>

#include "arbrix/typelib.h"
#include "platform/registry/registry.h"

namespace arbrix::internal {

namespace reg = plat::registry;

namespace {

constexpr char kControlProgId[] = "Arbrix2.ArX.1";
constexpr char kTypeLibHelp[] = "Arbrix 2.1 Type Library";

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

std::string libraryKey()
{
    return "TypeLib\\" + plat::com::formatGuid(LIBID_ARBRIXLib2);
}
std::string versionKey()
{
    return libraryKey() + "\\" + std::to_string(kTypeLibMajor) + "." +
           std::to_string(kTypeLibMinor);
}

// As the platform's registrar writes a library: under TypeLib\{LIBID}\<major>.<minor> the help
// string, FLAGS, HELPDIR (the folder of the help file, which sits beside the module) and, under
// the library's locale in hex and its system kind, the file that holds it. The library declares
// itself 32-bit Windows; its interfaces get no Interface keys, since every client here reaches
// them through the published headers, never through a proxy or a library lookup.
bool registerTypeLib(const std::string& modulePath)
{
    const std::string key = versionKey();
    char locale[16];
    std::snprintf(locale, sizeof locale, "%x", unsigned(kTypeLibLocale));
    const std::string folder = std::filesystem::path(modulePath).parent_path().string();
    // A stale registration of this version must not leave keys behind.
    return goneOrOk(reg::RegDeleteTree(reg::HKEY_CLASSES_ROOT, key.c_str())) &&
           setDefault(key, kTypeLibHelp) && setDefault(key + "\\FLAGS", "0") &&
           setDefault(key + "\\HELPDIR", folder) &&
           setDefault(key + "\\" + locale + "\\win32", modulePath);
}

// Removes this version, then the library's key when no other version is left in it. The
// "TypeLib" root, like "CLSID", is shared by every library and stays.
bool unregisterTypeLib()
{
    const std::string key = versionKey();
    if (!goneOrOk(reg::RegDeleteTree(reg::HKEY_CLASSES_ROOT, key.c_str())))
        return false;
    reg::Key library;
    if (reg::RegOpenKeyEx(reg::HKEY_CLASSES_ROOT, libraryKey().c_str(), 0, reg::KEY_ALL_ACCESS,
                          library.put()) != reg::ERROR_SUCCESS)
        return true;
    DWORD subKeys = 0, values = 0;
    if (!ok(reg::RegQueryInfoKey(library.get(), &subKeys, nullptr, &values, nullptr, nullptr)))
        return false;
    if (subKeys || values)
        return true;
    return goneOrOk(reg::RegDeleteKey(library.get(), ""));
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
        return registerTypeLib(modulePath) ? S_OK : SELFREG_E_TYPELIB;
    }
    const bool typeLibGone = unregisterTypeLib();
    if (!unregisterControl())
        return SELFREG_E_CLASS;
    return typeLibGone ? S_OK : SELFREG_E_TYPELIB;
}

} // namespace arbrix::internal
