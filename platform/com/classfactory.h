// SPDX-License-Identifier: MIT
// Class factories: the objects that make the instances of one class.
//
//   // a class this program offers without a module:
//   plat::com::ClassRegistration reg(CLSID_Counter, plat::com::makeClassFactory<Counter>());
//   ComPtr<ICounter> c;
//   CoCreateInstance(CLSID_Counter, nullptr, CLSCTX_INPROC_SERVER, ICounter::iid, c.putVoid());
#pragma once

#include <new>
#include <tuple>

#include "platform/com/object.h"

struct IClassFactory : IUnknown {
    QM_INTERFACE(IUnknown, "00000001-0000-0000-C000-000000000046");

    // Makes a new object and answers its interface `riid` (the reference is the caller's).
    // CLASS_E_NOAGGREGATION when `outer` is not null: no class of ours can be aggregated this way.
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
    // Counts (TRUE) or uncounts (FALSE) a lock on the module that serves the class, so a client
    // can keep it loaded without holding an object.
    virtual HRESULT LockServer(BOOL lock) = 0;
};

namespace plat::com {

// Makes a new instance and answers its interface `iid`; the reference is the caller's.
using CreatorFunction = HRESULT (*)(REFIID iid, void** ppv);

// The creator of a class made with makeObject<T>() and no arguments.
template <class T>
HRESULT createInstance(REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    try {
        ComPtr<T> object = makeObject<T>();
        return object->QueryInterface(iid, ppv);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// The factory of one class. Defined in the header on purpose: a module instantiates it itself, so
// its locks and its own life count in that module's lock count.
class ClassFactory : public Object<ClassFactory, IClassFactory> {
public:
    explicit ClassFactory(CreatorFunction create)
        : m_create(create)
    {}

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return m_create(riid, ppv);
    }
    HRESULT LockServer(BOOL lock) override
    {
        if (lock)
            lockModule();
        else
            unlockModule();
        return S_OK;
    }

private:
    CreatorFunction m_create;
};

// A factory for T (see createInstance).
template <class T>
ComPtr<IClassFactory> makeClassFactory()
{
    return makeObject<ClassFactory>(&createInstance<T>);
}

} // namespace plat::com
