// SPDX-License-Identifier: MIT
// Managed nodes: the limit, eviction with its vetoes, and pending children.
#include "tests/control/graph/graphfixture.h"

namespace arbrix::test {
namespace {

// P is a managed child of the root; c1 and c2 are managed children of P; the limit is 3.
class ManagedTest : public GraphFixture {
protected:
    void SetUp() override
    {
        GraphFixture::SetUp();
        ASSERT_EQ(graph->put_MaxManagedNodes(3), S_OK);
        p = add(root, true);
        c1 = add(p, true);
        c2 = add(p, true);
        commit();
        clearLogs();
    }
    LONG managedCount()
    {
        LONG n = -1;
        graph->GetManagedNodeCount(&n);
        return n;
    }
    static std::string n(NodeId id) { return std::to_string(id); }
    NodeId p = 0, c1 = 0, c2 = 0;
};

TEST_F(ManagedTest, FullListEvictsTheLeastRecentlyUsedNode)
{
    NodeId c3 = add(p, true);
    ASSERT_NE(c3, 0);
    // P, a child of the root, is passed over; c1 goes after the host was asked.
    EXPECT_EQ(events->log, (CallLog{"Event 117 " + n(c1), "Event 219 " + n(c1)}));
    EXPECT_EQ(asynch->log, (CallLog{"Removing " + n(c1), "Orphaned " + n(c1), "Invalidate"}));
    EXPECT_EQ(c3, c1); // the freed id comes back first
    EXPECT_EQ(managedCount(), 3);
    VARIANT_BOOL pending = 0;
    graph->get_PendingChildren(p, &pending);
    EXPECT_EQ(pending, VARIANT_TRUE);
    BOOL managed = 0;
    graph->IsManagedNode(c3, &managed);
    EXPECT_EQ(managed, 1);
}

TEST_F(ManagedTest, HostVetoKeepsEveryNodeAndRefusesTheNewOne)
{
    asynch->cancelRemoval = true;
    NodeId c3 = -1;
    ASSERT_EQ(graph->AddChild(p, Variant(true), &c3), S_OK);
    EXPECT_EQ(c3, 0);
    EXPECT_EQ(managedCount(), 3);
    EXPECT_EQ(graph->IsValidNode(c1), S_OK);
    LONG limit = 0;
    graph->get_MaxManagedNodes(&limit);
    EXPECT_EQ(limit, 3);
    // An unmanaged child is not limited.
    EXPECT_NE(add(p), 0);
}

TEST_F(ManagedTest, LoweringTheLimitDiscardsFromTheOldEnd)
{
    NodeId first = 0;
    graph->get_FirstChild(c1, &first); // touch c1: c2 is now the oldest below P
    ASSERT_EQ(graph->put_MaxManagedNodes(2), S_OK);
    EXPECT_EQ(graph->IsValidNode(c2), hr(0x80042002));
    EXPECT_EQ(graph->IsValidNode(c1), S_OK);
    ASSERT_EQ(graph->put_MaxManagedNodes(0), S_OK);
    // P stays: children of the root are never discarded, so the limit is what was kept.
    LONG limit = -1;
    graph->get_MaxManagedNodes(&limit);
    EXPECT_EQ(limit, 1);
    EXPECT_EQ(managedCount(), 1);
}

TEST_F(ManagedTest, FirstChildAsksForPendingChildren)
{
    ASSERT_EQ(graph->put_PendingChildren(c1, VARIANT_TRUE), S_OK);
    NodeId provided = 0;
    events->onEvent = [&](DISPID id, LONG node) {
        if (id == dispidProvideChildren && node == c1)
            graph->AddChild(c1, Variant(), &provided);
    };
    events->answer = true;
    NodeId first = 0;
    ASSERT_EQ(graph->get_FirstChild(c1, &first), S_OK);
    EXPECT_EQ(first, provided);
    EXPECT_NE(provided, 0);
    EXPECT_EQ(asynch->log, (CallLog{"Provide " + n(c1)}));
    VARIANT_BOOL pending = -1;
    graph->get_PendingChildren(c1, &pending);
    EXPECT_EQ(pending, 0);
    clearLogs();
    graph->get_FirstChild(c1, &first);
    EXPECT_TRUE(calls().empty());
}

// A host that removes the node it is asked about, inside the question.
TEST_F(ManagedTest, HostRemovingTheNodeInsideItsQuestion)
{
    graph->put_PendingChildren(c1, VARIANT_TRUE);
    asynch->onCall = [&](const std::string& what, NodeId node) {
        if (what == "Provide") {
            graph->RemoveNode(node);
            graph->CommitEdits();
        }
    };
    NodeId first = -1;
    EXPECT_EQ(graph->get_FirstChild(c1, &first), hr(0x80042002));
    EXPECT_EQ(first, 0);
    NodeId c4 = add(p, true); // the list is full again
    ASSERT_NE(c4, 0);
    asynch->onCall = [&](const std::string& what, NodeId) {
        if (what == "Removing") {
            graph->RemoveNode(p); // takes the whole branch, the candidate included
            graph->CommitEdits();
        }
    };
    NodeId c3 = -1;
    EXPECT_EQ(graph->AddChild(c2, Variant(true), &c3), hr(0x80044007));
    EXPECT_EQ(c3, 0);
    EXPECT_EQ(graph->store().nodes.count(), 1);
}

TEST_F(ManagedTest, PendingChildrenOnlyForManagedNodes)
{
    NodeId plain = add(root);
    EXPECT_EQ(graph->put_PendingChildren(plain, VARIANT_TRUE), hr(0x80040057));
    EXPECT_EQ(graph->put_PendingChildren(root, VARIANT_TRUE), hr(0x80042011));
    EXPECT_EQ(graph->put_PendingChildren(999, VARIANT_TRUE), hr(0x80042002));
    ASSERT_EQ(graph->put_MaxManagedNodes(0), S_OK);
    NodeId refused = -1;
    EXPECT_EQ(graph->AddChild(root, Variant(true), &refused), S_OK);
    EXPECT_EQ(refused, 0);
}

} // namespace
} // namespace arbrix::test
