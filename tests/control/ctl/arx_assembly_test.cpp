// SPDX-License-Identifier: MIT
// The control's assembly from its components: what a new control holds, replacing the graph
// (and what a failed replacement must leave), components made from the class identifiers.
#include <gtest/gtest.h>

#include <QImage>

#include "control/ctl/arxwindow.h"
#include "platform/gdi/recordingcanvas.h"
#include "tests/control/ctl/arxfixture.h"
#include "tests/platform/scratch.h"

namespace arbrix::test {
namespace {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

// The three failures putref_Graph gives in these tests: the first for null or an object that is no
// graph, the second for a graph whose own node data cannot be had, the third when a newly made
// component lacks an interface it must have.
constexpr HRESULT kTypeMismatch = HRESULT(0x80040005);
constexpr HRESULT kImproperlyInitialized = HRESULT(0x80042001);
constexpr HRESULT kNoInterface = HRESULT(0x80044002);

class ArXAssembly : public testing::Test {
protected:
    // A paint through the view face into a recording canvas; answers how many passes drew.
    static long paint(ArX* control)
    {
        // The result is a difference of two counts, so paints made earlier in a test do not show
        // in it.
        const long before = control->drawCount();
        plat::gdi::RecordingCanvas canvas;
        RECT bounds{0, 0, 200, 200};
        // Invalidated first, so that the count does not depend on whether an earlier paint left
        // the view up to date.
        control->invalidateView();
        EXPECT_EQ(control->Draw(DVASPECT_CONTENT, canvas.hdc(), &bounds), S_OK);
        return control->drawCount() - before;
    }

    // Declared before m_classes, so the registry is set up before the classes and torn down after
    // them.
    qmtest::ScratchDir m_scratch; // an empty registry: only the classes served here exist
    ComponentClasses m_classes;
};

TEST_F(ArXAssembly, ANewControlHoldsTheDefaultClassesAndEmptyHosts)
{
    ComPtr<ArX> control = makeControl();
    ASSERT_TRUE(control);
    // Each getter is paired with the exact text it must give. The comparison minds letter case, so
    // the lower-case "11d2" is part of what is checked.
    const std::pair<HRESULT (ArX::*)(Bstr*), const char16_t*> classes[] = {
        {&ArX::get_DataGUID, u"{4E9C3A41-E6F8-11d2-814B-00C04F6D8726}"},
        {&ArX::get_GraphGUID, u"{4E9C3A44-E6F8-11d2-814B-00C04F6D8726}"},
        {&ArX::get_InputHandlerGUID, u"{4E9C3A45-E6F8-11d2-814B-00C04F6D8726}"},
        {&ArX::get_MathGUID, u"{4E9C3A46-E6F8-11d2-814B-00C04F6D8726}"},
        {&ArX::get_PainterGUID, u"{4E9C3A47-E6F8-11d2-814B-00C04F6D8726}"},
        {&ArX::get_WalkerGUID, u"{4E9C3A48-E6F8-11d2-814B-00C04F6D8726}"},
    };
    for (const auto& [get, text] : classes) {
        Bstr value;
        ASSERT_EQ((control.get()->*get)(&value), S_OK);
        EXPECT_EQ(value.view(), std::u16string_view(text));
    }
    for (auto get : {&ArX::get_DataHost, &ArX::get_GraphHost, &ArX::get_InputHandlerHost,
                     &ArX::get_MathHost, &ArX::get_WalkerHost, &ArX::get_DataLocator}) {
        Bstr value;
        ASSERT_EQ((control.get()->*get)(&value), S_OK);
        // The two checks together ask for a string of length zero, as distinct from a null BSTR.
        EXPECT_FALSE(value.isNull());
        EXPECT_TRUE(value.empty());
    }
    // The graph's node data is the control's, and the painter draws from it.
    ComPtr<IArGraph> graph;
    ComPtr<IArDataStandard> data;
    ComPtr<IArPainterStandard> painter;
    ASSERT_EQ(control->get_Graph(graph.put()), S_OK);
    ASSERT_EQ(control->get_Data(data.put()), S_OK);
    ASSERT_EQ(control->get_Painter(painter.put()), S_OK);
    ComPtr<IDispatch> graphData;
    ASSERT_EQ(graph->get_Data(graphData.put()), S_OK);
    // Compared as COM objects, since the IDispatch and IArDataStandard pointers of one object need
    // not be equal.
    EXPECT_TRUE(plat::com::sameObject(graphData.get(), data.get()));
    Bstr caption;
    ASSERT_EQ(control->get_Caption(&caption), S_OK);
    EXPECT_EQ(caption.view(), u"Arbrix 2.1");
}

TEST_F(ArXAssembly, ReplacingTheGraphWithItselfMakesNoNewView)
{
    ComPtr<ArX> control = makeControl();
    ComPtr<IArGraph> graph;
    ASSERT_EQ(control->get_Graph(graph.put()), S_OK);
    // The walker's address shows whether the wiring was rebuilt. No reference is held on it, so it
    // may only be compared, not called through.
    IArWalker* walker = control->components().wiring().walker.get();
    ASSERT_EQ(control->putref_Graph(graph.as<IDispatch>().get()), S_OK);
    EXPECT_EQ(control->components().wiring().walker.get(), walker);
}

// A graph handed over that cannot be used must leave a control that still works.
TEST_F(ArXAssembly, ARefusedGraphKeepsTheOldWiringAndTheControlStillPaints)
{
    ComPtr<ArX> control = makeControl();
    IArWalker* walker = control->components().wiring().walker.get();
    ComPtr<IArDataStandard> data;
    ASSERT_EQ(control->get_Data(data.put()), S_OK);

    struct Case {
        const char* name;
        ComPtr<IDispatch> graph;
        HRESULT expected;
    };
    ComPtr<ArGraph> lone = createArGraph(); // a graph with no node data: its Data fails
    // Null and the node data already fail as graphs. The lone graph is a real one, so it gets
    // further and fails with a code of its own.
    const Case cases[] = {
        {"null", nullptr, kTypeMismatch},
        {"the node data, which is no graph", data.as<IDispatch>(), kTypeMismatch},
        {"a lone graph", lone.as<IDispatch>(), kImproperlyInitialized},
    };
    // All cases run on the same control, so each refusal must also leave it fit for the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(control->putref_Graph(c.graph.get()), c.expected);
        EXPECT_EQ(control->components().wiring().walker.get(), walker);
        EXPECT_EQ(paint(control.get()), 1);
        ComPtr<IArDataStandard> still;
        EXPECT_EQ(control->get_Data(still.put()), S_OK);
        EXPECT_TRUE(plat::com::sameObject(still.get(), data.get()));
    }
}

// The host's settings belong to the control, not to the components a replacement makes anew.
TEST_F(ArXAssembly, ReplacingTheGraphKeepsTheHostsSettings)
{
    ComPtr<ArX> control = makeControl();
    // The second control supplies a graph that already has its node data; a graph made alone would
    // be refused.
    ComPtr<ArX> other = makeControl();
    ComPtr<IArGraph> otherGraph;
    ComPtr<IArDataStandard> otherData;
    ASSERT_EQ(other->get_Graph(otherGraph.put()), S_OK);
    ASSERT_EQ(other->get_Data(otherData.put()), S_OK);

    ASSERT_EQ(control->put_BackColor(0x000000FF), S_OK);
    ASSERT_EQ(control->put_Caption(Bstr(u"Org chart")), S_OK);
    ASSERT_EQ(control->put_Style(arLinksIconText), S_OK);
    ASSERT_EQ(control->put_TextSizeMode(arExactlyNChars), S_OK);
    ASSERT_EQ(control->put_LayoutStyle(arClientDefined), S_OK);
    ASSERT_EQ(control->put_LayoutFraction(0.6), S_OK);
    ASSERT_EQ(control->put_LayoutOrientation(45), S_OK);
    ASSERT_EQ(control->put_LayoutFirstToLast(VARIANT_TRUE), S_OK);
    ASSERT_EQ(control->put_UIMode(arClientMode), S_OK);
    // Succeeds while the gesture is still free. The same call is made again after the replacement
    // and must then fail.
    ASSERT_EQ(control->InteractionAdd(arDragTree, arMouseMove, arLeftButton), S_OK);
    IArWalker* oldWalker = control->components().wiring().walker.get();

    ASSERT_EQ(control->putref_Graph(otherGraph.as<IDispatch>().get()), S_OK);
    EXPECT_NE(control->components().wiring().walker.get(), oldWalker);
    ComPtr<IArGraph> graph;
    ComPtr<IArDataStandard> data;
    ASSERT_EQ(control->get_Graph(graph.put()), S_OK);
    ASSERT_EQ(control->get_Data(data.put()), S_OK);
    EXPECT_TRUE(plat::com::sameObject(graph.get(), otherGraph.get()));
    EXPECT_TRUE(plat::com::sameObject(data.get(), otherData.get()));
    // The extent counts as not applied to the new components; this is read before anything is
    // drawn with them.
    EXPECT_FALSE(control->isExtentApplied());

    // The getters' results are not checked, but a getter that wrote nothing would still be caught:
    // fraction would stay 0 against 0.6, and orientation 0 against 45.
    OLE_COLOR back = 0;
    LONG style = 0, mode = 0;
    double fraction = 0, orientation = 0;
    VARIANT_BOOL firstToLast = VARIANT_FALSE;
    Bstr caption;
    control->get_BackColor(&back);
    control->get_Style(&style);
    control->get_TextSizeMode(&mode);
    control->get_LayoutFraction(&fraction);
    control->get_LayoutOrientation(&orientation);
    control->get_LayoutFirstToLast(&firstToLast);
    control->get_Caption(&caption);
    // Put as 0x000000FF, the colour reads back with 0x02 in its top byte, so the getter does not
    // return the very bits that were set.
    EXPECT_EQ(back, 0x020000FFu);
    EXPECT_EQ(style, arLinksIconText);
    EXPECT_EQ(mode, arExactlyNChars);
    EXPECT_DOUBLE_EQ(fraction, 0.6);
    EXPECT_NEAR(orientation, 45, 1e-9);
    EXPECT_EQ(firstToLast, VARIANT_TRUE);
    EXPECT_EQ(caption.view(), u"Org chart");
    // The client-mode table came along: the same gesture is already taken.
    EXPECT_EQ(control->InteractionAdd(arDragTree, arMouseMove, arLeftButton), HRESULT(0x80042016));
    EXPECT_EQ(paint(control.get()), 1);
}

// A class that makes the module's painter and counts how often it was asked.
int g_painters = 0;
// The count goes up before the painter is made, so a failed creation counts too. It is a global
// because a plain function has no state of its own to keep it in.
HRESULT countedPainter(REFIID iid, void** ppv)
{
    ++g_painters;
    return plat::com::createInstance<ArPainterStandard>(iid, ppv);
}
// The strings given to put_PainterGUID and put_WalkerGUID below repeat these two identifiers and
// must change with them.
constexpr CLSID kCountedPainter = plat::com::guid("5A1E0001-0000-4000-8000-00000000C0DE");
constexpr CLSID kNotAWalker = plat::com::guid("5A1E0002-0000-4000-8000-00000000C0DE");

TEST_F(ArXAssembly, ComponentClassesTakeEffectAtTheNextReplacement)
{
    m_classes.add(kCountedPainter, &countedPainter);
    // The class is served and its object can be made, so the failure below comes from the missing
    // walker interface and not from an unknown class.
    m_classes.add(kNotAWalker, &createArMath);
    // The global outlives a test, so a repeated run in the same process would otherwise start from
    // the old count.
    g_painters = 0;
    ComPtr<ArX> control = makeControl();
    ComPtr<ArX> other = makeControl();
    ComPtr<IArGraph> otherGraph;
    ASSERT_EQ(other->get_Graph(otherGraph.put()), S_OK);

    ASSERT_EQ(control->put_PainterGUID(Bstr(u"{5A1E0001-0000-4000-8000-00000000C0DE}")), S_OK);
    EXPECT_EQ(g_painters, 0); // the running painter stays
    ASSERT_EQ(control->putref_Graph(otherGraph.as<IDispatch>().get()), S_OK);
    EXPECT_EQ(g_painters, 1);

    // A walker class that offers no walker: the exact failure, and the control goes on.
    ComPtr<ArX> third = makeControl();
    // A fresh graph is needed: the control now holds otherGraph, and handing it the graph it
    // already has makes no new components, so the walker class would not be asked for.
    ComPtr<IArGraph> thirdGraph;
    ASSERT_EQ(third->get_Graph(thirdGraph.put()), S_OK);
    ASSERT_EQ(control->put_WalkerGUID(Bstr(u"{5A1E0002-0000-4000-8000-00000000C0DE}")), S_OK);
    // Clears the thread's error object, so that what takeError reads was raised by the failing
    // call.
    plat::com::SetErrorInfo(0, nullptr);
    EXPECT_EQ(control->putref_Graph(thirdGraph.as<IDispatch>().get()), kNoInterface);
    RaisedError e = takeError();
    EXPECT_EQ(e.iid, IID_IArX);
    EXPECT_EQ(e.description, "A needed COM Interface was not found execution could not continue");
    ComPtr<IArGraph> graph;
    ASSERT_EQ(control->get_Graph(graph.put()), S_OK);
    // The graph that stays is the one from the last successful replacement, not the one the
    // control was created with.
    EXPECT_TRUE(plat::com::sameObject(graph.get(), otherGraph.get()));
    EXPECT_EQ(paint(control.get()), 1);
}

TEST_F(ArXAssembly, ABadClassStringKeepsTheOldOne)
{
    ComPtr<ArX> control = makeControl();
    EXPECT_EQ(control->put_GraphGUID(Bstr(u"not a class")), CO_E_CLASSSTRING);
    // An empty class string is refused like a malformed one; it does not mean a return to the
    // default.
    EXPECT_EQ(control->put_GraphGUID(Bstr()), CO_E_CLASSSTRING);
    Bstr value;
    control->get_GraphGUID(&value);
    EXPECT_EQ(value.view(), u"{4E9C3A44-E6F8-11d2-814B-00C04F6D8726}");
    // A valid but different class is only stored: the running graph stays.
    ComPtr<IArGraph> before, after;
    control->get_Graph(before.put());
    // This is the default class of the node data, which is no graph. It is accepted because the
    // setter checks the form of the string and not what the class makes, and the upper-case "D2"
    // is accepted too.
    EXPECT_EQ(control->put_GraphGUID(Bstr(u"{4E9C3A41-E6F8-11D2-814B-00C04F6D8726}")), S_OK);
    control->get_Graph(after.put());
    // Plain pointers are enough here: both come from the same getter, and before still holds its
    // reference, so a new graph could not have taken the old address.
    EXPECT_EQ(before.get(), after.get());
}

TEST_F(ArXAssembly, AnUnservedDefaultClassFailsTheCreation)
{
    // Must come before the creation, which makes the default components at once; the missing class
    // therefore shows there and not at first use.
    m_classes.remove(3); // the walker
    ComPtr<IUnknown> control;
    EXPECT_EQ(createArX(IUnknown::iid, control.putVoid()), REGDB_E_CLASSNOTREG);
    // The failed creation must leave the caller's pointer null, with no half-built control to
    // release.
    EXPECT_FALSE(control);
}

} // namespace
} // namespace arbrix::test
