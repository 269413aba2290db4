// SPDX-License-Identifier: MIT
// The graph with the control's own node data: records follow nodes and links, Clear empties the
// colour table, CopySubTree carries attributes through both graphs' node data.
#include <gtest/gtest.h>

#include "arbrix/data.h"
#include "control/data/datastandard.h"
#include "control/graph/argraph.h"
#include "control/interfaces/datasource.h"
#include "control/interfaces/nodeinfo.h"
#include "control/interfaces/paintdata.h"

namespace arbrix {
namespace {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

// A graph wired to the control's own node data, as the control wires it.
struct WiredGraph {
    WiredGraph()
    {
        graph = createArGraph();
        ComPtr<IArDataStandard> d = createArDataStandard();
        data = d;
        EXPECT_EQ(graph->ConnectData(d.get()), S_OK);
        EXPECT_EQ(d.as<IArDataSource>()->Connect(static_cast<IArGraph*>(graph.get())), S_OK);
        graph->get_Root(&root);
    }
    ~WiredGraph() { graph->DisconnectData(); }
    NodeId add(NodeId parent)
    {
        NodeId n = 0;
        graph->AddChild(parent, Variant(), &n);
        return n;
    }
    LinkId between(NodeId a, NodeId b)
    {
        LinkId l = 0;
        graph->GetLinkBetween(a, b, &l);
        return l;
    }
    ComPtr<ArGraph> graph;
    ComPtr<IArDataStandard> data;
    NodeId root = 0;
};

LONG liveRecords(IArDataStandard* data)
{
    LONG n = -1;
    EXPECT_EQ(ComPtr<IArDataStandard>(data).as<IArNodeInfo>()->GetNodeInfoCount(&n), S_OK);
    return n;
}

// A node's attributes go with it: an id handed out again starts from the defaults, and Clear
// leaves the node data with the new root, its link and an empty colour table.
TEST(GraphWithNodeData, RecordsFollowNodesAndClearEmptiesTheColourTable)
{
    WiredGraph w;
    EXPECT_EQ(liveRecords(w.data.get()), 2);
    NodeId a = w.add(w.root);
    NodeId b = w.add(a);
    ASSERT_EQ(w.data->put_Text(b, Bstr(u"old")), S_OK);
    ASSERT_EQ(w.data->put_FillColor(b, 0x00102030), S_OK);
    ASSERT_EQ(w.data->put_LinkStyle(w.between(a, b), 1), S_OK);
    ASSERT_EQ(w.graph->CommitEdits(), S_OK);
    EXPECT_EQ(liveRecords(w.data.get()), 6);

    ASSERT_EQ(w.graph->RemoveNode(b), S_OK);
    ASSERT_EQ(w.graph->CommitEdits(), S_OK);
    EXPECT_EQ(liveRecords(w.data.get()), 4);
    NodeId again = w.add(a);
    ASSERT_EQ(again, b); // the id freed last comes back first
    Bstr text(u"x");
    ASSERT_EQ(w.data->get_Text(again, &text), S_OK);
    EXPECT_TRUE(text.isNull());
    LONG use = 0, style = -1;
    ASSERT_EQ(w.data->get_UseGlobals(again, a, &use), S_OK);
    EXPECT_EQ(use, 63);
    ASSERT_EQ(w.data->get_LinkStyle(w.between(a, again), &style), S_OK);
    EXPECT_EQ(style, 0);

    ASSERT_EQ(w.graph->Clear(), S_OK);
    EXPECT_EQ(liveRecords(w.data.get()), 2);
    auto paint = w.data.as<IArPaintData>();
    std::unique_ptr<OLE_COLOR[]> table;
    BYTE count = 99, changed = 0;
    ASSERT_EQ(paint->GetColorTable(&table, &count, &changed), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(changed, 1);
    NodeId root = 0;
    w.graph->get_Root(&root);
    OLE_COLOR fill = 0;
    ASSERT_EQ(w.data->get_FillColor(root, &fill), S_OK);
    EXPECT_EQ(fill, 0x020000FFu); // the root marker colour, not a leftover
}

TEST(CopySubTreeData, AttributesFollowTheCopyIntoAnotherGraph)
{
    WiredGraph src;
    WiredGraph dst;
    NodeId a = src.add(src.root);
    NodeId b = src.add(a);
    ASSERT_EQ(src.data->put_Text(a, Bstr(u"branch")), S_OK);
    ASSERT_EQ(src.data->put_Tag(b, Bstr(u"http://example.org/b")), S_OK);
    ASSERT_EQ(src.data->put_FillColor(b, 0x00123456), S_OK);
    ASSERT_EQ(src.data->put_LinkThickness(src.between(a, b), 7), S_OK);
    NodeId target = dst.add(dst.root);

    ASSERT_EQ(src.graph->CopySubTree(a, target, static_cast<IArGraph*>(dst.graph.get())), S_OK);
    NodeId copyA = 0, copyB = 0;
    dst.graph->get_FirstChild(target, &copyA);
    dst.graph->get_FirstChild(copyA, &copyB);
    ASSERT_NE(copyB, 0);
    Bstr text, tag;
    dst.data->get_Text(copyA, &text);
    dst.data->get_Tag(copyB, &tag);
    EXPECT_EQ(text.view(), u"branch");
    EXPECT_EQ(tag.view(), u"http://example.org/b");
    OLE_COLOR fill = 0, srcFill = 0;
    dst.data->get_FillColor(copyB, &fill);
    src.data->get_FillColor(b, &srcFill);
    EXPECT_EQ(fill, srcFill);
    LONG thickness = 0;
    dst.data->get_LinkThickness(dst.between(copyA, copyB), &thickness);
    EXPECT_EQ(thickness, 7);
    // A destination parent that cannot take the copy: it is dropped, and the move's error comes
    // back.
    EXPECT_EQ(src.graph->CopySubTree(a, 999, static_cast<IArGraph*>(dst.graph.get())),
              hr(0x80042002));
}

} // namespace
} // namespace arbrix
