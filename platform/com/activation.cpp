// SPDX-License-Identifier: MIT
#include "platform/com/activation.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/text/utf.h"

namespace plat::com {

namespace {

using GetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);

struct Registration {
    DWORD cookie;
    CLSID clsid;
    ComPtr<IUnknown> object;
    DWORD clsctx;
    bool singleUse;
};

// Guards the registrations, the cookie counter and the module map.
std::mutex g_mutex;
std::vector<Registration> g_registrations;
DWORD g_nextCookie = 1;
// Loaded modules by the path they were registered with; never unloaded (CoFreeUnusedLibraries).
std::map<std::string, void*> g_modules;

// The registered class object for `clsid`, or null.
ComPtr<IUnknown> registeredObject(REFCLSID clsid, DWORD clsctx)
{
    std::lock_guard lock(g_mutex);
    for (auto it = g_registrations.begin(); it != g_registrations.end(); ++it) {
        // One shared context bit is enough. Among several registrations for a class, the earliest
        // match serves.
        if (it->clsid != clsid || !(it->clsctx & clsctx))
            continue;
        // This copy holds its own reference, so the object outlives both the erased entry and the
        // lock.
        ComPtr<IUnknown> object = it->object;
        // A single-use registration serves once, then it is gone.
        if (it->singleUse)
            g_registrations.erase(it);
        return object;
    }
    return nullptr;
}

HRESULT moduleEntry(const std::string& path, GetClassObjectFunction& entry)
{
    std::lock_guard lock(g_mutex);
    // A new path gets a null entry here, and a known one gives back the handle already loaded.
    void*& handle = g_modules[path];
    if (!handle)
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Removes the null entry made above, so failed paths do not pile up and a later call tries
        // again.
        g_modules.erase(path);
        return CO_E_DLLNOTFOUND;
    }
    // Looked up through the handle because every server module exports this same name.
    entry = reinterpret_cast<GetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
    return entry ? S_OK : CO_E_ERRORINDLL;
}

std::string classKey(REFCLSID clsid)
{
    return "CLSID\\" + formatGuid(clsid);
}

bool parseBracedGuid(std::string_view s, GUID& out)
{
    // 38 is 32 hex digits, four hyphens and two braces. Checking this first lets only the braced
    // form reach parseGuid.
    return s.size() == 38 && s.front() == '{' && parseGuid(s, out);
}

} // namespace

HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsctx, REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!(clsctx & CLSCTX_ALL))
        return E_INVALIDARG;
    // Class objects registered by the program come before the registry, so a registered class
    // needs no module.
    if (ComPtr<IUnknown> object = registeredObject(clsid, clsctx))
        return object->QueryInterface(iid, ppv);
    // Only an in-process server can be loaded from here; a request for other contexts ends at the
    // registrations.
    if (!(clsctx & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    std::optional<std::string> path = registry::queryString(
        registry::HKEY_CLASSES_ROOT, classKey(clsid) + "\\InprocServer32", "");
    if (!path || path->empty())
        return REGDB_E_CLASSNOTREG;
    GetClassObjectFunction entry = nullptr;
    if (HRESULT h = moduleEntry(*path, entry); FAILED(h))
        return h;
    // moduleEntry has let go of the lock by now, so the module may register or look up classes
    // during this call.
    return entry(clsid, iid, ppv);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    ComPtr<IClassFactory> factory;
    // The factory is asked for by its own interface; the caller's iid applies only to the object
    // it creates.
    if (HRESULT h = CoGetClassObject(clsid, clsctx, IClassFactory::iid, factory.putVoid());
        FAILED(h))
        return h;
    return factory->CreateInstance(outer, iid, ppv);
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD clsctx, DWORD flags,
                              DWORD* cookie)
{
    if (!classObject || !cookie)
        return E_INVALIDARG;
    std::lock_guard lock(g_mutex);
    *cookie = g_nextCookie++;
    // Compared as a whole value, since REGCLS_SINGLEUSE is 0 in COM and could not be tested as a
    // bit.
    g_registrations.push_back(
        {*cookie, clsid, ComPtr<IUnknown>(classObject), clsctx, flags == REGCLS_SINGLEUSE});
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie)
{
    ComPtr<IUnknown> released; // released after the lock, in case its destructor creates objects
    std::lock_guard lock(g_mutex);
    for (auto it = g_registrations.begin(); it != g_registrations.end(); ++it) {
        if (it->cookie == cookie) {
            // Moved out so that erase does not drop the reference under the lock. Locals go in
            // reverse order, so the lock opens before `released` lets go.
            released = std::move(it->object);
            g_registrations.erase(it);
            return S_OK;
        }
    }
    // Also the answer for a single-use registration that has already served.
    return CO_E_OBJNOTREG;
}

// Handles stay open, so the code behind living objects and factories stays mapped.
void CoFreeUnusedLibraries() {}

HRESULT CLSIDFromString(const OLECHAR* text, CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    if (!text)
        return CO_E_CLASSSTRING;
    std::string s = text::utf16ToUtf8(text);
    // Parsed into a local, so the caller's CLSID is unchanged when the text is refused.
    GUID g;
    if (!parseBracedGuid(s, g))
        return CO_E_CLASSSTRING;
    *clsid = g;
    return S_OK;
}

HRESULT StringFromCLSID(REFCLSID clsid, Bstr* text)
{
    if (!text)
        return E_POINTER;
    *text = Bstr::fromUtf8(formatGuid(clsid));
    return S_OK;
}

HRESULT CLSIDFromProgID(const OLECHAR* progId, CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    if (!progId || !*progId)
        return CO_E_CLASSSTRING;
    std::string name = text::utf16ToUtf8(progId);
    // A version-independent ProgID points at the current one through CurVer; a few steps are
    // plenty, and the bound keeps a CurVer loop from hanging the caller.
    for (int step = 0; step < 8; ++step) {
        // Tested on every step, because a name read from CurVer also becomes part of a key path,
        // where a backslash would lead into another subkey.
        if (name.empty() || name.find('\\') != std::string::npos)
            return CO_E_CLASSSTRING;
        // A name with its own CLSID ends the search, even when that text is malformed; CurVer is
        // read only without one.
        if (auto text = registry::queryString(registry::HKEY_CLASSES_ROOT, name + "\\CLSID", "")) {
            GUID g;
            if (!parseBracedGuid(*text, g))
                return CO_E_CLASSSTRING;
            *clsid = g;
            return S_OK;
        }
        auto next = registry::queryString(registry::HKEY_CLASSES_ROOT, name + "\\CurVer", "");
        if (!next)
            return CO_E_CLASSSTRING;
        // For example, "App.Doc" without a CLSID but with CurVer "App.Doc.2" makes the next step
        // read "App.Doc.2\CLSID".
        name = *next;
    }
    // Reached when eight names, the given one included, had no CLSID.
    return CO_E_CLASSSTRING;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, Bstr* progId)
{
    if (!progId)
        return E_POINTER;
    auto text =
        registry::queryString(registry::HKEY_CLASSES_ROOT, classKey(clsid) + "\\ProgID", "");
    // An empty ProgID counts as missing, so a success hands back a name with text in it.
    if (!text || text->empty())
        return REGDB_E_CLASSNOTREG;
    *progId = Bstr::fromUtf8(*text);
    return S_OK;
}

} // namespace plat::com
