// SPDX-License-Identifier: MIT
// View trees: per-view expansion of clones, the lists of changes, show edits, node state.
#include "tests/control/graph/graphfixture.h"

#include <random>
#include <set>
#include <tuple>
#include <utility>

#include "control/graph/viewtree.h"
#include "control/interfaces/viewevents.h"
#include "control/interfaces/viewtree.h"

namespace arbrix::test {
namespace {

// Walker stand-in: hands out records and records what its view tree tells it.
class FakeWalker : public plat::com::Object<FakeWalker, IArNodeInfo, IArViewEvents> {
public:
    HRESULT GetNodeInfoFlag(BYTE* flag) override
    {
        *flag = 0;
        return S_OK;
    }
    HRESULT ReservedQuery(NodeInfoHandle, LONG, LONG*) override { return E_FAIL; }
    HRESULT CreateNodeInfo(NodeInfoHandle* handle) override
    {
        *handle = 1000 + ++live;
        return S_OK;
    }
    HRESULT DeleteNodeInfo(NodeInfoHandle) override
    {
        --live;
        return S_OK;
    }
    HRESULT GetNodeInfoCount(LONG* count) override
    {
        *count = live;
        return S_OK;
    }
    HRESULT ReservedTest(NodeInfoHandle, LONG, BYTE*) override { return E_FAIL; }
    HRESULT CanDiscardNode(LONG, bool* canDiscard) override
    {
        *canDiscard = discard;
        return S_OK;
    }
    HRESULT GraphCleared() override { return note("Cleared"); }
    HRESULT EditsCommitted(bool committed) override
    {
        return note(committed ? "Committed" : "Committing");
    }
    HRESULT LinkRemoved(LONG link) override { return note("Removed " + std::to_string(link)); }
    HRESULT LinkRemoving(LONG link) override { return note("Removing " + std::to_string(link)); }

    LONG live = 0;
    bool discard = true;
    CallLog log;

private:
    HRESULT note(std::string s)
    {
        log.push_back(std::move(s));
        return S_OK;
    }
};

class ViewTreeTest : public GraphFixture {
protected:
    void SetUp() override
    {
        GraphFixture::SetUp();
        ComPtr<IUnknown> unk;
        ASSERT_EQ(graph->CreateView(unk.put()), S_OK);
        view = unk.as<IArView>();
        tree = unk.as<IArViewTree>();
        walker = plat::com::makeObject<FakeWalker>();
        ASSERT_EQ(view->Connect(static_cast<IArNodeInfo*>(walker.get())), S_OK);
    }
    void TearDown() override
    {
        if (view)
            view->Disconnect();
        GraphFixture::TearDown();
    }
    bool expandedCommitted(LinkId t)
    {
        BYTE e = 9, leaf = 9;
        tree->SetShowEdits(0);
        tree->GetExpandState(t, &e, &leaf);
        tree->SetShowEdits(1);
        return e != 0;
    }
    bool expandedEdited(LinkId t)
    {
        BYTE e = 9, leaf = 9;
        tree->GetExpandState(t, &e, &leaf);
        return e != 0;
    }

    // A random graph under the root: `count` nodes under random nodes, then `extra` links
    // between random nodes (clones and cycles among them). Answers the nodes.
    std::vector<LONG> growRandomly(std::mt19937& rng, int count, int extra)
    {
        std::vector<LONG> nodes{root};
        for (int i = 0; i < count; ++i)
            nodes.push_back(add(pickFrom(rng, nodes)));
        for (int i = 0; i < extra; ++i) {
            LinkId l = 0;
            graph->AddLink(pickFrom(rng, nodes), pickFrom(rng, nodes), &l);
        }
        plat::com::clearErrorInfo();
        return nodes;
    }
    LONG randomLink(std::mt19937& rng)
    {
        std::vector<LONG> links;
        const auto& s = graph->store();
        for (LONG l = s.links.head(); l; l = s.links[l].next)
            links.push_back(l);
        return pickFrom(rng, links);
    }
    static LONG pickFrom(std::mt19937& rng, const std::vector<LONG>& from)
    {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
    }

    ComPtr<IArView> view;
    ComPtr<IArViewTree> tree;
    ComPtr<FakeWalker> walker;
};

TEST_F(ViewTreeTest, ExpandingOneCloneCollapsesTheOtherAtTheCommit)
{
    NodeId p1 = add(root);
    NodeId p2 = add(root);
    NodeId n = add(p1);
    add(n);
    LinkId t2 = link(p2, n);
    LinkId t1 = between(p1, n);
    commit();
    // A node's first occurrence starts expanded, a further clone collapsed.
    EXPECT_TRUE(expandedEdited(t1));
    EXPECT_FALSE(expandedEdited(t2));
    ASSERT_EQ(tree->ExpandNode(t2, true), S_OK);
    EXPECT_TRUE(expandedEdited(t2));
    EXPECT_FALSE(expandedEdited(t1));
    EXPECT_TRUE(expandedCommitted(t1));
    EXPECT_FALSE(expandedCommitted(t2));
    LONG changed = 0;
    tree->GetNodeCount(&changed);
    EXPECT_EQ(changed, 1); // t2 in the expanded list
    LONG first = 0, state = 0;
    ASSERT_EQ(tree->FirstNode(&first, &state), S_OK);
    EXPECT_EQ(first, t2);
    EXPECT_EQ(state, kTreeNodeExpanded);
    commit();
    EXPECT_TRUE(expandedCommitted(t2));
    EXPECT_FALSE(expandedCommitted(t1));
    tree->GetNodeCount(&changed);
    EXPECT_EQ(changed, 0);
}

TEST_F(ViewTreeTest, ExpansionRefusals)
{
    NodeId p1 = add(root);
    NodeId p2 = add(root);
    NodeId n = add(p1);
    LinkId t2 = link(p2, n);
    commit();
    graph->put_MainParentMode(VARIANT_TRUE);
    EXPECT_EQ(tree->ExpandNode(t2, true), hr(0x80044005));
    ASSERT_EQ(graph->MoveParentToFront(n, p2), S_OK);
    EXPECT_EQ(tree->ExpandNode(t2, true), S_OK);
    graph->put_MainParentMode(VARIANT_FALSE);
    // A link back to an ancestor may be stored but not expanded.
    NodeId c = add(n);
    LinkId back = link(c, p1);
    EXPECT_EQ(tree->ExpandNode(between(p1, n), true), S_OK);
    EXPECT_EQ(tree->ExpandNode(back, true), hr(0x80040423));
    plat::com::ErrorRecord e;
    EXPECT_FALSE(plat::com::takeErrorInfo(e));
}

TEST_F(ViewTreeTest, WithoutShowEditsNewChildrenAreNotThereYet)
{
    NodeId a = add(root);
    NodeId b = add(root);
    commit();
    NodeId c = add(root);
    LinkId rootLink = graph->store().rootLink;
    tree->SetShowEdits(0);
    LONG child = 0, count = 0;
    BYTE e, leaf;
    tree->FirstChild(rootLink, &child, &e, &leaf);
    EXPECT_EQ(child, between(root, a));
    tree->NextSibling(child, &child, &e, &leaf);
    EXPECT_EQ(child, between(root, b));
    EXPECT_EQ(tree->NextSibling(child, &child, &e, &leaf), S_FALSE);
    tree->VisibleChildCount(rootLink, &count);
    EXPECT_EQ(count, 2);
    tree->SetShowEdits(1);
    tree->VisibleChildCount(rootLink, &count);
    EXPECT_EQ(count, 3);
    LONG first = 0, state = 0;
    tree->FirstNode(&first, &state);
    EXPECT_EQ(first, between(root, c));
    EXPECT_EQ(state, kTreeNodeNewExpanded);
}

// The list of changes over more new links than the graph's list first has room for, so that it
// grows twice, with links taken back before the commit at every multiple of 4096 entries and
// between them: the walk lists the rest in the order they were added, the count agrees, and after
// the commit the list is empty and a new edit starts it again.
TEST_F(ViewTreeTest, TheListOfNewLinksKeepsItsOrderAcrossItsGrowthWithHoles)
{
    constexpr int kLinks = 3 * 4096 + 7;
    std::vector<LinkId> added;
    for (int i = 0; i < kLinks; ++i)
        added.push_back(between(root, add(root)));
    std::vector<LinkId> kept;
    for (int i = 0; i < kLinks; ++i) {
        // Either side of each multiple of 4096, one between and the very last.
        const bool edge = i % 4096 == 0 || i % 4096 == 4095;
        if (edge || i == 4096 + 1000 || i == kLinks - 1)
            ASSERT_EQ(graph->RemoveLink(added[static_cast<std::size_t>(i)]), S_OK) << i;
        else
            kept.push_back(added[static_cast<std::size_t>(i)]);
    }
    const auto listed = [&] {
        std::vector<LinkId> out;
        LONG t = 0, state = 0;
        for (HRESULT h = tree->FirstNode(&t, &state); h == S_OK && t;
             h = tree->NextNode(t, &t, &state))
            out.push_back(t);
        return out;
    };
    LONG changed = -1;
    tree->GetNodeCount(&changed);
    EXPECT_EQ(changed, static_cast<LONG>(kept.size()));
    EXPECT_EQ(listed(), kept);
    commit();
    tree->GetNodeCount(&changed);
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(listed().empty());
    const LinkId next = between(root, add(root));
    tree->GetNodeCount(&changed);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(listed(), std::vector<LinkId>{next});
}

TEST_F(ViewTreeTest, NodeStateOfRootLeafAndNewLinks)
{
    NodeId a = add(root);
    LONG state = 0;
    ASSERT_EQ(tree->GetNodeState(graph->store().rootLink, &state), S_OK);
    EXPECT_TRUE(state & 0x200);
    LinkId l = between(root, a);
    ASSERT_EQ(tree->GetNodeState(l, &state), S_OK);
    EXPECT_TRUE(state & kNodeLeaf);
    EXPECT_FALSE(state & (16 | 32)); // the edit marks never show
    EXPECT_TRUE(state & 2);
    NodeInfoHandle h = 0;
    EXPECT_EQ(tree->GetNodeInfo(l, &h), S_OK);
    EXPECT_GT(h, 1000u);
    EXPECT_EQ(tree->GetNodeInfo(4242, &h), E_HANDLE);
}

TEST_F(ViewTreeTest, WalkerHearsRemovalsAndEveryLinkHasItsRecord)
{
    NodeId a = add(root);
    NodeId b = add(a);
    commit();
    EXPECT_EQ(walker->live, graph->store().links.count());
    walker->log.clear();
    LinkId l = between(a, b);
    graph->RemoveNode(b);
    commit();
    EXPECT_EQ(walker->log, (CallLog{"Committing", "Removing " + std::to_string(l),
                                    "Removed " + std::to_string(l), "Committed"}));
    EXPECT_EQ(walker->live, graph->store().links.count());
}

TEST_F(ViewTreeTest, SelectionFollowsTheViewsTreeNodes)
{
    NodeId a = add(root);
    NodeId p = add(root);
    ComPtr<IArSelectedNodes> selected;
    view->SelectedNodes(selected.put());
    ASSERT_EQ(selected->Add(a, Variant()), S_OK);
    EXPECT_TRUE(graph->store().viewFlags(0, between(root, a)) & 4);
    // A new clone of a selected node is selected.
    LinkId clone = link(p, a);
    EXPECT_TRUE(graph->store().viewFlags(0, clone) & 4);
    // The view's face answers "invalid argument" for a bad node.
    EXPECT_EQ(selected->Add(999, Variant()), hr(0x80040057));
    graph->RemoveNode(a);
    commit();
    LONG count = -1;
    selected->get_Count(&count);
    EXPECT_EQ(count, 0);
}

TEST_F(ViewTreeTest, ClonesMarkedAndUnmarked)
{
    NodeId p1 = add(root);
    NodeId p2 = add(root);
    NodeId n = add(p1);
    NodeId c = add(n);
    LinkId t2 = link(p2, n);
    ASSERT_EQ(tree->ShowCloneNodes(t2, true), S_OK);
    auto& s = graph->store();
    EXPECT_TRUE(s.links[t2].flags & 0x10000);
    EXPECT_TRUE(s.links[between(n, c)].flags & 0x20000);
    ASSERT_EQ(tree->ShowCloneNodes(t2, false), S_OK);
    EXPECT_FALSE(s.links[t2].flags & 0x10000);
    EXPECT_FALSE(s.links[between(n, c)].flags & 0x20000);
    // A node with one parent has no clones to show.
    ASSERT_EQ(tree->ShowCloneNodes(between(n, c), true), S_OK);
    EXPECT_FALSE(s.links[between(n, c)].flags & 0x10000);
}

TEST_F(ViewTreeTest, LastViewGoingDisconnectsTheData)
{
    add(root);
    ASSERT_EQ(view->Disconnect(), S_OK);
    view = nullptr;
    EXPECT_EQ(graph->store().nodes.count(), 0);
    EXPECT_EQ(walker->live, 0);
    EXPECT_EQ(data->live, 0);
    IDispatch* d = nullptr;
    EXPECT_EQ(graph->get_Data(&d), hr(0x80042001));
}

TEST_F(ViewTreeTest, SecondViewCopiesTheFirstViewsState)
{
    NodeId a = add(root);
    ComPtr<IUnknown> unk;
    ASSERT_EQ(graph->CreateView(unk.put()), S_OK);
    auto second = unk.as<IArView>();
    auto secondWalker = plat::com::makeObject<FakeWalker>();
    ASSERT_EQ(second->Connect(static_cast<IArNodeInfo*>(secondWalker.get())), S_OK);
    EXPECT_EQ(secondWalker->live, graph->store().links.count());
    EXPECT_TRUE(graph->store().viewFlags(1, between(root, a)) & 2);
    EXPECT_EQ(graph->DisconnectData(), hr(0x80044005)); // views remain
    ASSERT_EQ(second->Disconnect(), S_OK);
    EXPECT_EQ(secondWalker->live, 0);
    EXPECT_EQ(graph->IsValidNode(a), S_OK);
}

// FindVisibleNode's walk as first written: from scratch every time, one step after another,
// with the parents chosen on the way kept so that a cycle is not gone round twice.
std::pair<HRESULT, LONG> walkedVisible(ArGraph& graph, IArViewTree& tree, LONG treeNode)
{
    const internal::GraphStore& s = graph.store();
    std::set<LONG> chosenFrom;
    LONG visible = treeNode;
    LONG cur = treeNode;
    for (LONG guard = s.links.count() + 1; guard >= 0; --guard) {
        if (cur == s.rootLink)
            return {S_OK, visible};
        LONG parent = 0;
        if (tree.ParentTreeNode(cur, &parent) == S_OK) {
            cur = parent;
            continue;
        }
        const LONG p = s.links[cur].from;
        LONG chosen = 0;
        for (LONG l = s.nodes.isValid(p) ? s.nodes[p].firstParent : 0; l; l = s.links[l].nextParent)
            if (s.links[l].from == 0 || chosenFrom.insert(s.links[l].from).second) {
                chosen = l;
                break;
            }
        if (!chosen)
            return {E_HANDLE, 0};
        cur = visible = chosen;
    }
    return {E_HANDLE, 0};
}

// Random graphs with clones and cycles under random expansion, reordered parents, links added,
// moved and removed: after every edit each tree node is asked for several times (so remembered
// walks answer), and every answer is the one a walk from scratch gives.
TEST_F(ViewTreeTest, VisibleNodesAreWhatAWalkFromScratchFinds)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](const std::vector<LONG>& from) { return pickFrom(rng, from); };
        std::vector<LONG> nodes = growRandomly(rng, 40, 15);
        for (int round = 0; round < 40; ++round) {
            const auto& s = graph->store();
            const LONG l = randomLink(rng);
            const LONG from = s.links[l].from;
            const LONG to = s.links[l].to;
            LinkId made = 0;
            switch (round % 7) {
            case 0:
            case 1:
                tree->ExpandNode(l, true);
                break;
            case 2:
                tree->ExpandNode(l, false);
                break;
            case 3:
                if (s.nodes.isValid(to) && s.nodes[to].firstParent != l && from)
                    graph->MoveParent(to, from, s.links[s.nodes[to].firstParent].from);
                break;
            case 4:
                graph->AddLink(pick(nodes), pick(nodes), &made);
                break;
            case 5:
                graph->MoveLink(l, pick(nodes));
                break;
            case 6:
                graph->RemoveLink(l);
                if (round % 2)
                    graph->CommitEdits();
                break;
            }
            plat::com::clearErrorInfo();
            for (int ask = 0; ask < 3; ++ask)
                for (LONG t = s.links.head(); t; t = s.links[t].next) {
                    LONG visible = -1;
                    const HRESULT h = tree->FindVisibleNode(t, &visible);
                    ASSERT_EQ(std::make_pair(h, visible), walkedVisible(*graph, *tree, t))
                        << "round " << round << " link " << t;
                }
        }
        commit();
    }
}

// The walker's one-call questions answer what the interface's calls answer one at a time: each
// tree node's family in both orders, and the changed tree nodes with the tree node above each,
// over random graphs with clones, cycles and edits pending, in both display modes.
TEST_F(ViewTreeTest, FamiliesAndChangedNodesAnswerAsTheCallsOneAtATime)
{
    auto* own = dynamic_cast<ArViewTree*>(tree.get());
    ASSERT_TRUE(own);
    using Member = std::tuple<LONG, LONG, NodeInfoHandle, BYTE, BYTE>;
    using Changed = std::tuple<LONG, LONG, LONG, NodeInfoHandle, NodeInfoHandle>;
    auto byCalls = [&](LONG t, bool forward) {
        std::vector<Member> out;
        LONG c = 0;
        BYTE e = 0, leaf = 0;
        HRESULT h =
            forward ? tree->FirstChild(t, &c, &e, &leaf) : tree->LastChild(t, &c, &e, &leaf);
        while (h == S_OK && c) {
            LONG count = 0;
            NodeInfoHandle info = 0;
            tree->ExpandedChildCount(c, &count);
            tree->GetNodeInfo(c, &info);
            out.emplace_back(c, count, info, e, leaf);
            h = forward ? tree->NextSibling(c, &c, &e, &leaf) : tree->PrevSibling(c, &c, &e, &leaf);
        }
        return out;
    };
    auto changedByCalls = [&] {
        std::vector<Changed> out;
        LONG t = 0, state = 0;
        for (HRESULT h = tree->FirstNode(&t, &state); h == S_OK && t;
             h = tree->NextNode(t, &t, &state)) {
            LONG parent = 0;
            if (tree->ParentTreeNode(t, &parent) != S_OK || !parent)
                if (tree->FirstParentLink(t, &parent) != S_OK || !parent)
                    parent = t;
            NodeInfoHandle info = 0, parentInfo = 0;
            tree->GetNodeInfo(t, &info);
            tree->GetNodeInfo(parent, &parentInfo);
            out.emplace_back(t, state, parent, info, parentInfo);
        }
        return out;
    };
    std::vector<ArViewTree::FamilyMember> family;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::vector<LONG> nodes = growRandomly(rng, 60, 20);
        commit();
        for (int round = 0; round < 30; ++round) {
            const LONG l = randomLink(rng);
            LinkId made = 0;
            switch (round % 5) {
            case 0:
                tree->ExpandNode(l, true);
                break;
            case 1:
                tree->ExpandNode(l, false);
                break;
            case 2:
                graph->AddLink(pickFrom(rng, nodes), pickFrom(rng, nodes), &made);
                nodes.push_back(add(pickFrom(rng, nodes)));
                break;
            case 3:
                graph->RemoveLink(l);
                break;
            case 4:
                if (round % 2)
                    graph->CommitEdits();
                break;
            }
            plat::com::clearErrorInfo();
            const auto& s = graph->store();
            for (BYTE show : {BYTE(1), BYTE(0)}) {
                tree->SetShowEdits(show);
                for (LONG t = s.links.head(); t; t = s.links[t].next)
                    for (bool forward : {true, false}) {
                        std::vector<Member> direct;
                        const std::size_t n = own->family(t, forward, family);
                        for (std::size_t i = 0; i < n; ++i)
                            direct.emplace_back(family[i].link, family[i].expandedChildren,
                                                family[i].handle, family[i].expanded,
                                                family[i].leaf);
                        ASSERT_EQ(direct, byCalls(t, forward))
                            << "round " << round << " link " << t << " show " << int(show);
                    }
                // A run of three at a time, carried on from the last one given.
                std::vector<Changed> direct;
                ArViewTree::ChangedNode run[3];
                for (LONG after = 0;;) {
                    const std::size_t n = own->changedNodes(after, run, 3);
                    for (std::size_t i = 0; i < n; ++i)
                        direct.emplace_back(run[i].link, run[i].state, run[i].parent, run[i].handle,
                                            run[i].parentHandle);
                    if (n < 3)
                        break;
                    after = run[2].link;
                }
                ASSERT_EQ(direct, changedByCalls()) << "round " << round << " show " << int(show);
            }
            tree->SetShowEdits(1);
        }
        commit();
    }
}

// A chain as deep as a large tree, collapsed half-way: every tree node's answer comes from one
// walk up the chain, not one for each node.
TEST_F(ViewTreeTest, EveryNodeOfADeepChainIsFoundInOneWalk)
{
    HangGuard guard("EveryNodeOfADeepChainIsFoundInOneWalk", std::chrono::seconds(60));
    constexpr int kDepth = 100000;
    std::vector<LONG> chain{graph->store().rootLink};
    NodeId last = root;
    for (int i = 0; i < kDepth; ++i) {
        const NodeId next = add(last);
        chain.push_back(between(last, next));
        last = next;
    }
    commit();
    ASSERT_EQ(tree->ExpandNode(chain[kDepth / 2], false), S_OK);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        LONG visible = 0;
        ASSERT_EQ(tree->FindVisibleNode(chain[i], &visible), S_OK);
        // Below the collapsed node, the collapsed one stands for them all.
        ASSERT_EQ(visible, chain[std::min(i, std::size_t(kDepth / 2))]) << i;
    }
}

// A tree read back from its text shows every link expanded in turn, asking first whether it is
// shown expanded already. Expanding what is expanded changes nothing: no pending change, and
// each answer still comes from the one walk up the tree.
TEST_F(ViewTreeTest, ExpandingWhatIsExpandedChangesNothing)
{
    HangGuard guard("ExpandingWhatIsExpandedChangesNothing", std::chrono::seconds(60));
    // A spine as deep as a large tree with a leaf beside each step.
    constexpr int kDepth = 100000;
    std::vector<LONG> leaves;
    NodeId last = root;
    for (int i = 0; i < kDepth; ++i) {
        const NodeId next = add(last);
        leaves.push_back(between(last, add(last)));
        last = next;
    }
    commit();
    for (LONG leaf : leaves) {
        LONG visible = 0;
        ASSERT_EQ(tree->FindVisibleNode(leaf, &visible), S_OK);
        ASSERT_EQ(visible, leaf);
        ASSERT_EQ(tree->ExpandNode(leaf, true), S_OK);
        ASSERT_TRUE(expandedEdited(leaf) && expandedCommitted(leaf)) << leaf;
    }
    LONG changed = -1;
    tree->GetNodeCount(&changed);
    EXPECT_EQ(changed, 0);
    // A clone expanded since the commit is expanded again as it was before: it goes to the end
    // of the list of changes, behind one expanded after it.
    const NodeId p1 = add(root), p2 = add(root), n = add(p1), m = add(p1);
    add(n);
    add(m);
    const LinkId n2 = link(p2, n), m2 = link(p2, m);
    commit();
    ASSERT_EQ(tree->ExpandNode(n2, true), S_OK);
    ASSERT_EQ(tree->ExpandNode(m2, true), S_OK);
    ASSERT_EQ(tree->ExpandNode(n2, true), S_OK);
    std::vector<LONG> listed;
    LONG t = 0, state = 0;
    for (HRESULT h = tree->FirstNode(&t, &state); h == S_OK && t; h = tree->NextNode(t, &t, &state))
        listed.push_back(t);
    EXPECT_EQ(listed, std::vector<LONG>({m2, n2}));
}

// ExpandNode's check against loops as first written: the walk up from the node through expanded
// parents, refusing when it meets a node twice.
bool walkedCheckPasses(ArGraph& graph, IArViewTree& tree, LONG treeNode)
{
    const internal::GraphStore& s = graph.store();
    const LONG x = s.links[treeNode].to;
    if (s.nodes[x].firstChild == 0)
        return true;
    std::set<LONG> met{x};
    LONG cur = treeNode;
    for (LONG guard = s.links.count() + 1; guard >= 0; --guard) {
        if (cur == s.rootLink)
            return true;
        LONG parent = 0;
        if (tree.ParentTreeNode(cur, &parent) != S_OK)
            return true;
        if (!met.insert(s.links[parent].to).second)
            return false;
        if (parent == s.rootLink)
            return true;
        cur = parent;
    }
    return false;
}

// Random graphs with cycles under random expansion, collapses that leave subtrees under nobody,
// links added, moved and removed, and flags set from outside: every expansion is refused exactly
// when the walk up refuses it, including for loops of expanded parents that the walk meets above.
TEST_F(ViewTreeTest, ExpansionIsRefusedExactlyWhereTheWalkUpMeetsANodeTwice)
{
    auto flagsOfView = tree.as<IArNodeFlags>();
    int refused = 0;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](const std::vector<LONG>& from) { return pickFrom(rng, from); };
        std::vector<LONG> nodes = growRandomly(rng, 30, 20);
        for (int round = 0; round < 800; ++round) {
            const LONG l = randomLink(rng);
            LinkId made = 0;
            // Spells of expansions alone, in which the view comes to know its loops.
            const bool expansionsAlone = (round / 100) % 2 == 1;
            const int op = std::uniform_int_distribution<int>(0, expansionsAlone ? 14 : 19)(rng);
            if (op < 12) {
                const bool passes = walkedCheckPasses(*graph, *tree, l);
                const HRESULT h = tree->ExpandNode(l, true);
                ASSERT_EQ(h == S_OK, passes) << "round " << round << " link " << l;
                refused += passes ? 0 : 1;
            } else if (op < 15) {
                tree->ExpandNode(l, false);
            } else if (op == 15) {
                graph->AddLink(pick(nodes), pick(nodes), &made);
            } else if (op == 16) {
                graph->MoveLink(l, pick(nodes));
            } else if (op == 17) {
                NodeId child = 0;
                if (graph->AddChild(pick(nodes), Variant(), &child) == S_OK)
                    nodes.push_back(child);
            } else if (op == 18) {
                flagsOfView->SetNodeFlags(pick(nodes), 2, (round & 1) != 0);
            } else {
                graph->RemoveLink(l);
                if (round % 3 == 0)
                    graph->CommitEdits();
            }
            plat::com::clearErrorInfo();
        }
    }
    EXPECT_GT(refused, 0);
}

// A chain whose links come every other one first, then the rest: each link of the second half
// puts a node with a child under the deepest node so far. The read stays linear in the chain.
TEST_F(ViewTreeTest, ChainLinkedInAHostileOrderExpandsInLinearTime)
{
    HangGuard guard("ChainLinkedInAHostileOrderExpandsInLinearTime", std::chrono::seconds(60));
    constexpr int kDepth = 200000;
    std::vector<NodeId> chain{root};
    for (int i = 0; i < kDepth; ++i) {
        NodeId n = 0;
        ASSERT_EQ(graph->AddLooseNode(&n), S_OK);
        chain.push_back(n);
    }
    auto expandLink = [&](int i) {
        const LinkId l = link(chain[i], chain[i + 1]);
        ASSERT_EQ(tree->ExpandNode(l, true), S_OK) << i;
    };
    for (int i = 0; i < kDepth; i += 2)
        expandLink(i);
    for (int i = 1; i < kDepth; i += 2)
        expandLink(i);
    // The deepest node is under the root, and a link back to the top is refused.
    LONG visible = 0;
    ASSERT_EQ(tree->FindVisibleNode(between(chain[kDepth - 1], chain[kDepth]), &visible), S_OK);
    EXPECT_EQ(visible, between(chain[kDepth - 1], chain[kDepth]));
    EXPECT_NE(tree->ExpandNode(link(chain[kDepth], chain[1]), true), S_OK);
}

} // namespace
} // namespace arbrix::test
