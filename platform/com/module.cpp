// SPDX-License-Identifier: MIT
#include "platform/com/module.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>

#include "platform/registry/registry.h"

namespace plat::com {

namespace reg = plat::registry;

namespace {

// Writes and removes the HKEY_CLASSES_ROOT entries that tie ProgIDs and class ids to a module's
// file path. Registration handles the classes in order and then the optional extra hook; the first
// failure runs the whole unregistration as an undo and is returned. Unregistration calls the hook
// first, carries on past failures and reports the first of them. ProgID keys are removed only
// while they still lead to the class in hand, whereas the CLSID tree is deleted without such a
// check.
bool setDefault(const std::string& key, std::string_view value)
{
    return reg::setString(reg::HKEY_CLASSES_ROOT, key, "", value) == reg::ERROR_SUCCESS;
}

// For keys such as Programmable, whose mere presence carries the meaning, so no value is written.
bool createKey(const std::string& key)
{
    reg::Key k;
    return reg::RegCreateKeyEx(reg::HKEY_CLASSES_ROOT, key.c_str(), 0, reg::KEY_READ, k.put()) ==
           reg::ERROR_SUCCESS;
}

// Accepts ERROR_SUCCESS too: a delete counts as done whether or not the key existed. That lets a
// first registration clear a class key that is not there yet, and lets unregistration be repeated.
bool isMissing(LONG r)
{
    return r == reg::ERROR_SUCCESS || r == reg::ERROR_FILE_NOT_FOUND;
}

// Stops at the first failed write and leaves the earlier ones in place; registerModule does the
// undoing.
bool registerClass(const ClassEntry& e, const std::string& path)
{
    const std::string clsid = registryClsid(e);
    if (!e.progId.empty()) {
        std::string key(e.progId);
        if (!setDefault(key, e.description) || !setDefault(key + "\\CLSID", clsid))
            return false;
    }
    if (!e.versionIndependentProgId.empty()) {
        std::string key(e.versionIndependentProgId);
        if (!setDefault(key, e.description))
            return false;
        // unregisterClass later compares CurVer with the ProgID to decide whether this key still
        // belongs to the class.
        if (!e.progId.empty() && !setDefault(key + "\\CurVer", e.progId))
            return false;
    }
    // The class key is replaced whole, so nothing of an older registration survives in it.
    const std::string key = "CLSID\\" + clsid;
    if (!isMissing(reg::RegDeleteTree(reg::HKEY_CLASSES_ROOT, key.c_str())))
        return false;
    if (!setDefault(key, e.description))
        return false;
    if (e.progIdUnderClsid) {
        if (!e.progId.empty() && !setDefault(key + "\\ProgID", e.progId))
            return false;
        if (!e.versionIndependentProgId.empty() &&
            !setDefault(key + "\\VersionIndependentProgID", e.versionIndependentProgId))
            return false;
    }
    if (e.programmable && !createKey(key + "\\Programmable"))
        return false;
    if (!setDefault(key + "\\InprocServer32", path))
        return false;
    if (!e.threadingModel.empty() &&
        reg::setString(reg::HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel",
                       e.threadingModel) != reg::ERROR_SUCCESS)
        return false;
    return true;
}

// Removes `sub` (a subkey holding `expected` as its default value) and the default value of
// `key`, then `key` itself when nothing else is left in it. Keys that name something else now
// belong to another registration and stay.
bool removeProgIdKey(const std::string& key, const std::string& sub,
                     bool (*matches)(const std::string& value, const ClassEntry& e),
                     const ClassEntry& e)
{
    std::optional<std::string> value =
        reg::queryString(reg::HKEY_CLASSES_ROOT, key + "\\" + sub, "");
    if (!value || !matches(*value, e))
        return true;
    reg::Key k;
    if (reg::RegOpenKeyEx(reg::HKEY_CLASSES_ROOT, key.c_str(), 0, reg::KEY_ALL_ACCESS, k.put()))
        return true;
    // The subkey and default value must go before the counting below, so that only foreign content
    // is counted. If another subkey remains, subKeys is 1 and the key stays.
    if (!isMissing(reg::RegDeleteTree(k.get(), sub.c_str())) ||
        !isMissing(reg::RegDeleteValue(k.get(), "")))
        return false;
    DWORD subKeys = 0, values = 0;
    if (reg::RegQueryInfoKey(k.get(), &subKeys, nullptr, &values, nullptr, nullptr) ==
            reg::ERROR_SUCCESS &&
        subKeys == 0 && values == 0)
        return isMissing(reg::RegDeleteKey(k.get(), ""));
    return true;
}

// Requires the braced form, 36 characters plus two braces, and then compares parsed GUIDs rather
// than text, so the spelling of clsidText does not matter.
bool sameClass(const std::string& value, const ClassEntry& e)
{
    GUID g;
    return value.size() == 38 && value.front() == '{' && parseGuid(value, g) && g == *e.clsid;
}

// Ignores ASCII case only, so "Lib.Item.1" matches "LIB.item.1"; texts of different length never
// match.
bool sameProgId(const std::string& value, const ClassEntry& e)
{
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    return std::equal(value.begin(), value.end(), e.progId.begin(), e.progId.end(),
                      [&](char a, char b) { return upper(a) == upper(b); });
}

bool unregisterClass(const ClassEntry& e)
{
    bool ok = true;
    // The call stands left of `&& ok`, so each removal is tried even after an earlier one failed.
    if (!e.progId.empty())
        ok = removeProgIdKey(std::string(e.progId), "CLSID", &sameClass, e) && ok;
    // Without a ProgID there is nothing to compare CurVer with, so the key is left alone.
    if (!e.versionIndependentProgId.empty() && !e.progId.empty())
        ok = removeProgIdKey(std::string(e.versionIndependentProgId), "CurVer", &sameProgId, e) &&
             ok;
    const std::string key = "CLSID\\" + registryClsid(e);
    return isMissing(reg::RegDeleteTree(reg::HKEY_CLASSES_ROOT, key.c_str())) && ok;
}

} // namespace

// Registering and unregistering both take the key name from here, so they address the same CLSID
// key. `clsid` must be non-null when clsidText is empty.
std::string registryClsid(const ClassEntry& entry)
{
    return entry.clsidText.empty() ? formatGuid(*entry.clsid) : std::string(entry.clsidText);
}

std::string modulePathOf(const void* address)
{
    Dl_info info{};
    std::filesystem::path path;
    if (dladdr(address, &info) && info.dli_fname && *info.dli_fname)
        path = info.dli_fname;
    std::error_code ec;
    // The program itself may be reported by a bare name; /proc knows its real file.
    if (path.empty() || !std::filesystem::exists(path, ec))
        path = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Relative paths are resolved against the current directory, and dot segments are folded
    // textually: "/opt/a/../b.so" becomes "/opt/b.so".
    return std::filesystem::absolute(path, ec).lexically_normal().string();
}

HRESULT registerModule(const ModuleDefinition& module, const void* moduleAddress)
{
    const std::string path = modulePathOf(moduleAddress);
    for (const ClassEntry& e : module.classes) {
        if (!registerClass(e, path)) {
            // The undo covers all classes, including those not reached yet, and calls the extra
            // hook with false although it has not run with true.
            unregisterModule(module, moduleAddress);
            return SELFREG_E_CLASS;
        }
    }
    if (module.extraRegistration) {
        HRESULT h = module.extraRegistration(true, path);
        if (FAILED(h)) {
            unregisterModule(module, moduleAddress);
            return h;
        }
    }
    return S_OK;
}

HRESULT unregisterModule(const ModuleDefinition& module, const void* moduleAddress)
{
    HRESULT result = S_OK;
    if (module.extraRegistration) {
        HRESULT h = module.extraRegistration(false, modulePathOf(moduleAddress));
        if (FAILED(h))
            result = h;
    }
    for (const ClassEntry& e : module.classes)
        if (!unregisterClass(e) && SUCCEEDED(result))
            result = SELFREG_E_CLASS;
    return result;
}

} // namespace plat::com
