// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <vector>

#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "tests/platform/com/testdispatch.h"

namespace {

using plat::com::Bstr;
using plat::com::callDispatch;
using plat::com::ComPtr;
using plat::com::Variant;

// Exercises late-bound calls from both ends: a caller resolves names and invokes members by
// number, and a table of entries turns each call into a typed C++ member call. IWidget's
// signatures supply the parameter shapes, kWidgetEntries gives them ids, names and call kinds, and
// Widget records what arrived so that tests can compare it with what was sent. Call fills the raw
// argument block by hand, while callDispatch takes arguments in declaration order. Event sinks run
// the same way in reverse, with a table checking incoming events before a handler or a bound
// member sees them.
struct IWidget : IDispatch {
    QM_INTERFACE(IDispatch, "6B1C2A10-0000-4000-8000-000000000101");
    virtual HRESULT get_Count(LONG* v) = 0;
    virtual HRESULT put_Count(LONG v) = 0;
    virtual HRESULT get_Font(IDispatch** v) = 0;
    virtual HRESULT put_Font(IDispatch* v) = 0;
    virtual HRESULT putref_Font(IDispatch* v) = 0;
    virtual HRESULT put_Enabled(VARIANT_BOOL v) = 0;
    virtual HRESULT SetFormat(SHORT format) = 0;
    virtual HRESULT get_Item(LONG index, Bstr* v) = 0;
    virtual HRESULT put_Item(LONG index, const Bstr& v) = 0;
    virtual HRESULT Add(LONG parent, const Variant& managed, LONG* child) = 0;
    virtual HRESULT Swap(LONG* n, Bstr* s, Variant* v, VARIANT_BOOL* b) = 0;
    virtual HRESULT Animate(const Variant& stretch, Variant* steps) = 0;
    virtual HRESULT Fail(LONG withInfo) = 0;
    virtual HRESULT Attach(IWidget* other, IWidget** self) = 0;
};

using B = plat::com::DispBuilder<IWidget>;
// One id may own several entries, told apart by call kind: id 2 has a get, a put and a putref.
// Parameter types come from the member's signature unless type() overrides them. optionalFrom(n)
// lets parameters from index n onwards be left out, and withRetval() takes the final pointer out
// of the argument list and returns it as the result. The position in args() is the parameter's own
// id, so Parent is 0 and Managed is 1.
constexpr plat::com::DispEntry kWidgetEntries[] = {
    B::get<&IWidget::get_Count>(1, u"Count"),
    B::put<&IWidget::put_Count>(1, u"Count"),
    B::get<&IWidget::get_Font>(2, u"Font"),
    B::put<&IWidget::put_Font>(2, u"Font"),
    B::putref<&IWidget::putref_Font>(2, u"Font"),
    B::put<&IWidget::put_Enabled>(3, u"Enabled"),
    B::method<&IWidget::SetFormat>(4, u"SetFormat").type(0, VT_I2),
    B::get<&IWidget::get_Item>(5, u"Item"),
    B::put<&IWidget::put_Item>(5, u"Item"),
    B::method<&IWidget::Add>(6, u"Add").optionalFrom(1).withRetval().args(u"Parent,Managed"),
    B::method<&IWidget::Swap>(7, u"Swap"),
    B::method<&IWidget::Animate>(8, u"Animate").optionalFrom(0),
    B::method<&IWidget::Fail>(9, u"Fail"),
    B::method<&IWidget::Attach>(10, u"Attach").withRetval(),
};
// DispatchImpl takes this table as a template argument, so the object the tests query directly is
// also the one that drives Widget's Invoke.
constexpr plat::com::DispatchTable kWidgetTable{IWidget::iid, kWidgetEntries};

// Members do just enough to leave a trace. The fields are public so that a test can set state or
// read it without going through the dispatch code it is checking.
class Widget
    : public plat::com::Object<Widget, plat::com::DispatchImpl<Widget, IWidget, kWidgetTable>> {
public:
    LONG count = 0;
    ComPtr<IDispatch> font;
    // Both font setters store the same pointer, so this text is the only evidence of which of them
    // ran.
    const char* fontSetBy = "";
    VARIANT_BOOL enabled = 0;
    SHORT format = 0;
    Bstr items[4];
    // Copies of the variants exactly as the members received them, kept so that a test can tell a
    // missing argument from a supplied one after the call has returned.
    Variant seenManaged, seenStretch, seenSteps;

    // The comma expression does the assignment first and then yields S_OK as the return value. The
    // other one-line accessors follow the same pattern.
    HRESULT get_Count(LONG* v) override { return *v = count, S_OK; }
    HRESULT put_Count(LONG v) override { return count = v, S_OK; }
    HRESULT get_Font(IDispatch** v) override { return font.copyTo(v); }
    HRESULT put_Font(IDispatch* v) override { return font = v, fontSetBy = "put", S_OK; }
    HRESULT putref_Font(IDispatch* v) override { return font = v, fontSetBy = "putref", S_OK; }
    HRESULT put_Enabled(VARIANT_BOOL v) override { return enabled = v, S_OK; }
    HRESULT SetFormat(SHORT f) override { return format = f, S_OK; }
    // The index goes straight into the array, so callers must keep it within 0 to 3.
    HRESULT get_Item(LONG i, Bstr* v) override { return *v = items[i], S_OK; }
    HRESULT put_Item(LONG i, const Bstr& v) override { return items[i] = v, S_OK; }
    // The result depends on the parent alone, so a wrongly ordered argument shows up in the
    // number: parent 4 must give 40.
    HRESULT Add(LONG parent, const Variant& managed, LONG* child) override
    {
        seenManaged = managed;
        *child = parent * 10;
        return S_OK;
    }
    // Each parameter is both input and output. Adding to n proves that the caller's value came in,
    // since 1 must become 2, while v may change its type altogether.
    HRESULT Swap(LONG* n, Bstr* s, Variant* v, VARIANT_BOOL* b) override
    {
        *n += 1;
        *s = Bstr(u"out");
        *v = Variant(LONG(7));
        *b = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT Animate(const Variant& stretch, Variant* steps) override
    {
        seenStretch = stretch;
        // The incoming value has to be saved before the next line overwrites it.
        seenSteps = *steps;
        *steps = Variant(LONG(99)); // an omitted argument must not see this
        return S_OK;
    }
    HRESULT Fail(LONG withInfo) override
    {
        // A nonzero argument fails with a recorded description and source, because reportError
        // hands back the code it was given. Zero fails with a bare code and records nothing, which
        // lets a test compare the two paths.
        if (withInfo)
            return plat::com::reportError(moduleError(8194), IWidget::iid, u"Invalid Node ID",
                                          u"Test.Widget.1");
        return E_INVALIDARG;
    }
    // Taking IWidget* rather than IDispatch* forces the dispatcher to query the caller's object
    // for that interface before this member can run.
    HRESULT Attach(IWidget* other, IWidget** self) override
    {
        if (!other)
            return E_POINTER;
        *self = this;
        // The pointer handed out through self carries its own reference, which the receiver
        // releases.
        AddRef();
        return S_OK;
    }
};

// Invoke with `args` already in DISPPARAMS order (last argument first).
struct Call {
    // Reversed against the declaration: for Add(parent, managed) the managed value is rg[0] and
    // the parent is rg[1].
    std::vector<Variant> rg;
    // Parameter ids for the leading entries of rg, so named[0] describes rg[0]. Entries beyond its
    // length are positional.
    std::vector<DISPID> named;
    Variant result;
    EXCEPINFO excep;
    // An arbitrary marker. Finding it unchanged after a call shows that Invoke blamed no
    // particular argument.
    UINT argErr = 12345;

    // Passing false for withExcep hands Invoke a null EXCEPINFO, which changes how a member's
    // failure is reported. The object can be called again, and its arguments and result carry over
    // from the previous call.
    HRESULT operator()(IDispatch* d, DISPID id, WORD flags, bool withExcep = true)
    {
        // The block only points into rg and named. Both vectors live as long as the Call, so a
        // test can look at rg afterwards to see whether the caller's variants were altered.
        DISPPARAMS dp;
        dp.rgvarg = rg.data();
        dp.cArgs = UINT(rg.size());
        dp.rgdispidNamedArgs = named.data();
        dp.cNamedArgs = UINT(named.size());
        return d->Invoke(id, GUID_NULL, 0, flags, &dp, &result, withExcep ? &excep : nullptr,
                         &argErr);
    }
};

class DispatchTest : public testing::Test {
protected:
    // Must stay declared ahead of d, which is initialised from it. This pointer owns the object
    // and d merely borrows it.
    ComPtr<Widget> w = plat::com::makeObject<Widget>();
    IDispatch* d = w.get();
};

TEST_F(DispatchTest, NamesResolveCaseInsensitivelyWithParameters)
{
    // The first name is the member and the rest are its parameters. They are asked for in the
    // reverse of declaration order, so the expected ids are 1 and then 0 and cannot come from
    // simple counting.
    const char16_t* names[] = {u"aDD", u"managed", u"PARENT"};
    DISPID ids[3];
    EXPECT_EQ(d->GetIDsOfNames(GUID_NULL, names, 3, 0, ids), S_OK);
    EXPECT_EQ(ids[0], 6);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 0);

    // Without a member there is nothing to look parameters up in, so even a name that Add does
    // have comes back unknown. In the opposite case below, the member keeps its id 6 and only the
    // parameter is marked unknown.
    const char16_t* unknownMember[] = {u"Nope", u"Parent"};
    EXPECT_EQ(d->GetIDsOfNames(GUID_NULL, unknownMember, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    const char16_t* unknownParam[] = {u"add", u"Bogus"};
    EXPECT_EQ(d->GetIDsOfNames(GUID_NULL, unknownParam, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 6);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);

    // Starts at a nonzero value so that the zero read back must have been written by the call.
    UINT n = 7;
    EXPECT_EQ(d->GetTypeInfoCount(&n), S_OK);
    EXPECT_EQ(n, 0u);
    ITypeInfo* ti = nullptr;
    EXPECT_EQ(d->GetTypeInfo(0, 0, &ti), DISP_E_BADINDEX);
}

TEST_F(DispatchTest, PropertiesByDispidWithCoercion)
{
    // The put takes a LONG, so the text is converted before put_Count is called.
    EXPECT_EQ(callDispatch(d, 1, DISPATCH_PROPERTYPUT, {Variant(u"42")}), S_OK);
    EXPECT_EQ(w->count, 42);
    Variant r;
    // Callers may combine both flags when they cannot tell a property from a method. Id 1 has no
    // method entry, so the get answers.
    EXPECT_EQ(callDispatch(d, 1, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_I4);
    EXPECT_EQ(r.lVal, 42);

    // VARIANT_BOOL and SHORT share a C++ type: the table's declared type decides.
    EXPECT_EQ(callDispatch(d, 3, DISPATCH_PROPERTYPUT, {Variant(LONG(5))}), S_OK);
    EXPECT_EQ(w->enabled, VARIANT_TRUE);
    // Here type(0, VT_I2) in the table keeps the parameter a number. Treated as a boolean, 15
    // would have arrived as VARIANT_TRUE.
    EXPECT_EQ(callDispatch(d, 4, DISPATCH_METHOD, {Variant(LONG(15))}), S_OK);
    EXPECT_EQ(w->format, 15);

    // An indexed property, its value named DISPID_PROPERTYPUT or passed last.
    EXPECT_EQ(callDispatch(d, 5, DISPATCH_PROPERTYPUT, {Variant(LONG(2)), Variant(u"two")}), S_OK);
    Call put;
    // In reversed order the new value comes first and the index last, giving items[1] = "one" with
    // nothing named.
    put.rg = {Variant(u"one"), Variant(LONG(1))};
    EXPECT_EQ(put(d, 5, DISPATCH_PROPERTYPUT), S_OK);
    EXPECT_EQ(w->items[1].view(), u"one");
    // Indexes are converted like any other argument, so the text "2" reaches the slot filled
    // above.
    EXPECT_EQ(callDispatch(d, 5, DISPATCH_PROPERTYGET, {Variant(u"2")}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_BSTR);
    EXPECT_EQ(r.bstrVal.view(), u"two");
}

TEST_F(DispatchTest, PutrefOnlyWhenAskedAndPersistenceChoosesIt)
{
    auto font = plat::com::makeObject<qmtest::BareDispatch>();
    EXPECT_EQ(callDispatch(d, 2, DISPATCH_PROPERTYPUT, {Variant(font.get())}), S_OK);
    EXPECT_STREQ(w->fontSetBy, "put");
    EXPECT_EQ(callDispatch(d, 2, DISPATCH_PROPERTYPUTREF, {Variant(font.get())}), S_OK);
    EXPECT_STREQ(w->fontSetBy, "putref");
    EXPECT_EQ(w->font.get(), font.get());
    Variant r;
    EXPECT_EQ(callDispatch(d, 2, DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_DISPATCH);
    EXPECT_EQ(r.pdispVal, font.get());
    r.clear();
    w->font = nullptr;

    // Loading prefers putref where an id has one, falls back to put, and gets 0 for an id that is
    // not a property, such as the method Add.
    EXPECT_EQ(kWidgetTable.putKindForLoad(2), DISPATCH_PROPERTYPUTREF);
    EXPECT_EQ(kWidgetTable.putKindForLoad(1), DISPATCH_PROPERTYPUT);
    EXPECT_EQ(kWidgetTable.putKindForLoad(6), 0);
    // kinds() combines the flags of all entries sharing the id.
    EXPECT_EQ(kWidgetTable.kinds(2),
              DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    // Lookup by name ignores case, as the table spells it "Font". Lookup by id also needs the call
    // kind, because id 2 alone would match three entries.
    ASSERT_NE(kWidgetTable.find(u"font"), nullptr);
    EXPECT_EQ(kWidgetTable.find(2, DISPATCH_PROPERTYGET)->retval, VT_DISPATCH);
}

TEST_F(DispatchTest, OptionalNamedArgumentsAndRetval)
{
    Call c;
    // The single positional value fills Parent, giving 4 * 10 = 40. Managed is optional and
    // reaches Add marked as missing rather than empty.
    c.rg = {Variant(LONG(4))};
    ASSERT_EQ(c(d, 6, DISPATCH_METHOD), S_OK);
    EXPECT_EQ(c.result.vt, VT_I4);
    EXPECT_EQ(c.result.lVal, 40);
    EXPECT_TRUE(w->seenManaged.isMissing());

    // Named arguments in any order; named ones come first in rgvarg.
    Call n;
    // rg[0] goes to parameter 1 (Managed) and rg[1] to parameter 0 (Parent), so the result is 3 *
    // 10 = 30. Matching by position instead would have tried to use the boolean as the parent.
    n.rg = {Variant(true), Variant(LONG(3))};
    n.named = {1, 0};
    ASSERT_EQ(n(d, 6, DISPATCH_METHOD), S_OK);
    EXPECT_EQ(n.result.lVal, 30);
    EXPECT_EQ(w->seenManaged.vt, VT_BOOL);
}

TEST_F(DispatchTest, ByReferenceArgumentsAreWrittenBack)
{
    LONG n = 1;
    Bstr s(u"in");
    Variant v(u"keep");
    VARIANT_BOOL b = 0;
    // byRefBool is spelled out because VARIANT_BOOL is the same C++ type as SHORT, so an overload
    // on the pointer type could not tell them apart.
    ASSERT_EQ(callDispatch(d, 7, DISPATCH_METHOD,
                           {Variant::byRef(&n), Variant::byRef(&s), Variant::byRef(&v),
                            Variant::byRefBool(&b)}),
              S_OK);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(s.view(), u"out");
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(b, VARIANT_TRUE);

    // A variant passed by reference for a LONG* takes the answer; values passed by value are
    // worked on in a copy.
    Variant inner(u"5");
    Variant boolByValue(LONG(0));
    ASSERT_EQ(callDispatch(d, 7, DISPATCH_METHOD,
                           {Variant::byRef(&inner), Variant(u"x"), Variant(LONG(1)), boolByValue}),
              S_OK);
    EXPECT_EQ(inner.vt, VT_I4);
    EXPECT_EQ(inner.lVal, 6);

    // An omitted by-reference argument reaches the member as missing; its write goes nowhere.
    Call c;
    // With no arguments at all, both parameters are filled in as missing. Animate still gets a
    // usable steps pointer, which it reads and writes without a null check.
    ASSERT_EQ(c(d, 8, DISPATCH_METHOD), S_OK);
    EXPECT_TRUE(w->seenStretch.isMissing());
    EXPECT_TRUE(w->seenSteps.isMissing());
    Call explicitMissing;
    // Reversed order again: the missing marker is steps and 2.0 is stretch.
    explicitMissing.rg = {Variant::missing(), Variant(2.0)};
    ASSERT_EQ(explicitMissing(d, 8, DISPATCH_METHOD), S_OK);
    EXPECT_TRUE(w->seenSteps.isMissing());
    // Animate stored 99 through steps, yet the caller's variant keeps its marker, so a variant
    // that is reused for later calls still means "omitted".
    EXPECT_TRUE(explicitMissing.rg[0].isMissing());
}

TEST_F(DispatchTest, RejectedCalls)
{
    auto bare = plat::com::makeObject<qmtest::BareDispatch>();
    struct Case {
        const char* what;
        DISPID id;
        WORD flags;
        std::vector<Variant> rg;
        std::vector<DISPID> named;
        HRESULT expect;
        // Index into rgvarg, hence counted from the last argument. Cases that leave the default
        // expect Invoke not to touch the caller's value.
        UINT argErr = 12345;
    };
    // The cases separate errors that look alike. Too few arguments is a count error, but one
    // argument that is marked missing, or that names only Managed, passes the count and then fails
    // because Parent has no value. In "first of two mismatched" the text "abc" is Parent, which
    // sits at rgvarg index 1. "12x" shows that a number with trailing text is refused rather than
    // cut to 12.
    Case cases[] = {
        {"unknown dispid", 77, DISPATCH_METHOD, {}, {}, DISP_E_MEMBERNOTFOUND},
        {"method call of a property", 1, DISPATCH_METHOD, {}, {}, DISP_E_MEMBERNOTFOUND},
        {"putref of a put-only property",
         1,
         DISPATCH_PROPERTYPUTREF,
         {Variant(LONG(1))},
         {},
         DISP_E_MEMBERNOTFOUND},
        {"get of a method", 6, DISPATCH_PROPERTYGET, {Variant(LONG(1))}, {}, DISP_E_MEMBERNOTFOUND},
        {"too many",
         6,
         DISPATCH_METHOD,
         {Variant(LONG(1)), Variant(LONG(2)), Variant(LONG(3))},
         {},
         DISP_E_BADPARAMCOUNT},
        {"too few", 6, DISPATCH_METHOD, {}, {}, DISP_E_BADPARAMCOUNT},
        {"required one omitted",
         6,
         DISPATCH_METHOD,
         {Variant(LONG(1)), Variant::missing()},
         {},
         DISP_E_PARAMNOTOPTIONAL},
        {"required one not named",
         6,
         DISPATCH_METHOD,
         {Variant(LONG(1))},
         {1},
         DISP_E_PARAMNOTOPTIONAL},
        {"named parameter it lacks",
         6,
         DISPATCH_METHOD,
         {Variant(LONG(1)), Variant(LONG(1))},
         {5},
         DISP_E_PARAMNOTFOUND,
         0},
        {"first of two mismatched",
         6,
         DISPATCH_METHOD,
         {Variant(LONG(1)), Variant(u"abc")},
         {},
         DISP_E_TYPEMISMATCH,
         1},
        {"value mismatched",
         1,
         DISPATCH_PROPERTYPUT,
         {Variant(u"12x")},
         {DISPID_PROPERTYPUT},
         DISP_E_TYPEMISMATCH,
         0},
        {"object without the interface",
         10,
         DISPATCH_METHOD,
         {Variant(bare.get())},
         {},
         DISP_E_TYPEMISMATCH,
         0},
    };
    for (Case& k : cases) {
        // A fresh Call for each case resets argErr to its marker, so one case's index cannot pass
        // for the next one's.
        Call c;
        c.rg = std::move(k.rg);
        c.named = k.named;
        EXPECT_EQ(c(d, k.id, k.flags), k.expect) << k.what;
        EXPECT_EQ(c.argErr, k.argErr) << k.what;
    }
    Call c;
    DISPPARAMS dp;
    // The interface id argument must be GUID_NULL. Even the widget's own interface id is refused,
    // although the get itself would be valid.
    EXPECT_EQ(d->Invoke(1, IWidget::iid, 0, DISPATCH_PROPERTYGET, &dp, &c.result, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
}

TEST_F(DispatchTest, InterfaceArgumentsAreQueried)
{
    Variant r;
    // The variant holds a plain IDispatch, so the call succeeds only if the dispatcher queries it
    // for IWidget. The returned IWidget comes back as a VT_DISPATCH value.
    ASSERT_EQ(callDispatch(d, 10, DISPATCH_METHOD, {Variant(d)}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_DISPATCH);
    // Compares object identity, since two interface pointers to one object need not be equal.
    EXPECT_TRUE(plat::com::sameObject(r.pdispVal, d));
}

TEST_F(DispatchTest, FailureWithErrorInfoBecomesException)
{
    Call c;
    c.rg = {Variant(LONG(1))};
    // Invoke's own return value only says that an exception took place. The member's code moves
    // into scode, along with the recorded texts.
    EXPECT_EQ(c(d, 9, DISPATCH_METHOD), DISP_E_EXCEPTION);
    EXPECT_EQ(c.excep.scode, moduleError(8194));
    EXPECT_EQ(c.excep.bstrDescription.view(), u"Invalid Node ID");
    EXPECT_EQ(c.excep.bstrSource.view(), u"Test.Widget.1");
    plat::com::ErrorRecord e;
    // Filling EXCEPINFO consumed the thread's record, so the same error cannot be reported twice.
    EXPECT_FALSE(plat::com::takeErrorInfo(e));

    // Without EXCEPINFO the member's code comes back and the error stays with the thread.
    EXPECT_EQ(c(d, 9, DISPATCH_METHOD, false), moduleError(8194));
    ASSERT_TRUE(plat::com::takeErrorInfo(e));
    EXPECT_EQ(e.iid, IWidget::iid);

    // A failure without error info is not dressed in an earlier call's leftovers.
    plat::com::reportError(E_FAIL, GUID_NULL, u"stale", u"");
    c.rg = {Variant(LONG(0))};
    // With no record from the member, its code is returned directly even though EXCEPINFO was
    // supplied.
    EXPECT_EQ(c(d, 9, DISPATCH_METHOD), E_INVALIDARG);
    EXPECT_FALSE(plat::com::takeErrorInfo(e));
}

// Events list their parameter types by hand, as there is no member signature to take them from.
// VT_BYREF marks the ones a handler may write back through.
constexpr plat::com::DispEntry kEventEntries[] = {
    plat::com::dispEvent(5, u"AfterLabelEdit", {VT_BYREF | VT_I4, VT_BYREF | VT_BSTR}),
    plat::com::dispEvent(182, u"NodeSelected", {VT_I4, VT_BOOL}),
};
constexpr plat::com::DispatchTable kEvents{plat::com::guid("6B1C2A10-0000-4000-8000-000000000102"),
                                           kEventEntries};

TEST(EventSink, HandsCheckedArgumentsInDeclarationOrder)
{
    std::vector<DISPID> heard;
    // The handler captures heard by reference, so heard is declared first and outlives the sink.
    auto sink = plat::com::makeObject<plat::com::EventSink>(
        kEvents, [&](const plat::com::DispEntry& e, std::span<Variant* const> args) {
            // Recorded before anything else, so the final list shows exactly which events got past
            // the table.
            heard.push_back(e.dispid);
            // Arguments have already been checked against the entry's types, which is why the
            // handler can use plVal and pbstrVal without testing vt. The writes land in the
            // caller's cancel and text.
            if (e.dispid == 5) {
                *args[0]->plVal = 1;
                *args[1]->pbstrVal = Bstr(u"edited");
            } else {
                // The caller sends a LONG for this parameter, so seeing VT_BOOL proves that the
                // conversion came first.
                EXPECT_EQ(args[1]->vt, VT_BOOL);
            }
            return S_OK;
        });
    LONG cancel = 0;
    Bstr text(u"old");
    EXPECT_EQ(callDispatch(sink.get(), 5, DISPATCH_METHOD,
                           {Variant::byRef(&cancel), Variant::byRef(&text)}),
              S_OK);
    EXPECT_EQ(cancel, 1);
    EXPECT_EQ(text.view(), u"edited");
    EXPECT_EQ(callDispatch(sink.get(), 182, DISPATCH_METHOD, {Variant(LONG(3)), Variant(LONG(1))}),
              S_OK);
    // An event absent from the table is rejected before the handler runs, which is why 6 does not
    // appear in heard.
    EXPECT_EQ(callDispatch(sink.get(), 6, DISPATCH_METHOD, {}), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(heard, (std::vector<DISPID>{5, 182}));
    EXPECT_TRUE(sink.as<IDispatch>());
    ComPtr<IUnknown> byEventIid;
    // The sink also answers to the event interface's id, taken from the table, because a source
    // asks for that interface when connecting.
    EXPECT_EQ(sink->QueryInterface(kEvents.iid(), byEventIid.putVoid()), S_OK);
}

// A host's sink written as a class of its own: its table binds its member functions.
struct IWidgetEvents : IDispatch {
    QM_INTERFACE(IDispatch, "6B1C2A10-0000-4000-8000-000000000102");
};
// Declared ahead of its definition to break a cycle: HostSink's base needs the table by name, and
// the table's entries need HostSink to be complete before they can take a member's address.
extern const plat::com::DispatchTable kHostSinkTable;
class HostSink
    : public plat::com::Object<HostSink,
                               plat::com::DispatchImpl<HostSink, IWidgetEvents, kHostSinkTable>> {
public:
    std::vector<LONG> selected;
    // Neither virtual nor part of IWidgetEvents. Only the table entry connects it to event 182,
    // and its signature supplies the argument types.
    HRESULT onNodeSelected(LONG node, VARIANT_BOOL on)
    {
        // The sign carries the flag, so one list checks both arguments: node 3 switched on gives
        // 3, and node 4 switched off gives -4.
        selected.push_back(on ? node : -node);
        return S_OK;
    }
};
constexpr plat::com::DispEntry kHostSinkEntries[] = {
    plat::com::DispBuilder<HostSink>::method<&HostSink::onNodeSelected>(182, u"NodeSelected"),
};
// Holds the same id as IWidgetEvents, so the class answers for the interface it claims to
// implement.
const plat::com::DispatchTable kHostSinkTable{IWidgetEvents::iid, kHostSinkEntries};

TEST(EventSink, HostClassBindsItsOwnMembers)
{
    auto sink = plat::com::makeObject<HostSink>();
    EXPECT_EQ(callDispatch(sink.get(), 182, DISPATCH_METHOD, {Variant(LONG(3)), Variant(true)}),
              S_OK);
    EXPECT_EQ(callDispatch(sink.get(), 182, DISPATCH_METHOD, {Variant(LONG(4)), Variant(false)}),
              S_OK);
    EXPECT_EQ(sink->selected, (std::vector<LONG>{3, -4}));
}

} // namespace
