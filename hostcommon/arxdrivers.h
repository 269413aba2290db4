// SPDX-License-Identifier: MIT
// Late-bound calls into the tree-view control: the row that describes one dispatch member, the
// driver that calls members of an IDispatch by their rows, and the drivers of the control's three
// node collections.
//
//   qm::CArSelectedNodesDriver selection(arx.GetSelectedNodes());   // takes the reference
//   for (LONG i = 0; i < selection.GetCount(); ++i)
//       nodes.push_back(selection.GetItem(plat::com::Variant(i)));
//   selection.Clear();
//
// Every member raises plat::appfw::DispatchException when the call fails: the code is the one
// the object reported (its exception info's scode, else the HRESULT of Invoke), with its
// description and source. A driver with no dispatch pointer raises it with E_UNEXPECTED.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <QString>

#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"

namespace qm {

// One member of a dispatch interface as a wrapper calls it: the wrapper's member name, the
// dispatch id, the access kind (one DISPATCH_ flag), the result type (VT_EMPTY: none) and the
// parameter types in order (a put's value last).
struct DispatchCall {
    static constexpr int kMaxParams = 8;

    std::string_view member;
    DISPID dispid = DISPID_UNKNOWN;
    WORD kind = 0;
    VARTYPE result = VT_EMPTY;
    std::array<VARTYPE, kMaxParams> params{};
    int paramCount = 0;

    // The property or method name: the member name without its Get, Set or SetRef.
    constexpr std::string_view dispatchName() const
    {
        std::string_view prefix = kind == DISPATCH_PROPERTYGET      ? "Get"
                                  : kind == DISPATCH_PROPERTYPUT    ? "Set"
                                  : kind == DISPATCH_PROPERTYPUTREF ? "SetRef"
                                                                    : "";
        return member.substr(prefix.size());
    }
};

constexpr DispatchCall dispatchCall(std::string_view member, DISPID dispid, WORD kind,
                                    VARTYPE result, std::initializer_list<VARTYPE> params = {})
{
    DispatchCall c;
    c.member = member;
    c.dispid = dispid;
    c.kind = kind;
    c.result = result;
    if (params.size() > DispatchCall::kMaxParams)
        throw "too many parameters";
    for (VARTYPE t : params)
        c.params[c.paramCount++] = t;
    return c;
}

namespace internal {

// Calls `call` on `target` with `args` in declaration order (they are moved into DISPPARAMS last
// to first; a put passes its value as the named DISPID_PROPERTYPUT argument). Converts the
// result to the row's type. Throws DispatchException on failure, and with E_UNEXPECTED when
// `target` is null.
void invokeDispatch(IDispatch* target, const DispatchCall& call, std::span<plat::com::Variant> args,
                    plat::com::Variant* result);

// How one C++ argument type goes into a variant of its dispatch type. Outputs point at the
// caller's storage (or at a scratch value when the caller passed null).
template <class T>
struct DispArg;

template <class T, VARTYPE V>
struct DispValue {
    static constexpr VARTYPE vt = V;
    plat::com::Variant pack(T value)
    {
        plat::com::Variant v;
        v.vt = V;
        if constexpr (std::is_same_v<T, bool>)
            v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        else if constexpr (V == VT_I4)
            v.lVal = value;
        else if constexpr (V == VT_UI4)
            v.ulVal = value;
        else if constexpr (V == VT_UI8)
            v.ullVal = value;
        else if constexpr (V == VT_R4)
            v.fltVal = value;
        else
            v.dblVal = value;
        return v;
    }
    void finish() {}
};
template <>
struct DispArg<LONG> : DispValue<LONG, VT_I4> {};
template <>
struct DispArg<ULONG> : DispValue<ULONG, VT_UI4> {};
template <>
struct DispArg<ULONGLONG> : DispValue<ULONGLONG, VT_UI8> {};
template <>
struct DispArg<bool> : DispValue<bool, VT_BOOL> {};
template <>
struct DispArg<float> : DispValue<float, VT_R4> {};
template <>
struct DispArg<double> : DispValue<double, VT_R8> {};

template <>
struct DispArg<QString> {
    static constexpr VARTYPE vt = VT_BSTR;
    plat::com::Variant pack(const QString& s);
    void finish() {}
};
template <>
struct DispArg<IDispatch*> {
    static constexpr VARTYPE vt = VT_DISPATCH;
    plat::com::Variant pack(IDispatch* p) { return plat::com::Variant(p); }
    void finish() {}
};
template <>
struct DispArg<plat::com::Variant> {
    static constexpr VARTYPE vt = VT_VARIANT;
    plat::com::Variant pack(const plat::com::Variant& v) { return v; }
    void finish() {}
};
// An optional in/out VARIANT: null passes "missing".
template <>
struct DispArg<plat::com::Variant*> {
    static constexpr VARTYPE vt = VT_BYREF | VT_VARIANT;
    plat::com::Variant pack(plat::com::Variant* p)
    {
        return p ? plat::com::Variant::byRef(p) : plat::com::Variant::missing();
    }
    void finish() {}
};
template <class T, VARTYPE V>
struct DispOut {
    static constexpr VARTYPE vt = VT_BYREF | V;
    T scratch{};
    plat::com::Variant pack(T* p) { return plat::com::Variant::byRef(p ? p : &scratch); }
    void finish() {}
};
template <>
struct DispArg<LONG*> : DispOut<LONG, VT_I4> {};
template <>
struct DispArg<float*> : DispOut<float, VT_R4> {};
template <>
struct DispArg<double*> : DispOut<double, VT_R8> {};
// A BOOL output travels as a VARIANT_BOOL and is copied back after a successful call.
template <>
struct DispArg<bool*> {
    static constexpr VARTYPE vt = VT_BYREF | VT_BOOL;
    VARIANT_BOOL scratch = VARIANT_FALSE;
    bool* target = nullptr;
    plat::com::Variant pack(bool* p)
    {
        target = p;
        scratch = p && *p ? VARIANT_TRUE : VARIANT_FALSE;
        return plat::com::Variant::byRefBool(&scratch);
    }
    void finish()
    {
        if (target)
            *target = scratch != VARIANT_FALSE;
    }
};

// How a result variant (already of the row's type) becomes the C++ result.
template <class R>
struct DispResult;
template <>
struct DispResult<void> {
    static constexpr VARTYPE vt = VT_EMPTY;
};
template <>
struct DispResult<LONG> {
    static constexpr VARTYPE vt = VT_I4;
    static LONG take(plat::com::Variant& v) { return v.lVal; }
};
template <>
struct DispResult<ULONG> {
    static constexpr VARTYPE vt = VT_UI4;
    static ULONG take(plat::com::Variant& v) { return v.ulVal; }
};
template <>
struct DispResult<ULONGLONG> {
    static constexpr VARTYPE vt = VT_UI8;
    static ULONGLONG take(plat::com::Variant& v) { return v.ullVal; }
};
template <>
struct DispResult<bool> {
    static constexpr VARTYPE vt = VT_BOOL;
    static bool take(plat::com::Variant& v) { return v.boolVal != VARIANT_FALSE; }
};
template <>
struct DispResult<double> {
    static constexpr VARTYPE vt = VT_R8;
    static double take(plat::com::Variant& v) { return v.dblVal; }
};
template <>
struct DispResult<QString> {
    static constexpr VARTYPE vt = VT_BSTR;
    static QString take(plat::com::Variant& v);
};
template <>
struct DispResult<plat::com::ComPtr<IDispatch>> {
    static constexpr VARTYPE vt = VT_DISPATCH;
    static plat::com::ComPtr<IDispatch> take(plat::com::Variant& v)
    {
        return v.vt == VT_DISPATCH ? plat::com::ComPtr<IDispatch>(v.pdispVal) : nullptr;
    }
};
template <>
struct DispResult<plat::com::ComPtr<IUnknown>> {
    static constexpr VARTYPE vt = VT_UNKNOWN;
    static plat::com::ComPtr<IUnknown> take(plat::com::Variant& v)
    {
        return v.vt == VT_UNKNOWN ? plat::com::ComPtr<IUnknown>(v.punkVal) : nullptr;
    }
};

// Whether the C++ argument types are exactly the row's parameter types.
template <const DispatchCall& C, class... A>
consteval bool argumentsMatch()
{
    constexpr VARTYPE given[] = {DispArg<A>::vt..., VT_EMPTY};
    if (int(sizeof...(A)) != C.paramCount)
        return false;
    for (int i = 0; i < C.paramCount; ++i)
        if (given[i] != C.params[i])
            return false;
    return true;
}

template <const DispatchCall& C, class R, class... A, std::size_t... I>
R invokeTyped(IDispatch* target, std::index_sequence<I...>, A... args)
{
    static_assert(DispResult<R>::vt == C.result, "the result type must be the row's");
    static_assert(argumentsMatch<C, A...>(), "the argument types must be the row's");
    std::tuple<DispArg<A>...> in;
    std::array<plat::com::Variant, sizeof...(A) + 1> packed{std::get<I>(in).pack(args)...};
    plat::com::Variant result;
    invokeDispatch(target, C, std::span<plat::com::Variant>(packed.data(), sizeof...(A)), &result);
    (std::get<I>(in).finish(), ...);
    if constexpr (!std::is_void_v<R>)
        return DispResult<R>::take(result);
}

} // namespace internal

// Calls members of an object through its IDispatch, each by its row. Holds one reference to
// the object and releases it when destroyed.
class DispatchDriver {
public:
    DispatchDriver() = default;
    // Attaches to `dispatch` (null: nothing attached).
    explicit DispatchDriver(plat::com::ComPtr<IDispatch> dispatch)
        : m_dispatch(std::move(dispatch))
    {}

    // Releases what was attached and holds `dispatch` instead.
    void attachDispatch(plat::com::ComPtr<IDispatch> dispatch) { m_dispatch = std::move(dispatch); }
    // Releases the reference; later calls raise E_UNEXPECTED.
    void releaseDispatch() { m_dispatch = nullptr; }
    // The object, or null; the driver keeps its own reference.
    IDispatch* dispatch() const { return m_dispatch.get(); }
    bool isAttached() const { return bool(m_dispatch); }

protected:
    // Calls the row `C` with `args`, whose C++ types must match the row's parameter types
    // exactly; R matches the row's result type.
    template <const DispatchCall& C, class R = void, class... A>
    R invoke(A... args) const
    {
        return internal::invokeTyped<C, R, A...>(m_dispatch.get(), std::index_sequence_for<A...>(),
                                                 args...);
    }

private:
    plat::com::ComPtr<IDispatch> m_dispatch;
};

namespace internal {

// The members that the selected and the spotlighted nodes share, with the same dispatch ids.
class NodeListDriver : public DispatchDriver {
public:
    using DispatchDriver::DispatchDriver;

    // The rows every member calls.
    static std::span<const DispatchCall* const> dispatchCalls();

    // Appends the node (a member moves to the end), with an optional key string.
    void Add(LONG node, const plat::com::Variant& key = plat::com::Variant::missing());
    // The number of nodes.
    LONG GetCount() const;
    // Whether the node is in the list; putting true adds it (once), false removes it.
    bool GetIsItem(LONG node) const;
    void SetIsItem(LONG node, bool isItem);
    // The node at a 0-based position (or under a key string); put replaces that node.
    LONG GetItem(const plat::com::Variant& index) const;
    void SetItem(const plat::com::Variant& index, LONG node);
    // Removes the item at a position or under a key.
    void Remove(const plat::com::Variant& index);
    // Empties the list.
    void Clear();
    // An enumerator of VARIANT node ids in list order; the caller owns the reference.
    plat::com::ComPtr<IUnknown> Get_NewEnum() const;
};

} // namespace internal

// The control's selected nodes (IArSelectedNodes), attached to what CArX::GetSelectedNodes
// answers.
class CArSelectedNodesDriver : public internal::NodeListDriver {
public:
    using NodeListDriver::NodeListDriver;
};

// The control's spotlighted nodes (IArSpotlightedNodes), attached to what
// CArX::GetSpotlightedNodes answers.
class CArSpotlightedNodesDriver : public internal::NodeListDriver {
public:
    using NodeListDriver::NodeListDriver;
};

// The surrogate nodes (IArSurrogateNodes): leaves that stand for a subtree kept at an external
// URL. Attached to what CArX::GetSurrogateNodes answers.
class CArSurrogateNodesDriver : public DispatchDriver {
public:
    using DispatchDriver::DispatchDriver;

    // The rows every member calls.
    static std::span<const DispatchCall* const> dispatchCalls();

    // Adds or replaces the node's entry (the node must be a leaf).
    void Add(LONG node, const QString& externalUrl, LONG flags,
             const plat::com::Variant& key = plat::com::Variant::missing());
    LONG GetCount() const;
    // Whether the node has an entry (read-only).
    bool GetIsItem(LONG node) const;
    LONG GetItem(const plat::com::Variant& index) const;
    void SetItem(const plat::com::Variant& index, LONG node);
    void Remove(const plat::com::Variant& index);
    void Clear();
    // The entry's URL and flags; the control's "bad index" when the node has none.
    QString GetExternalURL(LONG node) const;
    void SetExternalURL(LONG node, const QString& url);
    LONG GetExternalFlags(LONG node) const;
    void SetExternalFlags(LONG node, LONG flags);
    // An enumerator of VARIANT node ids; the caller owns the reference.
    plat::com::ComPtr<IUnknown> Get_NewEnum() const;
};

} // namespace qm
