// SPDX-License-Identifier: MIT
// Connection points: how an object calls its hosts back (events, notifications).
//
//   class Widget : public plat::com::Object<Widget, plat::com::DispatchImpl<...>,
//                                           plat::com::ConnectionPointContainerImpl> {
//   public:
//       Widget() { addConnectionPoint(&m_events); }
//       void fireChanged(LONG node, VARIANT_BOOL* cancel)
//       {
//           m_events.fire(5, {plat::com::Variant(node), plat::com::Variant::byRefBool(cancel)});
//           // *cancel now holds what the last sink left in it
//       }
//   private:
//       plat::com::ConnectionPoint m_events{this, kWidgetEventsIid, &kWidgetEventsTable};
//   };
//
// A point is part of the object that embeds it: its references are that object's, so a host
// holding the point keeps the object alive. Sinks connect with Advise and are called in slot
// order; a sink may unadvise itself or any other sink, or advise a new one, while an event is
// being fired: an unadvised sink is not called again, a new one first hears the next event.
#pragma once

#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/dispatchtable.h"

struct IConnectionPointContainer;

struct CONNECTDATA {
    IUnknown* pUnk = nullptr; // owned by whoever received it from Next
    DWORD dwCookie = 0;
};

struct IEnumConnections : IUnknown {
    QM_INTERFACE(IUnknown, "B196B287-BAB4-101A-B69C-00AA00341D07");
    virtual HRESULT Next(ULONG count, CONNECTDATA* out, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** out) = 0;
};

struct IConnectionPoint : IUnknown {
    QM_INTERFACE(IUnknown, "B196B286-BAB4-101A-B69C-00AA00341D07");
    // The outgoing interface this point calls.
    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    // The object that offers this point; the caller owns the reference.
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) = 0;
    // Connects `sink`, which must answer the outgoing interface (or, for an event interface,
    // IDispatch), and answers its cookie (from 1); CONNECT_E_CANNOTCONNECT when it answers
    // neither. The point holds a reference to the sink until Unadvise.
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
    // Disconnects the sink of `cookie`; CONNECT_E_NOCONNECTION for a cookie not in use.
    virtual HRESULT Unadvise(DWORD cookie) = 0;
    // The current connections, as a snapshot; the caller owns the enumerator.
    virtual HRESULT EnumConnections(IEnumConnections** out) = 0;
};

struct IEnumConnectionPoints : IUnknown {
    QM_INTERFACE(IUnknown, "B196B285-BAB4-101A-B69C-00AA00341D07");
    virtual HRESULT Next(ULONG count, IConnectionPoint** out, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** out) = 0;
};

// What a sink of an event interface may answer beside it: the events it acts on. A point calls
// such a sink for those events only, and an event no connected sink acts on is not built at all;
// a sink that does not answer it hears every event, as a sink always has.
struct IEventInterest : IUnknown {
    QM_INTERFACE(IUnknown, "302A4EA1-2FD5-4B4E-85AA-4C3593E67801");
    // S_OK when the sink acts on event `dispid`, S_FALSE when it would do nothing with it. The
    // answer for an event never changes while the sink is connected.
    virtual HRESULT ListensTo(DISPID dispid) = 0;
};

struct IConnectionPointContainer : IUnknown {
    QM_INTERFACE(IUnknown, "B196B284-BAB4-101A-B69C-00AA00341D07");
    // The object's points; the caller owns the enumerator.
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) = 0;
    // The point for outgoing interface `iid` (the caller owns the reference);
    // CONNECT_E_NOCONNECTION when the object has none.
    virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) = 0;
};

namespace plat::com {

// One outgoing interface of an object, embedded in it as a member.
class ConnectionPoint final : public IConnectionPoint {
public:
    // `container` is the embedding object. `events` is the table of an event interface (sinks
    // may then answer IDispatch only, and fire() is available); null for a vtable interface.
    ConnectionPoint(IConnectionPointContainer* container, const IID& iid,
                    const DispatchTable* events = nullptr);
    ~ConnectionPoint();
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    // IUnknown: the point answers IUnknown and IConnectionPoint; its references are the
    // container's.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) override;
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT Unadvise(DWORD cookie) override;
    HRESULT EnumConnections(IEnumConnections** out) override;

    const IID& iid() const { return m_iid; }
    std::size_t sinkCount() const;
    // True when a connected sink is to hear event `dispid`: one that acts on it, or one that does
    // not say which events it acts on (IEventInterest). An object may skip preparing an event no
    // one hears.
    bool listens(DISPID dispid) const;

    // Fires event `dispid` of the event table to every sink through Invoke (DISPATCH_METHOD),
    // synchronously, in slot order. `args` come in declaration order, each converted to its
    // declared type (by-reference ones must be of exactly that type); every sink gets a fresh
    // copy, so by-reference arguments carry what each sink writes to the next and to the
    // caller. A sink's failure (an error or an exception) does not stop the others. Answers S_OK,
    // or before calling anyone E_UNEXPECTED without an event table, DISP_E_MEMBERNOTFOUND for a
    // dispid the table lacks, DISP_E_BADPARAMCOUNT or DISP_E_TYPEMISMATCH for arguments that do
    // not fit, E_OUTOFMEMORY when they cannot be copied.
    HRESULT fire(DISPID dispid, std::span<const Variant> args = {});
    HRESULT fire(DISPID dispid, std::initializer_list<Variant> args)
    {
        return fire(dispid, std::span<const Variant>(args.begin(), args.size()));
    }

    // Calls `f(I*)` for every sink of a vtable outgoing interface I, with the same guarantees
    // as fire().
    template <class I, class F>
    void forEach(F&& f)
    {
        using Fn = std::remove_reference_t<F>;
        static_assert(std::is_base_of_v<IUnknown, I>);
        visit([](void* ctx, void* sink) { (*static_cast<Fn*>(ctx))(static_cast<I*>(sink)); }, &f,
              nullptr);
    }
    // The same for the sinks that are to hear event `dispid` (see listens()).
    template <class I, class F>
    void forEachListening(DISPID dispid, F&& f)
    {
        using Fn = std::remove_reference_t<F>;
        static_assert(std::is_base_of_v<IUnknown, I>);
        visit([](void* ctx, void* sink) { (*static_cast<Fn*>(ctx))(static_cast<I*>(sink)); }, &f,
              &dispid);
    }

    // Disconnects every sink (for an owner that goes away while hosts are still connected).
    void unadviseAll();

private:
    struct Slot {
        DWORD cookie = 0;           // 0: a free slot
        ComPtr<IUnknown> reference; // the sink, as the interface it answered
        void* sink = nullptr;       // the same pointer, untyped
        // The events the sink acts on, where it says (event interfaces only).
        ComPtr<IEventInterest> interest;
    };

    HRESULT fireEvent(DISPID dispid, std::span<const Variant> args);
    // `only`: the event whose listeners alone are called; null: every sink.
    void visit(void (*call)(void* ctx, void* sink), void* ctx, const DISPID* only);
    static bool hears(const Slot& slot, DISPID dispid);
    bool isAdvised(DWORD cookie) const;

    IConnectionPointContainer* m_container;
    IID m_iid;
    const DispatchTable* m_events;
    std::vector<Slot> m_slots;
    DWORD m_nextCookie = 1;
    // Cleared when the point is destroyed, which a sink may cause while it is being called.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// IConnectionPointContainer over the points an object embeds; list it in the object's
// interfaces and register each point from the constructor.
class ConnectionPointContainerImpl : public IConnectionPointContainer {
public:
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override;
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;

protected:
    // The point must live as long as the object (a member of it).
    void addConnectionPoint(ConnectionPoint* point) { m_points.push_back(point); }

private:
    std::vector<ConnectionPoint*> m_points;
};

} // namespace plat::com
