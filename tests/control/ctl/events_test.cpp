// SPDX-License-Identifier: MIT
// The control's event interface and the source that fires it, seen from hosts' sinks.
#include "control/ctl/areventssource.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/com/dispatchimpl.h"
#include "platform/com/object.h"

namespace arbrix::test {
namespace {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::makeObject;
using plat::com::Variant;

// Stands in for the control: a connection-point container that embeds the source.
class TestControl : public plat::com::Object<TestControl, plat::com::ConnectionPointContainerImpl> {
public:
    // The member is constructed before the constructor's body runs, so its connection point
    // already exists when it is registered here.
    TestControl() { addConnectionPoint(&events.point()); }
    ArEventsSource events{this};
};

// One argument as a sink found it in DISPPARAMS, copied without taking anything over.
struct RawArg {
    // Plain fields are used instead of a Variant because copying one that holds an object would
    // take a reference and spoil the counts checked in TheDataObjectIsLentNotReferenced. Only the
    // field that fits `vt` is filled.
    VARTYPE vt = VT_EMPTY;
    LONG l = 0;
    VARIANT_BOOL b = 0;
    double d = 0;
    void* p = nullptr;
};

struct Heard {
    DISPID dispid = DISPID_UNKNOWN;
    IID riid{};
    LCID lcid = 0;
    WORD flags = 0;
    UINT namedCount = 0;
    // Whether the array pointer was set is kept apart from the count, since a pointer could be
    // passed along with a count of zero.
    bool namedArgs = false;
    bool outParams = false;   // a result, exception info or argument-error slot was offered
    std::vector<RawArg> args; // in DISPPARAMS order: the last argument first
};

// A host's sink written by hand against IDispatch: it records every call and then runs `act`.
class Recorder : public plat::com::Object<Recorder, IDispatch> {
public:
    std::vector<Heard> heard;
    // Left empty, the sink simply answers S_OK. The function gets the live argument array, so it
    // can write through by-reference entries or change the array itself.
    std::function<HRESULT(DISPID, DISPPARAMS*)> act;

    HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_FAIL; }
    HRESULT GetIDsOfNames(REFIID, const DISPIDNAME*, UINT, LCID, DISPID*) override
    {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* dp,
                   Variant* result, EXCEPINFO* excep, UINT* argErr) override
    {
        Heard h;
        h.dispid = dispid;
        h.riid = riid;
        h.lcid = lcid;
        h.flags = flags;
        h.namedCount = dp->cNamedArgs;
        h.namedArgs = dp->rgdispidNamedArgs != nullptr;
        h.outParams = result || excep || argErr;
        for (UINT i = 0; i < dp->cArgs; ++i) {
            const Variant& v = dp->rgvarg[i];
            RawArg a;
            a.vt = v.vt;
            // The by-reference flag is tested first and stores the address whatever the type
            // behind it. By-value types are matched exactly, and one not listed here leaves the
            // value fields at zero.
            if (v.vt & VT_BYREF)
                a.p = v.byref;
            else if (v.vt == VT_I4)
                a.l = v.lVal;
            else if (v.vt == VT_BOOL)
                a.b = v.boolVal;
            else if (v.vt == VT_R8)
                a.d = v.dblVal;
            else if (v.vt == VT_DISPATCH)
                a.p = v.pdispVal;
            h.args.push_back(a);
        }
        // The call is recorded before `act` runs, so it is counted even when `act` throws or drops
        // the control.
        heard.push_back(h);
        return act ? act(dispid, dp) : S_OK;
    }
};

// A data object that counts the references taken on it and given back.
class CountingData : public plat::com::Object<CountingData, IDispatch> {
public:
    int adds = 0;
    int releases = 0;

    ULONG AddRef() override { return ++adds, Object::AddRef(); }
    // The counter is raised before the base class is called, because the final release destroys
    // the object and its members with it.
    ULONG Release() override { return ++releases, Object::Release(); }
    HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_FAIL; }
    HRESULT GetIDsOfNames(REFIID, const DISPIDNAME*, UINT, LCID, DISPID*) override
    {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
};

ComPtr<IConnectionPoint> eventsPoint(TestControl& control)
{
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(control.FindConnectionPoint(IID_IArEvents, point.put()), S_OK);
    return point;
}
// Sinks are called in the order they are connected here, as long as no slot has been freed in
// between. The cookie is needed only for disconnecting.
DWORD advise(TestControl& control, IUnknown* sink)
{
    DWORD cookie = 0;
    EXPECT_EQ(eventsPoint(control)->Advise(sink, &cookie), S_OK);
    return cookie;
}
void unadvise(TestControl& control, DWORD cookie)
{
    EXPECT_EQ(eventsPoint(control)->Unadvise(cookie), S_OK);
}

// The caller's variables. By-reference argument i points at l[i] or b[i] (s for a string);
// a by-value VT_I4 argument i carries 1000 + i, VT_BOOL carries VARIANT_TRUE, VT_R8 2.5 and
// VT_DISPATCH `data`.
struct Caller {
    // The variables are indexed by argument position, so the address a sink receives also shows
    // which argument it stands for. For OLEDragDrop the effect is argument 1 and therefore points
    // at l[1].
    LONG l[kMaxEventArgs] = {};
    VARIANT_BOOL b[kMaxEventArgs] = {};
    Bstr s{u"text"};
    IDispatch* data = nullptr;
};

struct EventRow {
    std::u16string_view name;
    DISPID dispid;
    std::vector<VARTYPE> types; // declaration order
    // A plain function pointer is enough because the lambdas capture nothing; whatever they pass
    // is a constant or comes from the Caller.
    void (*fire)(ArEventsSource&, Caller&);
};

constexpr VARTYPE kRefI4 = VT_BYREF | VT_I4;

// Every event in declaration order, with the dispatch id and argument types hosts rely on.
const std::vector<EventRow>& eventRows()
{
    using S = ArEventsSource;
    using C = Caller;
    // Rows are matched with the published table by index, so a new event has to be inserted at the
    // same place in both. The list is built on the first call and shared by the tests that fire
    // every event.
    static const std::vector<EventRow> rows = {
        {u"AfterLabelEdit",
         5,
         {kRefI4, VT_BYREF | VT_BSTR},
         [](S& e, C& c) { e.fireAfterLabelEdit(&c.l[0], &c.s); }},
        {u"AfterTransition", 6, {}, [](S& e, C&) { e.fireAfterTransition(); }},
        {u"AfterStretched", 181, {}, [](S& e, C&) { e.fireAfterStretched(); }},
        {u"BeforeLabelEdit", 15, {kRefI4}, [](S& e, C& c) { e.fireBeforeLabelEdit(&c.l[0]); }},
        {u"Click", 18, {}, [](S& e, C&) { e.fireClick(); }},
        {u"Collapse", 21, {VT_I4, VT_I4}, [](S& e, C&) { e.fireCollapse(1000, 1001); }},
        {u"DblClick", 29, {}, [](S& e, C&) { e.fireDblClick(); }},
        {u"Expand", 32, {VT_I4, VT_I4}, [](S& e, C&) { e.fireExpand(1000, 1001); }},
        {u"KeyDown", 60, {kRefI4, VT_I4}, [](S& e, C& c) { e.fireKeyDown(&c.l[0], 1001); }},
        {u"KeyPress", 61, {kRefI4}, [](S& e, C& c) { e.fireKeyPress(&c.l[0]); }},
        {u"KeyUp", 62, {kRefI4, VT_I4}, [](S& e, C& c) { e.fireKeyUp(&c.l[0], 1001); }},
        {u"MouseDown",
         82,
         {VT_I4, VT_I4, VT_I4, VT_I4},
         [](S& e, C&) { e.fireMouseDown(1000, 1001, 1002, 1003); }},
        {u"MouseMove",
         83,
         {VT_I4, VT_I4, VT_I4, VT_I4},
         [](S& e, C&) { e.fireMouseMove(1000, 1001, 1002, 1003); }},
        {u"MouseUp",
         84,
         {VT_I4, VT_I4, VT_I4, VT_I4},
         [](S& e, C&) { e.fireMouseUp(1000, 1001, 1002, 1003); }},
        {u"NodeClick", 87, {VT_I4, VT_I4}, [](S& e, C&) { e.fireNodeClick(1000, 1001); }},
        {u"NodeSelected",
         182,
         {VT_I4, VT_BOOL},
         [](S& e, C&) { e.fireNodeSelected(1000, VARIANT_TRUE); }},
        {u"OLECompleteDrag", 90, {VT_I4}, [](S& e, C&) { e.fireOLECompleteDrag(1000); }},
        {u"OLEDragDrop",
         92,
         {VT_DISPATCH, kRefI4, VT_I4, VT_I4, VT_I4, VT_I4},
         [](S& e, C& c) { e.fireOLEDragDrop(c.data, &c.l[1], 1002, 1003, 1004, 1005); }},
        {u"OLEDragOver",
         94,
         {VT_DISPATCH, kRefI4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4},
         [](S& e, C& c) { e.fireOLEDragOver(c.data, &c.l[1], 1002, 1003, 1004, 1005, 1006); }},
        {u"OLEGiveFeedback",
         96,
         {VT_I4, VT_BYREF | VT_BOOL},
         [](S& e, C& c) { e.fireOLEGiveFeedback(1000, &c.b[1]); }},
        {u"OLEStartDrag",
         98,
         {VT_DISPATCH, kRefI4},
         [](S& e, C& c) { e.fireOLEStartDrag(c.data, &c.l[1]); }},
        {u"StretchChanged", 176, {VT_R8}, [](S& e, C&) { e.fireStretchChanged(2.5); }},
        {u"RemovingNode",
         117,
         {VT_I4, VT_BYREF | VT_BOOL},
         [](S& e, C& c) { e.fireRemovingNode(1000, &c.b[1]); }},
        {u"ProvideChildren",
         108,
         {VT_I4, VT_BYREF | VT_BOOL},
         [](S& e, C& c) { e.fireProvideChildren(1000, &c.b[1]); }},
        {u"NodeOrphaned", 219, {VT_I4}, [](S& e, C&) { e.fireNodeOrphaned(1000); }},
        {u"LoadSurrogateNode",
         214,
         {VT_I4, VT_I4},
         [](S& e, C&) { e.fireLoadSurrogateNode(1000, 1001); }},
        {u"DataLocatorChanged", 218, {}, [](S& e, C&) { e.fireDataLocatorChanged(); }},
    };
    return rows;
}

std::string utf8(std::u16string_view s)
{
    // Trace messages are narrow strings, so the UTF-16 event names are converted first.
    return Bstr(s).toUtf8();
}

TEST(ArEventsTest, EveryEventReachesTheSinkAsDeclared)
{
    const auto& rows = eventRows();
    // Comparing the row count with the table catches an event that was added to only one of them,
    // and it keeps the indexing below within both.
    ASSERT_EQ(rows.size(), 27u);
    ASSERT_EQ(std::size(kArEventsEntries), rows.size());
    auto data = makeObject<CountingData>();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const EventRow& row = rows[r];
        SCOPED_TRACE(utf8(row.name));
        const int n = int(row.types.size());

        // The published table, entry by entry in declaration order.
        const plat::com::DispEntry& entry = kArEventsEntries[r];
        EXPECT_EQ(entry.dispid, row.dispid);
        EXPECT_EQ(entry.name, row.name);
        EXPECT_EQ(entry.kind, DISPATCH_METHOD);
        // This check is fatal because the loop after it reads as many parameters as the row
        // declares.
        ASSERT_EQ(entry.paramCount, n);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(entry.params[i].vt, row.types[std::size_t(i)]) << "parameter " << i;

        // What a sink receives.
        auto control = makeObject<TestControl>();
        // A new control and sink for each event keep the record to a single call and stop earlier
        // events from influencing it.
        auto sink = makeObject<Recorder>();
        advise(*control, sink->identity());
        Caller c;
        c.data = data.get();
        row.fire(control->events, c);
        ASSERT_EQ(sink->heard.size(), 1u);
        const Heard& h = sink->heard[0];
        EXPECT_EQ(h.dispid, row.dispid);
        EXPECT_EQ(h.riid, GUID_NULL);
        EXPECT_EQ(h.lcid, 1024u);
        EXPECT_EQ(h.flags, DISPATCH_METHOD);
        EXPECT_EQ(h.namedCount, 0u);
        EXPECT_FALSE(h.namedArgs);
        EXPECT_FALSE(h.outParams);
        ASSERT_EQ(int(h.args.size()), n);
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE("argument " + std::to_string(i));
            // With four arguments, argument 0 is found at index 3 and argument 3 at index 0.
            const RawArg& a = h.args[std::size_t(n - 1 - i)]; // last argument first
            const VARTYPE vt = row.types[std::size_t(i)];
            // The type has to agree before the value is looked at, because it decides which field
            // of the record was filled.
            ASSERT_EQ(a.vt, vt);
            switch (vt) {
            case VT_I4:
                // Every position carries its own number, so two swapped arguments of the same type
                // are noticed: argument 2 must be 1002.
                EXPECT_EQ(a.l, 1000 + i);
                break;
            case VT_BOOL:
                EXPECT_EQ(a.b, VARIANT_TRUE);
                break;
            case VT_R8:
                EXPECT_EQ(a.d, 2.5);
                break;
            case VT_DISPATCH:
                EXPECT_EQ(a.p, data.get());
                break;
            case VT_BYREF | VT_I4:
                // The address itself is compared, not the value. A sink must get the caller's own
                // variable, or what it writes would be lost.
                EXPECT_EQ(a.p, &c.l[i]);
                break;
            case VT_BYREF | VT_BOOL:
                EXPECT_EQ(a.p, &c.b[i]);
                break;
            case VT_BYREF | VT_BSTR:
                EXPECT_EQ(a.p, &c.s);
                break;
            default:
                ADD_FAILURE() << "unexpected type " << vt;
            }
        }
    }
}

TEST(ArEventsTest, WithoutSinksFiringChangesNothing)
{
    auto control = makeObject<TestControl>();
    auto gone = makeObject<Recorder>();
    // If this disconnected sink were still called, it would be recorded and would write 1 through
    // the array's first entry. The checks below look for both.
    gone->act = [](DISPID, DISPPARAMS* dp) {
        *dp->rgvarg[0].plVal = 1;
        return S_OK;
    };
    unadvise(*control, advise(*control, gone->identity()));
    Caller c;
    // The value 7 differs from the default, so a variable that is merely reset would be noticed as
    // well as one that is overwritten.
    c.l[0] = 7;
    c.b[1] = VARIANT_FALSE;
    for (const EventRow& row : eventRows())
        row.fire(control->events, c);
    EXPECT_TRUE(gone->heard.empty());
    EXPECT_EQ(c.l[0], 7);
    EXPECT_EQ(c.b[1], VARIANT_FALSE);
    EXPECT_EQ(c.s.view(), u"text");
}

// A by-reference argument is one variable: each sink sees what the one before wrote, and the
// caller sees the last value.
TEST(ArEventsTest, ByReferenceAnswersPassFromSinkToSinkToTheCaller)
{
    auto control = makeObject<TestControl>();
    auto first = makeObject<Recorder>();
    auto second = makeObject<Recorder>();
    // The order of these two calls matters: the first sink has to write before the second one
    // reads.
    advise(*control, first->identity());
    advise(*control, second->identity());

    first->act = [](DISPID dispid, DISPPARAMS* dp) {
        // Entry 0 is the last declared argument. That is the only one for BeforeLabelEdit, but for
        // AfterLabelEdit it is the text, and the cancel variable sits at entry 1.
        if (dispid == dispidEventBeforeLabelEdit)
            *dp->rgvarg[0].plVal = 1;
        if (dispid == dispidEventAfterLabelEdit)
            *dp->rgvarg[0].pbstrVal = Bstr(u"Renamed"); // NewString: frees the old text
        return S_OK;
    };
    std::vector<LONG> secondSawCancel;
    std::u16string secondSawText;
    second->act = [&](DISPID dispid, DISPPARAMS* dp) {
        if (dispid == dispidEventBeforeLabelEdit)
            secondSawCancel.push_back(*dp->rgvarg[0].plVal);
        if (dispid == dispidEventAfterLabelEdit) {
            secondSawCancel.push_back(*dp->rgvarg[1].plVal);
            secondSawText = dp->rgvarg[0].pbstrVal->view();
        }
        return S_OK;
    };

    LONG cancel = 0;
    control->events.fireBeforeLabelEdit(&cancel);
    EXPECT_EQ(cancel, 1); // the edit is cancelled

    // The variable is reset so that the 1 from the previous event cannot be taken for an answer to
    // this one, which the first sink leaves alone.
    cancel = 0;
    Bstr text(u"Typed");
    control->events.fireAfterLabelEdit(&cancel, &text);
    EXPECT_EQ(cancel, 0);
    EXPECT_EQ(text.view(), u"Renamed");
    EXPECT_EQ(secondSawText, u"Renamed");
    // The 1 is what the first sink wrote during BeforeLabelEdit. The 0 was read during
    // AfterLabelEdit, where only the text was changed.
    EXPECT_EQ(secondSawCancel, (std::vector<LONG>{1, 0}));
}

// The array is filled again for every sink, so one sink's scribbles over by-value entries do not
// reach the next.
TEST(ArEventsTest, EachSinkGetsTheByValueArgumentsAfresh)
{
    auto control = makeObject<TestControl>();
    auto scribbler = makeObject<Recorder>();
    auto reader = makeObject<Recorder>();
    advise(*control, scribbler->identity());
    advise(*control, reader->identity());
    scribbler->act = [](DISPID, DISPPARAMS* dp) {
        // The sink changes a value and two types. The arguments are plain integers that own
        // nothing, so overwriting the types loses no memory.
        dp->rgvarg[0].lVal = -5;
        dp->rgvarg[1].vt = VT_EMPTY;
        dp->rgvarg[2].vt = VT_R8;
        dp->rgvarg[2].dblVal = 0.5;
        return S_OK;
    };
    control->events.fireMouseUp(arLeftButton, arShift | arCtrl, 40, 50);
    ASSERT_EQ(reader->heard.size(), 1u);
    const auto& args = reader->heard[0].args;
    ASSERT_EQ(args.size(), 4u);
    // The event was fired with button, shift state, 40 and 50, and the array holds them in
    // reverse.
    const LONG expected[] = {50, 40, arShift | arCtrl, arLeftButton};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(args[i].vt, VT_I4) << i;
        EXPECT_EQ(args[i].l, expected[i]) << i;
    }
}

TEST(ArEventsTest, AFailingSinkDoesNotStopTheNext)
{
    auto control = makeObject<TestControl>();
    auto failing = makeObject<Recorder>();
    auto throwing = makeObject<Recorder>();
    auto last = makeObject<Recorder>();
    failing->act = [](DISPID, DISPPARAMS*) { return E_FAIL; };
    // The return type is spelled out because a lambda that only throws would be deduced to return
    // void. The exception must be caught by the source: it may neither reach the caller nor keep
    // the last sink from being called.
    throwing->act = [](DISPID, DISPPARAMS*) -> HRESULT { throw std::runtime_error("host"); };
    last->act = [](DISPID dispid, DISPPARAMS* dp) {
        if (dispid == dispidEventProvideChildren)
            *dp->rgvarg[0].pboolVal = VARIANT_TRUE;
        return S_OK;
    };
    // The two misbehaving sinks are connected first, so the last one can answer only if the source
    // goes on after both kinds of failure.
    for (auto* s : {failing.get(), throwing.get(), last.get()})
        advise(*control, s->identity());

    VARIANT_BOOL provided = VARIANT_FALSE;
    control->events.fireProvideChildren(12, &provided);
    control->events.fireNodeOrphaned(12);
    EXPECT_EQ(provided, VARIANT_TRUE);
    ASSERT_EQ(last->heard.size(), 2u);
    EXPECT_EQ(last->heard[1].dispid, dispidEventNodeOrphaned);
    // The sink that threw is still connected: it heard the second event too.
    EXPECT_EQ(throwing->heard.size(), 2u);
}

// Sinks are called in slot order; one that goes while an event is fired is not called again,
// one that comes first hears the next event, in the first free slot.
TEST(ArEventsTest, SinksComeAndGoWhileAnEventIsFired)
{
    auto control = makeObject<TestControl>();
    std::vector<std::string> order;
    auto make = [&](const char* name) {
        auto r = makeObject<Recorder>();
        // The list is captured by reference and the name by value, because `name` is a parameter
        // that is gone by the time the sink is called.
        r->act = [&order, name](DISPID, DISPPARAMS*) {
            order.push_back(name);
            return S_OK;
        };
        return r;
    };
    auto a = make("a"), b = make("b"), c = make("c"), d = make("d"), e = make("e");
    const DWORD cookieA = advise(*control, a->identity());
    advise(*control, b->identity());
    const DWORD cookieC = advise(*control, c->identity());
    // The slots now hold a, b, c and d in positions 0 to 3.
    advise(*control, d->identity());

    // The behaviour is replaced only now because it needs the cookies, which exist once the sinks
    // are connected.
    a->act = [&](DISPID, DISPPARAMS*) {
        order.push_back("a");
        unadvise(*control, cookieA);
        return S_OK;
    };
    b->act = [&](DISPID dispid, DISPPARAMS*) {
        order.push_back("b");
        // The changes are tied to the first event. Without the condition the second event would
        // disconnect c again with a cookie that is no longer valid.
        if (dispid == dispidEventClick) {
            unadvise(*control, cookieC);
            advise(*control, e->identity());
        }
        return S_OK;
    };

    control->events.fireClick();
    // While the click is fired, a frees slot 0 and b then removes c before its turn. The new sink
    // e takes slot 0, which has already been passed, so it is not called for this event.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "d"}));
    order.clear();
    control->events.fireDblClick();
    // The next event starts again at slot 0, now held by e, and skips the empty slot of c.
    EXPECT_EQ(order, (std::vector<std::string>{"e", "b", "d"}));
}

// A host may drop the control from inside an event (a form closed on a double click): the
// remaining sinks are not called, and the caller's variables are still written.
TEST(ArEventsTest, ASinkMayReleaseTheControlWhileItIsFired)
{
    auto control = makeObject<TestControl>();
    TestControl* raw = control.get();
    auto closer = makeObject<Recorder>();
    auto after = makeObject<Recorder>();
    // The reference is moved, not copied, so `held` is the only one the test has and resetting it
    // really destroys the control. The raw pointer is used just to start the event and must not be
    // touched after it.
    ComPtr<TestControl> held = std::move(control);
    closer->act = [&held](DISPID, DISPPARAMS* dp) {
        *dp->rgvarg[0].plVal = 1;
        held.reset(); // the last reference: the control and its point go
        return S_OK;
    };
    advise(*raw, closer->identity());
    advise(*raw, after->identity());

    LONG cancel = 0;
    raw->events.fireBeforeLabelEdit(&cancel);
    // The variable belongs to the test and not to the control, so the answer is still there after
    // the control is gone.
    EXPECT_EQ(cancel, 1);
    EXPECT_EQ(held, nullptr);
    EXPECT_TRUE(after->heard.empty());
}

TEST(ArEventsTest, TheDataObjectIsLentNotReferenced)
{
    auto control = makeObject<TestControl>();
    auto data = makeObject<CountingData>();
    auto first = makeObject<Recorder>();
    auto second = makeObject<Recorder>();
    advise(*control, first->identity());
    advise(*control, second->identity());
    // Counting starts here, so references taken while the object was being created are left out.
    data->adds = data->releases = 0;

    LONG effect = arDropEffectCopy;
    control->events.fireOLEStartDrag(data.get(), &effect);
    control->events.fireOLEDragOver(data.get(), &effect, arLeftButton, 0, 1, 2, arOver);
    control->events.fireOLEDragDrop(data.get(), &effect, arLeftButton, 0, 1, 2);

    // Both counters are checked because a balanced pair of AddRef and Release would leave the
    // reference count unchanged and go unnoticed.
    EXPECT_EQ(data->adds, 0);
    EXPECT_EQ(data->releases, 0);
    ASSERT_EQ(second->heard.size(), 3u);
    for (const Heard& h : second->heard)
        EXPECT_EQ(h.args.back().p, data.get()); // Data is the first argument
}

// A host binds its handlers by name: the table answers the dispatch id and each argument's
// position, and a sink built from the table accepts every event as it is fired.
TEST(ArEventsTest, HostsBindByNameThroughTheTable)
{
    struct NameCase {
        // The first name is the event and the others are its parameters. Their expected ids are
        // positions counted from zero in declaration order, so State, the last of the seven
        // parameters of OLEDragOver, is 6 and Data is 0.
        std::vector<const char16_t*> names;
        std::vector<DISPID> ids;
        HRESULT result;
    };
    // Event names match regardless of case. An unknown parameter makes the whole call fail, but
    // the event's own id is still filled in; an unknown event gives DISPID_UNKNOWN.
    const NameCase cases[] = {
        {{u"afterlabeledit", u"NewString"}, {dispidEventAfterLabelEdit, 1}, S_OK},
        {{u"OLEDragOver", u"State", u"Data"}, {dispidEventOLEDragOver, 6, 0}, S_OK},
        {{u"NodeSelected", u"bSelected"}, {dispidEventNodeSelected, 1}, S_OK},
        {{u"StretchChanged", u"NewStretchFactor"}, {dispidEventStretchChanged, 0}, S_OK},
        {{u"Click", u"Button"}, {dispidEventClick, DISPID_UNKNOWN}, DISP_E_UNKNOWNNAME},
        {{u"Resize"}, {DISPID_UNKNOWN}, DISP_E_UNKNOWNNAME},
    };
    for (const NameCase& nc : cases) {
        SCOPED_TRACE(utf8(nc.names[0]));
        // The filler value shows that every slot is written, including those of names that are not
        // found.
        std::vector<DISPID> ids(nc.names.size(), 12345);
        EXPECT_EQ(kArEventsTable.getIDsOfNames(GUID_NULL, nc.names.data(), UINT(nc.names.size()),
                                               ids.data()),
                  nc.result);
        EXPECT_EQ(ids, nc.ids);
    }

    auto control = makeObject<TestControl>();
    std::vector<std::u16string> heard;
    // This sink checks calls against the same table the source publishes. An event whose arguments
    // it did not accept would never reach the handler and would be missing from the list of names.
    auto sink = makeObject<plat::com::EventSink>(
        kArEventsTable, [&](const plat::com::DispEntry& e, std::span<Variant* const> args) {
            heard.emplace_back(e.name);
            if (e.name == u"BeforeLabelEdit")
                *args[0]->plVal = 1;
            return S_OK;
        });
    advise(*control, sink->identity());
    // The Caller stores only a bare pointer to this object, so the object must stay alive until
    // all events have been fired.
    auto data = makeObject<CountingData>();
    Caller c;
    c.data = data.get();
    std::vector<std::u16string> expected;
    for (const EventRow& row : eventRows()) {
        row.fire(control->events, c);
        expected.emplace_back(row.name);
    }
    EXPECT_EQ(heard, expected);
    // The handler's 1 was written through the by-reference argument, and the later events that
    // pass the same variable have left it alone.
    EXPECT_EQ(c.l[0], 1);
}

} // namespace
} // namespace arbrix::test
