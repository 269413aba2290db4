// SPDX-License-Identifier: MIT
#include "platform/com/connectionpoint.h"

#include <array>
#include <new>

#include "platform/com/enumvariant.h"

namespace plat::com {

namespace {

struct Connection {
    ComPtr<IUnknown> sink;
    DWORD cookie = 0;
};
void copyConnection(const Connection& from, CONNECTDATA& to)
{
    to.pUnk = ComPtr<IUnknown>(from.sink).detach();
    to.dwCookie = from.cookie;
}
using ConnectionEnum =
    internal::SnapshotEnum<IEnumConnections, Connection, CONNECTDATA, &copyConnection>;

void copyPoint(const ComPtr<IConnectionPoint>& from, IConnectionPoint*& to)
{
    to = ComPtr<IConnectionPoint>(from).detach();
}
using EnumPoints = internal::SnapshotEnum<IEnumConnectionPoints, ComPtr<IConnectionPoint>,
                                          IConnectionPoint*, &copyPoint>;

// The locale events are fired with.
constexpr LCID kEventLocale = 1024;

} // namespace

ConnectionPoint::ConnectionPoint(IConnectionPointContainer* container, const IID& iid,
                                 const DispatchTable* events)
    : m_container(container)
    , m_iid(iid)
    , m_events(events)
{}

ConnectionPoint::~ConnectionPoint()
{
    *m_alive = false;
}

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid != IUnknown::iid && riid != IConnectionPoint::iid)
        return E_NOINTERFACE;
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

ULONG ConnectionPoint::AddRef()
{
    return m_container->AddRef();
}
ULONG ConnectionPoint::Release()
{
    return m_container->Release();
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid)
{
    if (!iid)
        return E_POINTER;
    *iid = m_iid;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out)
{
    if (!out)
        return E_POINTER;
    m_container->AddRef();
    *out = m_container;
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie)
{
    if (cookie)
        *cookie = 0;
    if (!sink || !cookie)
        return E_POINTER;
    void* itf = nullptr;
    if (FAILED(sink->QueryInterface(m_iid, &itf)) || !itf) {
        // An event interface is IDispatch under another name: a sink that only says IDispatch
        // is as good.
        itf = nullptr;
        if (!m_events || FAILED(sink->QueryInterface(IDispatch::iid, &itf)) || !itf)
            return CONNECT_E_CANNOTCONNECT;
    }
    Slot s;
    s.cookie = m_nextCookie++;
    if (m_nextCookie == 0)
        m_nextCookie = 1;
    s.reference = ComPtr<IUnknown>::adopt(static_cast<IUnknown*>(itf));
    s.sink = itf;
    if (m_events) {
        void* interest = nullptr;
        if (SUCCEEDED(sink->QueryInterface(IEventInterest::iid, &interest)) && interest)
            s.interest = ComPtr<IEventInterest>::adopt(static_cast<IEventInterest*>(interest));
    }
    *cookie = s.cookie;
    for (Slot& free : m_slots)
        if (free.cookie == 0) {
            free = std::move(s);
            return S_OK;
        }
    try {
        m_slots.push_back(std::move(s));
    } catch (const std::bad_alloc&) {
        *cookie = 0;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie)
{
    if (cookie == 0)
        return CONNECT_E_NOCONNECTION;
    for (Slot& s : m_slots)
        if (s.cookie == cookie) {
            // The sink is released only after the slot is free: its Release may call back.
            ComPtr<IUnknown> gone = std::move(s.reference);
            s = Slot();
            return S_OK;
        }
    return CONNECT_E_NOCONNECTION;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    try {
        auto list = std::make_shared<std::vector<Connection>>();
        for (const Slot& s : m_slots)
            if (s.cookie)
                list->push_back({s.reference, s.cookie});
        *out = makeObject<ConnectionEnum>(std::move(list)).detach();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

std::size_t ConnectionPoint::sinkCount() const
{
    std::size_t n = 0;
    for (const Slot& s : m_slots)
        n += s.cookie ? 1 : 0;
    return n;
}

bool ConnectionPoint::hears(const Slot& slot, DISPID dispid)
{
    return slot.cookie && (!slot.interest || slot.interest->ListensTo(dispid) == S_OK);
}

bool ConnectionPoint::listens(DISPID dispid) const
{
    for (const Slot& s : m_slots)
        if (hears(s, dispid))
            return true;
    return false;
}

bool ConnectionPoint::isAdvised(DWORD cookie) const
{
    for (const Slot& s : m_slots)
        if (s.cookie == cookie)
            return true;
    return false;
}

void ConnectionPoint::unadviseAll()
{
    std::vector<Slot> gone;
    gone.swap(m_slots);
}

void ConnectionPoint::visit(void (*call)(void* ctx, void* sink), void* ctx, const DISPID* only)
{
    // Walk a snapshot that holds its own references: sinks advised meanwhile wait for the next
    // call, sinks unadvised meanwhile are skipped but stay alive until their own call returns,
    // and a point destroyed by a sink stops the walk.
    struct Entry {
        DWORD cookie = 0;
        ComPtr<IUnknown> reference;
        void* sink = nullptr;
    };
    // A point has a sink or two: the snapshot of those lives on the stack, and only more go to
    // the heap. Events are fired at a high rate (one per link of a tree being read).
    constexpr std::size_t kInPlace = 4;
    std::array<Entry, kInPlace> near;
    std::vector<Entry> far;
    std::size_t count = 0;
    try {
        for (const Slot& s : m_slots) {
            if (only ? !hears(s, *only) : !s.cookie)
                continue;
            Entry e{s.cookie, s.reference, s.sink};
            if (count < kInPlace)
                near[count] = std::move(e);
            else
                far.push_back(std::move(e));
            ++count;
        }
    } catch (const std::bad_alloc&) {
        return; // no room for the snapshot: no one hears this event
    }
    if (count == 0)
        return;
    std::shared_ptr<bool> alive = m_alive;
    for (std::size_t i = 0; i < count; ++i) {
        const Entry& e = i < kInPlace ? near[i] : far[i - kInPlace];
        if (!*alive)
            return;
        if (!isAdvised(e.cookie))
            continue;
        // A sink is a host's code: one that throws has failed, like one that returns an error,
        // and the others still hear the event; the exception never reaches the firing object.
        try {
            call(ctx, e.sink);
        } catch (...) {
        }
    }
}

HRESULT ConnectionPoint::fire(DISPID dispid, std::span<const Variant> args)
{
    try {
        return fireEvent(dispid, args);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY; // the arguments could not be copied: no one was called
    }
}

HRESULT ConnectionPoint::fireEvent(DISPID dispid, std::span<const Variant> args)
{
    if (!m_events)
        return E_UNEXPECTED;
    const DispEntry* e = m_events->find(dispid, DISPATCH_METHOD);
    if (!e)
        return DISP_E_MEMBERNOTFOUND;
    const int n = e->paramCount;
    if (int(args.size()) > n)
        return DISP_E_BADPARAMCOUNT;
    // DISPPARAMS order: the last argument first.
    std::vector<Variant> rg(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        Variant& to = rg[std::size_t(n - 1 - i)];
        const VARTYPE vt = e->params[i].vt;
        if (i >= int(args.size())) {
            if (!e->params[i].optional)
                return DISP_E_BADPARAMCOUNT;
            to = Variant::missing();
        } else if (vt == VT_VARIANT || args[i].vt == vt) {
            to = args[i];
        } else if ((vt & VT_BYREF) || FAILED(VariantChangeType(&to, args[i], 0, vt))) {
            return DISP_E_TYPEMISMATCH;
        }
    }
    struct Call {
        DISPID dispid;
        const std::vector<Variant>* args;
    } c{dispid, &rg};
    visit(
        [](void* ctx, void* sink) {
            auto* c = static_cast<Call*>(ctx);
            std::vector<Variant> copy = *c->args;
            DISPPARAMS dp;
            dp.rgvarg = copy.data();
            dp.cArgs = UINT(copy.size());
            static_cast<IDispatch*>(sink)->Invoke(c->dispid, GUID_NULL, kEventLocale,
                                                  DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr);
        },
        &c, &dispid);
    return S_OK;
}

HRESULT ConnectionPointContainerImpl::EnumConnectionPoints(IEnumConnectionPoints** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    try {
        auto list = std::make_shared<std::vector<ComPtr<IConnectionPoint>>>();
        for (ConnectionPoint* p : m_points)
            list->emplace_back(p);
        *out = makeObject<EnumPoints>(std::move(list)).detach();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT ConnectionPointContainerImpl::FindConnectionPoint(REFIID iid, IConnectionPoint** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    for (ConnectionPoint* p : m_points)
        if (p->iid() == iid) {
            p->AddRef();
            *out = p;
            return S_OK;
        }
    return CONNECT_E_NOCONNECTION;
}

} // namespace plat::com
