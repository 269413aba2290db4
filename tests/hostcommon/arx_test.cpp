// SPDX-License-Identifier: MIT
// The control wrapper and the node-collection drivers against the real control, made by its
// class id with the control's classes served in this process.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include "arbrix/arx.h"
#include "control/ctl/arx.h"
#include "control/data/datastandard.h"
#include "control/geometry/armath.h"
#include "control/graph/argraph.h"
#include "control/graph/graphtables.h"
#include "control/input/arinputhandler.h"
#include "control/painter/painterstandard.h"
#include "control/walker/arwalker.h"
#include "hostcommon/arx.h"
#include "hostcommon/arxdrivers.h"
#include "platform/appfw/exceptions.h"
#include "platform/com/activation.h"
#include "platform/com/enumvariant.h"
#include "platform/gdi/canvas.h"
#include "platform/ole/embeddedcontrol.h"
#include "tests/platform/scratch.h"
#include "tools/support/controlfactory.h"

namespace {

using plat::appfw::DispatchException;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::DispatchTable;
using plat::com::Variant;
using qm::CArX;
using qm::DispatchCall;

constexpr HRESULT kInvalidNodeId = HRESULT(0x80042002); // the control's error 8194
// Same layout as the code above: 0x8004 marks a failure in the interface facility, and the low
// word carries the control's own number, here 0x2008 or 8200.
constexpr HRESULT kInvalidPrintDc = HRESULT(0x80042008);

// The control's class and its six component classes, served here as its module serves them.
struct ControlClasses : qmtest::ControlClasses {
    // The base class does the serving; this only turns its outcome into a test expectation.
    // ASSERT_TRUE cannot be used in a constructor, because it returns from the function it stands
    // in, so a failure here is reported and the test runs on.
    ControlClasses()
        : qmtest::ControlClasses(true)
    {
        EXPECT_TRUE(ok());
    }
};

// Runs `f` and answers the DispatchException it raised (code 0 when it raised none).
template <class F>
DispatchException raised(F&& f)
{
    // Only DispatchException is caught. Another exception type leaves this helper and fails the
    // calling test.
    try {
        f();
    } catch (const DispatchException& e) {
        return e;
    }
    // S_OK stands for "nothing raised", so a caller that compares the code with an expected
    // failure, or tests it with FAILED, fails when the call went through.
    return DispatchException(S_OK);
}

// ---- The rows against the control's own dispatch tables

std::u16string wide(std::string_view s)
{
    // Each char becomes one UTF-16 unit without decoding, which is right for ASCII member names
    // only.
    return std::u16string(s.begin(), s.end());
}

// Whether an argument of the wrapper's type reaches a parameter of the control's type: the same
// type; any value for a VARIANT; a VARIANT by value for a VARIANT by reference (the control takes
// a copy); a VARIANT for a typed value (converted by the callee).
bool reaches(VARTYPE given, VARTYPE declared)
{
    // For example, a VT_VARIANT given for VT_I4 passes by the last rule, and one given for
    // VT_BYREF | VT_VARIANT by the middle one. A VT_VARIANT for VT_BYREF | VT_I4 fails, since the
    // callee could not write back into it, and so does VT_I4 for VT_R8, because typed values must
    // match exactly.
    return given == declared || declared == VT_VARIANT ||
           (given == VT_VARIANT && declared == (VT_BYREF | VT_VARIANT)) ||
           (given == VT_VARIANT && !(declared & VT_BYREF));
}

// Compares in both directions: first each wrapper row is looked up in the control's table, then
// the accessor kinds of each wrapped id are compared with the table's. A control member that the
// wrapper leaves out altogether is not reported. The ASSERTs end this helper only, so the caller
// goes on to its next table.
void expectRowsMatch(std::span<const DispatchCall* const> rows, const DispatchTable& table)
{
    // A getter and a setter share a dispid and differ in kind, so the pair is what must be unique.
    std::set<std::pair<DISPID, WORD>> seen;
    std::set<DISPID> dispids;
    for (const DispatchCall* row : rows) {
        SCOPED_TRACE(std::string(row->member));
        EXPECT_TRUE(seen.insert({row->dispid, row->kind}).second) << "a second row";
        dispids.insert(row->dispid);
        const plat::com::DispEntry* entry = table.find(row->dispid, row->kind);
        // Fatal, because the lines below read through the entry.
        ASSERT_NE(entry, nullptr) << "no such accessor in the control";
        EXPECT_EQ(entry->name, wide(row->dispatchName()));
        EXPECT_EQ(row->result, entry->retval);
        // With the check after it, this bounds the row's parameter count: a row may leave out
        // optional arguments but no required one. A member with three parameters, one of them
        // required, accepts rows of one to three. The upper bound is fatal because the loop
        // indexes the control's parameters by the row's count.
        EXPECT_LE(entry->requiredCount(), row->paramCount);
        ASSERT_LE(row->paramCount, entry->paramCount);
        for (int i = 0; i < row->paramCount; ++i)
            EXPECT_TRUE(reaches(row->params[i], entry->params[i].vt))
                << "parameter " << i << ": " << row->params[i] << " to " << entry->params[i].vt;
    }
    // Each wrapped member has exactly the accessors the control gives it.
    for (DISPID id : dispids) {
        // The kinds are bit flags: get is 2, put 4 and putref 8. A property with all three must
        // gather 14 from its rows. If the putref row were missing the sum would be 6, and the
        // comparison would fail although each remaining row is right.
        WORD kinds = 0;
        for (const DispatchCall* row : rows)
            kinds |= row->dispid == id ? row->kind : 0;
        EXPECT_EQ(kinds, table.kinds(id)) << "dispid " << id;
    }
}

TEST(ArXRows, EveryRowIsAnAccessorOfTheControlWithItsIdKindAndTypes)
{
    {
        // Each table has its own block so that its trace ends before the next one begins;
        // otherwise a failure would be reported under several names.
        SCOPED_TRACE("CArX");
        expectRowsMatch(CArX::dispatchCalls(), arbrix::kArXTable);
    }
    {
        SCOPED_TRACE("selected nodes");
        expectRowsMatch(qm::CArSelectedNodesDriver::dispatchCalls(),
                        arbrix::internal::kKeyedTable<arbrix::IArSelectedNodes>);
    }
    {
        SCOPED_TRACE("spotlighted nodes");
        expectRowsMatch(qm::CArSpotlightedNodesDriver::dispatchCalls(),
                        arbrix::internal::kKeyedTable<arbrix::IArSpotlightedNodes>);
    }
    {
        SCOPED_TRACE("surrogate nodes");
        expectRowsMatch(qm::CArSurrogateNodesDriver::dispatchCalls(),
                        arbrix::internal::kSurrogateTable);
    }
    EXPECT_EQ(CArX::kClassId, arbrix::CLSID_ArX);
}

// Accessors that exist only where the control has them, checked when compiled.
template <class T>
concept SetsFont = requires
{
    &T::SetFont;
};
template <class T>
concept SetsRefFont = requires
{
    &T::SetRefFont;
};
template <class T>
concept SetsMouseIcon = requires
{
    &T::SetMouseIcon;
};
template <class T>
concept SetsRefMouseIcon = requires
{
    &T::SetRefMouseIcon;
};
template <class T>
concept SetsGraph = requires
{
    &T::SetGraph;
};
template <class T>
concept SetsRefGraph = requires
{
    &T::SetRefGraph;
};
// True as soon as T has one of these setters, so the negated assertion below proves that all of
// them are absent. Each name needs its own requires expression: put together in one, they would
// all have to exist for the concept to hold, and its negation would pass with just one missing.
template <class T>
concept SetsAnyOf = requires
{
    &T::SetWindow;
}
|| requires
{
    &T::SetFullPath;
}
|| requires
{
    &T::SetVisibleNode;
}
|| requires
{
    &T::SetSpotlightedNodes;
}
|| requires
{
    &T::SetSurrogateNodes;
}
|| requires
{
    &T::SetData;
}
|| requires
{
    &T::SetPainter;
}
|| requires
{
    &T::SetSelectedNodes;
}
|| requires
{
    &T::SetRefData;
}
|| requires
{
    &T::SetRefPainter;
};
template <class T>
concept SetsIsItem = requires
{
    &T::SetIsItem;
};

static_assert(SetsFont<CArX> && SetsRefFont<CArX>);
// The negative half matters as much as the positive one: a by-value setter here would offer
// callers an accessor that the control does not have.
static_assert(!SetsMouseIcon<CArX> && SetsRefMouseIcon<CArX>);
static_assert(!SetsGraph<CArX> && SetsRefGraph<CArX>);
static_assert(!SetsAnyOf<CArX>);
static_assert(SetsIsItem<qm::CArSelectedNodesDriver>);
// A surrogate cannot be made by assigning membership alone, since Add also takes its URL and
// flags.
static_assert(!SetsIsItem<qm::CArSurrogateNodesDriver>);

// ---- Calls before there is a control

TEST(ArXUncreated, EveryCallRaisesTheDispatchException)
{
    // Queries about the wrapper itself answer false or null without a control, while calls meant
    // for the control raise. A getter, a setter and a method stand for the three forms of call.
    CArX arx;
    EXPECT_FALSE(arx.isBound());
    EXPECT_EQ(arx.dispatch(), nullptr);
    EXPECT_EQ(arx.widget(), nullptr);
    EXPECT_FALSE(arx.moveWindow(QRect(0, 0, 10, 10)));
    EXPECT_EQ(raised([&] { arx.GetCaption(); }).code(), E_UNEXPECTED);
    EXPECT_EQ(raised([&] { arx.SetUIMode(2); }).code(), E_UNEXPECTED);
    EXPECT_EQ(raised([&] { arx.Refresh(); }).code(), E_UNEXPECTED);

    // A driver built without a collection follows the same rule as an uncreated wrapper.
    qm::CArSelectedNodesDriver selection;
    EXPECT_EQ(raised([&] { selection.GetCount(); }).code(), E_UNEXPECTED);
    qm::CArSurrogateNodesDriver surrogates;
    EXPECT_EQ(raised([&] { surrogates.Clear(); }).code(), E_UNEXPECTED);
}

// ---- The real control

// A control made by Create in a 400 x 300 host, with the tree R(A, B).
class ArXWrapper : public testing::Test {
protected:
    void SetUp() override
    {
        m_host.resize(400, 300);
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can rely
        // on a created control and valid node ids.
        ASSERT_TRUE(m_arx.Create(&m_host, QRect(0, 0, 400, 300), 1020));
        m_host.show();
        auto graph = m_arx.GetGraph().as<arbrix::IArGraph>();
        auto data = m_arx.GetData().as<arbrix::IArDataStandard>();
        ASSERT_TRUE(graph && data);
        // A new graph already has its root, so only the two children are added, A before B.
        ASSERT_EQ(graph->get_Root(&m_root), S_OK);
        ASSERT_EQ(graph->AddChild(m_root, Variant(), &m_a), S_OK);
        ASSERT_EQ(graph->AddChild(m_root, Variant(), &m_b), S_OK);
        data->put_Text(m_root, Bstr(u"R"));
        data->put_Text(m_a, Bstr(u"A"));
        data->put_Text(m_b, Bstr(u"B"));
        // Pending widget events are run as well, so that a test asking for positions or visibility
        // does not start with them still queued.
        m_arx.Refresh(Variant(true));
        QApplication::processEvents();
    }

    // The order of these members matters. They are built from the top, so the classes are served
    // before SetUp makes the control, and destroyed from the bottom, so the wrapper goes before
    // its host widget and the classes stay served until both are gone.
    qmtest::ScratchDir m_scratch;
    ControlClasses m_classes;
    QWidget m_host;
    CArX m_arx;
    LONG m_root = 0, m_a = 0, m_b = 0;
};

TEST_F(ArXWrapper, CreatesTheControlAsAChildAtTheRectangle)
{
    EXPECT_TRUE(m_arx.isBound());
    EXPECT_EQ(m_arx.controlId(), 1020);
    ASSERT_NE(m_arx.widget(), nullptr);
    EXPECT_EQ(m_arx.widget()->parentWidget(), &m_host);
    EXPECT_EQ(m_arx.widget()->geometry(), QRect(0, 0, 400, 300));
    // Qt reports a child as visible only when its parents are too, so this depends on SetUp having
    // shown the host.
    EXPECT_TRUE(m_arx.widget()->isVisible());
    EXPECT_EQ(m_arx.dispatch(), m_arx.embedding()->as<IDispatch>().get());
    // The view moves the control to fill itself.
    EXPECT_TRUE(m_arx.moveWindow(QRect(10, 20, 200, 100)));
    EXPECT_EQ(m_arx.widget()->geometry(), QRect(10, 20, 200, 100));
    // One control per wrapper.
    EXPECT_FALSE(m_arx.Create(&m_host, QRect(0, 0, 50, 50), 1021));
    // The refused second Create must not have stored its id, 1021.
    EXPECT_EQ(m_arx.controlId(), 1020);

    CArX hidden;
    // Without a parent Create fails, yet it leaves the wrapper unused: the next call on the same
    // object succeeds.
    EXPECT_FALSE(hidden.Create(nullptr, QRect(0, 0, 50, 50), 1));
    ASSERT_TRUE(hidden.Create(&m_host, QRect(5, 5, 50, 50), 1, CArX::kStyleChild));
    ASSERT_NE(hidden.widget(), nullptr);
    // The host is on screen, so it is the style without a visible flag that keeps this control
    // hidden.
    EXPECT_FALSE(hidden.widget()->isVisible());
    EXPECT_EQ(hidden.widget()->geometry(), QRect(5, 5, 50, 50));
}

TEST_F(ArXWrapper, PropertiesPutComeBackFromTheControl)
{
    // The dash U+2013 lies outside Latin-1, so a conversion to a narrow character set on the way
    // would change the text.
    const QString caption = QStringLiteral("Plan f\u00fcr 2027 \u2013 \u00e9t\u00e9");
    m_arx.SetCaption(caption);
    EXPECT_EQ(m_arx.GetCaption(), caption);
    m_arx.SetCaption(QString());
    // QString compares null and empty as equal, so this holds whichever of the two comes back.
    EXPECT_EQ(m_arx.GetCaption(), QString());

    // Pointers to the setter and getter let one loop run each pair. The values are put and read
    // back one property at a time, with the name traced for the failure message.
    struct LongRow {
        const char* name;
        void (CArX::*set)(LONG);
        LONG (CArX::*get)();
        LONG value;
    };
    const LongRow longs[] = {
        {"Style", &CArX::SetStyle, &CArX::GetStyle, 0xAA},
        {"UIMode", &CArX::SetUIMode, &CArX::GetUIMode, 2},
        {"LayoutStyle", &CArX::SetLayoutStyle, &CArX::GetLayoutStyle, 2},
        {"LinkShape", &CArX::SetLinkShape, &CArX::GetLinkShape, 1},
        {"OLEDropMode", &CArX::SetOLEDropMode, &CArX::GetOLEDropMode, 1},
    };
    for (const LongRow& row : longs) {
        SCOPED_TRACE(row.name);
        (m_arx.*row.set)(row.value);
        EXPECT_EQ((m_arx.*row.get)(), row.value);
    }
    struct DoubleRow {
        const char* name;
        void (CArX::*set)(double);
        double (CArX::*get)();
        double value;
    };
    // Both values are exact in binary, so they can be compared with EXPECT_EQ after the trip
    // through the control.
    const DoubleRow doubles[] = {
        {"AnimationSpeed", &CArX::SetAnimationSpeed, &CArX::GetAnimationSpeed, 1.5},
        {"StretchFactor", &CArX::SetStretchFactor, &CArX::GetStretchFactor, 2.25},
    };
    for (const DoubleRow& row : doubles) {
        SCOPED_TRACE(row.name);
        (m_arx.*row.set)(row.value);
        EXPECT_EQ((m_arx.*row.get)(), row.value);
    }
    // Putting both values in turn means at least one put must change the property, whatever its
    // default is.
    m_arx.SetLayoutFirstToLast(false);
    EXPECT_FALSE(m_arx.GetLayoutFirstToLast());
    m_arx.SetLayoutFirstToLast(true);
    EXPECT_TRUE(m_arx.GetLayoutFirstToLast());
}

// Regression: colours typed as signed 32-bit values could not carry a system colour
// (0x80000000 and up) into the control's OLE_COLOR.
TEST_F(ArXWrapper, ASystemColourReachesTheControl)
{
    const OLE_COLOR workspace = 0x8000000C;
    m_arx.SetBackColor(workspace);
    // Only the top byte is compared, because the colour that a system index stands for depends on
    // the desktop: 0x8000000C must come back as 0x02 followed by some RGB value.
    EXPECT_EQ(m_arx.GetBackColor() >> 24, 0x02u); // stored palette-relative
    // A colour that is palette-relative already must come back unchanged.
    m_arx.SetQuantityColor(0x020000FF);
    EXPECT_EQ(m_arx.GetQuantityColor(), 0x020000FFu);
}

TEST_F(ArXWrapper, ComponentsComeAsObjectsTheCallerOwns)
{
    ComPtr<IDispatch> graph = m_arx.GetGraph();
    ComPtr<IDispatch> data = m_arx.GetData();
    ComPtr<IDispatch> painter = m_arx.GetPainter();
    EXPECT_TRUE(graph.as<arbrix::IArGraph>());
    EXPECT_TRUE(data.as<arbrix::IArDataStandard>());
    EXPECT_TRUE(painter.as<arbrix::IArPainterStandard>());
    // The control's own references stay: the objects outlive ours.
    graph = nullptr;
    EXPECT_TRUE(m_arx.GetGraph().as<arbrix::IArGraph>());

    // The font has get, put and putref.
    ComPtr<IDispatch> font = m_arx.GetFont();
    ASSERT_TRUE(font);
    // The control is handed its own font, which saves making another. What counts is that neither
    // setter raises and that a font is still there afterwards.
    m_arx.SetRefFont(font.get());
    m_arx.SetFont(font.get());
    EXPECT_TRUE(m_arx.GetFont());
}

TEST_F(ArXWrapper, NodePositionAndHitTestMeetAtTheNode)
{
    // The starting values are ones the control should not give for a visible node, so an output
    // left unwritten shows up, most directly in the visible flag.
    float x = -1, y = -1;
    bool visible = false;
    m_arx.GetNodePosition(m_a, &x, &y, &visible);
    EXPECT_TRUE(visible);

    LONG node = 0;
    Variant parent(LONG(0));
    // The coordinates go in just as GetNodePosition gave them, so this also checks that both calls
    // use the same units and origin.
    EXPECT_GE(m_arx.HitTest(x, y, &node, &parent), 0);
    EXPECT_EQ(node, m_a);
    Variant asLong;
    // The control chooses the type of the parent it writes, so the value is converted before lVal
    // is read.
    ASSERT_EQ(plat::com::VariantChangeType(&asLong, parent, 0, VT_I4), S_OK);
    EXPECT_EQ(asLong.lVal, m_root);

    // Empty space: no node.
    node = 0;
    parent = Variant(LONG(0));
    EXPECT_GE(m_arx.HitTest(1, 1, &node, &parent), 0);
    EXPECT_EQ(node, 0);
}

TEST_F(ArXWrapper, ViewStateGoesBackUnchanged)
{
    LONG node = 0;
    float x = 0, y = 0;
    double stretch = 0;
    Variant parent;
    m_arx.GetViewState(&node, &x, &y, &stretch, &parent);
    EXPECT_NE(node, 0);

    // The view is moved away first, in both stretch and centre. Otherwise a SetViewState that did
    // nothing would pass.
    m_arx.SetStretchFactor(stretch * 2);
    m_arx.CenterNode(m_b, Variant(LONG(1)));
    m_arx.SetViewState(node, x, y, stretch, parent);
    LONG node2 = 0;
    float x2 = 0, y2 = 0;
    double stretch2 = 0;
    Variant parent2;
    m_arx.GetViewState(&node2, &x2, &y2, &stretch2, &parent2);
    EXPECT_EQ(node2, node);
    // The positions are floats the control may work out anew, so a few units of rounding in the
    // last place are allowed.
    EXPECT_FLOAT_EQ(x2, x);
    EXPECT_FLOAT_EQ(y2, y);
    EXPECT_DOUBLE_EQ(stretch2, stretch);
}

TEST_F(ArXWrapper, AStepCountByReferenceComesBackFromTheControl)
{
    auto graph = m_arx.GetGraph().as<arbrix::IArGraph>();
    LONG c = 0;
    // Adds an edit for AnimateEdits to work on.
    ASSERT_EQ(graph->AddChild(m_a, Variant(), &c), S_OK);
    // 0 asks for the control's own frame count, which it writes back.
    Variant steps(LONG(0));
    m_arx.AnimateEdits(&steps);
    // The control writes through the reference into the caller's own Variant, which must still
    // hold a LONG before lVal can be read.
    EXPECT_EQ(steps.vt, VT_I4);
    EXPECT_GT(steps.lVal, 0);
    m_arx.AnimateEdits(); // the count left out
    m_arx.Refresh(Variant(LONG(1)));
}

TEST_F(ArXWrapper, SelectionDriverSeesTheSelectedNodes)
{
    m_arx.SetSelected(m_a, true);
    EXPECT_TRUE(m_arx.GetSelected(m_a));
    EXPECT_EQ(m_arx.GetSelectedItem(), m_a);

    // The driver works on the control's live collection and not on a copy: what it adds or clears
    // below is seen through the wrapper's GetSelected.
    qm::CArSelectedNodesDriver selection(m_arx.GetSelectedNodes());
    ASSERT_TRUE(selection.isAttached());
    EXPECT_EQ(selection.GetCount(), 1);
    selection.SetIsItem(m_b, true);
    selection.SetIsItem(m_b, true); // kept once
    EXPECT_EQ(selection.GetCount(), 2);
    EXPECT_TRUE(selection.GetIsItem(m_b));
    EXPECT_TRUE(m_arx.GetSelected(m_b));
    // Positions count from zero in the order of selection, so B, added second, is at 1.
    EXPECT_EQ(selection.GetItem(Variant(LONG(0))), m_a);
    EXPECT_EQ(selection.GetItem(Variant(LONG(1))), m_b); // the latest last

    auto items = selection.Get_NewEnum().as<IEnumVARIANT>();
    ASSERT_TRUE(items);
    Variant got[3];
    ULONG fetched = 0;
    // Three items are asked for and two exist. An enumerator answers that with S_FALSE and reports
    // the number it delivered.
    EXPECT_EQ(items->Next(3, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(got[0].lVal, m_a);
    EXPECT_EQ(got[1].lVal, m_b);

    selection.Clear();
    EXPECT_EQ(selection.GetCount(), 0);
    EXPECT_FALSE(m_arx.GetSelected(m_a));
    // A position past the end: the collection's own error.
    const DispatchException e = raised([&] { selection.GetItem(Variant(LONG(5))); });
    // The exact code is left open; the test asks only for a failure that carries a text.
    EXPECT_TRUE(FAILED(e.code()));
    EXPECT_FALSE(e.description().empty());
}

TEST_F(ArXWrapper, SpotlightAndSurrogateDriversReachTheirCollections)
{
    m_arx.SetSpotlighted(m_b, 64);
    // Only bit 64 is tested, so other flags the control may report do not matter.
    EXPECT_EQ(m_arx.GetSpotlighted(m_b) & 64, 64);
    qm::CArSpotlightedNodesDriver spots(m_arx.GetSpotlightedNodes());
    EXPECT_GE(spots.GetCount(), 1);
    spots.Clear();
    EXPECT_EQ(spots.GetCount(), 0);

    qm::CArSurrogateNodesDriver surrogates(m_arx.GetSurrogateNodes());
    // The umlaut checks that the URL passes through as Unicode text.
    const QString url = QStringLiteral("https://example.org/b\u00e4ume.qmk");
    surrogates.Add(m_b, url, 1);
    EXPECT_EQ(surrogates.GetCount(), 1);
    EXPECT_TRUE(surrogates.GetIsItem(m_b));
    EXPECT_EQ(surrogates.GetExternalURL(m_b), url);
    EXPECT_EQ(surrogates.GetExternalFlags(m_b), 1);
    surrogates.SetExternalFlags(m_b, 0);
    EXPECT_EQ(surrogates.GetExternalFlags(m_b), 0);
    // A is a valid node but was not added as a surrogate, so the failure comes from its missing
    // membership and not from a bad id.
    EXPECT_TRUE(FAILED(raised([&] { surrogates.GetExternalURL(m_a); }).code()));
    surrogates.Clear();
    EXPECT_EQ(surrogates.GetCount(), 0);
}

TEST_F(ArXWrapper, AnInvalidNodeRaisesTheControlsCode)
{
    // Not an id of the small tree made in SetUp.
    const LONG bad = 987654;
    struct Row {
        const char* name;
        // Holding each call as a function without a result lets getters, setters and methods share
        // one table.
        std::function<void()> call;
        HRESULT code;
    };
    const Row rows[] = {
        {"Expanded get", [&] { m_arx.GetExpanded(bad); }, kInvalidNodeId},
        {"Expanded put", [&] { m_arx.SetExpanded(bad, Variant(LONG(0)), true); }, kInvalidNodeId},
        {"EnsureVisible", [&] { m_arx.EnsureVisible(bad); }, kInvalidNodeId},
        {"CenterNode", [&] { m_arx.CenterNode(bad); }, kInvalidNodeId},
        // The selection answers the node flags' "invalid argument".
        {"Selected get", [&] { m_arx.GetSelected(bad); }, moduleError(87)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const DispatchException e = raised(row.call);
        EXPECT_EQ(e.code(), row.code);
        EXPECT_FALSE(e.description().empty());
    }
}

TEST_F(ArXWrapper, PrintViewTakesThePrintersDeviceContext)
{
    QImage page(600, 400, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        // The canvas has a block of its own so that drawing on the page has ended before its
        // pixels are read.
        plat::gdi::Canvas printer(&page, 300, 300, DT_RASPRINTER);
        m_arx.PrintView(printer.hdc(), Variant(LONG(0)), Variant(LONG(0)), Variant(LONG(0)),
                        Variant(LONG(0)));
    }
    int ink = 0;
    // The mask drops the top byte, which holds no colour in RGB32: a white pixel 0xFFFFFFFF
    // becomes 0xFFFFFF and adds nothing. Any other colour adds one, and the threshold of 100 asks
    // for more than a few stray pixels.
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            ink += (page.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(ink, 100);

    QImage screenImage(50, 50, QImage::Format_RGB32);
    // Made without the printer technology argument, so its device context is the kind PrintView
    // must refuse.
    plat::gdi::Canvas screen(&screenImage);
    const DispatchException e = raised([&] { m_arx.PrintView(screen.hdc()); });
    EXPECT_EQ(e.code(), kInvalidPrintDc);
    EXPECT_EQ(e.description(), "Invalid print device context");
}

TEST_F(ArXWrapper, TheWindowHandleNamesTheControlsWidget)
{
    EXPECT_NE(m_arx.GetWindow(), 0u);
    m_arx.SetEnabled(false);
    EXPECT_FALSE(m_arx.GetEnabled());
    m_arx.SetEnabled(true);
    // The path joins the node texts from the root down with a backslash, here R\A, so it relies on
    // the texts put in SetUp.
    EXPECT_EQ(m_arx.GetFullPath(m_a), QStringLiteral("R\\A"));
    EXPECT_TRUE(m_arx.GetVisibleNode(m_a));
}

// ---- Binding to a form's control

TEST(ArXBinding, ABoundWrapperDrivesTheFormsControlAndLeavesItThere)
{
    qmtest::ScratchDir scratch;
    ControlClasses classes;
    QWidget form;
    form.resize(300, 200);
    plat::ole::EmbeddedControl control;
    // The form makes and owns this control; the wrappers below only bind to it.
    ASSERT_EQ(control.create(arbrix::CLSID_ArX, &form, RECT{0, 0, 300, 200}), S_OK);
    {
        CArX arx;
        // With no widget given, the wrapper finds the control's own, which is the one parented to
        // the form.
        arx.bindControl(control, nullptr);
        EXPECT_TRUE(arx.isBound());
        EXPECT_EQ(arx.embedding(), &control);
        ASSERT_NE(arx.widget(), nullptr);
        EXPECT_EQ(arx.widget()->parentWidget(), &form);
        arx.SetCaption(QStringLiteral("bound"));
        EXPECT_EQ(arx.GetCaption(), QStringLiteral("bound"));

        // A widget passed to bindControl is reported in place of the control's own. Two wrappers
        // are bound to the same control at this point, and both go at the end of the block.
        QWidget shown(&form);
        CArX other;
        other.bindControl(control, &shown);
        EXPECT_EQ(other.widget(), &shown);
    }
    // The form's control outlives the wrappers.
    ASSERT_TRUE(control.isEmbedded());
    // The caption is read through the control's own interface, which shows that the wrapper stored
    // it in the control and not in itself.
    auto arx = control.as<arbrix::IArX>();
    Bstr caption;
    ASSERT_EQ(arx->get_Caption(&caption), S_OK);
    EXPECT_EQ(caption.toUtf8(), "bound");
    // Gives up this reference before the close, so the test holds no interface to a closed
    // control.
    arx = nullptr;
    control.close();
}

} // namespace
