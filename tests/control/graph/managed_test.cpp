// SPDX-License-Identifier: MIT
// Managed nodes: the limit, eviction with its vetoes, and pending children.
#include "tests/control/graph/graphfixture.h"

#include <random>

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

// Regression: managed bit cleared through IArNodeFlags, node removed, MaxManagedNodes put returns.
TEST_F(ManagedTest, ManagedBitClearedThroughNodeFlagsThenNodeRemoved)
{
    HangGuard guard("ManagedBitClearedThroughNodeFlagsThenNodeRemoved", std::chrono::seconds(20));
    ComPtr<IArNodeFlags> nodeFlags = graph.as<IArNodeFlags>();
    ASSERT_TRUE(nodeFlags);
    EXPECT_EQ(nodeFlags->SetNodeFlags(c1, kNodeManaged, FALSE), S_OK);
    BOOL managed = 0;
    ASSERT_EQ(graph->IsManagedNode(c1, &managed), S_OK);
    EXPECT_EQ(managed, 1); // the structural bit is not the caller's to clear
    ASSERT_EQ(graph->RemoveNode(c1), S_OK);
    commit();
    EXPECT_EQ(managedCount(), 2);
    clearLogs();
    ASSERT_EQ(graph->put_MaxManagedNodes(0), S_OK);
    // c2 goes, P stays (a child of the root); nobody is asked about the dead id.
    EXPECT_EQ(events->log, (CallLog{"Event 117 " + n(c2), "Event 219 " + n(c2)}));
    EXPECT_EQ(managedCount(), 1);
    LONG limit = -1;
    graph->get_MaxManagedNodes(&limit);
    EXPECT_EQ(limit, 1);
}

// Regression: SetNodeFlags leaves the managed, pending-children and leaf bits alone.
TEST_F(ManagedTest, StructuralBitsAreOutOfSetNodeFlagsReach)
{
    ComPtr<IArNodeFlags> nodeFlags = graph.as<IArNodeFlags>();
    NodeId plain = add(p);
    const LONG structural = kNodeLeaf | kNodeManaged | kNodePendingChildren;
    ASSERT_EQ(graph->put_PendingChildren(c1, VARIANT_TRUE), S_OK);
    LONG before = 0, after = 0;
    for (NodeId id : {plain, c1, p}) {
        for (BOOL set : {TRUE, FALSE}) {
            SCOPED_TRACE(std::to_string(id) + (set ? " set" : " clear"));
            nodeFlags->GetNodeFlags(id, &before);
            EXPECT_EQ(nodeFlags->SetNodeFlags(id, structural, set), S_OK);
            nodeFlags->GetNodeFlags(id, &after);
            EXPECT_EQ(after, before);
        }
    }
    BOOL managed = 1;
    graph->IsManagedNode(plain, &managed);
    EXPECT_EQ(managed, 0);
    EXPECT_EQ(graph->put_PendingChildren(plain, VARIANT_TRUE), hr(0x80040057));
    VARIANT_BOOL pending = 0;
    graph->get_PendingChildren(c1, &pending);
    EXPECT_EQ(pending, VARIANT_TRUE);
    EXPECT_EQ(managedCount(), 3);
    // The free bits still go through, with the structural ones in the same mask left alone.
    EXPECT_EQ(nodeFlags->SetNodeFlags(c1, 64 | kNodeManaged, FALSE), S_OK);
    EXPECT_EQ(nodeFlags->SetNodeFlags(c1, 64 | 2 | kNodeManaged, TRUE), S_OK);
    EXPECT_EQ(flags(c1), 64 | 2 | kNodeManaged | kNodePendingChildren | kNodeLeaf);
    EXPECT_EQ(nodeFlags->SetNodeFlags(c1, 64 | 2 | kNodeManaged | kNodePendingChildren, FALSE),
              S_OK);
    EXPECT_EQ(flags(c1), kNodeManaged | kNodePendingChildren | kNodeLeaf);
}

// Regression: a managed-list entry naming no managed node (dead or reused id) is dropped by trims.
TEST_F(ManagedTest, TrimDropsAnEntryThatNamesNoManagedNode)
{
    HangGuard guard("TrimDropsAnEntryThatNamesNoManagedNode", std::chrono::seconds(20));
    auto& store = graph->store();
    // c1's entry stays while the node goes; its id comes back as a plain node.
    store.nodes[c1].flags &= ~kNodeManaged;
    store.setManagedPos(c1, 0);
    ASSERT_EQ(graph->RemoveNode(c1), S_OK);
    commit();
    NodeId reused = add(p);
    ASSERT_EQ(reused, c1);
    clearLogs();
    ASSERT_EQ(graph->put_MaxManagedNodes(0), S_OK);
    EXPECT_EQ(graph->IsValidNode(reused), S_OK); // the plain node is no candidate
    EXPECT_EQ(events->log, (CallLog{"Event 117 " + n(c2), "Event 219 " + n(c2)}));
    EXPECT_EQ(managedCount(), 1);
}

// Regression: a node kept by a trim that goes with a later eviction no longer makes it loop.
TEST_F(ManagedTest, KeptNodeGoneWithALaterEvictionEndsTheTrim)
{
    HangGuard guard("KeptNodeGoneWithALaterEvictionEndsTheTrim", std::chrono::seconds(20));
    // k is kept first (a child of the root) and was the trim's only stop mark; evicting m then
    // takes k along (its link from the root was waiting to be removed), so the mark never came
    // round again and the trim went on keeping r for ever.
    ASSERT_EQ(graph->put_MaxManagedNodes(10), S_OK);
    ASSERT_EQ(graph->Clear(), S_OK);
    graph->get_Root(&root);
    NodeId k = add(root, true); // least recently used, kept as a child of the root
    NodeId a = add(root);
    NodeId m = add(a, true);    // evicted; takes k with it
    NodeId r = add(root, true); // always kept
    link(m, k);
    commit();
    ASSERT_EQ(graph->RemoveLink(between(root, k)), S_OK); // waits for the commit
    clearLogs();
    ASSERT_EQ(graph->put_MaxManagedNodes(0), S_OK);
    EXPECT_EQ(events->log,
              (CallLog{"Event 117 " + n(m), "Event 219 " + n(m), "Event 219 " + n(k)}));
    EXPECT_EQ(graph->IsValidNode(k), hr(0x80042002));
    EXPECT_EQ(graph->IsValidNode(r), S_OK);
    EXPECT_EQ(managedCount(), 1);
    LONG limit = -1;
    graph->get_MaxManagedNodes(&limit);
    EXPECT_EQ(limit, 1);
}

// Regression: a touch keeps the pending children a host declined to provide (asked again later).
TEST_F(ManagedTest, TouchKeepsPendingChildrenTheHostDeclined)
{
    ASSERT_EQ(graph->put_PendingChildren(c1, VARIANT_TRUE), S_OK);
    NodeId first = -1;
    ASSERT_EQ(graph->get_FirstChild(c1, &first), S_OK); // c1 was not at the front
    EXPECT_EQ(first, 0);
    VARIANT_BOOL pending = 0;
    graph->get_PendingChildren(c1, &pending);
    EXPECT_EQ(pending, VARIANT_TRUE);
    ASSERT_EQ(graph->get_FirstChild(c1, &first), S_OK);
    EXPECT_EQ(asynch->log, (CallLog{"Provide " + n(c1), "Provide " + n(c1)}));
}

using ManagedEditsTest = GraphFixture;

// Regression: random edits setting only spotlight flags end every trim (seed looped at step 89).
TEST_F(ManagedEditsTest, RandomEditsWithSpotlightFlagsEndEveryTrim)
{
    HangGuard guard("RandomEditsWithSpotlightFlagsEndEveryTrim", std::chrono::seconds(20));
    // Shrunk, the loop was KeptNodeGoneWithALaterEvictionEndsTheTrim. Before the fix this seed
    // looped at step 89, the earliest of 400 seeds tried; the run goes on well past it.
    constexpr unsigned kSeed = 286;
    constexpr int kSteps = 2000;
    auto& store = graph->store();
    ComPtr<IArNodeFlags> nodeFlags = graph.as<IArNodeFlags>();
    std::mt19937 random(kSeed);
    auto pick = [&](auto& table) {
        std::vector<LONG> ids;
        for (LONG id = table.head(); id; id = table[id].next)
            ids.push_back(id);
        return ids[random() % ids.size()];
    };
    ASSERT_EQ(graph->put_MaxManagedNodes(6), S_OK);
    for (int step = 0; step < kSteps; ++step) {
        SCOPED_TRACE(step);
        NodeId n = pick(store.nodes);
        NodeId other = pick(store.nodes);
        NodeId made = 0;
        LinkId l = 0;
        switch (random() % 12) {
        default:
            graph->AddChild(n, Variant(random() % 2 == 0), &made);
            break;
        case 3:
            graph->AddLink(n, other, &l);
            break;
        case 4:
            graph->RemoveLink(pick(store.links));
            break;
        case 5:
            graph->RemoveNode(n);
            break;
        case 6:
            graph->MoveLink(pick(store.links), n);
            break;
        case 7:
        case 8: {
            // One draw after the other, in a fixed order, whatever the compiler.
            const BOOL set = random() % 3 != 0;
            const LONG mask = random() % 2 ? 64 : 256;
            nodeFlags->SetNodeFlags(n, mask, set);
            break;
        }
        case 9:
            graph->get_FirstChild(n, &made);
            break;
        case 10:
            graph->CommitEdits();
            break;
        case 11:
            ASSERT_EQ(graph->put_MaxManagedNodes(static_cast<LONG>(random() % 8)), S_OK);
            break;
        }
        plat::com::clearErrorInfo();
        LONG managed = 0, count = -1, limit = -1;
        for (LONG id = store.nodes.head(); id; id = store.nodes[id].next)
            managed += (flags(id) & kNodeManaged) ? 1 : 0;
        graph->GetManagedNodeCount(&count);
        graph->get_MaxManagedNodes(&limit);
        ASSERT_EQ(count, managed);
        ASSERT_LE(count, limit);
    }
}

} // namespace
} // namespace arbrix::test
