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

    // Makes a new object and answers its interface `riid` (the reference is the caller's). With an
    // `outer` unknown the object is made inside that object and `riid` must be IID_IUnknown (the
    // inner unknown is answered; E_INVALIDARG otherwise); CLASS_E_NOAGGREGATION for a class that
    // cannot be aggregated.
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
    // Counts (TRUE) or uncounts (FALSE) a lock on the module that serves the class, so a client
    // can keep it loaded without holding an object.
    virtual HRESULT LockServer(BOOL lock) = 0;
};

namespace plat::com {

// Makes a new instance and answers its interface `iid`; the reference is the caller's.
using CreatorFunction = HRESULT (*)(REFIID iid, void** ppv);
// The same for a class that can be aggregated: with a non-null `outer` it makes the object inside
// it and answers its inner unknown (`iid` must then be IID_IUnknown).
using AggregatingCreatorFunction = HRESULT (*)(IUnknown* outer, REFIID iid, void** ppv);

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

// The creator of an AggregatableObject T made with no arguments but its outer unknown.
template <class T>
HRESULT createAggregatable(IUnknown* outer, REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!outer)
        return createInstance<T>(iid, ppv);
    // The outer object must hold the inner unknown: any other interface would delegate its
    // counting to the outer object and leave nothing to release the inner one.
    if (iid != IUnknown::iid)
        return E_INVALIDARG;
    try {
        *ppv = makeAggregated<T>(outer).detach();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// The factory of one class. Defined in the header on purpose: a module instantiates it itself, so
// its locks and its own life count in that module's lock count.
class ClassFactory : public Object<ClassFactory, IClassFactory> {
public:
    // `createAggregated` null: the class refuses aggregation.
    explicit ClassFactory(CreatorFunction create,
                          AggregatingCreatorFunction createAggregated = nullptr)
        : m_create(create)
        , m_createAggregated(createAggregated)
    {}

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!outer)
            return m_create(riid, ppv);
        if (!m_createAggregated)
            return CLASS_E_NOAGGREGATION;
        return m_createAggregated(outer, riid, ppv);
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
    AggregatingCreatorFunction m_createAggregated;
};

// A factory for T (see createInstance).
template <class T>
ComPtr<IClassFactory> makeClassFactory()
{
    return makeObject<ClassFactory>(&createInstance<T>);
}

// A factory for an AggregatableObject T, which an outer unknown may be given to.
template <class T>
ComPtr<IClassFactory> makeAggregatableClassFactory()
{
    return makeObject<ClassFactory>(&createInstance<T>, &createAggregatable<T>);
}

} // namespace plat::com
