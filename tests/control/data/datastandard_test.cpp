// SPDX-License-Identifier: MIT
#include "control/data/datastandard.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "datafixture.h"
#include "control/interfaces/paintdata.h"
#include "platform/com/dispatchtable.h"
#include "platform/gdi/color.h"

using namespace arbrix;
using namespace qmtest;

namespace {

// A value as text, the same whichever numeric type carries it, so that what the vtable and the
// dispatch path answer compare equal.
std::string describe(const Variant& v)
{
    // The integer types share the prefix "n:", so a 7 held as VT_I2, VT_I4 or VT_UI4 gives the
    // same text. Doubles are printed with six decimals, so values that differ only beyond those
    // compare equal.
    switch (v.vt) {
    case VT_EMPTY:
        return "empty";
    case VT_I2:
        return "n:" + std::to_string(v.iVal);
    case VT_I4:
        return "n:" + std::to_string(v.lVal);
    case VT_UI4:
        return "n:" + std::to_string(v.ulVal);
    case VT_R8:
        return "r:" + std::to_string(v.dblVal);
    case VT_BOOL:
        return "b:" + std::to_string(v.boolVal);
    case VT_BSTR:
        // A null string and an empty one stay apart, as "null" and "s:"; the round trip of an
        // empty text depends on this.
        return v.bstrVal.isNull() ? "null" : "s:" + v.bstrVal.toUtf8();
    default:
        // Only the type is named here, so two values of the same unlisted type compare equal
        // whatever they hold. A test that needs such a type has to add a case first.
        return "vt:" + std::to_string(v.vt);
    }
}

// Sets type and value by hand so that a colour is carried as VT_UI4. colourPut reads `ulVal`
// without looking at the type.
Variant colour(OLE_COLOR c)
{
    Variant v;
    v.vt = VT_UI4;
    v.ulVal = c;
    return v;
}

using VtGet = std::function<HRESULT(IArDataStandard*, LONG, Variant*)>;
using VtPut = std::function<HRESULT(IArDataStandard*, LONG, const Variant&)>;

// The member pointer is a template argument, so the lambda captures nothing, and getters of one
// value type share this body. The output is written even when the call fails, so callers have to
// check the result.
template <auto Get>
VtGet colourGet()
{
    return [](IArDataStandard* d, LONG id, Variant* out) {
        OLE_COLOR c = 0;
        HRESULT h = (d->*Get)(id, &c);
        *out = colour(c);
        return h;
    };
}
// Takes `ulVal` as it is, without conversion: the values passed in must come from colour().
template <auto Put>
VtPut colourPut()
{
    return [](IArDataStandard* d, LONG id, const Variant& v) { return (d->*Put)(id, v.ulVal); };
}
template <auto Get>
VtGet longGet()
{
    return [](IArDataStandard* d, LONG id, Variant* out) {
        LONG n = 0;
        HRESULT h = (d->*Get)(id, &n);
        *out = Variant(n);
        return h;
    };
}
// Takes `lVal` as it is, so the value must be a VT_I4, as Variant(LONG) is used for in the tables.
template <auto Put>
VtPut longPut()
{
    return [](IArDataStandard* d, LONG id, const Variant& v) { return (d->*Put)(id, v.lVal); };
}

// One attribute that follows a global value of the painter until it is put.
struct GlobalCase {
    const char* name;
    DISPID dispid;
    // Selects the id the test uses: linkB when true, node b when false.
    bool onLink;
    // The bit that get_UseGlobals reports while the attribute follows the global, and that
    // put_UseGlobals takes to put it back.
    LONG useGlobalsBit;
    VtGet get;
    VtPut put;
    Variant ownValue;    // what is put
    Variant ownRead;     // what it reads back
    Variant firstGlobal; // the global before the painter pushes anything
    Variant laterGlobal; // after SetGlobalPaintData(laterGlobals)
};

// The painter's values in SetGlobalPaintData order: link colour, fill, quantity, text, link style,
// link thickness, root fill.
constexpr OLE_COLOR kLinkColour = 0x02112233, kFill = 0x02445566, kQuantity = 0x02778899,
                    kText = 0x02AABBCC;
// Both differ from the values before the first push (0 and 1) and from those of the test's second
// push (0 and 2), so a stale global cannot pass for the right one.
constexpr LONG kStyle = 1, kThickness = 7;
constexpr OLE_COLOR kRootFill = 0x02DDEEFF;

// One entry for each of the six attributes with a bit in UseGlobals. `ownValue` and `ownRead`
// differ where a colour is put with a high byte of 0: 0x00123456 reads back as 0x02123456. The
// text colour already carries the 02 and comes back unchanged.
std::vector<GlobalCase> globalCases()
{
    return {
        {"FillColor", dispidDataFillColor, false, arUseGlobalFillColor,
         colourGet<&IArDataStandard::get_FillColor>(), colourPut<&IArDataStandard::put_FillColor>(),
         colour(0x00123456), colour(0x02123456), colour(0x02000000), colour(kFill)},
        {"TextColor", dispidDataTextColor, false, arUseGlobalTextColor,
         colourGet<&IArDataStandard::get_TextColor>(), colourPut<&IArDataStandard::put_TextColor>(),
         colour(0x02010203), colour(0x02010203), colour(0x0200FFFF), colour(kText)},
        {"QuantityColor", dispidDataQuantityColor, false, arUseGlobalQuantityColor,
         colourGet<&IArDataStandard::get_QuantityColor>(),
         colourPut<&IArDataStandard::put_QuantityColor>(), colour(0x00FF0000), colour(0x02FF0000),
         colour(0x02008C00), colour(kQuantity)},
        {"LinkColor", dispidDataLinkColor, true, arUseGlobalLinkColor,
         colourGet<&IArDataStandard::get_LinkColor>(), colourPut<&IArDataStandard::put_LinkColor>(),
         colour(0x000000FF), colour(0x020000FF), colour(0x02000000), colour(kLinkColour)},
        {"LinkStyle", dispidDataLinkStyle, true, arUseGlobalLinkStyle,
         longGet<&IArDataStandard::get_LinkStyle>(), longPut<&IArDataStandard::put_LinkStyle>(),
         Variant(LONG(5)), Variant(LONG(5)), Variant(LONG(0)), Variant(kStyle)},
        {"LinkThickness", dispidDataLinkThickness, true, arUseGlobalLinkThickness,
         longGet<&IArDataStandard::get_LinkThickness>(),
         longPut<&IArDataStandard::put_LinkThickness>(), Variant(LONG(20)), Variant(LONG(20)),
         Variant(LONG(1)), Variant(kThickness)},
    };
}

// Adds access by dispatch id next to the typed calls, so a test can write an attribute by one path
// and read it by the other on the same data.
class DataStandard : public DataFixture {
protected:
    // Reads or writes an attribute by dispatch id.
    Variant dispGet(DISPID dispid, LONG id)
    {
        Variant out;
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(
            plat::com::callDispatch(data.get(), dispid, DISPATCH_PROPERTYGET, {Variant(id)}, &out),
            S_OK);
        return out;
    }
    HRESULT dispPut(DISPID dispid, LONG id, const Variant& value)
    {
        // The id goes first and the new value last, in the order of the vtable's put methods. The
        // result is handed back so that the caller can make a failure fatal.
        return plat::com::callDispatch(data.get(), dispid, DISPATCH_PROPERTYPUT,
                                       {Variant(id), value});
    }
    Variant vtGet(const VtGet& get, LONG id)
    {
        Variant out;
        // Checks the result here, because the getters made by the templates write an output even
        // when the call fails.
        EXPECT_EQ(get(data.get(), id, &out), S_OK);
        return out;
    }
    void pushGlobals()
    {
        // SetGlobalPaintData takes the values by position, and four colours in a row would be
        // swapped without a compiler error. The order has to match the one given at the constants.
        ASSERT_EQ(data.as<IArPaintData>()->SetGlobalPaintData(kLinkColour, kFill, kQuantity, kText,
                                                              kStyle, kThickness, kRootFill),
                  S_OK);
    }
};

// Every attribute that can follow a global: it reads the global and follows the painter's later
// change; once put (by either path) it keeps its own value through the next change; UseGlobals
// puts it back on the global. Both the dispatch ids and the vtable read the same values.
TEST_F(DataStandard, GlobalFallBackBothWaysThroughVtableAndDispatch)
{
    for (const GlobalCase& gc : globalCases()) {
        for (bool putByDispatch : {true, false}) {
            SCOPED_TRACE(std::string(gc.name) +
                         (putByDispatch ? " put by dispid" : " put by vtable"));
            // Each pass needs fresh records and the first globals again, so the fixture is rebuilt
            // by hand. gtest's own SetUp and TearDown still enclose the whole loop, which keeps
            // the calls paired.
            TearDown();
            SetUp();
            // b is reached through linkB: node attributes live on b, link attributes on linkB.
            const LONG id = gc.onLink ? linkB : b;
            // Has to come before pushGlobals(), which replaces the values expected here.
            EXPECT_EQ(describe(vtGet(gc.get, id)), describe(gc.firstGlobal));
            EXPECT_EQ(describe(dispGet(gc.dispid, id)), describe(gc.firstGlobal));
            pushGlobals();
            EXPECT_EQ(describe(vtGet(gc.get, id)), describe(gc.laterGlobal));

            if (putByDispatch)
                ASSERT_EQ(dispPut(gc.dispid, id, gc.ownValue), S_OK);
            else
                ASSERT_EQ(gc.put(data.get(), id, gc.ownValue), S_OK);
            LONG use = 0;
            ASSERT_EQ(data->get_UseGlobals(b, a, &use), S_OK);
            // 63 is all six bits. Putting the attribute clears its own bit and no other: the fill
            // colour has bit 1, so 63 & ~1 = 62 is left.
            EXPECT_EQ(use, 63 & ~gc.useGlobalsBit);
            EXPECT_EQ(describe(vtGet(gc.get, id)), describe(gc.ownRead));
            EXPECT_EQ(describe(dispGet(gc.dispid, id)), describe(gc.ownRead));

            // The painter changes its globals again: the attribute keeps its own value.
            ASSERT_EQ(data.as<IArPaintData>()->SetGlobalPaintData(
                          0x02000001, 0x02000002, 0x02000003, 0x02000004, 0, 2, 0x02000005),
                      S_OK);
            EXPECT_EQ(describe(vtGet(gc.get, id)), describe(gc.ownRead));

            // UseGlobals 0 changes nothing; the attribute's bit puts it back on the global.
            ASSERT_EQ(data->put_UseGlobals(b, 0, 0), S_OK);
            EXPECT_EQ(describe(vtGet(gc.get, id)), describe(gc.ownRead));
            // Pushed again because the globals now hold the second set, while the comparison below
            // expects `laterGlobal`.
            pushGlobals();
            // The dispatch call names only node b and leaves out the second node that
            // put_UseGlobals takes. It still reaches the link attributes, whose bits belong to
            // linkB.
            ASSERT_EQ(dispPut(dispidDataUseGlobals, b, Variant(gc.useGlobalsBit)), S_OK);
            EXPECT_EQ(describe(dispGet(gc.dispid, id)), describe(gc.laterGlobal));
            EXPECT_EQ(describe(dispGet(dispidDataUseGlobals, b)), "n:63");
        }
    }
}

// Attributes without a global: what is put through one path reads back through the other.
TEST_F(DataStandard, AttributesRoundTripThroughVtableAndDispatch)
{
    struct Row {
        const char* name;
        DISPID dispid;
        bool onLink;
        VtGet get;
        VtPut put;
        Variant value;
        Variant read; // what it reads back
    };
    // Here the member pointer is an ordinary argument, so the inner lambda has to capture it by
    // value: the parameter is gone by the time the row's getter runs.
    auto bstrGet = [](HRESULT (IArDataStandard::*g)(NodeId, Bstr*)) -> VtGet {
        return [g](IArDataStandard* d, LONG id, Variant* out) {
            Bstr s;
            HRESULT h = (d->*g)(id, &s);
            *out = Variant(s);
            return h;
        };
    };
    auto bstrPut = [](HRESULT (IArDataStandard::*p)(NodeId, const Bstr&)) -> VtPut {
        return
            [p](IArDataStandard* d, LONG id, const Variant& v) { return (d->*p)(id, v.bstrVal); };
    };
    // Client data is a Variant on both sides and passes through without any conversion.
    auto variantGet = [](HRESULT (IArDataStandard::*g)(LONG, Variant*)) -> VtGet {
        return [g](IArDataStandard* d, LONG id, Variant* out) { return (d->*g)(id, out); };
    };
    auto variantPut = [](HRESULT (IArDataStandard::*p)(LONG, const Variant&)) -> VtPut {
        return [p](IArDataStandard* d, LONG id, const Variant& v) { return (d->*p)(id, v); };
    };
    // The top order and the quantity have value types of their own, so each gets its own pair of
    // adapters that wrap the value in a Variant and unwrap it again.
    VtGet topGet = [](IArDataStandard* d, LONG id, Variant* out) {
        VARIANT_BOOL t = 0;
        HRESULT h = d->get_TopOrder(id, &t);
        *out = Variant::fromBool(t);
        return h;
    };
    VtPut topPut = [](IArDataStandard* d, LONG id, const Variant& v) {
        return d->put_TopOrder(id, v.boolVal);
    };
    VtGet quantityGet = [](IArDataStandard* d, LONG id, Variant* out) {
        double q = 0;
        HRESULT h = d->get_QuantityValue(id, &q);
        *out = Variant(q);
        return h;
    };
    VtPut quantityPut = [](IArDataStandard* d, LONG id, const Variant& v) {
        return d->put_QuantityValue(id, v.dblVal);
    };
    // "\u20ac\u4e2d": a character the ANSI code page holds and one it cannot.
    const Row rows[] = {
        {"Text", dispidDataText, false, bstrGet(&IArDataStandard::get_Text),
         bstrPut(&IArDataStandard::put_Text), Variant(u"Home \u20ac\u4e2d"),
         Variant(u"Home \u20ac\u4e2d")},
        {"Text empty", dispidDataText, false, bstrGet(&IArDataStandard::get_Text),
         bstrPut(&IArDataStandard::put_Text), Variant(u""), Variant(u"")},
        {"Text2", dispidDataText2, false, bstrGet(&IArDataStandard::get_Text2),
         bstrPut(&IArDataStandard::put_Text2), Variant(u"second"), Variant(u"second")},
        {"ToolTipText", dispidDataToolTipText, false, bstrGet(&IArDataStandard::get_ToolTipText),
         bstrPut(&IArDataStandard::put_ToolTipText), Variant(u"tip"), Variant(u"tip")},
        {"Tag", dispidDataTag, false, bstrGet(&IArDataStandard::get_Tag),
         bstrPut(&IArDataStandard::put_Tag), Variant(u"http://x/y.html"),
         Variant(u"http://x/y.html")},
        {"TopOrder", dispidDataTopOrder, false, topGet, topPut, Variant::fromBool(VARIANT_TRUE),
         Variant::fromBool(VARIANT_TRUE)},
        {"QuantityValue", dispidDataQuantityValue, false, quantityGet, quantityPut, Variant(0.5),
         Variant(0.5)},
        {"ClientNodeData", dispidDataClientNodeData, false,
         variantGet(&IArDataStandard::get_ClientNodeData),
         variantPut(&IArDataStandard::put_ClientNodeData), Variant(u"node data"),
         Variant(u"node data")},
        {"ClientLinkData", dispidDataClientLinkData, true,
         variantGet(&IArDataStandard::get_ClientLinkData),
         variantPut(&IArDataStandard::put_ClientLinkData), Variant(LONG(42)), Variant(LONG(42))},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Two ids, so that each direction is tested by itself: a is written through the vtable and
        // read by dispatch, b the other way round. With one id, the value left by the first put
        // could hide a second put that did nothing.
        const LONG id1 = r.onLink ? linkA : a;
        const LONG id2 = r.onLink ? linkB : b;
        // Rows run in order on the same records. The empty text therefore overwrites the "Home"
        // text of the row before, and a put that ignored empty strings would be noticed.
        ASSERT_EQ(r.put(data.get(), id1, r.value), S_OK);
        EXPECT_EQ(describe(dispGet(r.dispid, id1)), describe(r.read));
        ASSERT_EQ(dispPut(r.dispid, id2, r.value), S_OK);
        EXPECT_EQ(describe(vtGet(r.get, id2)), describe(r.read));
    }
}

TEST_F(DataStandard, FreshRecordsAndNullTexts)
{
    LONG use = 0;
    ASSERT_EQ(data->get_UseGlobals(b, 0, &use), S_OK);
    // A new node with its link follows all six globals. The root reports only the three low bits,
    // 7.
    EXPECT_EQ(use, 63);
    ASSERT_EQ(data->get_UseGlobals(root, 0, &use), S_OK);
    EXPECT_EQ(use, 7);

    // Starts with a text, so that a null afterwards shows that the getter wrote its output. The
    // client value below starts at 3 for the same reason.
    Bstr text(u"x");
    ASSERT_EQ(data->get_Text(b, &text), S_OK);
    EXPECT_TRUE(text.isNull());
    ASSERT_EQ(data->put_Text(b, Bstr(u"set")), S_OK);
    // Putting a null text takes the text away again: it reads back as null, not as "set" and not
    // as an empty string.
    ASSERT_EQ(data->put_Text(b, Bstr()), S_OK);
    ASSERT_EQ(data->get_Text(b, &text), S_OK);
    EXPECT_TRUE(text.isNull());

    Variant client(LONG(3));
    ASSERT_EQ(data->get_ClientNodeData(b, &client), S_OK);
    EXPECT_EQ(client.vt, VT_EMPTY);
    ASSERT_EQ(data->get_ClientLinkData(linkB, &client), S_OK);
    EXPECT_EQ(client.vt, VT_EMPTY);
}

TEST_F(DataStandard, RootFillFollowsTheRootMarkerColour)
{
    OLE_COLOR fill = 0;
    ASSERT_EQ(data->get_FillColor(root, &fill), S_OK);
    // No fill was put on either node, yet the two read different globals: the root has its own,
    // red at first, and a has the general one, black.
    EXPECT_EQ(fill, 0x020000FFu);
    ASSERT_EQ(data->get_FillColor(a, &fill), S_OK);
    EXPECT_EQ(fill, 0x02000000u);
    pushGlobals();
    ASSERT_EQ(data->get_FillColor(root, &fill), S_OK);
    // The push carries both fills. The root has to pick up 0x02DDEEFF and not the general
    // 0x02445566.
    EXPECT_EQ(fill, kRootFill);
}

TEST_F(DataStandard, ColoursAreStoredPaletteRelative)
{
    OLE_COLOR c = 0;
    // The high bit marks a system colour and the low byte is its index, 5 for the window. It reads
    // back resolved: a white window, 0x00FFFFFF, would give 0x02FFFFFF.
    ASSERT_EQ(data->put_TextColor(a, 0x80000005), S_OK); // the window colour
    ASSERT_EQ(data->get_TextColor(a, &c), S_OK);
    EXPECT_EQ(c, (plat::gdi::GetSysColor(COLOR_WINDOW) & 0xFFFFFF) | 0x02000000u);

    // Not an OLE colour: refused, the node keeps what it had.
    EXPECT_EQ(data->put_TextColor(a, 0x7F000000), hr(0x80040057));
    ASSERT_EQ(data->get_TextColor(a, &c), S_OK);
    EXPECT_EQ(c, (plat::gdi::GetSysColor(COLOR_WINDOW) & 0xFFFFFF) | 0x02000000u);
}

// The table holds 245 colours; every further distinct colour shows the 245th.
TEST_F(DataStandard, ColourTableFullGivesTheLastEntry)
{
    // All colours go to the same node one after another. A colour keeps its entry after the node
    // has moved on to the next, so the table is full although b shows only one of them.
    for (OLE_COLOR i = 1; i <= 245; ++i)
        ASSERT_EQ(data->put_FillColor(b, i), S_OK);
    OLE_COLOR c = 0;
    ASSERT_EQ(data->put_FillColor(b, 0x00ABCDEF), S_OK);
    ASSERT_EQ(data->get_FillColor(b, &c), S_OK);
    // 0xF5 is 245, the last colour the loop put. The 246th distinct colour is accepted with S_OK
    // but reads back as that entry.
    EXPECT_EQ(c, 0x020000F5u);
    ASSERT_EQ(data->put_LinkColor(linkB, 3), S_OK); // an existing colour keeps its index
    ASSERT_EQ(data->get_LinkColor(linkB, &c), S_OK);
    EXPECT_EQ(c, 0x02000003u);

    std::unique_ptr<OLE_COLOR[]> table;
    BYTE count = 0, changed = 0;
    ASSERT_EQ(data.as<IArPaintData>()->GetColorTable(&table, &count, &changed), S_OK);
    EXPECT_EQ(count, 245);
    EXPECT_EQ(changed, 1);
    // Entries are in the order in which the colours were first put, so index 244 holds the 245th.
    EXPECT_EQ(table[244], 0x020000F5u);
}

TEST_F(DataStandard, QuantityValueIsClampedToAFloat)
{
    const struct {
        double put, read;
    } rows[] = {{1.5, 1.0},
                {-0.2, 0.0},
                {0.1, 0.10000000149011612},
                {std::numeric_limits<double>::quiet_NaN(), 0.0},
                {1.0, 1.0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.put);
        // -1 lies outside the range that can be read back, so a getter that wrote nothing would
        // fail in every row.
        double q = -1;
        ASSERT_EQ(data->put_QuantityValue(a, r.put), S_OK);
        ASSERT_EQ(data->get_QuantityValue(a, &q), S_OK);
        EXPECT_EQ(q, r.read);
    }
}

TEST_F(DataStandard, LinkThicknessOutsideOneToTwentyIsRefused)
{
    // 0 lies just below the range and the 21 further down just above it, while 20 is the highest
    // value accepted.
    EXPECT_EQ(data->put_LinkThickness(linkA, 0), hr(0x80040057));
    EXPECT_EQ(lastErrorText(), u"The method was called with an invalid argument");
    // Checked before the link: a bad link with a bad thickness reports the thickness.
    EXPECT_EQ(data->put_LinkThickness(999, 21), hr(0x80040057));
    EXPECT_EQ(data->put_LinkThickness(linkA, 20), S_OK);
    LONG t = 0;
    ASSERT_EQ(data->get_LinkThickness(linkA, &t), S_OK);
    EXPECT_EQ(t, 20);
}

// Every member refuses ids the graph does not know, with the node data's own error.
TEST_F(DataStandard, InvalidIdsAreRefusedWithTheDataStoresError)
{
    for (LONG bad : {0, -1, 999}) {
        SCOPED_TRACE(bad);
        Bstr s;
        OLE_COLOR c;
        Variant v;
        EXPECT_EQ(data->get_Text(bad, &s), hr(0x80042002));
        plat::com::ErrorRecord e;
        // Reads the error of the get_Text call directly above, so it has to come before the next
        // call that fails.
        ASSERT_TRUE(plat::com::takeErrorInfo(e));
        EXPECT_EQ(e.iid, IID_IArDataStandard);
        EXPECT_EQ(std::u16string(e.description.view()), u"Invalid Node ID");
        EXPECT_EQ(std::u16string(e.source.view()), u"Arbrix2.ArDataStandard.1");
        EXPECT_EQ(data->put_FillColor(bad, 0), hr(0x80042002));
        EXPECT_EQ(data->put_Icon(bad, Variant(LONG(-1))), hr(0x80042002));
        // Members that take a link id answer with 0x80042003, those that take a node id with
        // 0x80042002, for the same bad number.
        EXPECT_EQ(data->get_LinkColor(bad, &c), hr(0x80042003));
        EXPECT_EQ(data->put_ClientLinkData(bad, v), hr(0x80042003));
        EXPECT_EQ(lastErrorText(), u"Invalid Link ID");
    }
}

TEST_F(DataStandard, UseGlobalsOfNodesThatAreNotLinked)
{
    // Clears the fill bit of b, which leaves 62. That makes it visible below whether the failing
    // put had any effect.
    ASSERT_EQ(data->put_FillColor(b, 0x10), S_OK);
    LONG use = 0;
    // b hangs under a and c under the root, so there is no link between them to read bits from.
    EXPECT_EQ(data->get_UseGlobals(b, c, &use), hr(0x80042005)); // the graph's "no link"
    // The node's bits are added before the link is looked for.
    EXPECT_EQ(data->put_UseGlobals(b, c, 1), hr(0x80042005));
    ASSERT_EQ(data->get_UseGlobals(b, a, &use), S_OK);
    // 62 with bit 1 added is 63 again, although put_UseGlobals returned an error.
    EXPECT_EQ(use, 63);
}

// GetNodeColors reports the node's own top-order bit; new links (which follow the global link
// style, bit 0x10) do not make every node paint on top.
TEST_F(DataStandard, TopOrderComesFromTheNodeNotItsLink)
{
    auto paint = data.as<IArPaintData>();
    OLE_COLOR fill, quantity, text;
    double value;
    // Starts at -1, all bits set, so the 0 below must have been written by the call.
    LONG bits = -1;
    ASSERT_EQ(paint->GetNodeColors(linkB, &fill, &quantity, &text, &value, &bits), S_OK);
    EXPECT_EQ(bits, 0);
    ASSERT_EQ(data->put_TopOrder(b, VARIANT_TRUE), S_OK);
    ASSERT_EQ(paint->GetNodeColors(linkB, &fill, &quantity, &text, &value, &bits), S_OK);
    EXPECT_EQ(bits, 0x10);
    // c has the same parentless kind of record as before: setting the bit on b must not show on
    // any other node.
    ASSERT_EQ(paint->GetNodeColors(linkC, &fill, &quantity, &text, &value, &bits), S_OK);
    EXPECT_EQ(bits, 0);
}

} // namespace
