// SPDX-License-Identifier: MIT
#include "platform/com/dispatchtable.h"

#include <new>
#include <vector>

#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"

namespace plat::com {

namespace {

char16_t fold(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool sameName(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

// Position of `name` in a comma-separated list, or -1.
int argIndex(std::u16string_view list, std::u16string_view name)
{
    int i = 0;
    while (!list.empty()) {
        std::size_t comma = list.find(u',');
        std::u16string_view item = list.substr(0, comma);
        if (sameName(item, name))
            return i;
        if (comma == std::u16string_view::npos)
            break;
        list.remove_prefix(comma + 1);
        ++i;
    }
    return -1;
}

// A variant of type `vt` holding zero, a null string or a null interface.
Variant zeroOf(VARTYPE vt)
{
    switch (vt) {
    case VT_VARIANT:
        return Variant();
    case VT_BSTR:
        return Variant(Bstr());
    case VT_DISPATCH:
        return Variant(static_cast<IDispatch*>(nullptr));
    case VT_UNKNOWN:
        return Variant(static_cast<IUnknown*>(nullptr));
    default: {
        Variant v;
        v.vt = vt;
        return v;
    }
    }
}

// A by-reference variant pointing at what `local` holds (the variant itself for VT_VARIANT).
Variant refTo(Variant& local, VARTYPE base)
{
    Variant r;
    r.vt = VT_BYREF | base;
    r.byref = base == VT_VARIANT ? static_cast<void*>(&local) : static_cast<void*>(&local.llVal);
    return r;
}

bool isOmitted(const Variant& v)
{
    return v.isMissing();
}

// Which rgvarg element feeds each parameter, or -1.
HRESULT mapArguments(const DispEntry& e, const DISPPARAMS& dp, std::array<int, kMaxDispParams>& at,
                     UINT* argErr)
{
    at.fill(-1);
    const bool isPut = e.isPut();
    const int named = int(dp.cNamedArgs);
    const int positional = int(dp.cArgs) - named;
    bool valueNamed = false;
    for (int j = 0; j < named; ++j)
        valueNamed = valueNamed || (isPut && dp.rgdispidNamedArgs[j] == DISPID_PROPERTYPUT);
    // A put's value comes as the named DISPID_PROPERTYPUT argument; a caller that passes it as
    // the last positional one is understood too.
    const int slots = isPut && valueNamed ? e.paramCount - 1 : e.paramCount;
    if (positional > slots)
        return DISP_E_BADPARAMCOUNT;
    for (int i = 0; i < positional; ++i) {
        int param = i;
        if (isPut && !valueNamed && i == positional - 1)
            param = e.paramCount - 1;
        else if (isPut && !valueNamed && i >= e.paramCount - 1)
            return DISP_E_BADPARAMCOUNT;
        at[param] = int(dp.cArgs) - 1 - i;
    }
    for (int j = 0; j < named; ++j) {
        DISPID id = dp.rgdispidNamedArgs[j];
        int param = isPut && id == DISPID_PROPERTYPUT ? e.paramCount - 1 : int(id);
        if (param < 0 || param >= e.paramCount || at[param] >= 0 ||
            (isPut && id != DISPID_PROPERTYPUT && param == e.paramCount - 1)) {
            if (argErr)
                *argErr = UINT(j);
            return DISP_E_PARAMNOTFOUND;
        }
        at[param] = j;
    }
    return S_OK;
}

void fillException(EXCEPINFO* x, HRESULT h, ErrorRecord& e)
{
    *x = EXCEPINFO();
    x->bstrSource = std::move(e.source);
    x->bstrDescription = std::move(e.description);
    x->bstrHelpFile = std::move(e.helpFile);
    x->dwHelpContext = e.helpContext;
    x->scode = h;
}

} // namespace

const DispEntry* DispatchTable::find(DISPID dispid, WORD kind) const
{
    for (const DispEntry& e : m_entries)
        if (e.dispid == dispid && e.kind == kind)
            return &e;
    return nullptr;
}

const DispEntry* DispatchTable::find(std::u16string_view name) const
{
    for (const DispEntry& e : m_entries)
        if (sameName(e.name, name))
            return &e;
    return nullptr;
}

WORD DispatchTable::kinds(DISPID dispid) const
{
    WORD k = 0;
    for (const DispEntry& e : m_entries)
        if (e.dispid == dispid)
            k |= e.kind;
    return k;
}

WORD DispatchTable::putKindForLoad(DISPID dispid) const
{
    WORD k = kinds(dispid);
    if (k & DISPATCH_PROPERTYPUTREF)
        return DISPATCH_PROPERTYPUTREF;
    return k & DISPATCH_PROPERTYPUT;
}

HRESULT DispatchTable::getIDsOfNames(REFIID riid, const DISPIDNAME* names, UINT count,
                                     DISPID* ids) const
{
    if (riid != GUID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids)
        return E_POINTER;
    if (count == 0)
        return E_INVALIDARG;
    const DispEntry* member = names[0] ? find(Bstr(names[0]).view()) : nullptr;
    if (!member) {
        for (UINT i = 0; i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    ids[0] = member->dispid;
    HRESULT h = S_OK;
    for (UINT i = 1; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        std::u16string_view name = names[i] ? std::u16string_view(names[i]) : u"";
        // Any accessor of the member may carry the names (a get and its put share them).
        for (const DispEntry& e : m_entries) {
            int at = e.dispid == member->dispid ? argIndex(e.argNames, name) : -1;
            if (at >= 0) {
                ids[i] = at;
                break;
            }
        }
        if (ids[i] == DISPID_UNKNOWN)
            h = DISP_E_UNKNOWNNAME;
    }
    return h;
}

namespace {

HRESULT invokeEntry(const DispatchTable& table, const DispTarget& target, DISPID dispid,
                    REFIID riid, WORD flags, DISPPARAMS* dp, Variant* result, EXCEPINFO* excepInfo,
                    UINT* argErr)
{
    if (riid != GUID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!dp)
        return E_POINTER;
    if (dp->cNamedArgs > dp->cArgs || (dp->cArgs && !dp->rgvarg) ||
        (dp->cNamedArgs && !dp->rgdispidNamedArgs))
        return E_INVALIDARG;

    // A caller that cannot tell a method from a property get passes both flags.
    const DispEntry* e = nullptr;
    for (WORD k :
         {DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUTREF, DISPATCH_PROPERTYPUT})
        if (!e && (flags & k))
            e = table.find(dispid, k);
    if (!e)
        return DISP_E_MEMBERNOTFOUND;
    void* self = nullptr;
    if (e->thunk) {
        self = target.resolve ? target.resolve(target.ctx, e->target) : nullptr;
        if (!self)
            return E_UNEXPECTED; // a table bound to a class this object is not
    } else if (!target.unbound) {
        return DISP_E_MEMBERNOTFOUND;
    }

    std::array<int, kMaxDispParams> at;
    if (HRESULT h = mapArguments(*e, *dp, at, argErr); FAILED(h))
        return h;
    bool anyNamed = dp->cNamedArgs != 0;
    for (int i = 0; i < e->paramCount; ++i) {
        if (e->params[i].optional)
            continue;
        if (at[i] < 0)
            return !anyNamed && int(dp->cArgs) < e->requiredCount() ? DISP_E_BADPARAMCOUNT
                                                                    : DISP_E_PARAMNOTOPTIONAL;
        if (isOmitted(dp->rgvarg[at[i]]))
            return DISP_E_PARAMNOTOPTIONAL;
    }

    // Each parameter gets a variant of its declared type. Values of the right type are used
    // where they lie; others are converted into `local`. By-reference parameters always reach
    // the member as VT_BYREF variants (`ref`), pointing at the caller's storage when the caller
    // passed exactly that type and at `local` otherwise; a local that stands for the caller's
    // by-reference variant is copied back after the call (`back`).
    std::array<Variant, kMaxDispParams + 1> local;
    std::array<Variant, kMaxDispParams + 1> ref;
    std::array<Variant*, kMaxDispParams + 1> args{};
    std::array<Variant*, kMaxDispParams> back{};
    auto mismatch = [&](int i) {
        if (argErr)
            *argErr = UINT(at[i]);
        return DISP_E_TYPEMISMATCH;
    };
    for (int i = 0; i < e->paramCount; ++i) {
        const VARTYPE vt = e->params[i].vt;
        const VARTYPE base = vt & ~VT_BYREF;
        Variant* a = at[i] >= 0 ? &dp->rgvarg[at[i]] : nullptr;
        if (!a || isOmitted(*a)) {
            // An omitted argument: a VARIANT parameter sees it as missing, a typed one gets
            // zero; anything the member writes back goes nowhere.
            local[i] = base == VT_VARIANT ? Variant::missing() : zeroOf(base);
            if (vt & VT_BYREF) {
                ref[i] = refTo(local[i], base);
                args[i] = &ref[i];
            } else {
                args[i] = &local[i];
            }
        } else if (vt == VT_VARIANT) {
            args[i] = a->vt == (VT_BYREF | VT_VARIANT) && a->pvarVal ? a->pvarVal : a;
        } else if (vt == (VT_BYREF | VT_VARIANT)) {
            if (a->isByRef()) {
                args[i] = a; // a reference of any type: the member writes through it
            } else {
                local[i] = *a;
                ref[i] = refTo(local[i], VT_VARIANT);
                args[i] = &ref[i];
            }
        } else if (vt & VT_BYREF) {
            if (a->vt == vt) {
                args[i] = a;
                continue;
            }
            const Variant* from = a;
            if (a->vt == (VT_BYREF | VT_VARIANT)) {
                from = a->pvarVal;
                back[i] = a->pvarVal;
            } else if (a->isByRef()) {
                return mismatch(i);
            }
            if (!from || FAILED(VariantChangeType(&local[i], *from, 0, base)))
                return mismatch(i);
            ref[i] = refTo(local[i], base);
            args[i] = &ref[i];
        } else if (a->vt == vt) {
            args[i] = a;
        } else {
            if (FAILED(VariantChangeType(&local[i], *a, 0, vt)))
                return mismatch(i);
            args[i] = &local[i];
        }
    }
    const int n = e->paramCount;
    if (e->retval != VT_EMPTY) {
        local[n] = zeroOf(e->retval);
        ref[n] = refTo(local[n], e->retval);
        args[n] = &ref[n];
    }
    if (result)
        result->clear();

    // Whatever the thread still holds belongs to an earlier call.
    clearErrorInfo();
    HRESULT h;
    if (e->thunk) {
        int bad = -1;
        h = e->thunk(self, args.data(), &bad);
        if (bad >= 0 && bad < n) {
            if (argErr)
                *argErr = UINT(at[bad]);
            return h;
        }
    } else {
        h = target.unbound(target.ctx, *e, args.data());
    }
    if (FAILED(h)) {
        ErrorRecord info;
        if (excepInfo && takeErrorInfo(info)) {
            fillException(excepInfo, h, info);
            return DISP_E_EXCEPTION;
        }
        return h;
    }
    for (int i = 0; i < n; ++i)
        if (back[i])
            *back[i] = std::move(local[i]);
    if (e->retval != VT_EMPTY && result)
        *result = std::move(local[n]);
    return h;
}

} // namespace

HRESULT DispatchTable::invoke(const DispTarget& target, DISPID dispid, REFIID riid, WORD flags,
                              DISPPARAMS* dp, Variant* result, EXCEPINFO* excepInfo,
                              UINT* argErr) const
{
    // Invoke is where callers in other modules (hosts, scripts, event sources) meet members
    // written in C++: an exception thrown by a member, a host's event handler or a conversion
    // that runs out of memory becomes an HRESULT here and never unwinds into the caller.
    try {
        return invokeEntry(*this, target, dispid, riid, flags, dp, result, excepInfo, argErr);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT callDispatch(IDispatch* target, DISPID dispid, WORD flags, std::span<const Variant> args,
                     Variant* result, EXCEPINFO* excepInfo, UINT* argErr)
{
    if (!target)
        return E_POINTER;
    std::vector<Variant> rg(args.rbegin(), args.rend());
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS dp;
    dp.rgvarg = rg.data();
    dp.cArgs = UINT(rg.size());
    if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && !rg.empty()) {
        dp.rgdispidNamedArgs = &putId;
        dp.cNamedArgs = 1;
    }
    return target->Invoke(dispid, GUID_NULL, 0, flags, &dp, result, excepInfo, argErr);
}

namespace internal {

HRESULT typeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT noTypeInfo(ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    return DISP_E_BADINDEX;
}

} // namespace internal

EventSink::EventSink(const DispatchTable& events, Handler handler)
    : m_events(events)
    , m_handler(std::move(handler))
{}

EventSink::EventSink(const DispatchTable& events, std::span<const DISPID> heard, Handler handler)
    : m_events(events)
    , m_handler(std::move(handler))
    , m_hearsAll(false)
    , m_heard(heard.begin(), heard.end())
{}

HRESULT EventSink::Interest::QueryInterface(REFIID riid, void** ppv)
{
    return m_sink.QueryInterface(riid, ppv);
}

HRESULT EventSink::Interest::ListensTo(DISPID dispid)
{
    for (const DISPID d : m_sink.m_heard)
        if (d == dispid)
            return S_OK;
    return S_FALSE;
}

HRESULT EventSink::GetTypeInfoCount(UINT* count)
{
    return internal::typeInfoCount(count);
}

HRESULT EventSink::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    return internal::noTypeInfo(info);
}

HRESULT EventSink::GetIDsOfNames(REFIID riid, const DISPIDNAME* names, UINT count, LCID,
                                 DISPID* ids)
{
    return m_events.getIDsOfNames(riid, names, count, ids);
}

HRESULT EventSink::Invoke(DISPID dispid, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                          Variant* result, EXCEPINFO* excepInfo, UINT* argErr)
{
    DispTarget t;
    t.ctx = this;
    t.unbound = &call;
    return m_events.invoke(t, dispid, riid, flags, params, result, excepInfo, argErr);
}

HRESULT EventSink::queryExtra(REFIID riid, void** ppv)
{
    if (riid == IEventInterest::iid && !m_hearsAll) {
        *ppv = static_cast<IEventInterest*>(&m_interest);
        AddRef();
        return S_OK;
    }
    if (riid != m_events.iid())
        return E_NOINTERFACE;
    // An event interface is IDispatch's vtable under another name.
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
}

HRESULT EventSink::call(void* ctx, const DispEntry& entry, Variant* const* args)
{
    auto* self = static_cast<EventSink*>(ctx);
    if (!self->m_handler)
        return S_OK;
    int n = entry.paramCount + (entry.retval != VT_EMPTY ? 1 : 0);
    return self->m_handler(entry, std::span<Variant* const>(args, std::size_t(n)));
}

} // namespace plat::com
