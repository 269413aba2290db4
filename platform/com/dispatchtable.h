// SPDX-License-Identifier: MIT
// Dispatch tables: one per interface, written once. A table lists the interface's members by
// dispatch id and name with the kind of each accessor (method, property get, put, putref), its
// parameter types, which parameters may be omitted and its [out, retval] parameter. It drives
// IDispatch (see dispatchimpl.h), persistence by dispatch id and the property pages, and for an
// event interface it tells the firing code and the hosts' sinks what each event carries.
//
//   struct IWidget : IDispatch {
//       QM_INTERFACE(IDispatch, "...");
//       virtual HRESULT get_Count(LONG* count) = 0;
//       virtual HRESULT put_Count(LONG count) = 0;
//       virtual HRESULT Add(const Bstr& name, const Variant& key, LONG* index) = 0;
//   };
//   using B = plat::com::DispBuilder<IWidget>;
//   inline constexpr plat::com::DispEntry kWidgetEntries[] = {
//       B::get<&IWidget::get_Count>(1, u"Count"),
//       B::put<&IWidget::put_Count>(1, u"Count"),
//       B::method<&IWidget::Add>(2, u"Add").optionalFrom(1).withRetval().args(u"Name,Key"),
//   };
//   inline constexpr plat::com::DispatchTable kWidgetTable{IWidget::iid, kWidgetEntries};
//
//   // An event interface has no vtable: its entries only describe.
//   inline constexpr plat::com::DispEntry kWidgetEventEntries[] = {
//       plat::com::dispEvent(5, u"Changed", {VT_I4, VT_BYREF | VT_BOOL}),
//   };
//
// Parameter types follow from the member's C++ signature: LONG VT_I4, ULONG VT_UI4, float VT_R4,
// double VT_R8, LONGLONG VT_I8, ULONGLONG (std::uintptr_t) VT_UI8, BYTE VT_UI1, CY VT_CY, Bstr
// VT_BSTR, Variant VT_VARIANT, IDispatch* and interfaces deriving it VT_DISPATCH, other interfaces
// VT_UNKNOWN; a pointer to one of these is the by-reference form (VT_BYREF | t). VARIANT_BOOL and
// SHORT are one C++ type: it is taken as VT_BOOL, and `.type(i, VT_I2)` declares a true short.
#pragma once

#include <array>
#include <initializer_list>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"

namespace plat::com {

inline constexpr int kMaxDispParams = 12;

struct DispParam {
    VARTYPE vt = VT_EMPTY; // declared type; VT_VARIANT passes the caller's value unconverted
    bool optional = false; // an omitted argument arrives as VT_ERROR / DISP_E_PARAMNOTFOUND
};

// Calls the member an entry is bound to. `args` holds one variant per C++ parameter, the
// [out, retval] one last, each already converted to its declared type (by-reference parameters
// as VT_BYREF variants). On a failed conversion inside the call it stores the parameter's index
// in `badArg` and answers DISP_E_TYPEMISMATCH.
using DispThunk = HRESULT (*)(void* self, Variant* const* args, int* badArg);

namespace internal {
template <class T>
inline constexpr char typeTag = 0;

// Two declared types that the same C++ type can carry.
constexpr bool sameStorage(VARTYPE a, VARTYPE b)
{
    if ((a & VT_BYREF) != (b & VT_BYREF))
        return false;
    auto group = [](VARTYPE t) {
        switch (t & VT_TYPEMASK) {
        case VT_I2:
        case VT_BOOL:
            return 1;
        case VT_I4:
        case VT_INT:
        case VT_ERROR:
            return 2;
        case VT_UI4:
        case VT_UINT:
            return 3;
        case VT_R8:
        case VT_DATE:
            return 4;
        default:
            return 100 + (t & VT_TYPEMASK);
        }
    };
    return group(a) == group(b);
}
} // namespace internal

// One accessor of one member. A property's get, put and putref are separate entries sharing its
// dispatch id and name.
struct DispEntry {
    DISPID dispid = DISPID_UNKNOWN;
    std::u16string_view name;
    WORD kind = 0;      // DISPATCH_METHOD, DISPATCH_PROPERTYGET, _PROPERTYPUT or _PROPERTYPUTREF
    int paramCount = 0; // parameters without the retval; a put's value is the last one
    std::array<DispParam, kMaxDispParams> params{};
    VARTYPE retval = VT_EMPTY;    // the [out, retval] parameter's type; VT_EMPTY when none
    std::u16string_view argNames; // "Node,Parent": parameter names for GetIDsOfNames, or empty
    DispThunk thunk = nullptr;    // null for an entry that only describes (an event)
    const void* target = nullptr; // the class the thunk calls into (internal::typeTag)

    constexpr bool isProperty() const { return kind != DISPATCH_METHOD; }
    constexpr bool isPut() const
    {
        return kind == DISPATCH_PROPERTYPUT || kind == DISPATCH_PROPERTYPUTREF;
    }
    // The number of parameters a caller must pass.
    int requiredCount() const
    {
        int n = 0;
        for (int i = 0; i < paramCount; ++i)
            n += params[i].optional ? 0 : 1;
        return n;
    }

    // Parameters `first` and after may be omitted (a put's value never may).
    constexpr DispEntry optionalFrom(int first) const
    {
        DispEntry e = *this;
        int end = e.isPut() ? e.paramCount - 1 : e.paramCount;
        for (int i = first; i < end; ++i)
            e.params[i].optional = true;
        return e;
    }
    // The method's last parameter is its [out, retval] (a get's always is).
    constexpr DispEntry withRetval() const
    {
        DispEntry e = *this;
        if (e.retval != VT_EMPTY || e.paramCount == 0 ||
            !(e.params[e.paramCount - 1].vt & VT_BYREF))
            throw "withRetval() needs a last parameter passed by reference";
        e.retval = e.params[e.paramCount - 1].vt & ~VT_BYREF;
        e.params[--e.paramCount] = {};
        return e;
    }
    // Declares C++ parameter `i` (the retval counts as the last) as `vt`, a type of the same
    // storage: VT_I2 for a SHORT, VT_DATE for a double, VT_INT or VT_ERROR for a LONG.
    constexpr DispEntry type(int i, VARTYPE vt) const
    {
        DispEntry e = *this;
        VARTYPE& slot = i < e.paramCount ? e.params[i].vt : e.retval;
        if (i > e.paramCount || (i == e.paramCount && e.retval == VT_EMPTY))
            throw "no such parameter";
        VARTYPE declared = i < e.paramCount ? vt : (vt & ~VT_BYREF);
        if (!internal::sameStorage(slot, declared))
            throw "type() must keep the parameter's storage";
        slot = declared;
        return e;
    }
    // Names the parameters, comma-separated, for callers that pass named arguments.
    constexpr DispEntry args(std::u16string_view names) const
    {
        DispEntry e = *this;
        e.argNames = names;
        return e;
    }
};

// An entry of an event interface: a method that carries `params` (declared types, in order).
constexpr DispEntry dispEvent(DISPID dispid, std::u16string_view name,
                              std::initializer_list<VARTYPE> params)
{
    DispEntry e;
    e.dispid = dispid;
    e.name = name;
    e.kind = DISPATCH_METHOD;
    if (params.size() > kMaxDispParams)
        throw "too many parameters";
    for (VARTYPE t : params)
        e.params[e.paramCount++].vt = t;
    return e;
}

// The object an Invoke reaches: `resolve` answers the object a bound entry's thunk expects for
// the entry's target tag (null when it cannot), `unbound` handles entries without a thunk (null:
// they are not found).
struct DispTarget {
    void* ctx = nullptr;
    void* (*resolve)(void* ctx, const void* targetTag) = nullptr;
    HRESULT (*unbound)(void* ctx, const DispEntry& entry, Variant* const* args) = nullptr;
};

// The table of one interface. It does not own its entries (they are static data).
class DispatchTable {
public:
    constexpr DispatchTable(const IID& iid, std::span<const DispEntry> entries)
        : m_iid(iid)
        , m_entries(entries)
    {}

    const IID& iid() const { return m_iid; }
    std::span<const DispEntry> entries() const { return m_entries; }

    // The accessor of `kind` (one DISPATCH_ flag) for `dispid`, or null.
    const DispEntry* find(DISPID dispid, WORD kind) const;
    // The first entry named `name` (letter case ignored), or null.
    const DispEntry* find(std::u16string_view name) const;
    // The DISPATCH_ flags of the accessors `dispid` has; 0 for an unknown dispid.
    WORD kinds(DISPID dispid) const;
    // How a loaded value is applied: DISPATCH_PROPERTYPUTREF where the property has a putref,
    // else DISPATCH_PROPERTYPUT where it has a put, else 0.
    WORD putKindForLoad(DISPID dispid) const;

    // IDispatch::GetIDsOfNames: the member first, then its parameters (their 0-based positions).
    HRESULT getIDsOfNames(REFIID riid, const DISPIDNAME* names, UINT count, DISPID* ids) const;
    // IDispatch::Invoke against `target`. A member that throws answers E_OUTOFMEMORY for
    // std::bad_alloc and E_UNEXPECTED for anything else; no exception leaves Invoke.
    HRESULT invoke(const DispTarget& target, DISPID dispid, REFIID riid, WORD flags,
                   DISPPARAMS* params, Variant* result, EXCEPINFO* excepInfo, UINT* argErr) const;

private:
    IID m_iid;
    std::span<const DispEntry> m_entries;
};

// Calls `dispid` on `target` with `args` in declaration order (they are copied into DISPPARAMS
// last to first). A put or putref passes its last argument as the named DISPID_PROPERTYPUT one.
HRESULT callDispatch(IDispatch* target, DISPID dispid, WORD flags, std::span<const Variant> args,
                     Variant* result = nullptr, EXCEPINFO* excepInfo = nullptr,
                     UINT* argErr = nullptr);
inline HRESULT callDispatch(IDispatch* target, DISPID dispid, WORD flags,
                            std::initializer_list<Variant> args, Variant* result = nullptr,
                            EXCEPINFO* excepInfo = nullptr, UINT* argErr = nullptr)
{
    return callDispatch(target, dispid, flags, std::span<const Variant>(args.begin(), args.size()),
                        result, excepInfo, argErr);
}

namespace internal {

// Plain values a variant carries in one union field.
template <class T>
struct ValueType;
template <VARTYPE V, class T, T Variant::*F>
struct ValueTypeOf {
    static constexpr VARTYPE vt = V;
    static T& ref(Variant& v) { return v.*F; }
};
template <>
struct ValueType<LONG> : ValueTypeOf<VT_I4, LONG, &Variant::lVal> {};
template <>
struct ValueType<SHORT> : ValueTypeOf<VT_BOOL, SHORT, &Variant::iVal> {};
template <>
struct ValueType<ULONG> : ValueTypeOf<VT_UI4, ULONG, &Variant::ulVal> {};
template <>
struct ValueType<float> : ValueTypeOf<VT_R4, float, &Variant::fltVal> {};
template <>
struct ValueType<double> : ValueTypeOf<VT_R8, double, &Variant::dblVal> {};
template <>
struct ValueType<LONGLONG> : ValueTypeOf<VT_I8, LONGLONG, &Variant::llVal> {};
template <>
struct ValueType<ULONGLONG> : ValueTypeOf<VT_UI8, ULONGLONG, &Variant::ullVal> {};
template <>
struct ValueType<BYTE> : ValueTypeOf<VT_UI1, BYTE, &Variant::bVal> {};
template <>
struct ValueType<CY> : ValueTypeOf<VT_CY, CY, &Variant::cyVal> {};
template <>
struct ValueType<Bstr> : ValueTypeOf<VT_BSTR, Bstr, &Variant::bstrVal> {};
template <>
struct ValueType<IDispatch*> : ValueTypeOf<VT_DISPATCH, IDispatch*, &Variant::pdispVal> {};
template <>
struct ValueType<IUnknown*> : ValueTypeOf<VT_UNKNOWN, IUnknown*, &Variant::punkVal> {};

template <class T>
concept PlainValue = requires
{
    ValueType<T>::vt;
};
template <class T>
concept OtherInterface =
    std::is_base_of_v<IUnknown, T> && !std::is_same_v<T, IUnknown> && !std::is_same_v<T, IDispatch>;

// Where a value of type T lives in a prepared variant: the caller's storage for a by-reference
// variant, else the variant's own field.
template <PlainValue T>
T* slot(Variant& v)
{
    return v.isByRef() ? static_cast<T*>(v.byref) : &ValueType<T>::ref(v);
}

// How one C++ parameter type is declared and taken from its prepared variant.
template <class T>
struct Arg; // a parameter type dispatch does not carry

template <PlainValue T>
struct Arg<T> {
    static constexpr VARTYPE vt = ValueType<T>::vt;
    Variant* v = nullptr;
    HRESULT init(Variant& x) { return v = &x, S_OK; }
    const T& get() { return *slot<T>(*v); }
    void finish(bool) {}
};
template <PlainValue T>
struct Arg<const T&> : Arg<T> {};
template <PlainValue T>
struct Arg<T*> {
    static constexpr VARTYPE vt = VT_BYREF | ValueType<T>::vt;
    Variant* v = nullptr;
    HRESULT init(Variant& x) { return v = &x, S_OK; }
    T* get() { return slot<T>(*v); }
    void finish(bool) {}
};

template <>
struct Arg<Variant> {
    static constexpr VARTYPE vt = VT_VARIANT;
    Variant* v = nullptr;
    HRESULT init(Variant& x) { return v = &x, S_OK; }
    const Variant& get() { return *v; }
    void finish(bool) {}
};
template <>
struct Arg<const Variant&> : Arg<Variant> {};
template <>
struct Arg<Variant*> {
    static constexpr VARTYPE vt = VT_BYREF | VT_VARIANT;
    Variant* v = nullptr;
    HRESULT init(Variant& x) { return v = &x, S_OK; }
    Variant* get() { return v->vt == (VT_BYREF | VT_VARIANT) ? v->pvarVal : v; }
    void finish(bool) {}
};

// An interface other than IDispatch/IUnknown: the object is asked for it.
template <OtherInterface I>
struct Arg<I*> {
    static constexpr VARTYPE vt = std::is_base_of_v<IDispatch, I> ? VT_DISPATCH : VT_UNKNOWN;
    ComPtr<I> p;
    HRESULT init(Variant& x)
    {
        IUnknown* u = x.vt == VT_DISPATCH ? static_cast<IUnknown*>(x.pdispVal) : x.punkVal;
        if (!u)
            return S_OK;
        return SUCCEEDED(u->QueryInterface(I::iid, p.putVoid())) ? S_OK : DISP_E_TYPEMISMATCH;
    }
    I* get() { return p.get(); }
    void finish(bool) {}
};
// An interface handed out: stored into the variant as IDispatch or IUnknown.
template <OtherInterface I>
struct Arg<I**> {
    using Stored = std::conditional_t<std::is_base_of_v<IDispatch, I>, IDispatch, IUnknown>;
    static constexpr VARTYPE vt = VT_BYREF | ValueType<Stored*>::vt;
    Variant* v = nullptr;
    I* out = nullptr;
    HRESULT init(Variant& x) { return v = &x, S_OK; }
    I** get() { return &out; }
    void finish(bool ok)
    {
        if (!ok) {
            if (out)
                out->Release();
            return;
        }
        Stored** dst = slot<Stored*>(*v);
        if (*dst)
            (*dst)->Release();
        *dst = out;
    }
};

template <class F>
struct MemberFn;
template <class C, class... A>
struct MemberFn<HRESULT (C::*)(A...)> {
    using Class = C;
    using Args = std::tuple<A...>;
    static constexpr int arity = sizeof...(A);
};

template <class Target, auto Fn, class... A, std::size_t... I>
HRESULT callMember(Target* self, Variant* const* args, int* badArg, std::tuple<A...>*,
                   std::index_sequence<I...>)
{
    std::tuple<Arg<A>...> in;
    int failed = -1;
    ((failed < 0 && FAILED(std::get<I>(in).init(*args[I])) ? void(failed = int(I)) : void()), ...);
    if (failed >= 0) {
        *badArg = failed;
        return DISP_E_TYPEMISMATCH;
    }
    HRESULT h = (self->*Fn)(std::get<I>(in).get()...);
    (std::get<I>(in).finish(SUCCEEDED(h)), ...);
    return h;
}

template <class Target, auto Fn>
HRESULT thunk(void* self, Variant* const* args, int* badArg)
{
    using M = MemberFn<decltype(Fn)>;
    return callMember<Target, Fn>(static_cast<Target*>(self), args, badArg,
                                  static_cast<typename M::Args*>(nullptr),
                                  std::make_index_sequence<M::arity>());
}

template <class Target, auto Fn>
constexpr DispEntry bind(DISPID dispid, std::u16string_view name, WORD kind)
{
    using M = MemberFn<decltype(Fn)>;
    static_assert(std::is_base_of_v<typename M::Class, Target>,
                  "the member must belong to the table's class or one of its bases");
    static_assert(M::arity <= kMaxDispParams, "too many parameters");
    DispEntry e;
    e.dispid = dispid;
    e.name = name;
    e.kind = kind;
    e.thunk = &thunk<Target, Fn>;
    e.target = &typeTag<Target>;
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        ((e.params[I].vt = Arg<std::tuple_element_t<I, typename M::Args>>::vt), ...);
    }
    (std::make_index_sequence<M::arity>());
    e.paramCount = M::arity;
    return e;
}

} // namespace internal

// Builds the entries of a table whose members are member functions of `Target` (the interface,
// or for a sink written without a vtable interface, the sink class itself).
template <class Target>
struct DispBuilder {
    template <auto Fn>
    static constexpr DispEntry method(DISPID dispid, std::u16string_view name)
    {
        return internal::bind<Target, Fn>(dispid, name, DISPATCH_METHOD);
    }
    // The last parameter is the [out, retval]; any before it are the property's index arguments.
    template <auto Fn>
    static constexpr DispEntry get(DISPID dispid, std::u16string_view name)
    {
        DispEntry e = internal::bind<Target, Fn>(dispid, name, DISPATCH_PROPERTYGET);
        return e.withRetval();
    }
    // The last parameter is the value; any before it are the property's index arguments.
    template <auto Fn>
    static constexpr DispEntry put(DISPID dispid, std::u16string_view name)
    {
        static_assert(internal::MemberFn<decltype(Fn)>::arity > 0, "a put takes its value");
        return internal::bind<Target, Fn>(dispid, name, DISPATCH_PROPERTYPUT);
    }
    template <auto Fn>
    static constexpr DispEntry putref(DISPID dispid, std::u16string_view name)
    {
        static_assert(internal::MemberFn<decltype(Fn)>::arity > 0, "a putref takes its value");
        return internal::bind<Target, Fn>(dispid, name, DISPATCH_PROPERTYPUTREF);
    }
};

} // namespace plat::com
