// SPDX-License-Identifier: MIT
// View trees: per-view expansion of clones, the lists of changes, show edits, node state.
#include "tests/control/graph/graphfixture.h"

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

} // namespace
} // namespace arbrix::test
