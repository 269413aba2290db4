// SPDX-License-Identifier: MIT
// The control's operations on its view: view state, hit tests, geometry, expansion, full paths,
// selection, spotlights and the drop highlight, on a small drawn tree.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QApplication>
#include <QWidget>

#include "control/interfaces/nodeflags.h"
#include "platform/ole/embeddedcontrol.h"
#include "tests/control/ctl/arxfixture.h"
#include "tests/platform/scratch.h"

namespace arbrix::test {
namespace {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

constexpr HRESULT kInvalidNode = HRESULT(0x80042002);

// Root "R" with children "A" and "B"; "A" has the child "A1"; "B" also has "A1" as a second
// parent's child, so A1 is shown twice.
class ArXOperations : public ShownControlTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(showControl());
        m_control->get_Graph(m_graph.put());
        m_control->get_Data(m_data.put());
        m_graph->get_Root(&m_root);
        m_graph->AddChild(m_root, Variant(), &m_a);
        m_graph->AddChild(m_root, Variant(), &m_b);
        m_graph->AddChild(m_a, Variant(), &m_a1);
        LinkId second = 0;
        m_graph->AddLink(m_b, m_a1, &second);
        const std::pair<NodeId, const char16_t*> texts[] = {
            {m_root, u"R"}, {m_a, u"A"}, {m_b, u"B"}, {m_a1, u"A1"}};
        for (auto [node, text] : texts)
            m_data->put_Text(node, Bstr(text));
        ASSERT_EQ(m_control->Refresh(Variant(true)), S_OK);
        QApplication::processEvents();
        m_events.emplace(m_control->identity());
    }
    void TearDown() override
    {
        m_events.reset();
        m_graph = nullptr;
        m_data = nullptr;
        closeControl();
    }
    POINTF positionOf(NodeId node, Variant parent = Variant())
    {
        POINTF p;
        VARIANT_BOOL visible = VARIANT_FALSE;
        EXPECT_EQ(m_control->GetNodePosition(node, &p.x, &p.y, &visible, parent), S_OK);
        EXPECT_EQ(visible, VARIANT_TRUE);
        return p;
    }

    ComPtr<IArGraph> m_graph;
    ComPtr<IArDataStandard> m_data;
    std::optional<EventLog> m_events;
    NodeId m_root = 0, m_a = 0, m_b = 0, m_a1 = 0;
};

TEST_F(ArXOperations, HitTestsFindTheNodeAndItsParentOrNothing)
{
    const POINTF a = positionOf(m_a);
    NodeId node = 0;
    Variant parent(LONG(0));
    LONG flags = -1;
    ASSERT_EQ(m_control->HitTest(a.x, a.y, &node, &parent, &flags), S_OK);
    EXPECT_EQ(node, m_a);
    EXPECT_EQ(parent.lVal, m_root);
    EXPECT_NE(flags & (arHitNodeArea | arHitText), 0);

    // Over empty space (a corner of the view): nothing, and no failure.
    node = 0;
    flags = -1;
    ASSERT_EQ(m_control->HitTest(1, 1, &node, &parent, &flags), S_OK);
    EXPECT_EQ(node, 0);
    EXPECT_EQ(parent.lVal, 0);
    EXPECT_EQ(flags, 0);

    // A node given: only its parts are tested; a point off it has no flags.
    node = m_b;
    ASSERT_EQ(m_control->HitTest(a.x, a.y, &node, &parent, &flags), S_OK);
    EXPECT_EQ(flags, 0);

    // The variant form reads its parent as a number and hands it back as a 32-bit integer.
    Variant vnode{double(m_a1)};
    Variant vparent{double(m_a)};
    const POINTF a1 = positionOf(m_a1, Variant(LONG(m_a)));
    ASSERT_EQ(m_control->HitTestVariant(a1.x, a1.y, &vnode, &vparent, &flags), S_OK);
    EXPECT_EQ(vparent.vt, VT_I4);
    EXPECT_EQ(vparent.lVal, m_a);
    EXPECT_EQ(vnode.vt, VT_R8);
    EXPECT_NE(flags & (arHitNodeArea | arHitText), 0);

    NodeId nearest = 0;
    Variant nearestParent;
    ASSERT_EQ(m_control->GetNearestNode(a.x + 1, a.y + 1, &nearestParent, &nearest), S_OK);
    EXPECT_EQ(nearest, m_a);
    EXPECT_EQ(nearestParent.vt, VT_I4);
    EXPECT_EQ(nearestParent.lVal, m_root);
}

TEST_F(ArXOperations, ViewStateRoundTripsThroughPixels)
{
    ASSERT_EQ(m_control->SetViewState(m_a, 150.4f, 120.0f, 1.5, Variant()), S_OK);
    EXPECT_EQ(m_events->names, std::vector<std::string>{"StretchChanged 1.5"});
    ASSERT_EQ(m_control->Refresh(Variant(true)), S_OK);
    NodeId node = 0;
    float x = 0, y = 0;
    double stretch = 0;
    Variant parent;
    ASSERT_EQ(m_control->GetViewState(&node, &x, &y, &stretch, &parent), S_OK);
    EXPECT_EQ(node, m_a);
    EXPECT_EQ(x, 150.0f);
    EXPECT_EQ(y, 120.0f);
    EXPECT_EQ(stretch, 1.5);
    EXPECT_EQ(parent.lVal, m_root);

    Variant vn, vx(SHORT(0)), vy(float(0)), vs, vp;
    ASSERT_EQ(m_control->GetViewStateVariant(&vn, &vx, &vy, &vs, &vp), S_OK);
    EXPECT_EQ(vn.vt, VT_I4);
    EXPECT_EQ(vx.vt, VT_I2);
    EXPECT_EQ(vx.iVal, 150);
    EXPECT_EQ(vy.vt, VT_R4);
    EXPECT_EQ(vs.lVal, 1); // an empty variant becomes a 32-bit integer

    EXPECT_EQ(m_control->SetViewState(m_a, 0, 0, -1, Variant()), HRESULT(0x80040057));
    EXPECT_EQ(m_control->SetViewState(9999, 0, 0, 0, Variant()), kInvalidNode);
}

TEST_F(ArXOperations, GeometryComesInContainerUnits)
{
    float x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(m_control->GetNodeArea(m_a, &x, &y, &w, &h, Variant()), S_OK);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    const POINTF a = positionOf(m_a);
    EXPECT_LE(x, a.x);
    EXPECT_GE(x + w, a.x);

    Variant vx, vy, vw, vh;
    ASSERT_EQ(m_control->GetNodeAreaVariant(m_a, &vx, &vy, &vw, &vh, Variant()), S_OK);
    EXPECT_EQ(vw.lVal, LONG(w));

    Variant px(LONG(0)), py(LONG(0));
    VARIANT_BOOL visible = VARIANT_FALSE;
    ASSERT_EQ(m_control->GetNodePositionVariant(m_a, &px, &py, &visible, Variant()), S_OK);
    EXPECT_EQ(px.lVal, LONG(a.x));
    // A node shown under a parent it does not have: no link between them.
    EXPECT_EQ(m_control->GetNodeArea(m_a, &x, &y, &w, &h, Variant(LONG(m_b))), HRESULT(0x80042005));
}

TEST_F(ArXOperations, ExpandingAnnouncesOnlyTheExactBooleanValues)
{
    VARIANT_BOOL expanded = VARIANT_TRUE;
    // A1 is a leaf; B's occurrence of A1 is the second, collapsed one.
    ASSERT_EQ(m_control->get_Expanded(m_a, Variant(), &expanded), S_OK);
    EXPECT_EQ(expanded, VARIANT_TRUE);
    ASSERT_EQ(m_control->put_Expanded(m_a, Variant(), VARIANT_FALSE), S_OK);
    ASSERT_EQ(m_control->get_Expanded(m_a, Variant(), &expanded), S_OK);
    EXPECT_EQ(expanded, VARIANT_FALSE);
    ASSERT_EQ(m_control->put_Expanded(m_a, Variant(), VARIANT_TRUE), S_OK);
    ASSERT_EQ(m_control->put_Expanded(m_a, Variant(), VARIANT_FALSE), S_OK);
    ASSERT_EQ(m_control->put_Expanded(m_a, Variant(), VARIANT_BOOL(1)), S_OK);
    ASSERT_EQ(m_control->get_Expanded(m_a, Variant(), &expanded), S_OK);
    EXPECT_EQ(expanded, VARIANT_TRUE);
    // Collapsing what is collapsed does nothing.
    ASSERT_EQ(m_control->put_Expanded(m_a1, Variant(LONG(m_b)), VARIANT_FALSE), S_OK);
    const std::vector<std::string> expected = {"Collapse " + std::to_string(m_a) + " 0",
                                               "Expand " + std::to_string(m_a) + " 0",
                                               "Collapse " + std::to_string(m_a) + " 0"};
    EXPECT_EQ(m_events->names, expected);
    EXPECT_EQ(m_control->put_Expanded(777, Variant(), VARIANT_TRUE), kInvalidNode);
}

TEST_F(ArXOperations, VisibilityAndEnsureVisible)
{
    VARIANT_BOOL visible = VARIANT_FALSE;
    ASSERT_EQ(m_control->get_VisibleNode(m_a1, Variant(LONG(m_a)), &visible), S_OK);
    EXPECT_EQ(visible, VARIANT_TRUE);
    ASSERT_EQ(m_control->put_Expanded(m_a, Variant(), VARIANT_FALSE), S_OK);
    ASSERT_EQ(m_control->Refresh(Variant(true)), S_OK);
    ASSERT_EQ(m_control->get_VisibleNode(m_a1, Variant(LONG(m_a)), &visible), S_OK);
    EXPECT_EQ(visible, VARIANT_FALSE);
    // Still out of reach after its path was asked for: the node is drawn at the centre instead.
    VARIANT_BOOL changed = VARIANT_FALSE;
    ASSERT_EQ(m_control->EnsureVisible(m_a1, Variant(LONG(m_a)), &changed), S_OK);
    EXPECT_EQ(changed, VARIANT_TRUE);
    EXPECT_TRUE(m_control->isDirty());
    TreeNodeId initial = 0, link = 0;
    float x = 0, y = 0;
    m_control->components().wiring().walker->GetInitialNode(&initial, &x, &y);
    m_graph->GetLinkBetween(m_a, m_a1, &link);
    EXPECT_EQ(initial, link);
    EXPECT_EQ(x, 200.0f);
    EXPECT_EQ(y, 150.0f);
    // A node already reached changes nothing.
    ASSERT_EQ(m_control->EnsureVisible(m_b, Variant(), &changed), S_OK);
    EXPECT_EQ(changed, VARIANT_FALSE);
}

TEST_F(ArXOperations, FullPathsJoinTextsFromTheRoot)
{
    ASSERT_EQ(m_control->put_PathSeparator(Bstr(u"/")), S_OK);
    struct Case {
        NodeId* node;
        const char16_t* path;
    };
    const Case cases[] = {{&m_root, u"R"}, {&m_a, u"R/A"}, {&m_a1, u"R/A/A1"}};
    for (const Case& c : cases) {
        Bstr path;
        ASSERT_EQ(m_control->get_FullPath(*c.node, &path), S_OK);
        EXPECT_EQ(path.view(), std::u16string_view(c.path));
    }
}

TEST_F(ArXOperations, SelectionIsOneNodeAtATimeThroughSelected)
{
    ComPtr<IArSelectedNodes> selected;
    ASSERT_EQ(m_control->get_SelectedNodes(selected.put()), S_OK);
    for (NodeId n : {m_a, m_b, m_a1})
        ASSERT_EQ(m_control->ToggleSelection(n), S_OK);
    LONG count = 0;
    selected->get_Count(&count);
    EXPECT_EQ(count, 3);
    m_events->names.clear();
    ASSERT_EQ(m_control->put_Selected(m_b, VARIANT_FALSE), S_OK);
    selected->get_Count(&count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(m_events->names,
              (std::vector<std::string>{"NodeSelected -1 0",
                                        "NodeSelected " + std::to_string(m_b) + " 0"}));
    m_events->names.clear();
    ASSERT_EQ(m_control->put_Selected(m_a, VARIANT_TRUE), S_OK);
    NodeId item = 0;
    ASSERT_EQ(m_control->get_SelectedItem(&item), S_OK);
    EXPECT_EQ(item, m_a);
    VARIANT_BOOL is = VARIANT_FALSE;
    ASSERT_EQ(m_control->get_Selected(m_a, &is), S_OK);
    EXPECT_EQ(is, VARIANT_TRUE);

    // Clearing an empty selection fires nothing but still redraws.
    ASSERT_EQ(m_control->ClearSelection(), S_OK);
    m_events->names.clear();
    QApplication::processEvents();
    ASSERT_EQ(m_control->ClearSelection(), S_OK);
    EXPECT_TRUE(m_events->names.empty());
    EXPECT_TRUE(m_control->isDirty());
}

TEST_F(ArXOperations, SpotlightFlagsAndTheCollection)
{
    ComPtr<IArSpotlightedNodes> spotlighted;
    ASSERT_EQ(m_control->get_SpotlightedNodes(spotlighted.put()), S_OK);
    // The pending mark goes on the node's flag word, not into the collection; the children mark
    // is the graph's own (it follows the marks below) and a host cannot set it.
    ASSERT_EQ(m_control->put_Spotlighted(m_a, arSpotlightedPending | arSpotlightedChildren), S_OK);
    LONG flags = 0, count = 0;
    ASSERT_EQ(m_control->get_Spotlighted(m_a, &flags), S_OK);
    EXPECT_EQ(flags, arSpotlightedPending);
    spotlighted->get_Count(&count);
    EXPECT_EQ(count, 0);
    // The structural bits of the flag word stay out of a host's reach.
    ASSERT_EQ(m_control->put_Spotlighted(m_b, arSpotlightedNode | 0x4000), S_OK);
    LONG word = 0;
    m_graph.as<IArNodeFlags>()->GetNodeFlags(m_b, &word);
    EXPECT_EQ(word & 0x4000, 0);
    ASSERT_EQ(m_control->get_Spotlighted(m_b, &flags), S_OK);
    EXPECT_EQ(flags & arSpotlightedNode, arSpotlightedNode);
    spotlighted->get_Count(&count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(m_control->get_Spotlighted(4242, &flags), kInvalidNode);

    ComPtr<IArSurrogateNodes> surrogates;
    ASSERT_EQ(m_control->get_SurrogateNodes(surrogates.put()), S_OK);
    EXPECT_TRUE(surrogates);
}

TEST_F(ArXOperations, TheDropHighlightAndDuplicates)
{
    Variant parent{LONG(m_b)};
    ASSERT_EQ(m_control->put_DropHighlight(&parent, m_a1), S_OK);
    NodeId node = 0;
    Variant back;
    ASSERT_EQ(m_control->get_DropHighlight(&back, &node), S_OK);
    EXPECT_EQ(node, m_a1);
    EXPECT_EQ(back.lVal, m_b);
    // The highlighted link goes away: nothing is highlighted any more.
    LinkId link = 0;
    m_graph->GetLinkBetween(m_b, m_a1, &link);
    ASSERT_EQ(m_graph->RemoveLink(link), S_OK);
    ASSERT_EQ(m_graph->CommitEdits(), S_OK);
    ASSERT_EQ(m_control->get_DropHighlight(&back, &node), S_OK);
    EXPECT_EQ(node, 0);
    EXPECT_EQ(back.lVal, 0);
    Variant none;
    ASSERT_EQ(m_control->put_DropHighlight(&none, 0), S_OK);

    ASSERT_EQ(m_control->ShowDuplicateNodes(m_a1, VARIANT_TRUE, Variant(LONG(m_a))), S_OK);
    EXPECT_TRUE(m_control->isDirty());
    EXPECT_EQ(m_control->ShowDuplicateNodes(m_a1, VARIANT_TRUE, Variant(LONG(m_b))),
              HRESULT(0x80042005));
}

// Coordinates and numbers from a host are not trusted.
TEST_F(ArXOperations, OddNumbersAreRefusedOrHarmless)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float huge = 3e38f;
    for (float v : {nan, huge, -huge}) {
        NodeId node = 0;
        Variant parent;
        LONG flags = 0;
        EXPECT_TRUE(SUCCEEDED(m_control->HitTest(v, v, &node, &parent, &flags)));
        EXPECT_EQ(node, 0);
        m_control->SetViewState(m_a, v, v, 0, Variant());
        NodeId nearest = 0;
        m_control->GetNearestNode(v, v, &parent, &nearest);
    }
    // A node id through a string is no number.
    NodeId node = m_a;
    Variant text(u"12");
    LONG flags = 0;
    EXPECT_EQ(m_control->HitTest(0, 0, &node, &text, &flags), S_OK);
    Variant bad(u"not a number");
    EXPECT_EQ(m_control->writeNumber(&bad, 3), HRESULT(0x80044005));
}

} // namespace
} // namespace arbrix::test
