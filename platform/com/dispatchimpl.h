// SPDX-License-Identifier: MIT
// IDispatch implemented from a dispatch table (dispatchtable.h).
//
//   class Widget : public plat::com::Object<
//                      Widget, plat::com::DispatchImpl<Widget, IWidget, kWidgetTable>> {
//   public:
//       HRESULT get_Count(LONG* count) override;   // IWidget's members, as usual
//       ...
//   };
//
// DispatchImpl sits in the object's interface list in place of the dual interface: it offers the
// interface (and IDispatch through it) and answers Invoke and GetIDsOfNames from the table. When a
// registered type library describes the table's interface (typeinfo.h), GetTypeInfoCount answers
// 1 and GetTypeInfo(0) that description; otherwise 0 and DISP_E_BADINDEX. A host's sink for an
// event interface is an EventSink, or a class of its own whose table binds the sink's member
// functions (DispBuilder<MySink>).
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchtable.h"
#include "platform/com/object.h"

namespace plat::com {

namespace internal {
HRESULT typeInfoCount(UINT* count);
HRESULT noTypeInfo(ITypeInfo** info);
// The registered description of `table`'s interface (typeinfo.cpp).
HRESULT tableTypeInfoCount(const DispatchTable& table, UINT* count);
HRESULT tableTypeInfo(const DispatchTable& table, UINT index, ITypeInfo** info);
} // namespace internal

template <class Derived, class Interface, const DispatchTable& Table>
class DispatchImpl : public Interface {
    static_assert(std::is_base_of_v<IDispatch, Interface>, "dispatch needs a dual interface");

public:
    // The object template reaches the interface and its bases through these.
    using Base = Interface;
    static constexpr IID iid = Interface::iid;

    static const DispatchTable& dispatchTable() { return Table; }

    HRESULT GetTypeInfoCount(UINT* count) override
    {
        return internal::tableTypeInfoCount(Table, count);
    }
    // The caller owns the reference.
    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override
    {
        return internal::tableTypeInfo(Table, index, info);
    }
    HRESULT GetIDsOfNames(REFIID riid, const DISPIDNAME* names, UINT count, LCID,
                          DISPID* ids) override
    {
        return Table.getIDsOfNames(riid, names, count, ids);
    }
    HRESULT Invoke(DISPID dispid, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                   Variant* result, EXCEPINFO* excepInfo, UINT* argErr) override
    {
        DispTarget t;
        t.ctx = this;
        t.resolve = &resolve;
        return Table.invoke(t, dispid, riid, flags, params, result, excepInfo, argErr);
    }

private:
    // The object a bound entry expects: the class itself or the interface or one of its bases.
    template <class I>
    static void* chain(Interface* self, const void* tag)
    {
        if (tag == &internal::typeTag<I>)
            return static_cast<I*>(self);
        if constexpr (requires { typename I::Base; })
            return chain<typename I::Base>(self, tag);
        else
            return nullptr;
    }
    static void* resolve(void* ctx, const void* tag)
    {
        auto* self = static_cast<DispatchImpl*>(ctx);
        if (tag == &internal::typeTag<Derived>)
            return static_cast<Derived*>(self);
        return chain<Interface>(self, tag);
    }
};

// A sink for an event interface built from its table: Invoke checks and converts the arguments
// against the table as for any dispatch call and hands them to the handler in declaration order;
// a by-reference argument arrives as a VT_BYREF variant the handler writes through (a Variant*
// parameter as the variant to change). The sink answers the event interface's IID and IDispatch.
// A dispatch id the table does not list answers DISP_E_MEMBERNOTFOUND.
//
// A sink made with the list of events its handler acts on says so (IEventInterest): its source
// then calls it for those alone, and need not build an event no sink acts on.
class EventSink : public Object<EventSink, IDispatch> {
public:
    using Handler = std::function<HRESULT(const DispEntry& event, std::span<Variant* const> args)>;

    // Hears every event of the table.
    EventSink(const DispatchTable& events, Handler handler);
    // Hears the events `heard` only.
    EventSink(const DispatchTable& events, std::span<const DISPID> heard, Handler handler);

    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID riid, const DISPIDNAME* names, UINT count, LCID,
                          DISPID* ids) override;
    HRESULT Invoke(DISPID dispid, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                   Variant* result, EXCEPINFO* excepInfo, UINT* argErr) override;

protected:
    HRESULT queryExtra(REFIID riid, void** ppv) override;

private:
    // The sink's IEventInterest, answered only by a sink that names its events; a part of the
    // sink, whose references are the sink's.
    class Interest final : public IEventInterest {
    public:
        explicit Interest(EventSink& sink)
            : m_sink(sink)
        {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override;
        ULONG AddRef() override { return m_sink.AddRef(); }
        ULONG Release() override { return m_sink.Release(); }
        HRESULT ListensTo(DISPID dispid) override;

    private:
        EventSink& m_sink;
    };

    static HRESULT call(void* ctx, const DispEntry& entry, Variant* const* args);

    const DispatchTable& m_events;
    Handler m_handler;
    bool m_hearsAll = true;
    std::vector<DISPID> m_heard;
    Interest m_interest{*this};
};

} // namespace plat::com
