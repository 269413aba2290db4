// SPDX-License-Identifier: MIT
#include "access/module/registration.h"

#include <cstdio>
#include <filesystem>

#include "access/module/classes.h"
#include "araccess/typelib.h"
#include "platform/registry/registry.h"

namespace araccess::internal {

namespace reg = plat::registry;

namespace {

constexpr char kTypeLibHelp[] = "ArAccessArx 1.0 Type Library";

bool ok(LONG r)
{
    return r == reg::ERROR_SUCCESS;
}
bool goneOrOk(LONG r)
{
    return r == reg::ERROR_SUCCESS || r == reg::ERROR_FILE_NOT_FOUND;
}

bool setDefault(const std::string& key, std::string_view value)
{
    return ok(reg::setString(reg::HKEY_CLASSES_ROOT, key, "", value));
}

std::string libraryKey()
{
    return "TypeLib\\" + plat::com::formatGuid(LIBID_ARACCESSARXLib);
}
std::string versionKey()
{
    return libraryKey() + "\\" + std::to_string(kTypeLibMajor) + "." +
           std::to_string(kTypeLibMinor);
}

bool registerTypeLib(const std::string& modulePath)
{
    const std::string library = plat::com::formatGuid(LIBID_ARACCESSARXLib);
    for (const AccessClassRow& row : accessClassTable())
        if (!setDefault("CLSID\\" + plat::com::formatGuid(*row.clsid) + "\\TypeLib", library))
            return false;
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

HRESULT extraRegistration(bool registering, const std::string& modulePath)
{
    if (registering)
        return registerTypeLib(modulePath) ? S_OK : SELFREG_E_TYPELIB;
    return unregisterTypeLib() ? S_OK : SELFREG_E_TYPELIB;
}

} // namespace araccess::internal
