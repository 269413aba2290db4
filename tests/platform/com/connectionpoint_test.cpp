// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchimpl.h"
#include "tests/platform/com/testdispatch.h"

namespace {

using plat::com::ComPtr;
using plat::com::ConnectionPoint;
using plat::com::DispEntry;
using plat::com::EventSink;
using plat::com::makeObject;
using plat::com::Variant;

// Connects sinks to the two connection points of a Source and checks who is called, in what order
// and with what arguments. The events point has a dispatch table, so fire checks the arguments
// against the entry for the event id before it calls the sinks in slot order; the callbacks point
// has none and is walked with forEach through ICallback. Logs and reference counts show that sinks
// may fail, throw, disconnect or destroy the source in the middle of a walk. Sink handlers capture
// the locals of their test by reference, so they must not be fired once the test has returned.
struct ICallback : IUnknown {
    QM_INTERFACE(IUnknown, "6B1C2A10-0000-4000-8000-000000000103");
    virtual HRESULT Ping(LONG n) = 0;
};

constexpr IID kEventsIid = plat::com::guid("6B1C2A10-0000-4000-8000-000000000104");
// Event 15 takes a LONG by reference, through which a sink can answer; event 182 takes a LONG and
// a boolean by value.
constexpr DispEntry kEventEntries[] = {
    plat::com::dispEvent(15, u"BeforeLabelEdit", {VT_BYREF | VT_I4}),
    plat::com::dispEvent(182, u"NodeSelected", {VT_I4, VT_BOOL}),
};
constexpr plat::com::DispatchTable kEvents{kEventsIid, kEventEntries};

class Source : public plat::com::Object<Source, plat::com::ConnectionPointContainerImpl> {
public:
    Source()
    {
        // EnumConnectionPoints lists the points in the order they are added here, and the lookup
        // test expects callbacks second.
        addConnectionPoint(&events);
        addConnectionPoint(&callbacks);
    }
    ConnectionPoint events{this, kEventsIid, &kEvents};
    // Without a dispatch table this point accepts only sinks that offer ICallback itself, and fire
    // on it answers E_UNEXPECTED.
    ConnectionPoint callbacks{this, ICallback::iid};
};

class Callback : public plat::com::Object<Callback, ICallback> {
public:
    std::function<void(LONG)> onPing;
    // The handler has to be set before the first Ping, since calling an empty std::function
    // throws. Nothing is caught here, so what the handler throws reaches the caller.
    HRESULT Ping(LONG n) override { return onPing(n), S_OK; }
};

using Handler = EventSink::Handler;
// Names no event ids, so the sink hears every event in the table.
ComPtr<EventSink> sink(Handler h)
{
    return makeObject<EventSink>(kEvents, std::move(h));
}

// If the connection fails, the check is recorded and 0 comes back, which is never the cookie of a
// connection.
DWORD advise(ConnectionPoint& p, IUnknown* s)
{
    DWORD cookie = 0;
    EXPECT_EQ(p.Advise(s, &cookie), S_OK);
    return cookie;
}

TEST(ConnectionPoint, AdviseUnadviseAndLookup)
{
    auto src = makeObject<Source>();
    ComPtr<IConnectionPoint> cp;
    ASSERT_EQ(src->FindConnectionPoint(kEventsIid, cp.put()), S_OK);
    EXPECT_EQ(cp.get(), &src->events);
    IConnectionPoint* none = nullptr;
    EXPECT_EQ(src->FindConnectionPoint(IDispatch::iid, &none), CONNECT_E_NOCONNECTION);
    ComPtr<IConnectionPointContainer> back;
    ASSERT_EQ(cp->GetConnectionPointContainer(back.put()), S_OK);
    EXPECT_TRUE(plat::com::sameObject(back.get(), src->identity()));

    auto full = sink(nullptr);
    auto bare = makeObject<qmtest::BareDispatch>(); // IDispatch only
    auto plain = makeObject<qmtest::PlainObject>();
    DWORD c = 0;
    EXPECT_EQ(cp->Advise(full.get(), &c), S_OK);
    EXPECT_EQ(c, 1u);
    // This sink does not know the event interface, but a point with a dispatch table also accepts
    // plain IDispatch.
    EXPECT_EQ(cp->Advise(bare.get(), &c), S_OK);
    EXPECT_EQ(c, 2u);
    EXPECT_EQ(cp->Advise(plain.get(), &c), CONNECT_E_CANNOTCONNECT);
    // A refused Advise clears the cookie instead of leaving the 2 from the call before.
    EXPECT_EQ(c, 0u);
    // A vtable interface has no IDispatch fallback.
    EXPECT_EQ(src->callbacks.Advise(bare.get(), &c), CONNECT_E_CANNOTCONNECT);

    ComPtr<IEnumConnections> en;
    ASSERT_EQ(cp->EnumConnections(en.put()), S_OK);
    CONNECTDATA cd[3];
    ULONG got = 0;
    // Three are asked for and two are connected, so the answer is S_FALSE with a count of 2.
    EXPECT_EQ(en->Next(3, cd, &got), S_FALSE);
    ASSERT_EQ(got, 2u);
    EXPECT_EQ(cd[0].dwCookie, 1u);
    EXPECT_TRUE(plat::com::sameObject(cd[1].pUnk, bare.get()));
    // Next hands out a reference with each entry, and the caller has to release it; one kept here
    // would upset the count checked below.
    cd[0].pUnk->Release();
    cd[1].pUnk->Release();
    en = nullptr;

    EXPECT_EQ(cp->Unadvise(1), S_OK);
    EXPECT_EQ(cp->Unadvise(1), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(cp->Unadvise(0), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(cp->Unadvise(77), CONNECT_E_NOCONNECTION);
    // Only the pointer in this test is left, so Unadvise has released the point's own reference.
    EXPECT_EQ(qmtest::refs(full.get()), 1u);
    // Cookies are never handed out twice, though the slot is reused.
    EXPECT_EQ(advise(src->events, full.get()), 3u);

    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(src->EnumConnectionPoints(points.put()), S_OK);
    IConnectionPoint* p[2] = {};
    EXPECT_EQ(points->Next(2, p, nullptr), S_OK);
    IID second;
    p[1]->GetConnectionInterface(&second);
    EXPECT_EQ(second, ICallback::iid);
    p[0]->Release();
    p[1]->Release();

    // The point's references are the object's: the point alone keeps it alive.
    src = nullptr;
    back = nullptr;
    points = nullptr;
    // The source still works although cp is the last pointer to it. Cookie 3 is the second
    // connection of the same sink.
    EXPECT_EQ(cp->Unadvise(3), S_OK);
}

TEST(ConnectionPoint, FiresToEverySinkAndReadsByReferenceAnswers)
{
    auto src = makeObject<Source>();
    std::vector<std::string> log;
    // Connected first, so its failure would keep the others from being called if the walk stopped
    // at errors.
    auto failing = sink([&](const DispEntry&, auto) { return log.push_back("fail"), E_FAIL; });
    auto a = sink([&](const DispEntry& e, std::span<Variant* const> args) {
        if (e.dispid == 15)
            *args[0]->plVal = 1;
        else
            log.push_back("a:" + std::to_string(args[1]->vt) + "," +
                          std::to_string(args[1]->boolVal));
        return S_OK;
    });
    auto b = sink([&](const DispEntry& e, std::span<Variant* const> args) {
        if (e.dispid == 15)
            log.push_back("b sees " + std::to_string(*args[0]->plVal));
        return S_OK;
    });
    // With nobody connected the event still succeeds, and the null pointer is not followed because
    // no sink runs.
    EXPECT_EQ(src->events.fire(15, {Variant::byRef(static_cast<LONG*>(nullptr))}), S_OK); // none
    advise(src->events, failing.get());
    advise(src->events, a.get());
    advise(src->events, b.get());

    LONG cancel = 0;
    // The failure of the first sink does not show in the answer.
    EXPECT_EQ(src->events.fire(15, {Variant::byRef(&cancel)}), S_OK);
    EXPECT_EQ(cancel, 1);
    // The boolean goes out as VT_BOOL even when given as a number.
    EXPECT_EQ(src->events.fire(182, {Variant(LONG(3)), Variant(LONG(1))}), S_OK);
    // For event 15 the failing sink logs, a sets cancel to 1 without logging, and b then reads
    // that 1. For event 182 the failing sink logs and a sees type 11, VT_BOOL, with the given 1
    // turned into -1, VARIANT_TRUE; b ignores it.
    EXPECT_EQ(log, (std::vector<std::string>{"fail", "b sees 1", "fail", "a:11,-1"}));

    log.clear();
    EXPECT_EQ(src->events.fire(99), DISP_E_MEMBERNOTFOUND);
    // Event 15 wants a reference, so a plain value is refused. As the empty log shows, bad calls
    // are turned down before any sink hears of them.
    EXPECT_EQ(src->events.fire(15, {Variant(LONG(0))}), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(src->events.fire(15, {Variant::byRef(&cancel), Variant(LONG(0))}),
              DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(src->events.fire(182, {Variant(LONG(1))}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(src->callbacks.fire(15), E_UNEXPECTED);
    EXPECT_TRUE(log.empty());
    src->events.unadviseAll();
}

// A sink that names the events it acts on is called for those alone, in slot order among the
// others; a sink that names none hears everything. The point answers whether anyone hears an
// event at all, so a source can skip building one no one acts on. Six sinks: more than the walk
// keeps on the stack.
TEST(ConnectionPoint, SinksThatNameTheirEventsHearOnlyThose)
{
    auto src = makeObject<Source>();
    std::vector<std::string> log;
    auto logger = [&](std::string name) {
        // The name is captured by copy because the parameter is gone once logger returns.
        return [&log, name](const DispEntry& e, auto) {
            return log.push_back(name + ":" + std::to_string(e.dispid)), S_OK;
        };
    };
    static constexpr DISPID kSelected[] = {182};
    static constexpr DISPID kNothing[] = {7};
    EXPECT_FALSE(src->events.listens(15));
    auto selected = makeObject<EventSink>(kEvents, kSelected, logger("sel"));
    auto deaf = makeObject<EventSink>(kEvents, kNothing, logger("deaf"));
    advise(src->events, selected.get());
    advise(src->events, deaf.get());
    // Two sinks are connected by now, but neither names 15.
    EXPECT_FALSE(src->events.listens(15));
    EXPECT_TRUE(src->events.listens(182));
    std::vector<ComPtr<EventSink>> all;
    for (const char* name : {"a", "b", "c", "d"}) {
        all.push_back(sink(logger(name)));
        advise(src->events, all.back().get());
    }
    EXPECT_TRUE(src->events.listens(15));

    LONG cancel = 0;
    EXPECT_EQ(src->events.fire(15, {Variant::byRef(&cancel)}), S_OK);
    EXPECT_EQ(src->events.fire(182, {Variant(LONG(3)), Variant(LONG(1))}), S_OK);
    src->events.forEachListening<IDispatch>(182, [&](IDispatch*) { log.push_back("walk"); });
    // Event 15 reaches only the four sinks that name no events. Event 182 reaches those and sel,
    // which comes first because it was connected first, and the walk for 182 visits the same five.
    EXPECT_EQ(log,
              (std::vector<std::string>{"a:15", "b:15", "c:15", "d:15", "sel:182", "a:182", "b:182",
                                        "c:182", "d:182", "walk", "walk", "walk", "walk", "walk"}));
    src->events.unadviseAll();
}

// A sink may unadvise itself and others and advise new ones while an event is fired.
TEST(ConnectionPoint, ChangesWhileFiringAreSafe)
{
    auto src = makeObject<Source>();
    std::vector<std::string> log;
    // The first handler reads both cookies through references, so they may be assigned after it is
    // built.
    DWORD ca = 0, cb = 0;
    auto d = sink([&](const DispEntry&, auto) { return log.push_back("d"), S_OK; });
    {
        // The inner scope ends before the event is fired, which leaves the point with the only
        // references to a and b.
        auto a = sink([&](const DispEntry&, auto) {
            log.push_back("a");
            // This gives up the last reference outside the walk while the handler is still
            // running. The walk has to hold one of its own, or the captures used in the next lines
            // would be gone.
            src->events.Unadvise(ca); // drops the point's reference to this sink
            src->events.Unadvise(cb);
            advise(src->events, d.get());
            return S_OK;
        });
        auto b = sink([&](const DispEntry&, auto) { return log.push_back("b"), S_OK; });
        ca = advise(src->events, a.get());
        cb = advise(src->events, b.get());
    }
    auto c = sink([&](const DispEntry&, auto) { return log.push_back("c"), S_OK; });
    advise(src->events, c.get());

    LONG v = 0;
    src->events.fire(15, {Variant::byRef(&v)});
    src->events.fire(15, {Variant::byRef(&v)});
    // d took a's free slot, ahead of c.
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "d", "c"}));
    src->events.unadviseAll();
}

TEST(ConnectionPoint, SinkThatDestroysTheSourceStopsTheWalk)
{
    auto src = makeObject<Source>();
    // The killer sink clears src during the call, so the event is fired through this plain
    // pointer, which must not be used after fire returns.
    Source* raw = src.get();
    int lateCalls = 0;
    auto killer = sink([&](const DispEntry&, auto) { return src = nullptr, S_OK; });
    auto late = sink([&](const DispEntry&, auto) { return ++lateCalls, S_OK; });
    advise(raw->events, killer.get());
    advise(raw->events, late.get());
    LONG v = 0;
    EXPECT_EQ(raw->events.fire(15, {Variant::byRef(&v)}), S_OK);
    EXPECT_EQ(lateCalls, 0);
    // The source is gone and has released the sink it never got round to calling.
    EXPECT_EQ(qmtest::refs(late.get()), 1u);
}

TEST(ConnectionPoint, VtableSinksAreWalkedTheSameWay)
{
    auto src = makeObject<Source>();
    auto one = makeObject<Callback>();
    auto two = makeObject<Callback>();
    std::vector<LONG> heard;
    DWORD cTwo = 0;
    one->onPing = [&](LONG n) {
        heard.push_back(n);
        src->callbacks.Unadvise(cTwo);
    };
    two->onPing = [&](LONG n) { heard.push_back(-n); };
    advise(src->callbacks, one.get());
    cTwo = advise(src->callbacks, two.get());
    src->callbacks.forEach<ICallback>([](ICallback* s) { s->Ping(4); });
    // The first sink disconnects the second before its turn, so no -4 is heard and one sink
    // remains.
    EXPECT_EQ(heard, std::vector<LONG>{4});
    EXPECT_EQ(src->callbacks.sinkCount(), 1u);
    src->callbacks.unadviseAll();
}

// A host's sink that throws must not unwind into the object firing the event (nor past any other
// interface): Invoke turns the exception into its answer, and a walk over the sinks treats a
// throwing sink as a failed one and goes on to the next.
TEST(ConnectionPoint, ExceptionsFromSinksNeverCrossTheInterface)
{
    const struct {
        const char* name;
        void (*raise)();
        HRESULT answer;
    } rows[] = {
        {"bad_alloc", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY},
        {"runtime_error", [] { throw std::runtime_error("host"); }, E_UNEXPECTED},
        {"int", [] { throw 42; }, E_UNEXPECTED},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto thrower = sink([&](const DispEntry&, auto) -> HRESULT {
            row.raise();
            return S_OK;
        });
        LONG v = 0;
        // Calls the sink directly, because fire would hide its answer behind S_OK.
        EXPECT_EQ(plat::com::callDispatch(thrower.get(), 15, DISPATCH_METHOD, {Variant::byRef(&v)}),
                  row.answer);
    }

    // A dispatch sink of the host's own making, whose Invoke itself throws, among sinks that
    // answer normally.
    class ThrowingDispatch : public qmtest::BareDispatch {
    public:
        // Replaces Invoke itself, so no EventSink stands between the exception and the walk, which
        // has to catch it.
        HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*,
                       UINT*) override
        {
            throw std::runtime_error("host");
        }
    };
    auto src = makeObject<Source>();
    auto foreign = makeObject<ThrowingDispatch>();
    int heard = 0;
    auto counter = sink([&](const DispEntry&, auto args) {
        *args[0]->plVal += 1;
        return ++heard, S_OK;
    });
    // Connected ahead of the counter, so the counter is reached only if the walk goes on after the
    // exception.
    advise(src->events, foreign.get());
    advise(src->events, counter.get());
    LONG v = 0;
    EXPECT_EQ(src->events.fire(15, {Variant::byRef(&v)}), S_OK);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(v, 1);

    auto first = makeObject<Callback>();
    auto second = makeObject<Callback>();
    // Callback::Ping lets this through, so forEach has to stop it for the second sink to be
    // called.
    first->onPing = [](LONG) { throw std::bad_alloc(); };
    std::vector<LONG> pinged;
    second->onPing = [&](LONG n) { pinged.push_back(n); };
    advise(src->callbacks, first.get());
    advise(src->callbacks, second.get());
    src->callbacks.forEach<ICallback>([](ICallback* s) { s->Ping(6); });
    EXPECT_EQ(pinged, std::vector<LONG>{6});

    src->events.unadviseAll();
    src->callbacks.unadviseAll();
    // A call cut short by an exception must not leave behind the reference the walk held.
    EXPECT_EQ(qmtest::refs(foreign.get()), 1u);
    EXPECT_EQ(qmtest::refs(first.get()), 1u);
}

} // namespace
