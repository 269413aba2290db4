// SPDX-License-Identifier: MIT
// The extended interface IArGraph2 as the authoring program uses it.
#include "tests/control/graph/graphfixture.h"

#include <algorithm>

namespace arbrix::test {
namespace {

class Graph2Test : public GraphFixture {
protected:
    void SetUp() override
    {
        GraphFixture::SetUp();
        g2 = graph.as<IArGraph2>();
        ASSERT_TRUE(g2);
    }
    std::vector<NodeId> children(NodeId parent)
    {
        std::vector<NodeId> out;
        NodeId c = 0;
        graph->get_FirstChild(parent, &c);
        while (c) {
            out.push_back(c);
            graph->get_NextChild(parent, c, &c);
        }
        return out;
    }
    ComPtr<IArGraph2> g2;
};

// Delete Only Selected Node and its undo: the node goes alone, its children take its place under
// each former parent, and it comes back under its own id.
TEST_F(Graph2Test, ReservedNodeRemovedAloneAndRecreatedUnderItsId)
{
    NodeId p1 = add(root);
    NodeId p2 = add(root);
    NodeId before = add(p1);
    NodeId n = add(p1);
    NodeId after = add(p1);
    link(p2, n);
    NodeId c1 = add(n);
    NodeId c2 = add(n);
    commit();
    clearLogs();

    ASSERT_EQ(g2->ReserveNodeId(n), S_OK);
    ASSERT_EQ(g2->RemoveNode(n), S_OK);
    commit();
    EXPECT_EQ(events->log, (CallLog{"Event 219 " + std::to_string(n)}));
    EXPECT_EQ(children(p1), (std::vector<NodeId>{before, c1, c2, after}));
    EXPECT_EQ(children(p2), (std::vector<NodeId>{c1, c2}));
    EXPECT_EQ(graph->IsValidNode(n), hr(0x80042002));

    // The reserved id is not handed to anybody else meanwhile.
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(add(root), n);

    NodeId back = 0;
    ASSERT_EQ(g2->InsertChildWithId(p1, after, n, Variant(), &back), S_OK);
    EXPECT_EQ(back, n);
    ASSERT_EQ(g2->AddChildWithId(p2, n, Variant(), &back), S_OK);
    EXPECT_EQ(back, n); // the node exists now: it only gets a further parent
    commit();
    LONG parents = 0;
    graph->get_ParentCount(n, &parents);
    EXPECT_EQ(parents, 2);
    EXPECT_EQ(children(p1), (std::vector<NodeId>{before, c1, c2, n, after}));

    // Released, the id is free for anybody once its node is gone.
    ASSERT_EQ(g2->ReleaseNodeId(n), S_OK);
    graph->RemoveNode(n);
    commit();
    EXPECT_EQ(add(root), n);
}

// Ids reserved before the table reaches them, in its first step or far beyond any table, stay out
// of every hand-out until released; released, the next node takes them.
TEST_F(Graph2Test, IdsReservedAheadOfTheTableAreSkippedUntilReleased)
{
    const NodeId far = NodeId(1) << 28;
    for (NodeId id : {NodeId(7), NodeId(10003), NodeId(1) << 26, far})
        ASSERT_EQ(g2->ReserveNodeId(id), S_OK) << id;
    std::vector<NodeId> made;
    for (int i = 0; i < 10010; ++i)
        made.push_back(add(root));
    commit();
    for (NodeId id : {NodeId(7), NodeId(10003)}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(std::count(made.begin(), made.end(), id), 0);
        EXPECT_EQ(graph->IsValidNode(id), hr(0x80042002));
        ASSERT_EQ(g2->ReleaseNodeId(id), S_OK);
        EXPECT_EQ(add(root), id);
    }
    for (NodeId id : {NodeId(1) << 26, far})
        EXPECT_EQ(g2->ReleaseNodeId(id), S_OK);
    EXPECT_EQ(g2->ReserveNodeId(far), S_OK);
}

// Delete Branch: without a reservation just before, the subtree goes with the node.
TEST_F(Graph2Test, RemoveNodeWithoutReservationDropsTheBranch)
{
    NodeId n = add(root);
    NodeId c = add(n);
    commit();
    ASSERT_EQ(g2->ReserveNodeId(n), S_OK);
    ASSERT_EQ(g2->ReserveNodeId(c), S_OK); // the last reservation names another node
    ASSERT_EQ(g2->RemoveNode(n), S_OK);
    commit();
    EXPECT_EQ(graph->IsValidNode(c), hr(0x80042002));
    // Both ids stay reserved: re-creation gives them back exactly.
    NodeId back = 0;
    ASSERT_EQ(g2->AddChildWithId(root, n, Variant(), &back), S_OK);
    EXPECT_EQ(back, n);
    ASSERT_EQ(g2->AddChildWithId(n, c, Variant(), &back), S_OK);
    EXPECT_EQ(back, c);
}

TEST_F(Graph2Test, AddChildWithIdAtAFreshOrFarId)
{
    NodeId fresh = 0;
    ASSERT_EQ(g2->AddChildWithId(root, 0, Variant(), &fresh), S_OK);
    EXPECT_EQ(fresh, 2);
    NodeId far = 0;
    ASSERT_EQ(g2->AddChildWithId(root, 12345, Variant(), &far), S_OK);
    EXPECT_EQ(far, 12345);
    EXPECT_EQ(add(root), 3); // the free list still runs in order
    NodeId absurd = -1;
    EXPECT_EQ(g2->AddChildWithId(root, 2000000000, Variant(), &absurd), hr(0x80042002));
    EXPECT_EQ(absurd, 0);
    EXPECT_EQ(g2->AddChildWithId(root, -5, Variant(), &absurd), hr(0x80042002));
    EXPECT_EQ(g2->AddChildWithId(far, root, Variant(), &absurd), hr(0x80042011));
}

TEST_F(Graph2Test, ResetToRootLeavesOneRootWithTheGivenId)
{
    NodeId a = add(root);
    add(a);
    commit();
    clearLogs();
    ASSERT_EQ(g2->ReserveNodeId(a), S_OK);
    ASSERT_EQ(g2->ResetToRoot(a), S_OK);
    NodeId r = 0;
    graph->get_Root(&r);
    EXPECT_EQ(r, a);
    EXPECT_EQ(graph->store().nodes.count(), 1);
    EXPECT_EQ(graph->store().links.count(), 1);
    ASSERT_EQ(g2->ResetToRoot(500), S_OK);
    graph->get_Root(&r);
    EXPECT_EQ(r, 500);
    EXPECT_EQ(g2->ResetToRoot(-1), hr(0x80042002));
    EXPECT_TRUE(calls().empty());
}

TEST_F(Graph2Test, DuplicateParentInsideTheNodesOwnBranch)
{
    // N under P; N -> C -> Q and Q -> N (a cyclic parent); O -> N from outside.
    NodeId p = add(root);
    NodeId o = add(root);
    NodeId n = add(p);
    NodeId c = add(n);
    NodeId q = add(c);
    link(q, n);
    link(o, n);
    Variant result;
    BOOL answer = -1;
    ASSERT_EQ(g2->TestDuplicateParent(n, q, p, &result, &answer), S_OK);
    EXPECT_EQ(answer, TRUE);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);
    ASSERT_EQ(g2->TestDuplicateParent(n, o, p, &result, &answer), S_OK);
    EXPECT_EQ(answer, FALSE);
    ASSERT_EQ(g2->TestDuplicateParent(n, p, 0, &result, &answer), S_OK);
    EXPECT_EQ(answer, FALSE);
    EXPECT_EQ(g2->TestDuplicateParent(n, 999, p, &result, &answer), hr(0x80042002));
}

} // namespace
} // namespace arbrix::test
