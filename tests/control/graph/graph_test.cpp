// SPDX-License-Identifier: MIT
// The graph store, its operations and the commit model.
#include "tests/control/graph/graphfixture.h"

#include "control/graph/graphstore.h"

#include <algorithm>
#include <random>
#include <set>

namespace arbrix::test {
namespace {

using GraphStoreTest = GraphFixture;
using GraphOpsTest = GraphFixture;

TEST_F(GraphStoreTest, IdsStartAtOneAndTheIdFreedLastComesBackFirst)
{
    EXPECT_EQ(root, 1);
    EXPECT_EQ(graph->store().rootLink, 1);
    NodeId a = add(root);
    NodeId b = add(root);
    NodeId c = add(root);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(c, 4);
    EXPECT_EQ(between(root, a), 2);
    commit();
    ASSERT_EQ(graph->RemoveNode(b), S_OK);
    ASSERT_EQ(graph->RemoveNode(c), S_OK);
    commit();
    // c went last, so its ids come back first.
    EXPECT_EQ(add(root), c);
    EXPECT_EQ(add(root), b);
}

TEST_F(GraphStoreTest, ClearFreesEverythingAndMakesANewRoot)
{
    for (int i = 0; i < 4; ++i)
        add(root);
    ASSERT_EQ(graph->Clear(), S_OK);
    NodeId newRoot = 0;
    graph->get_Root(&newRoot);
    // A cleared graph numbers as a new one does: the new root takes 1 again.
    EXPECT_EQ(newRoot, 1);
    LONG count = -1;
    ComPtr<IArGraphNodes> nodes;
    graph->get_Nodes(nodes.put());
    nodes->get_Count(&count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(data->live, 2); // the root and its link
    EXPECT_TRUE(calls().empty());
}

TEST_F(GraphStoreTest, TableGrowsBeyondItsFirstStepAndKeepsEveryId)
{
    std::vector<NodeId> ids;
    for (int i = 0; i < 10001; ++i)
        ids.push_back(add(root));
    EXPECT_EQ(graph->store().nodes.capacity(), 20000);
    for (NodeId id : ids)
        ASSERT_EQ(graph->IsValidNode(id), S_OK);
}

TEST_F(GraphStoreTest, InvalidIdsFailTheValidityTest)
{
    NodeId gone = add(root);
    commit();
    graph->RemoveNode(gone);
    commit();
    for (LONG id : {0, -1, 20001, static_cast<LONG>(gone)}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(graph->IsValidNode(id), hr(0x80042002));
        plat::com::ErrorRecord e;
        ASSERT_TRUE(plat::com::takeErrorInfo(e));
        EXPECT_EQ(e.iid, IID_IArGraph);
        EXPECT_EQ(e.description.view(), u"Invalid Node ID");
        LONG f = 77;
        EXPECT_EQ(graph->GetNodeFlags(id, &f), S_FALSE);
        EXPECT_EQ(f, 77);
    }
    NodeInfoHandle h = 0;
    EXPECT_EQ(graph->GetLinkDataHandle(999, &h), hr(0x80042003));
    EXPECT_EQ(graph->GetNodeDataHandle(root, &h), S_OK);
    EXPECT_NE(h, 0u);
}

// The records keep a data handle in 32 bits: handles at that width and past it come back whole,
// to the host and to the node data when their records go, and an id made again after a wide
// handle reads its own.
TEST_F(GraphStoreTest, DataHandlesOfEveryWidthComeBackWhole)
{
    const auto nodeHandle = [&](NodeId n) {
        NodeInfoHandle h = 0;
        EXPECT_EQ(graph->GetNodeDataHandle(n, &h), S_OK);
        return h;
    };
    const auto linkHandle = [&](LinkId l) {
        NodeInfoHandle h = 0;
        EXPECT_EQ(graph->GetLinkDataHandle(l, &h), S_OK);
        return h;
    };
    const NodeInfoHandle top = 0xFFFFFFFFu;
    data->handOutAfter(top - 2);
    const NodeId a = add(root); // the node first, then its link
    const NodeId b = add(a);
    EXPECT_EQ(nodeHandle(a), top - 1);
    EXPECT_EQ(linkHandle(between(root, a)), top);
    EXPECT_EQ(nodeHandle(b), top + 1);
    EXPECT_EQ(linkHandle(between(a, b)), top + 2);
    commit();

    // b's link is committed: the node and its link go at the next commit.
    ASSERT_EQ(graph->RemoveNode(b), S_OK);
    commit();
    std::sort(data->deleted.begin(), data->deleted.end());
    EXPECT_EQ(data->deleted, (std::vector<NodeInfoHandle>{top + 1, top + 2}));

    data->handOutAfter(40);
    const NodeId again = add(a);
    EXPECT_EQ(again, b);
    EXPECT_EQ(nodeHandle(again), 41u);
    EXPECT_EQ(linkHandle(between(a, again)), 42u);
    data->deleted.clear();
    ASSERT_EQ(graph->Clear(), S_OK);
    std::sort(data->deleted.begin(), data->deleted.end());
    EXPECT_EQ(data->deleted.size(), 6u); // the old root and its link, a, b again and their links
    const std::vector<NodeInfoHandle> made{41, 42, top - 1, top};
    EXPECT_TRUE(
        std::includes(data->deleted.begin(), data->deleted.end(), made.begin(), made.end()));
}

TEST_F(GraphStoreTest, LeafIsReportedNotStored)
{
    EXPECT_EQ(flags(root), kNodeLeaf);
    NodeId a = add(root);
    EXPECT_EQ(flags(root), 0);
    EXPECT_EQ(flags(a), kNodeLeaf);
}

// Spotlight marks: root -> A -> {B, B2}.
class SpotlightTest : public GraphFixture {
protected:
    void SetUp() override
    {
        GraphFixture::SetUp();
        a = add(root);
        b = add(a);
        b2 = add(a);
    }
    void spot(NodeId n, bool on) { ASSERT_EQ(graph->SetNodeFlags(n, 64, on), S_OK); }
    bool marked(NodeId n) { return flags(n) & 128; }
    NodeId a = 0, b = 0, b2 = 0;
};

TEST_F(SpotlightTest, MarksClimbToTheRootAndGoWithTheLastSpotlight)
{
    spot(b, true);
    EXPECT_TRUE(marked(a));
    EXPECT_TRUE(marked(root));
    EXPECT_TRUE(graph->store().links[between(root, a)].flags & 128);
    spot(b2, true);
    EXPECT_EQ(graph->store().markedChildren(a), 2);
    spot(b, false);
    EXPECT_TRUE(marked(a));
    EXPECT_TRUE(marked(root));
    spot(b2, false);
    EXPECT_FALSE(marked(a));
    EXPECT_FALSE(marked(root));
    EXPECT_FALSE(graph->store().links[between(root, a)].flags & 128);
}

TEST_F(SpotlightTest, SpotlightedParentStopsTheClimb)
{
    spot(a, true);
    spot(b, true);
    EXPECT_EQ(flags(a) & 0x1C0, 64);
    EXPECT_TRUE(marked(root));
}

// Regression: clearing one of two spotlighted nodes on one chain stripped the marks above the
// other one.
TEST_F(SpotlightTest, ClearingOneSpotlightKeepsTheMarksOfAnother)
{
    struct Case {
        const char* name;
        bool spotAFirst;
        bool clearA;
    } cases[] = {{"B then A, clear B", false, false},
                 {"B then A, clear A", false, true},
                 {"A then B, clear B", true, false},
                 {"A then B, clear A", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spot(c.spotAFirst ? a : b, true);
        spot(c.spotAFirst ? b : a, true);
        spot(c.clearA ? a : b, false);
        EXPECT_TRUE(marked(root));
        EXPECT_TRUE(graph->store().links[between(root, a)].flags & 128);
        if (c.clearA) {
            EXPECT_TRUE(marked(a)); // B below still lights it
        }
        spot(a, false);
        spot(b, false);
        EXPECT_FALSE(marked(root));
        EXPECT_FALSE(marked(a));
    }
}

// Regression: in a cycle of links the marks held each other up after the last spotlight went.
TEST_F(SpotlightTest, MarksInACycleGoWithTheLastSpotlight)
{
    // A -> B -> C -> B (a cycle below A), and C -> D.
    NodeId c = add(b);
    link(c, b);
    NodeId d = add(c);
    struct Case {
        const char* name;
        NodeId spotted;
    } cases[] = {{"spotlight inside the cycle", c}, {"spotlight below the cycle", d}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        spot(k.spotted, true);
        EXPECT_TRUE(marked(root));
        EXPECT_TRUE(marked(b));
        spot(k.spotted, false);
        for (NodeId n : {root, a, b, c, d})
            EXPECT_FALSE(marked(n)) << n;
        for (LONG l = graph->store().links.head(); l; l = graph->store().links[l].next)
            EXPECT_FALSE(graph->store().links[l].flags & 128) << "link " << l;
        for (NodeId n : {root, a, b, c, d})
            EXPECT_EQ(graph->store().markedChildren(n), 0) << n;
    }
    // Cutting the only link into a marked cycle takes its marks off the old ancestors too.
    spot(d, true);
    commit();
    ASSERT_EQ(graph->RemoveLink(between(a, b)), S_OK);
    commit();
    EXPECT_FALSE(marked(a));
    EXPECT_FALSE(marked(root));
}

// The marks after any mix of edits are what a plain search would find: a link is marked exactly
// when its child is marked or reaches a marked node, and a node shows 128 exactly when one of its
// child links is marked and it is not spotlighted itself. Links may form cycles here.
TEST_F(SpotlightTest, MarksMatchASearchAfterRandomEdits)
{
    auto& store = graph->store();
    std::mt19937 random(20261212);
    auto pick = [&](auto& table) {
        std::vector<LONG> ids;
        for (LONG id = table.head(); id; id = table[id].next)
            ids.push_back(id);
        return ids[random() % ids.size()];
    };
    for (int i = 0; i < 12; ++i)
        add(pick(store.nodes));
    commit();
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        LONG n = pick(store.nodes);
        LONG other = pick(store.nodes);
        switch (random() % 6) {
        case 0:
        case 1:
            graph->SetNodeFlags(n, random() % 2 ? 64 : 256, random() % 3 != 0);
            break;
        case 2: {
            LinkId l = 0;
            graph->AddLink(n, other, &l);
            break;
        }
        case 3:
            add(n);
            break;
        case 4:
            graph->RemoveLink(pick(store.links));
            break;
        case 5:
            graph->MoveLink(pick(store.links), n);
            break;
        }
        plat::com::clearErrorInfo();
        if (step % 3 == 0)
            commit();
        // Reference: nodes that are marked or reach a marked node through child links.
        std::set<LONG> reaches;
        for (bool grew = true; grew;) {
            grew = false;
            for (LONG x = store.nodes.head(); x; x = store.nodes[x].next) {
                if (reaches.count(x))
                    continue;
                bool on = store.nodes[x].flags & (64 | 256);
                for (LONG l = store.nodes[x].firstChild; l && !on; l = store.links[l].nextSibling)
                    on = reaches.count(store.links[l].to) != 0;
                if (on) {
                    reaches.insert(x);
                    grew = true;
                }
            }
        }
        for (LONG l = store.links.head(); l; l = store.links[l].next)
            ASSERT_EQ((store.links[l].flags & 128) != 0, reaches.count(store.links[l].to) != 0)
                << "link " << l;
        for (LONG x = store.nodes.head(); x; x = store.nodes[x].next) {
            bool childOn = false;
            for (LONG l = store.nodes[x].firstChild; l; l = store.links[l].nextSibling)
                childOn = childOn || reaches.count(store.links[l].to) != 0;
            bool spotlighted = store.nodes[x].flags & 64;
            ASSERT_EQ((flags(x) & 128) != 0, childOn && !spotlighted) << "node " << x;
        }
    }
}

TEST_F(SpotlightTest, OnlyMarkingBitsPropagate)
{
    // 128 alone is not the caller's to set; 0x100000 and other bits do not light the chain.
    EXPECT_EQ(graph->SetNodeFlags(b, 128, TRUE), S_OK);
    EXPECT_EQ(flags(b) & 128, 0);
    EXPECT_FALSE(marked(root));
    EXPECT_EQ(graph->SetNodeFlags(b, 0x100000, TRUE), S_OK);
    EXPECT_EQ(flags(b), 0x100000 | kNodeLeaf);
    EXPECT_EQ(graph->SetNodeFlags(b, 0x8000, TRUE), S_OK);
    EXPECT_FALSE(marked(a));
    EXPECT_EQ(graph->SetNodeFlags(b, 256, TRUE), S_OK);
    EXPECT_TRUE(marked(root));
}

TEST_F(SpotlightTest, NewLinkToAMarkedNodeCarriesItsMark)
{
    NodeId other = add(root);
    spot(b, true);
    LinkId l = link(other, b);
    EXPECT_TRUE(graph->store().links[l].flags & 128);
    EXPECT_TRUE(marked(other));
    commit();
    graph->RemoveLink(l);
    commit();
    EXPECT_FALSE(marked(other));
}

// Regression: MoveLink carried the mark without telling either chain of ancestors.
TEST_F(SpotlightTest, MoveLinkMovesTheMarksToTheNewAncestors)
{
    NodeId other = add(root);
    spot(b, true);
    commit();
    ASSERT_EQ(graph->MoveLink(between(a, b), other), S_OK);
    EXPECT_FALSE(marked(a) && graph->store().markedChildren(a) != 0);
    EXPECT_TRUE(marked(other));
    commit();
    spot(b, false);
    EXPECT_FALSE(marked(other));
    EXPECT_FALSE(marked(root));
}

struct ErrorCase {
    const char* name;
    std::function<HRESULT(GraphFixture&, NodeId a, NodeId b, NodeId surrogate)> call;
    HRESULT expected;
};

class GraphErrorTest : public GraphFixture {};

TEST_F(GraphErrorTest, RefusalsCarryTheirExactCodes)
{
    NodeId a = add(root);
    NodeId b = add(a);
    NodeId s = add(root);
    ASSERT_EQ(graph->SetNodeFlags(s, kNodeSurrogate, TRUE), S_OK);
    commit();
    LinkId l = 0;
    LinkId rootLink = graph->store().rootLink;
    const std::u16string invalidNode = u"Invalid Node ID";
    const std::u16string root8209 = u"The root node is not a valid argument";
    const std::u16string surrogate = u"Surrogate Node is always a leaf node. ";
    const std::u16string badArg = u"The method was called with an invalid argument";
    struct Row {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT expected;
        std::u16string message;
    } rows[] = {
        {"AddLink to itself", [&] { return graph->AddLink(a, a, &l); }, hr(0x80042002),
         invalidNode},
        {"AddLink twice", [&] { return graph->AddLink(a, b, &l); }, hr(0x80042004),
         u"There is already a link between the specified nodes"},
        {"AddLink to the root", [&] { return graph->AddLink(b, root, &l); }, hr(0x80042011),
         root8209},
        {"AddLink from a surrogate", [&] { return graph->AddLink(s, b, &l); }, hr(0x80042017),
         surrogate},
        {"AddLink from 0", [&] { return graph->AddLink(0, b, &l); }, hr(0x80044007),
         u"Invalid Parent Node!  "},
        {"AddLink to 0", [&] { return graph->AddLink(a, 0, &l); }, hr(0x80044008),
         u"Invalid Child Node!"},
        {"AddChild under a surrogate",
         [&] {
             NodeId c;
             return graph->AddChild(s, Variant(), &c);
         },
         hr(0x80042017), surrogate},
        {"MoveLink onto a surrogate", [&] { return graph->MoveLink(between(a, b), s); },
         hr(0x80042017), surrogate},
        {"RemoveLink of the root link", [&] { return graph->RemoveLink(rootLink); }, hr(0x80042007),
         u"The root link cannot be removed"},
        {"RemoveLink of no link", [&] { return graph->RemoveLink(999); }, hr(0x80042003),
         u"Invalid Link ID"},
        {"RemoveNode of the root", [&] { return graph->RemoveNode(root); }, hr(0x80042006),
         u"The root node cannot be removed"},
        {"RemoveDescendents of the root", [&] { return graph->RemoveDescendents(root); },
         hr(0x80042006), u"The root node cannot be removed"},
        {"MoveLink of the root link", [&] { return graph->MoveLink(rootLink, a); }, hr(0x80042014),
         u"The root link can not be moved."},
        {"GetLinkBetween unlinked", [&] { return graph->GetLinkBetween(b, a, &l); }, hr(0x80042005),
         u"There is no link between the specified nodes"},
        {"GetLinkBetween invalid", [&] { return graph->GetLinkBetween(-3, a, &l); }, hr(0x80042002),
         invalidNode},
        {"MoveChild of a non-child", [&] { return graph->MoveChild(root, b, a); }, hr(0x80042005),
         u"There is no link between the specified nodes"},
        {"PendingChildren on the root", [&] { return graph->put_PendingChildren(root, -1); },
         hr(0x80042011), root8209},
        {"PendingChildren unmanaged", [&] { return graph->put_PendingChildren(a, -1); },
         hr(0x80040057), badArg},
        {"MaxManagedNodes negative", [&] { return graph->put_MaxManagedNodes(-1); }, hr(0x80040057),
         badArg},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string before = dump();
        EXPECT_EQ(row.call(), row.expected);
        plat::com::ErrorRecord e;
        ASSERT_TRUE(plat::com::takeErrorInfo(e));
        EXPECT_EQ(e.iid, IID_IArGraph);
        EXPECT_EQ(e.description.view(), row.message);
        EXPECT_EQ(dump(), before);
    }
    // A graph whose node data was never connected has no Data to give.
    auto bare = createArGraph();
    ComPtr<IDispatch> none;
    EXPECT_EQ(bare->get_Data(none.put()), hr(0x80042001));
    plat::com::ErrorRecord e;
    ASSERT_TRUE(plat::com::takeErrorInfo(e));
    EXPECT_EQ(e.description.view(), u"Object improperly initialized");
}

TEST_F(GraphErrorTest, MoveLinkBelowItsOwnChildLeavesTheGraphUnchanged)
{
    NodeId a = add(root);
    NodeId b = add(a);
    NodeId c = add(b);
    commit();
    std::string before = dump();
    EXPECT_EQ(graph->MoveLink(between(a, b), c), hr(0x80042019));
    EXPECT_EQ(graph->MoveLink(between(a, b), b), hr(0x80042002));
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(graph->addedCount() + graph->removedCount(), 0);
}

TEST_F(GraphOpsTest, RootLinkAndNavigation)
{
    NodeId a = add(root);
    NodeId b = add(root);
    NodeId c = add(root);
    EXPECT_EQ(between(0, root), graph->store().rootLink);
    NodeId n = -1;
    graph->get_FirstChild(root, &n);
    EXPECT_EQ(n, a);
    graph->get_NextChild(root, a, &n);
    EXPECT_EQ(n, b);
    graph->get_PrevChild(root, b, &n);
    EXPECT_EQ(n, a);
    graph->get_LastChild(root, &n);
    EXPECT_EQ(n, c);
    graph->get_NextChild(root, c, &n);
    EXPECT_EQ(n, 0);
    LONG count = -1;
    graph->get_ParentCount(root, &count);
    EXPECT_EQ(count, 0);
    graph->get_FirstParent(root, &n);
    EXPECT_EQ(n, 0);
    link(a, c);
    graph->get_ParentCount(c, &count);
    EXPECT_EQ(count, 2);
    graph->get_NextParent(c, root, &n);
    EXPECT_EQ(n, a);
    ASSERT_EQ(graph->MoveParentToFront(c, a), S_OK);
    graph->get_FirstParent(c, &n);
    EXPECT_EQ(n, a);
    graph->get_LastParent(c, &n);
    EXPECT_EQ(n, root);
}

TEST_F(GraphOpsTest, TheRootsOnlyChildTakesItsPlaceWithItsBranchAsAResetWouldLeaveIt)
{
    const NodeId top = add(root);
    const NodeId b = add(top);
    const NodeId c = add(top);
    link(b, c);
    commit();
    const NodeId oldRoot = root;
    const LONG liveBefore = data->live;
    auto bulk = graph.as<IArGraphBulk>();
    ASSERT_TRUE(bulk);
    ASSERT_EQ(bulk->RootChildTakesPlace(), S_OK);
    NodeId n = -1;
    graph->get_Root(&n);
    EXPECT_EQ(n, top);
    EXPECT_EQ(between(0, top), graph->store().rootLink);
    graph->get_FirstParent(top, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(dump(), std::to_string(top) + ": " + std::to_string(b) + " " + std::to_string(c) +
                          ";" + std::to_string(b) + ": " + std::to_string(c) + ";" +
                          std::to_string(c) + ":;");
    graph->get_FirstParent(c, &n);
    EXPECT_EQ(n, top);
    graph->get_NextParent(c, top, &n);
    EXPECT_EQ(n, b);
    // The old root and its two links went, a fresh root link came.
    EXPECT_EQ(data->live, liveBefore - 2);
    EXPECT_EQ(graph->IsValidNode(oldRoot), hr(0x80042002));
    plat::com::clearErrorInfo();
    // Free ids go out from the lowest again, as after a reset.
    EXPECT_EQ(add(c), oldRoot);
    commit();

    // Where the step cannot stand for a reset, nothing changes.
    const std::string twoChildren = dump();
    EXPECT_EQ(bulk->RootChildTakesPlace(), S_FALSE) << "two children";
    EXPECT_EQ(dump(), twoChildren);
    ASSERT_EQ(graph->RemoveLink(between(top, c)), S_OK);
    EXPECT_EQ(bulk->RootChildTakesPlace(), S_FALSE) << "an edit waits for the commit";
    commit();
    ASSERT_EQ(bulk->RootChildTakesPlace(), S_OK);
    graph->get_Root(&n);
    EXPECT_EQ(n, b);
}

TEST_F(GraphOpsTest, InsertAndMoveChildKeepTheOrder)
{
    NodeId a = add(root);
    NodeId c = add(root);
    NodeId b = 0;
    ASSERT_EQ(graph->InsertChild(root, c, Variant(), &b), S_OK);
    commit();
    clearLogs();
    EXPECT_EQ(dump().substr(0, dump().find(';')),
              "1: " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    ASSERT_EQ(graph->MoveChild(root, c, a), S_OK);
    commit();
    EXPECT_EQ(dump().substr(0, dump().find(';')),
              "1: " + std::to_string(c) + " " + std::to_string(a) + " " + std::to_string(b));
    EXPECT_EQ(graph->MoveChild(root, c, c), S_OK);
    // Regression: the temporary child that makes the views rebuild was reported as orphaned.
    EXPECT_EQ(calls(), (CallLog{"Invalidate"}));
    LONG count = 0;
    ComPtr<IArGraphNodes> nodes;
    graph->get_Nodes(nodes.put());
    nodes->get_Count(&count);
    EXPECT_EQ(count, 4);
}

TEST_F(GraphOpsTest, MoveLinkToAnotherBranchKeepsIdAndChild)
{
    NodeId a = add(root);
    NodeId b = add(root);
    NodeId c = add(a);
    commit();
    LinkId l = between(a, c);
    clearLogs();
    ASSERT_EQ(graph->MoveLink(l, b), S_OK);
    commit();
    EXPECT_EQ(between(b, c), l);
    NodeId from = 0, to = 0;
    graph->GetParentChild(l, &from, &to);
    EXPECT_EQ(from, b);
    EXPECT_EQ(to, c);
    EXPECT_EQ(calls(), (CallLog{"Invalidate"}));
}

TEST_F(GraphOpsTest, RemoveAndCommitOrphansBreadthFirstThenOneInvalidate)
{
    // root -> A -> {B -> D, C}; E under B and under root survives.
    NodeId a = add(root);
    NodeId b = add(a);
    NodeId c = add(a);
    NodeId d = add(b);
    NodeId e = add(root);
    link(b, e);
    commit();
    clearLogs();
    ASSERT_EQ(graph->RemoveNode(a), S_OK);
    EXPECT_TRUE(calls().empty());
    LONG count = 0;
    graph->get_ChildCount(a, &count); // still readable before the commit
    EXPECT_EQ(count, 2);
    commit();
    auto n = [](NodeId id) { return std::to_string(id); };
    EXPECT_EQ(events->log, (CallLog{"Event 219 " + n(a), "Event 219 " + n(b), "Event 219 " + n(c),
                                    "Event 219 " + n(d)}));
    EXPECT_EQ(asynch->log, (CallLog{"Orphaned " + n(a), "Orphaned " + n(b), "Orphaned " + n(c),
                                    "Orphaned " + n(d), "Invalidate"}));
    EXPECT_EQ(graph->IsValidNode(e), S_OK);
    EXPECT_EQ(graph->IsValidNode(d), hr(0x80042002));
    graph->get_ParentCount(e, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(data->live, 4); // root, E and their links
}

TEST_F(GraphOpsTest, NothingToCommitCallsNoSink)
{
    commit();
    NodeId a = add(root);
    commit();
    clearLogs();
    NodeId b = add(a);
    LinkId l = between(a, b);
    ASSERT_EQ(graph->RemoveLink(l), S_OK);
    // The new link went at once and took its orphaned child with it.
    EXPECT_EQ(calls(),
              (CallLog{"Event 219 " + std::to_string(b), "Orphaned " + std::to_string(b)}));
    clearLogs();
    commit();
    EXPECT_TRUE(calls().empty());
}

TEST_F(GraphOpsTest, RemoveDescendentsTakesEveryReachableLink)
{
    NodeId a = add(root);
    NodeId b = add(a);
    NodeId c = add(b);
    NodeId keep = add(root);
    link(keep, c); // c has a parent outside the subtree, but its links all go
    commit();
    ASSERT_EQ(graph->RemoveDescendents(a), S_OK);
    commit();
    EXPECT_EQ(graph->IsValidNode(c), hr(0x80042002));
    EXPECT_EQ(graph->IsValidNode(keep), S_OK);
}

// A node found to reach the root through one parent stops counting as reached once that way is
// cut, though a cycle below still leads back up to it.
TEST_F(GraphOpsTest, AWayFoundToTheRootIsForgottenWhenItIsCut)
{
    // root -> A -> B, root -> Z -> B, B -> D -> B.
    NodeId a = add(root);
    NodeId b = add(a);
    NodeId z = add(root);
    link(z, b);
    NodeId d = add(b);
    link(d, b);
    commit();
    // B loses Z: the test finds its way up through A.
    ASSERT_EQ(graph->RemoveLink(between(z, b)), S_OK);
    commit();
    EXPECT_EQ(graph->IsValidNode(b), S_OK);
    clearLogs();
    ASSERT_EQ(graph->RemoveLink(between(a, b)), S_OK);
    commit();
    auto n = [](NodeId id) { return std::to_string(id); };
    EXPECT_EQ(events->log, (CallLog{"Event 219 " + n(b), "Event 219 " + n(d)}));
    EXPECT_EQ(graph->IsValidNode(b), hr(0x80042002));
    EXPECT_EQ(graph->IsValidNode(a), S_OK);
}

// Regression: an orphan was freed while a link from another orphan still pointed at it.
TEST_F(GraphOpsTest, OrphansWithLinksBetweenThemAreFreedCleanly)
{
    // root -> A; A -> B; A -> C; C -> B; and a cycle X <-> Y below A.
    NodeId a = add(root);
    NodeId b = add(a);
    NodeId c = add(a);
    link(c, b);
    NodeId x = add(a);
    NodeId y = add(x);
    link(y, x);
    commit();
    ASSERT_EQ(graph->RemoveLink(between(root, a)), S_OK);
    commit();
    for (NodeId n : {a, b, c, x, y})
        EXPECT_EQ(graph->IsValidNode(n), hr(0x80042002));
    EXPECT_EQ(graph->store().links.count(), 1);
    EXPECT_EQ(data->live, 2);
    // The freed ids are sound for reuse.
    NodeId fresh = add(root);
    EXPECT_EQ(flags(fresh), kNodeLeaf);
}

// Sinks that edit the graph while it works must never make it touch a freed record.
TEST_F(GraphOpsTest, SinksThatEditTheGraphDuringCommit)
{
    NodeId a = add(root);
    NodeId b = add(a);
    NodeId c = add(b);
    add(c);
    NodeId d = add(a);
    commit();
    NodeId made = 0;
    asynch->onCall = [&](const std::string& what, NodeId node) {
        if (what != "Orphaned")
            return;
        if (node == b) {
            graph->RemoveNode(d);                    // a node already queued
            graph->AddChild(root, Variant(), &made); // takes a freed id
            graph->RemoveLink(between(c, c + 1));
        }
        if (node == c)
            graph->CommitEdits(); // a commit inside the commit
    };
    ASSERT_EQ(graph->RemoveNode(a), S_OK);
    commit();
    asynch->onCall = nullptr;
    EXPECT_EQ(graph->IsValidNode(made), S_OK);
    NodeId first = 0;
    graph->get_FirstChild(root, &first);
    EXPECT_EQ(first, made);
    EXPECT_EQ(graph->store().nodes.count(), 2);
    EXPECT_EQ(graph->store().links.count(), 2);
}

// Sinks that throw the whole graph away, or rebuild it around another root, in the middle of an
// operation: the operation ends on the graph as the sink left it.
TEST_F(GraphOpsTest, SinksThatClearTheGraphMidOperation)
{
    auto g2 = graph.as<IArGraph2>();
    struct Row {
        const char* name;
        const char* when; // the sink call that acts
        std::function<void()> action;
        std::function<HRESULT(NodeId a, NodeId managedChild)> operation;
    } rows[] = {
        {"Clear while orphans go", "Orphaned", [&] { graph->Clear(); },
         [&](NodeId a, NodeId) {
             graph->RemoveNode(a);
             return graph->CommitEdits();
         }},
        {"ResetToRoot while orphans go", "Orphaned", [&] { g2->ResetToRoot(77); },
         [&](NodeId a, NodeId) {
             graph->RemoveLink(between(root, a));
             return graph->CommitEdits();
         }},
        {"Clear while children are asked for", "Provide", [&] { graph->Clear(); },
         [&](NodeId, NodeId m) {
             NodeId first = 0;
             return graph->get_FirstChild(m, &first);
         }},
        {"Clear while a node is asked to go", "Removing", [&] { graph->Clear(); },
         [&](NodeId, NodeId m) {
             NodeId child = 0;
             return graph->AddChild(m, Variant(true), &child);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(graph->Clear(), S_OK);
        graph->get_Root(&root);
        ASSERT_EQ(graph->put_MaxManagedNodes(2), S_OK);
        NodeId a = add(root);
        NodeId b = add(a);
        add(b);
        link(root, b);
        NodeId m = add(a, true);
        add(m, true);
        ASSERT_EQ(graph->put_PendingChildren(m, VARIANT_TRUE), S_OK);
        commit();
        bool acted = false;
        asynch->onCall = [&](const std::string& what, NodeId) {
            if (what == row.when && !acted) {
                acted = true;
                row.action();
            }
        };
        row.operation(a, m);
        asynch->onCall = nullptr;
        EXPECT_TRUE(acted);
        // One root and its link are left, and the graph works on.
        EXPECT_EQ(graph->store().nodes.count(), 1);
        EXPECT_EQ(graph->store().links.count(), 1);
        graph->get_Root(&root);
        NodeId fresh = add(root);
        commit();
        EXPECT_EQ(graph->IsValidNode(fresh), S_OK);
        ASSERT_EQ(graph->put_MaxManagedNodes(1000), S_OK);
    }
}

// Any mix of edits, commits and NodeOrphaned sinks that edit back leaves sound lists: every link
// sits in its parent's child list and its child's parent list, counts match the lists, and after
// a commit every node reaches the root, nothing is left marked as added or removed and the node
// data holds one record per node and link.
TEST_F(GraphOpsTest, StructureStaysSoundUnderRandomEdits)
{
    auto& store = graph->store();
    auto g2 = graph.as<IArGraph2>();
    std::mt19937 random(1212);
    auto pick = [&](auto& table) {
        std::vector<LONG> ids;
        for (LONG id = table.head(); id; id = table[id].next)
            ids.push_back(id);
        return ids[random() % ids.size()];
    };
    // Now and then a sink answers a lost node by adding under the root.
    asynch->onCall = [&](const std::string& what, NodeId) {
        if (what == "Orphaned" && random() % 4 == 0) {
            NodeId n = 0;
            graph->AddChild(root, Variant(), &n);
        }
    };
    auto check = [&](bool committed) {
        LONG nodeCount = 0, linkCount = 0;
        for (LONG n = store.nodes.head(); n; n = store.nodes[n].next, ++nodeCount) {
            const internal::NodeRecord& r = store.nodes[n];
            LONG children = 0, parents = 0;
            for (LONG l = r.firstChild, prev = 0; l; prev = l, l = store.links[l].nextSibling) {
                ASSERT_TRUE(store.links.isValid(l));
                ASSERT_EQ(store.links[l].from, n);
                ASSERT_EQ(store.links[l].prevSibling, prev);
                ++children;
            }
            for (LONG l = r.firstParent, prev = 0; l; prev = l, l = store.links[l].nextParent) {
                ASSERT_TRUE(store.links.isValid(l));
                ASSERT_EQ(store.links[l].to, n);
                ASSERT_EQ(store.links[l].prevParent, prev);
                ++parents;
            }
            ASSERT_EQ(children, r.childCount) << "node " << n;
            ASSERT_EQ(parents, r.parentCount) << "node " << n;
            if (committed && n != root) {
                ASSERT_TRUE(parents > 0) << "node " << n;
                NodeId first = 0;
                ASSERT_EQ(graph->get_FirstParent(n, &first), S_OK);
            }
        }
        for (LONG l = store.links.head(); l; l = store.links[l].next, ++linkCount) {
            const internal::LinkRecord& r = store.links[l];
            ASSERT_TRUE(store.nodes.isValid(r.to)) << "link " << l;
            ASSERT_TRUE(r.from == 0 ? l == store.rootLink : store.nodes.isValid(r.from));
            if (committed) {
                ASSERT_EQ(r.flags & (internal::kLinkNew | internal::kLinkRemoved), 0)
                    << "link " << l;
            }
        }
        ASSERT_EQ(nodeCount, store.nodes.count());
        ASSERT_EQ(linkCount, store.links.count());
        if (committed) {
            ASSERT_EQ(graph->addedCount() + graph->removedCount(), 0);
            ASSERT_EQ(data->live, nodeCount + linkCount);
            // Every node reaches the root.
            for (LONG n = store.nodes.head(); n; n = store.nodes[n].next) {
                std::set<LONG> seen{n};
                std::vector<LONG> up{n};
                bool rooted = false;
                for (std::size_t i = 0; i < up.size() && !rooted; ++i)
                    for (LONG l = store.nodes[up[i]].firstParent; l;
                         l = store.links[l].nextParent) {
                        LONG p = store.links[l].from;
                        rooted = rooted || p == 0;
                        if (p && seen.insert(p).second)
                            up.push_back(p);
                    }
                ASSERT_TRUE(rooted) << "node " << n;
            }
        }
    };
    for (int i = 0; i < 10; ++i)
        add(pick(store.nodes));
    commit();
    std::vector<NodeId> reserved;
    for (int step = 0; step < 500; ++step) {
        SCOPED_TRACE(step);
        NodeId n = pick(store.nodes);
        NodeId other = pick(store.nodes);
        NodeId made = 0;
        LinkId l = 0;
        switch (random() % 15) {
        default:
            graph->AddChild(n, Variant(), &made);
            break;
        case 2:
            graph->GetLinkBetween(n, other, &l);
            graph->InsertChild(n, other, Variant(), &made);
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
            graph->RemoveDescendents(n);
            break;
        case 7: {
            NodeId first = 0, last = 0;
            graph->get_FirstChild(n, &first);
            graph->get_LastChild(n, &last);
            graph->MoveChild(n, last, first);
            break;
        }
        case 8:
            graph->MoveLink(pick(store.links), n);
            break;
        case 9:
            graph->MoveParentToFront(n, other);
            break;
        case 10:
            // Delete Only Selected Node, and later its undo under the kept id.
            if (g2->ReserveNodeId(n) == S_OK && g2->RemoveNode(n) == S_OK && n != root)
                reserved.push_back(n);
            break;
        case 11:
            if (!reserved.empty()) {
                NodeId back = 0;
                if (g2->AddChildWithId(other, reserved.back(), Variant(), &back) == S_OK) {
                    ASSERT_EQ(back, reserved.back());
                }
                g2->ReleaseNodeId(reserved.back());
                reserved.pop_back();
            }
            break;
        }
        plat::com::clearErrorInfo();
        ASSERT_NO_FATAL_FAILURE(check(false));
        if (step % 4 == 3) {
            commit();
            ASSERT_NO_FATAL_FAILURE(check(true));
        }
    }
}

// Regression: a link freed by orphan processing stayed in the removed list; its id, reused by a
// sink's new link, was then deleted by the same commit.
// A reader's unreached records go through one of two ways: a pass along the records settles a
// tree whose records come parent first, a walk down from the root settles any other. Both leave
// the same graph and report the same orphans in the same order; an unreached record put first
// takes the second way.
TEST_F(GraphOpsTest, DiscardUnreachedAgreesWithTheWalkFromTheRoot)
{
    struct Outcome {
        CallLog orphans;
        std::string shape;
    };
    std::mt19937 random(4711);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const int count = 1 + static_cast<int>(random() % 12);
        // Each record's parents by index, -1 for the root. Mostly a parent before the record
        // (the records in file order), now and then none, and now and then a further link
        // anywhere: later records, cycles, a record under itself (refused).
        std::vector<std::vector<int>> parents(static_cast<std::size_t>(count));
        const bool whole = round % 4 == 0;
        for (int i = 0; i < count; ++i) {
            auto& mine = parents[static_cast<std::size_t>(i)];
            if (whole || random() % 6 != 0)
                mine.push_back(static_cast<int>(random() % static_cast<unsigned>(i + 1)) - 1);
            while (random() % 3 == 0)
                mine.push_back(static_cast<int>(random() % static_cast<unsigned>(count + 1)) - 1);
        }
        std::vector<int> order(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            order[static_cast<std::size_t>(i)] = i;
        if (round % 4 == 3)
            std::shuffle(order.begin(), order.end(), random);

        auto discard = [&](bool strayFirst) {
            ComPtr<ArGraph> g = createArGraph();
            auto d = plat::com::makeObject<FakeData>();
            EXPECT_EQ(g->ConnectData(static_cast<IArNodeInfo*>(d.get())), S_OK);
            auto sink = plat::com::makeObject<AsynchRecorder>();
            advise(g->identity(), IID_IArAsynch, static_cast<IArAsynch*>(sink.get()));
            auto bulk = g.as<IArGraphBulk>();
            NodeId top = 0;
            g->get_Root(&top);
            std::vector<NodeId> ids(static_cast<std::size_t>(count));
            for (NodeId& id : ids)
                EXPECT_EQ(bulk->AddLooseNode(&id), S_OK);
            NodeId stray = 0;
            EXPECT_EQ(bulk->AddLooseNode(&stray), S_OK);
            for (int i = 0; i < count; ++i)
                for (int p : parents[static_cast<std::size_t>(i)]) {
                    LinkId l = 0;
                    g->AddLink(p < 0 ? top : ids[static_cast<std::size_t>(p)],
                               ids[static_cast<std::size_t>(i)], &l);
                }
            plat::com::clearErrorInfo();
            std::vector<NodeId> list;
            if (strayFirst)
                list.push_back(stray);
            for (int i : order)
                list.push_back(ids[static_cast<std::size_t>(i)]);
            EXPECT_EQ(bulk->DiscardUnreached(list.data(), static_cast<LONG>(list.size())), S_OK);
            Outcome out{sink->log, {}};
            if (strayFirst) {
                EXPECT_FALSE(out.orphans.empty());
                if (!out.orphans.empty()) {
                    EXPECT_EQ(out.orphans.front(), "Orphaned " + std::to_string(stray));
                    out.orphans.erase(out.orphans.begin());
                }
            }
            auto& s = g->store();
            for (LONG n = s.nodes.head(); n; n = s.nodes[n].next) {
                if (n == stray)
                    continue;
                out.shape += std::to_string(n) + ":";
                for (LONG l = s.nodes[n].firstChild; l; l = s.links[l].nextSibling)
                    out.shape += " " + std::to_string(s.links[l].to);
                out.shape += ";";
            }
            return out;
        };
        const Outcome onePass = discard(false);
        const Outcome walk = discard(true);
        EXPECT_EQ(onePass.orphans, walk.orphans);
        EXPECT_EQ(onePass.shape, walk.shape);
        if (whole)
            EXPECT_TRUE(onePass.orphans.empty());
    }
}

TEST_F(GraphOpsTest, ReusedLinkIdIsNotDeletedByTheCommit)
{
    NodeId a = add(root);
    NodeId b = add(a);
    commit();
    graph->RemoveNode(a); // removes root->A and A->B
    LinkId made = 0;
    asynch->onCall = [&](const std::string& what, NodeId) {
        if (what == "Orphaned" && !made) {
            NodeId n = 0;
            graph->AddChild(root, Variant(), &n);
            made = between(root, n);
        }
    };
    commit();
    asynch->onCall = nullptr;
    EXPECT_TRUE(graph->store().links.isValid(made));
    (void)b;
}

TEST_F(GraphOpsTest, VariantGettersAnswerInTheCallersType)
{
    NodeId a = add(root);
    LinkId l = between(root, a);
    Variant empty;
    ASSERT_EQ(graph->GetLinkBetweenVariant(root, a, &empty), S_OK);
    // Regression: an empty variant kept its type and lost the id.
    EXPECT_EQ(empty.vt, VT_I4);
    EXPECT_EQ(empty.lVal, l);
    Variant i2(SHORT(0));
    graph->GetLinkBetweenVariant(root, a, &i2);
    EXPECT_EQ(i2.vt, VT_I2);
    EXPECT_EQ(i2.iVal, l);
    Variant r8(0.0);
    graph->GetLinkBetweenVariant(root, a, &r8);
    EXPECT_EQ(r8.dblVal, l);
    LONG target = 0;
    Variant ref = Variant::byRef(&target);
    Variant from = Variant::byRef(&target);
    Variant to(0.0f);
    ASSERT_EQ(graph->GetParentChildVariant(l, &from, &to), S_OK);
    EXPECT_EQ(target, root);
    EXPECT_EQ(to.fltVal, float(a));
    Variant text(u"x");
    EXPECT_EQ(graph->GetLinkBetweenVariant(root, a, &text), hr(0x80044005));
    (void)ref;
}

TEST_F(GraphOpsTest, CopySubTreeCopiesADiamondOnce)
{
    // A -> {B, C}, B -> D, C -> D.
    NodeId a = add(root);
    NodeId b = add(a);
    NodeId c = add(a);
    NodeId d = add(b);
    link(c, d);
    NodeId target = add(root);
    commit();
    LONG before = graph->store().nodes.count();
    ASSERT_EQ(graph->CopySubTree(a, target, nullptr), S_OK);
    commit();
    EXPECT_EQ(graph->store().nodes.count(), before + 4);
    NodeId copyA = 0;
    graph->get_FirstChild(target, &copyA);
    ASSERT_NE(copyA, 0);
    NodeId copyB = 0, copyC = 0, copyD = 0, copyD2 = 0;
    graph->get_FirstChild(copyA, &copyB);
    graph->get_NextChild(copyA, copyB, &copyC);
    graph->get_FirstChild(copyB, &copyD);
    graph->get_FirstChild(copyC, &copyD2);
    EXPECT_EQ(copyD, copyD2);
    LONG parents = 0;
    graph->get_ParentCount(copyD, &parents);
    EXPECT_EQ(parents, 2);
    EXPECT_EQ(graph->CopySubTree(root, target, nullptr), hr(0x80042011));
}

TEST_F(GraphOpsTest, CopySubTreeIntoAnotherGraph)
{
    NodeId a = add(root);
    add(a);
    add(a);
    auto other = createArGraph();
    auto otherData = plat::com::makeObject<FakeData>();
    ASSERT_EQ(other->ConnectData(static_cast<IArNodeInfo*>(otherData.get())), S_OK);
    NodeId otherRoot = 0;
    other->get_Root(&otherRoot);
    ASSERT_EQ(graph->CopySubTree(a, otherRoot, static_cast<IArGraph*>(other.get())), S_OK);
    EXPECT_EQ(other->store().nodes.count(), 4);
    EXPECT_EQ(graph->store().nodes.count(), 4);
}

} // namespace
} // namespace arbrix::test
