// SPDX-License-Identifier: MIT
// The object template: implements IUnknown for a class from the list of interfaces it offers.
//
//   class Counter : public plat::com::Object<Counter, ICounter, IDispatch> { ... };
//   plat::com::ComPtr<Counter> c = plat::com::makeObject<Counter>();
//
// QueryInterface answers for every listed interface and every interface it extends (its `Base`
// chain), IUnknown always through the first one. Objects start with no reference; makeObject hands
// out the first.
#pragma once

#include <atomic>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/comptr.h"

namespace plat::com {

// Number of objects made with the template that are still alive in this process. Tests read it
// before and after each test to catch leaks.
long liveObjectCount();

namespace internal {
void objectCreated();
void objectDestroyed();

// The module's own count of live objects and locks. Each module is built with hidden visibility,
// so each gets its own copy; it answers DllCanUnloadNow.
inline std::atomic<long> g_moduleLocks{0};

template <class I>
void* castChain(I* p, REFIID riid)
{
    if (riid == I::iid)
        return p;
    if constexpr (requires { typename I::Base; })
        return castChain<typename I::Base>(static_cast<typename I::Base*>(p), riid);
    else
        return nullptr;
}
} // namespace internal

inline void lockModule() { ++internal::g_moduleLocks; }
inline void unlockModule() { --internal::g_moduleLocks; }
inline long moduleLockCount() { return internal::g_moduleLocks.load(); }

template <class Derived, class... Interfaces>
class Object : public Interfaces... {
    static_assert(sizeof...(Interfaces) > 0, "an object offers at least one interface");

public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        void* p = nullptr;
        ((p = p ? p : internal::castChain<Interfaces>(static_cast<Interfaces*>(this), riid)), ...);
        if (!p) {
            HRESULT h = queryExtra(riid, ppv);
            if (FAILED(h))
                *ppv = nullptr;
            return h;
        }
        *ppv = p;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        ULONG n = --m_refs;
        if (n == 0)
            delete static_cast<Derived*>(this);
        return n;
    }

    // The object's own IUnknown, the one that proves identity.
    IUnknown* identity() { return static_cast<First*>(this); }

protected:
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;

    Object()
    {
        internal::objectCreated();
        lockModule();
    }
    virtual ~Object()
    {
        unlockModule();
        internal::objectDestroyed();
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Answers interfaces that are not in the list (tear-offs, interfaces of a member object). The
    // answer must be AddRef'd; the default offers none.
    virtual HRESULT queryExtra(REFIID, void**) { return E_NOINTERFACE; }

private:
    std::atomic<ULONG> m_refs{0};
};

// Makes an object and hands out its first reference.
template <class T, class... Args>
ComPtr<T> makeObject(Args&&... args)
{
    return ComPtr<T>(new T(std::forward<Args>(args)...));
}

} // namespace plat::com
