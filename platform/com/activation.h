// SPDX-License-Identifier: MIT
// Creating objects by class identifier or ProgID.
//
//   CLSID clsid;
//   ComPtr<IArGraph> graph;
//   HRESULT h = CLSIDFromProgID(u"Arbrix2.ArGraph", &clsid);
//   if (SUCCEEDED(h))
//       h = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IArGraph::iid, graph.putVoid());
//
// A class is looked up first among the class objects this process registered
// (CoRegisterClassObject), then in the registry: HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32
// names the module, which is loaded once per path and asked for the class's factory through its
// DllGetClassObject.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/classfactory.h"

// Where a class may be served from; only in-process servers exist here, so a request without
// CLSCTX_INPROC_SERVER finds only classes registered with a matching context by this process.
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_SERVER =
    CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// How a registered class object may be used: once (the registration then hides itself) or by
// any number of creations.
inline constexpr DWORD REGCLS_SINGLEUSE = 0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;
inline constexpr DWORD REGCLS_MULTI_SEPARATE = 2;

inline constexpr HRESULT CO_E_OBJNOTREG = hr(0x800401FB);

namespace plat::com {

// Makes an object of class `clsid` and answers its interface `iid` (the caller's reference).
// REGDB_E_CLASSNOTREG when no class object is registered here and the registry has no
// InprocServer32 for it, CO_E_DLLNOTFOUND when its module cannot be loaded, CO_E_ERRORINDLL when
// the module has no DllGetClassObject, CLASS_E_NOAGGREGATION for a non-null `outer`, E_INVALIDARG
// for a context naming no server kind; otherwise whatever the factory answers.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID iid, void** ppv);
// The class object (usually its IClassFactory) of `clsid`, found as CoCreateInstance finds it.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsctx, REFIID iid, void** ppv);

// Makes `classObject` (a class factory) serve `clsid` in this process for the contexts in
// `clsctx`, ahead of the registry; holds a reference until revoked. `*cookie` names the
// registration. E_INVALIDARG for a null object or cookie.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD clsctx, DWORD flags,
                              DWORD* cookie);
// Ends a registration and releases its class object; CO_E_OBJNOTREG for an unknown cookie.
HRESULT CoRevokeClassObject(DWORD cookie);

// Modules stay loaded for the life of the process: a module's code may still be running on
// another thread or referenced by a pointer handed out before its count fell to 0, and unloading
// buys nothing here, so this asks no module and unloads nothing.
void CoFreeUnusedLibraries();

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (any case, braces required); CO_E_CLASSSTRING
// for anything else, a null string included; E_POINTER for a null `clsid`.
HRESULT CLSIDFromString(const OLECHAR* text, CLSID* clsid);
// The braced, upper-case form of `clsid` into `*text`.
HRESULT StringFromCLSID(REFCLSID clsid, Bstr* text);
// The class a ProgID names (HKEY_CLASSES_ROOT\<ProgID>\CLSID); a version-independent ProgID is
// followed through its CurVer key. CO_E_CLASSSTRING when the ProgID is not registered or names
// no valid class identifier.
HRESULT CLSIDFromProgID(const OLECHAR* progId, CLSID* clsid);
// The ProgID registered for `clsid` (HKEY_CLASSES_ROOT\CLSID\{clsid}\ProgID);
// REGDB_E_CLASSNOTREG when there is none.
HRESULT ProgIDFromCLSID(REFCLSID clsid, Bstr* progId);

// Registers a class object for the life of the guard.
//
//   ClassRegistration reg(CLSID_Counter, makeClassFactory<Counter>());
//   ASSERT_EQ(reg.result(), S_OK);
class ClassRegistration {
public:
    ClassRegistration(REFCLSID clsid, const ComPtr<IClassFactory>& factory,
                      DWORD clsctx = CLSCTX_INPROC_SERVER, DWORD flags = REGCLS_MULTIPLEUSE)
        : m_result(CoRegisterClassObject(clsid, factory.get(), clsctx, flags, &m_cookie))
    {}
    ~ClassRegistration()
    {
        if (SUCCEEDED(m_result))
            CoRevokeClassObject(m_cookie);
    }
    ClassRegistration(const ClassRegistration&) = delete;
    ClassRegistration& operator=(const ClassRegistration&) = delete;

    HRESULT result() const { return m_result; }

private:
    DWORD m_cookie = 0;
    HRESULT m_result;
};

} // namespace plat::com
