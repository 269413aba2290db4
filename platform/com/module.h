// SPDX-License-Identifier: MIT
// An in-process component server (a module): its class table and its four entry points.
//
//   const plat::com::ClassEntry kClasses[] = {
//       {.clsid = &CLSID_ArMath,
//        .progId = "Arbrix2.ArMath.1",
//        .versionIndependentProgId = "Arbrix2.ArMath",
//        .description = "ArMath Class 2.1",
//        .threadingModel = "Apartment",
//        .create = &plat::com::createInstance<ArMath>},
//   };
//   const plat::com::ModuleDefinition kModule{.classes = kClasses};
//   QM_MODULE_ENTRY_POINTS(kModule)
//
// The macro defines, with C linkage and default visibility, DllGetClassObject (the factory of a
// table row), DllCanUnloadNow (S_OK when the module has no live object and no server lock),
// DllRegisterServer and DllUnregisterServer. Use it once per module, in a file built into the
// module itself (qm_module), never into a program or a shared library.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/com/classfactory.h"

namespace plat::com {

// One row of a module's class table. Every member has a default, so a row written with
// designated initializers names only what it sets.
struct ClassEntry {
    const CLSID* clsid = nullptr;
    // "Arbrix2.ArMath.1" and "Arbrix2.ArMath"; empty: the class has none.
    std::string_view progId = {};
    std::string_view versionIndependentProgId = {};
    // The default value of the class's keys.
    std::string_view description = {};
    // "Apartment", "Both" or "Free"; empty: no ThreadingModel value.
    std::string_view threadingModel = {};
    // Writes the empty "Programmable" key under the class's key.
    bool programmable = false;
    // Writes "ProgID" and "VersionIndependentProgID" under the class's key.
    bool progIdUnderClsid = true;
    // How registration spells the class identifier ("{4E9C3A46-E6F8-11d2-...}"); empty: the upper
    // case form of formatGuid. Lookups ignore case either way.
    std::string_view clsidText = {};
    // Makes the instances; null for a class that is registered but not served by this build
    // (DllGetClassObject answers CLASS_E_CLASSNOTAVAILABLE for it).
    CreatorFunction create = nullptr;
    // Makes the instances inside an outer object; null: the class refuses aggregation.
    AggregatingCreatorFunction createAggregated = nullptr;
};

struct ModuleDefinition {
    // Further registration of the module (its type library, a control's extra keys): called
    // with true after the classes are registered, with false before they are removed. Answers
    // S_OK or a failure that makes registration fail (and undoes it).
    HRESULT (*extraRegistration)(bool registering, const std::string& modulePath) = nullptr;
    std::span<const ClassEntry> classes = {};
};

// The key registration writes for `entry`: "{...}" in the table's spelling.
std::string registryClsid(const ClassEntry& entry);

// Writes the registry keys of every row (below HKEY_CLASSES_ROOT), in table order:
//   <ProgID> = description, with "CLSID" = {clsid};
//   <VersionIndependentProgID> = description, with "CurVer" = ProgID;
//   CLSID\{clsid} = description, replaced whole, with "ProgID", "VersionIndependentProgID",
//   "Programmable" (flagged rows), "InprocServer32" = the module's absolute path and its
//   "ThreadingModel" value;
// then runs the extra registration. `moduleAddress` is any address inside the module: the path
// is the file that holds it. On failure what was written is removed again and SELFREG_E_CLASS
// (or the extra registration's failure) is answered.
HRESULT registerModule(const ModuleDefinition& module, const void* moduleAddress);
// Removes what registerModule wrote: the extra registration first, then each class key whole,
// and from each ProgID key the values and subkeys written for this class (the key goes when
// nothing else is left in it). A ProgID that now names another class is left alone; the "CLSID"
// key itself always stays. Answers S_OK also when nothing was registered.
HRESULT unregisterModule(const ModuleDefinition& module, const void* moduleAddress);

// The absolute path of the file that holds `address` (a module, or the program itself).
std::string modulePathOf(const void* address);

namespace internal {

// DllGetClassObject of a module: the factory of the row of `clsid`.
inline HRESULT moduleGetClassObject(const ModuleDefinition& module, REFCLSID clsid, REFIID iid,
                                    void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    for (const ClassEntry& entry : module.classes) {
        if (*entry.clsid != clsid)
            continue;
        if (!entry.create)
            return CLASS_E_CLASSNOTAVAILABLE;
        try {
            ComPtr<ClassFactory> factory =
                makeObject<ClassFactory>(entry.create, entry.createAggregated);
            return factory->QueryInterface(iid, ppv);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

} // namespace internal
} // namespace plat::com

#define QM_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

// The four entry points of a module whose ModuleDefinition is the lvalue `definition`.
#define QM_MODULE_ENTRY_POINTS(definition)                                                         \
    QM_MODULE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv)             \
    {                                                                                              \
        return ::plat::com::internal::moduleGetClassObject((definition), clsid, iid, ppv);         \
    }                                                                                              \
    QM_MODULE_EXPORT HRESULT DllCanUnloadNow()                                                     \
    {                                                                                              \
        return ::plat::com::moduleLockCount() == 0 ? S_OK : S_FALSE;                               \
    }                                                                                              \
    QM_MODULE_EXPORT HRESULT DllRegisterServer()                                                   \
    {                                                                                              \
        return ::plat::com::registerModule((definition), &(definition));                           \
    }                                                                                              \
    QM_MODULE_EXPORT HRESULT DllUnregisterServer()                                                 \
    {                                                                                              \
        return ::plat::com::unregisterModule((definition), &(definition));                         \
    }
