// SPDX-License-Identifier: MIT
// The object template: implements IUnknown for a class from the list of interfaces it offers.
//
//   class Counter : public plat::com::Object<Counter, ICounter, IDispatch> { ... };
//   plat::com::ComPtr<Counter> c = plat::com::makeObject<Counter>();
//
// QueryInterface answers for every listed interface and every interface it extends (its `Base`
// chain), IUnknown always through the first one. Objects start with no reference; makeObject hands
// out the first.
//
// An AggregatableObject can also live inside another object (aggregation): made with the outer
// object's unknown, its interfaces hand IUnknown to the outer one, and the outer object holds the
// inner's own unknown (innerUnknown) and answers the inner's interfaces through it:
//
//   class Scheme : public plat::com::AggregatableObject<Scheme, IScheme> {
//   public:
//       explicit Scheme(IUnknown* outer = nullptr) : AggregatableObject(outer) {}
//   };
//   // in the outer object's constructor:
//   m_scheme = plat::com::makeAggregated<Scheme>(identity());  // ComPtr<IUnknown>, the inner's
//   // and in its queryExtra:
//   if (riid == IScheme::iid) return m_scheme->QueryInterface(riid, ppv);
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

inline void lockModule()
{
    ++internal::g_moduleLocks;
}
inline void unlockModule()
{
    --internal::g_moduleLocks;
}
inline long moduleLockCount()
{
    return internal::g_moduleLocks.load();
}

template <class Derived, class... Interfaces>
class Object : public Interfaces... {
    static_assert(sizeof...(Interfaces) > 0, "an object offers at least one interface");

public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return queryOwn(riid, ppv); }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return releaseOwn(); }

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

    // The lookup of QueryInterface over the listed interfaces and queryExtra; a found interface is
    // AddRef'd through the object's (possibly delegating) AddRef.
    HRESULT queryOwn(REFIID riid, void** ppv)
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
    // The object's own count, whatever AddRef and Release delegate to.
    ULONG addRefOwn() { return ++m_refs; }
    ULONG releaseOwn()
    {
        ULONG n = --m_refs;
        if (n == 0)
            delete static_cast<Derived*>(this);
        return n;
    }

private:
    std::atomic<ULONG> m_refs{0};
};

// An object that can be aggregated. Its listed interfaces delegate QueryInterface, AddRef and
// Release to the controlling unknown: the outer object's when it was made with one, else the
// object's own inner unknown. The inner unknown (innerUnknown) is the object's identity when it
// stands alone; inside an outer object it answers IUnknown with itself and the listed interfaces
// (AddRef'd through the outer object), and its count alone keeps the object alive. The outer
// object owns one reference to it and must not keep an inner interface AddRef'd (that would count
// on itself and never be released).
template <class Derived, class... Interfaces>
class AggregatableObject : public Object<Derived, Interfaces...> {
    using Own = Object<Derived, Interfaces...>;

public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return m_controlling->QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return m_controlling->AddRef(); }
    ULONG Release() override { return m_controlling->Release(); }

    // The unknown that proves identity: the outer object's, or the inner unknown.
    IUnknown* identity() { return m_controlling; }
    // The non-delegating unknown (no reference added).
    IUnknown* innerUnknown() { return &m_inner; }
    bool isAggregated() const { return m_controlling != &m_inner; }

protected:
    // `outer` (not AddRef'd: the outer object outlives its parts) or null for an object alone.
    explicit AggregatableObject(IUnknown* outer = nullptr)
        : m_inner(*this)
        , m_controlling(outer ? outer : &m_inner)
    {}

private:
    class Inner final : public IUnknown {
    public:
        explicit Inner(AggregatableObject& object)
            : m_object(object)
        {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            if (!ppv)
                return E_POINTER;
            if (riid == IUnknown::iid) {
                *ppv = this;
                AddRef();
                return S_OK;
            }
            return m_object.queryOwn(riid, ppv);
        }
        ULONG AddRef() override { return m_object.addRefOwn(); }
        ULONG Release() override { return m_object.releaseOwn(); }

    private:
        AggregatableObject& m_object;
    };

    Inner m_inner;
    IUnknown* m_controlling;
};

// Makes an object and hands out its first reference.
template <class T, class... Args>
ComPtr<T> makeObject(Args&&... args)
{
    return ComPtr<T>(new T(std::forward<Args>(args)...));
}

// Makes an AggregatableObject T inside `outer` (constructed as T(outer, args...)) and hands out
// the first reference to its inner unknown, which the outer object keeps.
template <class T, class... Args>
ComPtr<IUnknown> makeAggregated(IUnknown* outer, Args&&... args)
{
    T* object = new T(outer, std::forward<Args>(args)...);
    return ComPtr<IUnknown>(object->innerUnknown());
}

} // namespace plat::com
