// SPDX-License-Identifier: MIT
#include "platform/com/typelibkeys.h"

#include <cstdio>
#include <filesystem>

#include "platform/registry/registry.h"

namespace plat::com {

namespace reg = plat::registry;

namespace {

bool ok(LONG r)
{
    return r == reg::ERROR_SUCCESS;
}
// A key that is already missing counts as removed, so a first registration and a repeated
// unregistration both succeed.
bool goneOrOk(LONG r)
{
    return r == reg::ERROR_SUCCESS || r == reg::ERROR_FILE_NOT_FOUND;
}

bool setDefault(const std::string& key, std::string_view value)
{
    return ok(reg::setString(reg::HKEY_CLASSES_ROOT, key, "", value));
}

std::string libraryKey(const TypeLibKeys& library)
{
    return "TypeLib\\" + formatGuid(library.libid);
}
std::string versionKey(const TypeLibKeys& library)
{
    return libraryKey(library) + "\\" + std::to_string(library.major) + "." +
           std::to_string(library.minor);
}

// The steps are chained with &&, so the first failure stops the rest and leaves the values written
// so far in place. The tree deletion has to stay first: placed later, it would erase what was just
// written.
bool writeKeys(const TypeLibKeys& library, const std::string& modulePath)
{
    const std::string key = versionKey(library);
    char locale[16];
    // Hexadecimal without prefix or padding: 0x409 becomes "409" and 0 becomes "0". Eight digits
    // and the terminator fit the buffer.
    std::snprintf(locale, sizeof locale, "%x", unsigned(library.locale));
    const std::string folder = std::filesystem::path(modulePath).parent_path().string();
    // A stale registration of this version must not leave keys behind.
    return goneOrOk(reg::RegDeleteTree(reg::HKEY_CLASSES_ROOT, key.c_str())) &&
           setDefault(key, library.helpString) && setDefault(key + "\\FLAGS", "0") &&
           setDefault(key + "\\HELPDIR", folder) &&
           setDefault(key + "\\" + locale + "\\win32", modulePath);
}

// Works from the bottom up: the version's tree goes first, so that the counts read afterwards tell
// only of other versions or values under the library's key.
bool removeKeys(const TypeLibKeys& library)
{
    const std::string key = versionKey(library);
    if (!goneOrOk(reg::RegDeleteTree(reg::HKEY_CLASSES_ROOT, key.c_str())))
        return false;
    reg::Key k;
    if (reg::RegOpenKeyEx(reg::HKEY_CLASSES_ROOT, libraryKey(library).c_str(), 0,
                          reg::KEY_ALL_ACCESS, k.put()) != reg::ERROR_SUCCESS)
        return true;
    DWORD subKeys = 0, values = 0;
    if (!ok(reg::RegQueryInfoKey(k.get(), &subKeys, nullptr, &values, nullptr, nullptr)))
        return false;
    // With versions 1.0 and 2.0 registered, removing 1.0 leaves one subkey, and the library's key
    // stays for 2.0.
    if (subKeys || values)
        return true;
    return goneOrOk(reg::RegDeleteKey(k.get(), ""));
}

} // namespace

HRESULT registerTypeLibKeys(const TypeLibKeys& library, const std::string& modulePath)
{
    return writeKeys(library, modulePath) ? S_OK : SELFREG_E_TYPELIB;
}

HRESULT unregisterTypeLibKeys(const TypeLibKeys& library)
{
    return removeKeys(library) ? S_OK : SELFREG_E_TYPELIB;
}

} // namespace plat::com
