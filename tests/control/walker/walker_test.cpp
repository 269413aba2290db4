// SPDX-License-Identifier: MIT
// The walker over the real graph, view tree, node data and geometry: what a pass draws, in which
// order and where; anchoring; questions about the last pass; hit tests through the real painter;
// the animations.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arbrix/collections.h"
#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "control/data/datastandard.h"
#include "control/geometry/armath.h"
#include "control/graph/argraph.h"
#include "control/interfaces/datasource.h"
#include "control/interfaces/graphviews.h"
#include "control/module/errors.h"
#include "control/painter/painterstandard.h"
#include "control/walker/arwalker.h"
#include "platform/com/errorinfo.h"
#include "platform/gdi/recordingcanvas.h"
#include "platform/ole/font.h"

using namespace arbrix;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

constexpr HDC kHdc = 0x1234; // the recording painter never touches its canvas

// A painter that writes down what the walker asks of it.
class RecordingPainter final
    : public plat::com::Object<RecordingPainter, IArPaint, IArPaintBatch, IArPaintHitTest> {
public:
    struct Node {
        TreeNodeId id;
        float x, y, spaceW, spaceH;
        LONG flags;
    };
    struct Link {
        TreeNodeId id;
        LONG flags;
    };
    std::vector<std::string> log; // Background, Begin, End
    std::vector<Node> nodes;
    std::vector<Link> links;
    TreeNodeId hitAnswer = 0;

    void clear()
    {
        log.clear();
        nodes.clear();
        links.clear();
    }
    const Node* node(TreeNodeId id) const
    {
        for (const Node& n : nodes)
            if (n.id == id)
                return &n;
        return nullptr;
    }
    std::vector<TreeNodeId> nodeOrder() const
    {
        std::vector<TreeNodeId> ids;
        for (const Node& n : nodes)
            ids.push_back(n.id);
        return ids;
    }

    HRESULT DrawBackground(HDC, float x, float y, float w, float h) override
    {
        log.push_back("Background " + std::to_string(int(x)) + "," + std::to_string(int(y)) + "," +
                      std::to_string(int(w)) + "," + std::to_string(int(h)));
        return S_OK;
    }
    HRESULT GetTextRect(TreeNodeId, float* x, float* y, float* w, float* h) override
    {
        *x = 1, *y = 2, *w = 3, *h = 4;
        return S_OK;
    }
    HRESULT DrawLink(HDC, TreeNodeId link, float, float, float, float, float, float, float, float,
                     LONG flags) override
    {
        links.push_back({link, flags});
        return S_OK;
    }
    HRESULT DrawNode(HDC, TreeNodeId id, float x, float y, float, float, float w, float h,
                     LONG flags) override
    {
        nodes.push_back({id, x, y, w, h, flags});
        return S_OK;
    }
    HRESULT HitTest(float, float, TreeNodeId* node) override
    {
        *node = hitAnswer;
        return S_OK;
    }
    HRESULT HitTestNode(float, float, TreeNodeId, LONG* flags) override
    {
        *flags = 7;
        return S_OK;
    }
    HRESULT BeginDraw(HDC, LONG mode) override
    {
        log.push_back("Begin " + std::to_string(mode));
        return S_OK;
    }
    HRESULT ResetDraw() override { return S_OK; }
    HRESULT EndDraw(HDC) override
    {
        log.push_back("End");
        return S_OK;
    }
};

// A painter with nothing but IArPaint.
class PlainPainter final : public plat::com::Object<PlainPainter, IArPaint> {
public:
    HRESULT DrawBackground(HDC, float, float, float, float) override { return S_OK; }
    HRESULT GetTextRect(TreeNodeId, float*, float*, float*, float*) override { return S_OK; }
    HRESULT DrawLink(HDC, TreeNodeId, float, float, float, float, float, float, float, float,
                     LONG) override
    {
        return S_OK;
    }
    HRESULT DrawNode(HDC, TreeNodeId, float, float, float, float, float, float, LONG) override
    {
        return S_OK;
    }
};

// root -> a, b; a -> c, d; b -> c (c has two parents; its tree node under b is a collapsed
// clone). Wired by hand as the control assembles it; a 400 x 400 view.
struct WalkerTest : testing::Test {
    ComPtr<ArGraph> graph = createArGraph();
    ComPtr<IArGraphViews> views = graph.as<IArGraphViews>();
    ComPtr<IArDataStandard> data = createArDataStandard();
    ComPtr<IArMath> math;
    ComPtr<IUnknown> viewUnk;
    ComPtr<IArView> view;
    ComPtr<IArViewTree> tree;
    ComPtr<IArWalker> walker;
    ComPtr<IArWalkerInit> init;
    ComPtr<RecordingPainter> painter = plat::com::makeObject<RecordingPainter>();
    NodeId root = 0, a = 0, b = 0, c = 0, d = 0;
    LinkId lRoot = 0, lA = 0, lB = 0, lAC = 0, lBC = 0, lAD = 0;

    void SetUp() override
    {
        ASSERT_EQ(views->ConnectData(data.get()), S_OK);
        ASSERT_EQ(data.as<IArDataSource>()->Connect(graph->identity()), S_OK);
        ASSERT_EQ(createArMath(IArMath::iid, math.putVoid()), S_OK);
        ASSERT_EQ(graph->CreateView(viewUnk.put()), S_OK);
        view = viewUnk.as<IArView>();
        tree = viewUnk.as<IArViewTree>();
        ASSERT_EQ(createArWalker(IArWalker::iid, walker.putVoid()), S_OK);
        init = walker.as<IArWalkerInit>();
        ASSERT_EQ(init->Init(viewUnk.get(), painterUnk(), math.get()), S_OK);
        ASSERT_EQ(view->Connect(walker.get()), S_OK);

        graph->get_Root(&root);
        a = add(root);
        b = add(root);
        c = add(a);
        ASSERT_EQ(graph->AddLink(b, c, &lBC), S_OK);
        d = add(a);
        ASSERT_EQ(graph->CommitEdits(), S_OK);
        graph->GetLinkBetween(0, root, &lRoot);
        graph->GetLinkBetween(root, a, &lA);
        graph->GetLinkBetween(root, b, &lB);
        graph->GetLinkBetween(a, c, &lAC);
        graph->GetLinkBetween(a, d, &lAD);
        ASSERT_EQ(walker->SetViewRect(0, 0, 400, 400, tagSIZEL{1, 1}), S_OK);
    }
    void TearDown() override
    {
        view->Disconnect();
        init->Uninit();
        plat::com::clearErrorInfo();
    }
    IUnknown* painterUnk() { return static_cast<IArPaint*>(painter.get()); }
    NodeId add(NodeId parent)
    {
        NodeId n = 0;
        EXPECT_EQ(graph->AddChild(parent, Variant(), &n), S_OK);
        return n;
    }
    void draw(double stretch = 0.0)
    {
        painter->clear();
        ASSERT_EQ(walker->DrawTree(kHdc, stretch), S_OK);
    }
    std::pair<float, float> position(TreeNodeId t)
    {
        float x = -1, y = -1;
        double s = 0;
        EXPECT_EQ(walker->GetNodePosition(t, &x, &y, &s), S_OK);
        return {x, y};
    }
    bool visible(TreeNodeId t)
    {
        bool v = true;
        EXPECT_EQ(walker->IsNodeVisible(t, &v), S_OK);
        return v;
    }
    void collapse(TreeNodeId t)
    {
        ASSERT_EQ(walker->ExpandNode(t, false), S_OK);
        ASSERT_EQ(graph->CommitEdits(), S_OK);
    }
};

TEST_F(WalkerTest, FirstPassDrawsEveryNodeAroundTheRootAtTheCentre)
{
    draw();
    EXPECT_EQ(painter->log, (std::vector<std::string>{"Begin 0", "End"}));
    TreeNodeId initial = 0;
    float ix = 0, iy = 0;
    walker->GetInitialNode(&initial, &ix, &iy);
    EXPECT_EQ(initial, lRoot);
    EXPECT_EQ(walker.as<IArWalker>().get(), walker.get());
    EXPECT_EQ(static_cast<ArWalker*>(walker.get())->topNode(), lRoot);

    // The root is painted last, at the centre, as the tiny-capable root; its children sit
    // mirrored on either side of it and the grandchildren further out.
    ASSERT_EQ(painter->nodes.size(), 6u);
    const auto& top = painter->nodes.back();
    EXPECT_EQ(top.id, lRoot);
    EXPECT_FLOAT_EQ(top.x, 200);
    EXPECT_FLOAT_EQ(top.y, 200);
    EXPECT_TRUE(top.flags & 0x200);
    EXPECT_TRUE(top.flags & 0x800) << "the root at the centre has room";
    const auto* na = painter->node(lA);
    const auto* nb = painter->node(lB);
    ASSERT_TRUE(na && nb);
    EXPECT_NEAR(na->x - 200, -(nb->x - 200), 0.01);
    EXPECT_NEAR(na->y, nb->y, 0.01);
    auto dist = [](const RecordingPainter::Node* n) { return std::hypot(n->x - 200, n->y - 200); };
    EXPECT_GT(dist(painter->node(lAC)), dist(na));
    EXPECT_GT(dist(painter->node(lAD)), dist(na));
    // Every drawn node is where GetNodePosition says, and reached by the pass.
    for (const auto& n : painter->nodes) {
        auto [x, y] = position(n.id);
        EXPECT_FLOAT_EQ(x, n.x) << n.id;
        EXPECT_FLOAT_EQ(y, n.y) << n.id;
        EXPECT_TRUE(visible(n.id)) << n.id;
    }
    // Both occurrences of c, the one under b with the clone bit.
    EXPECT_TRUE(painter->node(lBC)->flags & 0x40000);
    EXPECT_TRUE(painter->node(lAC)->flags & 0x40000);
    EXPECT_FALSE(na->flags & 0x40000);
}

// Links go out in the order of the walk, nodes are painted deepest first with the selected ones
// after the plain ones, the top node last; FirstToLast reverses the walk.
TEST_F(WalkerTest, DrawingOrderFollowsFirstToLastAndPutsSelectedNodesLast)
{
    ComPtr<IArSelectedNodes> selected;
    ASSERT_EQ(view->SelectedNodes(selected.put()), S_OK);
    ASSERT_EQ(selected->Add(a, Variant()), S_OK);

    struct Row {
        bool firstToLast;
        std::vector<TreeNodeId> links, nodes;
    };
    const Row rows[] = {
        {true, {lB, lA, lBC, lAD, lAC}, {lAC, lAD, lBC, lB, lA, lRoot}},
        {false, {lA, lB, lAC, lAD, lBC}, {lBC, lAD, lAC, lB, lA, lRoot}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.firstToLast);
        walker->SetFirstToLast(row.firstToLast);
        draw();
        std::vector<TreeNodeId> links;
        for (const auto& l : painter->links) {
            links.push_back(l.id);
            EXPECT_EQ(l.flags, (l.id == lA || l.id == lB) ? 4 : 0) << l.id;
        }
        EXPECT_EQ(links, row.links);
        EXPECT_EQ(painter->nodeOrder(), row.nodes);
        EXPECT_TRUE(painter->node(lA)->flags & 0x4);
    }
    // Without show selection the node is painted unselected (in the same place in the order).
    walker->ShowSelection(false);
    draw();
    EXPECT_FALSE(painter->node(lA)->flags & 0x4);
}

TEST_F(WalkerTest, ChangingFirstToLastMirrorsTheLayoutAndKeepsTheAnchor)
{
    draw();
    const auto before = position(lA);
    const auto beforeB = position(lB);
    walker->SetFirstToLast(false);
    draw();
    EXPECT_NEAR(position(lA).first, beforeB.first, 0.01);
    EXPECT_NEAR(position(lB).first, before.first, 0.01);
    EXPECT_FLOAT_EQ(painter->nodes.back().x, 200);

    // Anchored off the root, the anchored node stays where it was through the relayout.
    const auto d0 = position(lAD);
    walker->SetInitialNode(lAD, d0.first, d0.second);
    walker->SetFirstToLast(true);
    draw();
    TreeNodeId initial = 0;
    float x = 0, y = 0;
    walker->GetInitialNode(&initial, &x, &y);
    EXPECT_EQ(initial, lAD);
    EXPECT_NEAR(position(lAD).first, d0.first, 0.01);
    EXPECT_NEAR(position(lAD).second, d0.second, 0.01);
}

// Anchored deep down a long chain, the root lies beyond the rim: the highest node still mapped
// with precision is the top node, painted last as itself, with the cues it carries anywhere else.
TEST_F(WalkerTest, TopNodeBelowTheRootIsPaintedLastAsItself)
{
    std::vector<NodeId> chain{d};
    for (int i = 0; i < 40; ++i) {
        chain.push_back(add(chain.back()));
        LinkId second = 0;
        ASSERT_EQ(graph->AddLink(b, chain.back(), &second), S_OK); // a clone under b
    }
    ASSERT_EQ(graph->CommitEdits(), S_OK);
    LinkId deepest = 0;
    graph->GetLinkBetween(chain[chain.size() - 2], chain.back(), &deepest);
    walker->SetInitialNode(deepest, 200, 200);
    walker->SetHighlight(0);
    draw();
    const TreeNodeId top = static_cast<ArWalker*>(walker.get())->topNode();
    ASSERT_NE(top, lRoot);
    ASSERT_NE(top, lAD) << "the top node is one of the clones";
    walker->SetHighlight(top);
    draw();
    EXPECT_EQ(painter->node(lRoot), nullptr);
    const auto& last = painter->nodes.back();
    EXPECT_EQ(last.id, top);
    EXPECT_EQ(std::count_if(painter->nodes.begin(), painter->nodes.end(),
                            [&](const auto& n) { return n.id == top; }),
              1);
    EXPECT_EQ(last.flags & (0x200 | 0x8 | 0x40000), 0x200 | 0x8 | 0x40000);
    EXPECT_EQ(last.flags & 0x20000, 0);
}

// Down a long chain from the root in focus, the first node beyond the rim still gets its link,
// marked as leading outside; the nodes past it get none. Such a node holding a spotlighted
// descendant is painted with the selected and spotlighted ones, after the plain nodes.
TEST_F(WalkerTest, ChainLeavingTheDiskMarksItsLastLinkAndKeepsSpotlightMarksOnTop)
{
    std::vector<NodeId> chain{d};
    std::vector<LinkId> links{lAD};
    for (int i = 0; i < 40; ++i) {
        chain.push_back(add(chain.back()));
        links.push_back(0);
    }
    ASSERT_EQ(graph->CommitEdits(), S_OK);
    for (std::size_t i = 1; i < chain.size(); ++i)
        graph->GetLinkBetween(chain[i - 1], chain[i], &links[i]);
    ComPtr<IArSpotlightedNodes> spotlighted;
    ASSERT_EQ(graph->SpotlightedNodes(spotlighted.put()), S_OK);
    ASSERT_EQ(spotlighted->Add(chain.back(), Variant()), S_OK);
    draw();

    std::vector<LONG> chainFlags; // the flags of the chain's links, in the order drawn
    for (const auto& l : painter->links)
        if (std::find(links.begin(), links.end(), l.id) != links.end())
            chainFlags.push_back(l.flags);
    ASSERT_GE(chainFlags.size(), 2u);
    ASSERT_LT(chainFlags.size(), links.size()) << "the chain leaves the disk";
    for (std::size_t i = 0; i + 1 < chainFlags.size(); ++i)
        EXPECT_EQ(chainFlags[i], 0) << i;
    EXPECT_EQ(chainFlags.back(), 2);

    const TreeNodeId outside = links[chainFlags.size() - 1];
    ASSERT_TRUE(painter->node(outside));
    EXPECT_TRUE(painter->node(outside)->flags & 0x80) << "it leads to the spotlighted node";
    const auto order = painter->nodeOrder();
    const auto at = std::find(order.begin(), order.end(), outside) - order.begin();
    EXPECT_EQ(at, std::ptrdiff_t(order.size()) - 2) << "after every plain node, before the root";
}

TEST_F(WalkerTest, StretchZeroKeepsTheCurrentStretch)
{
    float x, y;
    double s = 0;
    draw(2.5);
    walker->GetNodePosition(lA, &x, &y, &s);
    EXPECT_EQ(s, 2.5);
    draw(0.0);
    walker->GetNodePosition(lA, &x, &y, &s);
    EXPECT_EQ(s, 2.5);
    draw(1.0);
    walker->GetNodePosition(lA, &x, &y, &s);
    EXPECT_EQ(s, 1.0);
}

TEST_F(WalkerTest, ViewRectPlacesTheAnchorAtTheCentreFirstThenInProportion)
{
    ComPtr<IArWalker> fresh;
    ASSERT_EQ(createArWalker(IArWalker::iid, fresh.putVoid()), S_OK);
    struct Row {
        float x, y, w, h, ax, ay;
    };
    const Row rows[] = {
        {10, 20, 400, 300, 210, 170}, // never sized: the centre
        {10, 20, 800, 600, 410, 320}, // twice as large: twice as far from the corner
        {0, 0, 400, 300, 200, 150},
    };
    for (const Row& r : rows) {
        ASSERT_EQ(fresh->SetViewRect(r.x, r.y, r.w, r.h, tagSIZEL{1, 2}), S_OK);
        TreeNodeId n = -1;
        float ax = 0, ay = 0;
        fresh->GetInitialNode(&n, &ax, &ay);
        EXPECT_EQ(n, 0);
        EXPECT_FLOAT_EQ(ax, r.ax);
        EXPECT_FLOAT_EQ(ay, r.ay);
    }
    float x, y, w, h;
    tagSIZEL dot{};
    fresh->GetViewRect(&x, &y, &w, &h, &dot);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(dot.cy, 2);
}

TEST_F(WalkerTest, NodesNotReachedHaveNoSpaceAndAnswerForTheirAncestor)
{
    draw();
    float x, y, w, h;
    ASSERT_EQ(walker->GetNodeSpace(lAC, &x, &y, &w, &h), S_OK);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);

    const auto aPos = position(lA);
    collapse(lA);
    draw();
    EXPECT_FALSE(visible(lAC));
    EXPECT_FALSE(visible(lAD));
    EXPECT_TRUE(visible(lA));
    EXPECT_TRUE(visible(lBC)) << "the clone under b is still shown";
    EXPECT_EQ(painter->node(lAC), nullptr);
    x = y = w = h = 9;
    ASSERT_EQ(walker->GetNodeSpace(lAC, &x, &y, &w, &h), S_OK);
    EXPECT_EQ(std::vector<float>({x, y, w, h}), std::vector<float>({0, 0, 0, 0}));
    EXPECT_NEAR(position(lA).first, aPos.first, 0.01);
    // Its parent node is not expanded here, so there is no ancestor to answer for it: the top
    // node does.
    EXPECT_EQ(position(lAD), std::make_pair(200.0f, 200.0f));

    // A collapsed node's children are not expanded, nor is a clone shown under another parent.
    bool expanded = true;
    walker->IsNodeExpanded(lA, &expanded);
    EXPECT_FALSE(expanded);
    walker->IsNodeExpanded(lB, &expanded);
    EXPECT_TRUE(expanded);
}

TEST_F(WalkerTest, HiddenInitialNodeIsReplacedByItsVisibleRepresentative)
{
    draw();
    const auto cPos = position(lAC);
    walker->SetInitialNode(lAC, cPos.first, cPos.second);
    draw();
    const auto aPos = position(lA);
    collapse(lA);
    draw();
    TreeNodeId initial = 0;
    float x = 0, y = 0;
    walker->GetInitialNode(&initial, &x, &y);
    EXPECT_EQ(initial, lA);
    EXPECT_FLOAT_EQ(x, aPos.first);
    EXPECT_FLOAT_EQ(y, aPos.second);
    EXPECT_NEAR(position(lA).first, aPos.first, 0.01) << "the picture did not jump";
}

TEST_F(WalkerTest, RemovedInitialNodeIsReplacedByItsNearestVisibleAncestor)
{
    draw();
    const auto dPos = position(lAD);
    walker->SetInitialNode(lAD, dPos.first, dPos.second);
    draw();
    const auto aPos = position(lA);
    ASSERT_EQ(graph->RemoveNode(d), S_OK);
    ASSERT_EQ(graph->CommitEdits(), S_OK);
    TreeNodeId initial = 0;
    float x = 0, y = 0;
    walker->GetInitialNode(&initial, &x, &y);
    EXPECT_EQ(initial, lA);
    EXPECT_FLOAT_EQ(x, aPos.first);
    EXPECT_FLOAT_EQ(y, aPos.second);
    draw();
    EXPECT_EQ(painter->nodes.size(), 5u);

    // While in motion the removal of the initial node is left to the animation.
    walker->SetInitialNode(lAC, 0, 0);
    walker->SetInMotion(true);
    ASSERT_EQ(graph->RemoveLink(lAC), S_OK);
    ASSERT_EQ(graph->CommitEdits(), S_OK);
    walker->GetInitialNode(&initial, &x, &y);
    EXPECT_EQ(initial, lAC);
}

TEST_F(WalkerTest, InitNeedsTheViewTreeThePainterAndTheGeometry)
{
    ComPtr<PlainPainter> plain = plat::com::makeObject<PlainPainter>();
    struct Row {
        const char* name;
        IUnknown *tree, *paint, *geometry;
    };
    const Row rows[] = {
        {"no view tree", math.get(), painterUnk(), math.get()},
        {"no painter", viewUnk.get(), math.get(), math.get()},
        {"no geometry", viewUnk.get(), painterUnk(), viewUnk.get()},
        {"nothing", nullptr, nullptr, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ComPtr<IArWalkerInit> other;
        ASSERT_EQ(createArWalker(IArWalkerInit::iid, other.putVoid()), S_OK);
        EXPECT_EQ(other->Init(r.tree, r.paint, r.geometry), HRESULT(0x80044002));
        EXPECT_EQ(other.as<IArWalker>()->DrawTree(kHdc, 0),
                  moduleErrorCode(arObjectImproperlyInitialized))
            << "nothing was kept";
    }
    // The batch and hit-test faces are optional: without them a pass has no bracket and hit
    // tests leave their outputs alone.
    ASSERT_EQ(init->Init(viewUnk.get(), static_cast<IArPaint*>(plain.get()), math.get()), S_OK);
    ASSERT_EQ(walker->DrawTree(kHdc, 0), S_OK);
    TreeNodeId hit = 77;
    LONG flags = 77;
    EXPECT_EQ(walker->HitTest(200, 200, &hit), S_OK);
    EXPECT_EQ(walker->HitTestNode(200, 200, lRoot, &flags), S_OK);
    EXPECT_EQ(hit, 77);
    EXPECT_EQ(flags, 77);
    ASSERT_EQ(init->Init(viewUnk.get(), painterUnk(), math.get()), S_OK);
    painter->hitAnswer = lAD;
    EXPECT_EQ(walker->HitTest(1, 2, &hit), S_OK);
    EXPECT_EQ(hit, lAD);
    EXPECT_EQ(walker->HitTestNode(1, 2, lAD, &flags), S_OK);
    EXPECT_EQ(flags, 7);
}

TEST_F(WalkerTest, RecordsPairWithGeometryRecordsAndGoWithTheView)
{
    LONG walkerRecords = 0, mathRecords = 0;
    static_cast<ArWalker*>(walker.get())->GetNodeInfoCount(&walkerRecords);
    math.as<IArNodeInfo>()->GetNodeInfoCount(&mathRecords);
    EXPECT_EQ(walkerRecords, 6) << "one per link";
    EXPECT_EQ(mathRecords, walkerRecords);
    BYTE flag = 1;
    auto records = walker.as<IArNodeInfo>();
    records->GetNodeInfoFlag(&flag);
    EXPECT_EQ(flag, 0);
    LONG value = 5;
    EXPECT_EQ(records->ReservedQuery(0, 0, &value), moduleErrorCode(arNotImpl));

    // Tearing the view down after the walker let its geometry go still frees every record, and
    // edits the view reports in between (a link removed under an anchored walker) are ignored.
    draw();
    init->Uninit();
    ASSERT_EQ(graph->RemoveNode(d), S_OK);
    EXPECT_EQ(graph->CommitEdits(), S_OK);
    view->Disconnect();
    static_cast<ArWalker*>(walker.get())->GetNodeInfoCount(&walkerRecords);
    math.as<IArNodeInfo>()->GetNodeInfoCount(&mathRecords);
    EXPECT_EQ(walkerRecords, 0);
    EXPECT_EQ(mathRecords, 0);
}

TEST_F(WalkerTest, NearestNodeAndPathExpansion)
{
    draw();
    for (TreeNodeId t : {lRoot, lA, lB, lAC, lAD, lBC}) {
        const auto [x, y] = position(t);
        TreeNodeId near = 0;
        ASSERT_EQ(walker->GetNearestNode(x + 1, y - 1, &near), S_OK);
        EXPECT_EQ(near, t);
    }
    // Collapsed children are out of the search even though their stale geometry is near.
    const auto cPos = position(lAC);
    collapse(lA);
    draw();
    TreeNodeId near = 0;
    walker->GetNearestNode(cPos.first, cPos.second, &near);
    EXPECT_NE(near, lAC);
    EXPECT_NE(near, lAD);

    bool shown = true;
    ASSERT_EQ(walker->ExpandPath(lAD, &shown), S_OK);
    EXPECT_FALSE(shown) << "the view tree expands no path itself";
    ASSERT_EQ(walker->ExpandPath(lA, &shown), S_OK);
    EXPECT_TRUE(shown);
}

TEST_F(WalkerTest, HighlightAndEditsBetweenPasses)
{
    walker->SetHighlight(lB);
    draw();
    EXPECT_TRUE(painter->node(lB)->flags & 0x8);
    EXPECT_FALSE(painter->node(lA)->flags & 0x8);

    // A node added and committed is laid out and drawn in the next pass; the background uses the
    // view rectangle.
    const NodeId e = add(b);
    ASSERT_EQ(graph->CommitEdits(), S_OK);
    LinkId lBE = 0;
    graph->GetLinkBetween(b, e, &lBE);
    draw();
    ASSERT_NE(painter->node(lBE), nullptr);
    EXPECT_NE(position(lBE), position(lBC));
    walker->DrawBackground(kHdc);
    EXPECT_EQ(painter->log.back(), "Background 0,0,400,400");

    // After the graph is cleared the root is anchored at the centre again.
    ASSERT_EQ(graph->Clear(), S_OK);
    draw();
    TreeNodeId initial = 0;
    float x = 0, y = 0;
    walker->GetInitialNode(&initial, &x, &y);
    graph->GetLinkBetween(0, root, &lRoot);
    EXPECT_FLOAT_EQ(x, 200);
    EXPECT_FLOAT_EQ(y, 200);
    ASSERT_EQ(painter->nodes.size(), 1u);
}

// ---- Animations

TEST_F(WalkerTest, EditAnimationSplitsItsFramesBetweenShrinkingAndGrowing)
{
    draw();
    struct Row {
        LONG wanted, prepared;
    };
    // Both kinds of edit: half the frames each, the odd one to growing; a single frame is not
    // wasted on a phase that would get none.
    const Row rows[] = {{10, 10}, {9, 9}, {1, 1}, {0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.wanted);
        ASSERT_EQ(graph->RemoveLink(lBC), S_OK);
        const NodeId e = add(b);
        LONG steps = r.wanted;
        ASSERT_EQ(walker->AnimateEditsBegin(&steps), S_OK);
        EXPECT_EQ(steps, r.prepared);
        LONG frames = 0;
        for (LONG left = steps; left > 0; --left) {
            LONG l = left;
            ASSERT_EQ(walker->AnimateEditsNext(kHdc, &l), S_OK);
            ASSERT_NE(l, 0) << "a frame was drawn";
            ++frames;
        }
        EXPECT_EQ(frames, r.prepared);
        LONG l = 5;
        ASSERT_EQ(walker->AnimateEditsNext(kHdc, &l), S_OK);
        EXPECT_EQ(l, 0) << "nothing left";
        bool moving = false;
        walker->GetInMotion(&moving);
        EXPECT_TRUE(moving) << "the edit animation declares motion itself";
        walker->SetInMotion(false);
        ASSERT_EQ(graph->CommitEdits(), S_OK);
        // Restore the fixture's shape for the next row.
        graph->RemoveNode(e);
        graph->AddLink(b, c, &lBC);
        ASSERT_EQ(graph->CommitEdits(), S_OK);
        draw();
    }
}

TEST_F(WalkerTest, EditAnimationResharesFramesWhenTheCallerFallsBehind)
{
    draw();
    ASSERT_EQ(graph->RemoveLink(lBC), S_OK);
    add(b);
    LONG steps = 10; // 5 shrinking, 5 growing
    ASSERT_EQ(walker->AnimateEditsBegin(&steps), S_OK);
    // After one frame only 4 are left to show: 9 remained (4 + 5), so shrinking keeps 2 of them.
    LONG left = 10;
    ASSERT_EQ(walker->AnimateEditsNext(kHdc, &left), S_OK);
    int drawn = 1;
    for (left = 4; left > 0; --left) {
        LONG l = left;
        ASSERT_EQ(walker->AnimateEditsNext(kHdc, &l), S_OK);
        ASSERT_NE(l, 0);
        ++drawn;
    }
    LONG l = 1;
    ASSERT_EQ(walker->AnimateEditsNext(kHdc, &l), S_OK);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(drawn, 5);
    // Cut to one frame right away: a phase left without frames ends instead of failing.
    walker->SetInMotion(false);
    ASSERT_EQ(graph->CommitEdits(), S_OK);
    ASSERT_EQ(graph->RemoveLink(lAD), S_OK);
    add(a);
    steps = 10;
    ASSERT_EQ(walker->AnimateEditsBegin(&steps), S_OK);
    l = 1;
    EXPECT_EQ(walker->AnimateEditsNext(kHdc, &l), S_OK);
}

TEST_F(WalkerTest, NodeToPointMovesTheNodeFrameByFrame)
{
    draw();
    const auto dPos = position(lAD);
    LONG steps = 6;
    ASSERT_EQ(walker->AnimateNodeToPointBegin(lAD, 200, 200, 0.0, &steps), S_OK);
    EXPECT_EQ(steps, 6);
    TreeNodeId initial = 0;
    float x, y;
    walker->GetInitialNode(&initial, &x, &y);
    EXPECT_EQ(initial, lAD);
    walker->SetInMotion(true);
    painter->clear();
    double lastDistance = std::hypot(dPos.first - 200, dPos.second - 200);
    for (LONG left = steps; left > 0; --left) {
        LONG l = left;
        ASSERT_EQ(walker->AnimateNodeToPointNext(kHdc, &l), S_OK);
        const auto p = position(lAD);
        const double dist = std::hypot(p.first - 200, p.second - 200);
        EXPECT_LT(dist, lastDistance + 1e-3);
        lastDistance = dist;
        for (const auto& link : painter->links)
            EXPECT_TRUE(link.flags & 1) << "links are drawn in motion";
    }
    EXPECT_NEAR(position(lAD).first, 200, 0.01);
    EXPECT_NEAR(position(lAD).second, 200, 0.01);
    LONG l = 1;
    EXPECT_EQ(walker->AnimateNodeToPointNext(kHdc, &l), S_FALSE) << "finished";
    double s = 0;
    walker->GetNodePosition(lAD, &x, &y, &s);
    EXPECT_EQ(s, 1.0) << "stretch 0.0 kept the current one";
}

TEST_F(WalkerTest, NodeToPointFrameCounts)
{
    draw();
    collapse(lA);
    draw();
    // Expanded again but not drawn since: d is shown by the view tree, not reached by a pass.
    ASSERT_EQ(walker->ExpandNode(lA, true), S_OK);
    ASSERT_EQ(graph->CommitEdits(), S_OK);
    ASSERT_FALSE(visible(lAD));
    struct Row {
        const char* name;
        TreeNodeId node;
        LONG wanted;
    };
    // A node the last pass did not reach, and a request for no frames (which would leave the
    // animation with frames it never made), are both sized by the geometry, at most 20 frames.
    const Row rows[] = {{"unreached", lAD, 500}, {"no frames asked", lB, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LONG steps = r.wanted;
        ASSERT_EQ(walker->AnimateNodeToPointBegin(r.node, 100, 100, 2.0, &steps), S_OK);
        EXPECT_GE(steps, 1);
        EXPECT_LE(steps, 20);
        for (LONG left = steps; left > 0; --left) {
            LONG l = left;
            ASSERT_EQ(walker->AnimateNodeToPointNext(kHdc, &l), S_OK);
        }
        double s = 0;
        float x, y;
        walker->GetNodePosition(lA, &x, &y, &s);
        EXPECT_DOUBLE_EQ(s, 2.0) << "the stretch reaches its end value";
        draw(1.0);
    }
    // Cutting the animation short jumps to the target.
    LONG steps = 8;
    ASSERT_EQ(walker->AnimateNodeToPointBegin(lB, 150, 250, 0.0, &steps), S_OK);
    LONG l = -1;
    ASSERT_EQ(walker->AnimateNodeToPointNext(kHdc, &l), S_OK) << "a skipped frame";
    l = 0;
    ASSERT_EQ(walker->AnimateNodeToPointNext(kHdc, &l), S_OK);
    EXPECT_NEAR(position(lB).first, 150, 0.01);
    EXPECT_NEAR(position(lB).second, 250, 0.01);
    EXPECT_EQ(walker->AnimateNodeToPointNext(kHdc, &l), S_FALSE);
}

TEST_F(WalkerTest, PointToPointDragCarriesOneNode)
{
    draw();
    LONG steps = 0;
    EXPECT_EQ(walker->AnimatePointToPointBegin(0, 0, 1, 1, 0.0, &steps), HRESULT(0x80044005));

    const auto aPos = position(lA);
    float x = aPos.first, y = aPos.second;
    for (int i = 0; i < 3; ++i) {
        steps = 2;
        ASSERT_EQ(walker->AnimatePointToPointBegin(x, y, x + 10, y + 5, 0.0, &steps), S_OK);
        for (LONG left = steps; left > 0; --left) {
            LONG l = left;
            ASSERT_EQ(walker->AnimatePointToPointNext(kHdc, &l), S_OK);
        }
        x += 10;
        y += 5;
        TreeNodeId initial = 0;
        float ix, iy;
        walker->GetInitialNode(&initial, &ix, &iy);
        EXPECT_EQ(initial, lA) << "the same node all along the drag";
    }
    EXPECT_NEAR(position(lA).first, aPos.first + 30, 0.5);
    EXPECT_NEAR(position(lA).second, aPos.second + 15, 0.5);
}

// ---- Through the real painter

inline ComPtr<IFont> standardFont()
{
    FONTDESC fd;
    fd.lpstrName = u"MS Sans Serif";
    fd.cySize = CY{82500};
    ComPtr<IFont> f;
    plat::ole::OleCreateFontIndirect(fd, IFont::iid, f.putVoid());
    return f;
}

TEST_F(WalkerTest, HitTestsThroughThePainterTellTheTwoOccurrencesOfANodeApart)
{
    ComPtr<ArPainterStandard> real = plat::com::makeObject<ArPainterStandard>();
    ComPtr<IFont> font = standardFont();
    real->SetFont(font.get());
    ASSERT_EQ(real->ConnectData(data.get()), S_OK);
    for (NodeId n : {root, a, b, c, d})
        data->put_Text(n, Bstr(u"N"));
    ASSERT_EQ(init->Init(viewUnk.get(), static_cast<IArPaint*>(real.get()), math.get()), S_OK);

    plat::gdi::RecordingCanvas rec;
    ASSERT_EQ(walker->DrawBackground(rec.hdc()), S_OK);
    ASSERT_EQ(walker->DrawTree(rec.hdc(), 0.0), S_OK);
    EXPECT_FALSE(rec.callsStartingWith("ExtTextOut").empty()) << "texts were drawn";

    struct Row {
        TreeNodeId occurrence;
        NodeId parent, node;
    };
    const Row rows[] = {{lAC, a, c}, {lBC, b, c}, {lAD, a, d}, {lRoot, 0, root}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.occurrence);
        const auto [x, y] = position(r.occurrence);
        TreeNodeId hit = 0;
        ASSERT_EQ(walker->HitTest(x, y, &hit), S_OK);
        EXPECT_EQ(hit, r.occurrence);
        NodeId parent = -1, node = -1;
        ASSERT_EQ(graph->GetParentChild(hit, &parent, &node), S_OK);
        EXPECT_EQ(parent, r.parent);
        EXPECT_EQ(node, r.node);
        LONG flags = 0;
        walker->HitTestNode(x, y, hit, &flags);
        EXPECT_NE(flags, 0);
    }
    TreeNodeId hit = -1;
    walker->HitTest(2, 2, &hit);
    EXPECT_EQ(hit, 0) << "the corner is empty";
    float tx, ty, tw, th;
    EXPECT_EQ(walker->GetTextRect(lBC, &tx, &ty, &tw, &th), S_OK);
    EXPECT_GT(tw, 0);
    real->DisconnectData();
}

// ---- The geometry's own class and any other

// A geometry that passes every call to the real one: not the module's own class, so the walker
// can only reach it through the interface.
class ForwardingMath final : public plat::com::Object<ForwardingMath, IArMathNodeInfo, IArMath> {
public:
    ComPtr<IArMath> m;
    ComPtr<IArMathNodeInfo> r;
    ForwardingMath()
    {
        createArMath(IArMath::iid, m.putVoid());
        r = m.as<IArMathNodeInfo>();
    }
    HRESULT GetNodeInfoFlag(BYTE* f) override { return r->GetNodeInfoFlag(f); }
    HRESULT ReservedQuery(NodeInfoHandle h, LONG w, LONG* v) override
    {
        return r->ReservedQuery(h, w, v);
    }
    HRESULT CreateNodeInfo(NodeInfoHandle* h) override { return r->CreateNodeInfo(h); }
    HRESULT DeleteNodeInfo(NodeInfoHandle h) override { return r->DeleteNodeInfo(h); }
    HRESULT GetNodeInfoCount(LONG* c) override { return r->GetNodeInfoCount(c); }
    HRESULT ReservedTest(NodeInfoHandle h, LONG w, BYTE* f) override
    {
        return r->ReservedTest(h, w, f);
    }
    HRESULT SetSecondaryResolution(double v) override { return r->SetSecondaryResolution(v); }
    HRESULT GetSecondaryResolution(double* v) override { return r->GetSecondaryResolution(v); }
    HRESULT CalcStretch(float x, float y, float px, float py, double* s) override
    {
        return m->CalcStretch(x, y, px, py, s);
    }
    HRESULT FnnBegin(TreeNodeId t, NodeInfoHandle h, float x, float y,
                     FnnIteratorHandle* it) override
    {
        return m->FnnBegin(t, h, x, y, it);
    }
    HRESULT FnnNext(FnnIteratorHandle it, const TreeNodeId* c, const NodeInfoHandle* ci, LONG n,
                    BYTE* done, TreeNodeId* next) override
    {
        return m->FnnNext(it, c, ci, n, done, next);
    }
    HRESULT GetLinkPosition(NodeInfoHandle a, NodeInfoHandle b, float* x, float* y, float* w,
                            float* h, float* sx, float* sy, float* dx, float* dy) override
    {
        return m->GetLinkPosition(a, b, x, y, w, h, sx, sy, dx, dy);
    }
    HRESULT GetNodeGeometry(NodeInfoHandle i, BYTE* p, float* x, float* y, float* sx, float* sy,
                            float* sw, float* sh) override
    {
        return m->GetNodeGeometry(i, p, x, y, sx, sy, sw, sh);
    }
    HRESULT GetRequestedSpace(LONG n, double* a, double* rr) override
    {
        return m->GetRequestedSpace(n, a, rr);
    }
    HRESULT GetVisibleResolution(double* v) override { return m->GetVisibleResolution(v); }
    HRESULT IsNodeVisible(NodeInfoHandle i, BYTE* v) override { return m->IsNodeVisible(i, v); }
    HRESULT LayoutChildren(NodeInfoHandle p, LONG n, const double* a, double* rr,
                           const NodeInfoHandle* c, BYTE* again) override
    {
        return m->LayoutChildren(p, n, a, rr, c, again);
    }
    HRESULT LayoutRoot(double w, BYTE c, NodeInfoHandle h) override
    {
        return m->LayoutRoot(w, c, h);
    }
    HRESULT MapChild(NodeInfoHandle p, NodeInfoHandle c, BYTE* v, BYTE* pr) override
    {
        return m->MapChild(p, c, v, pr);
    }
    HRESULT MapNode(float x, float y, double s, NodeInfoHandle i, NodeInfoHandle ri,
                    BYTE* v) override
    {
        return m->MapNode(x, y, s, i, ri, v);
    }
    HRESULT MapNodeTrajectory(NodeInfoHandle i, float x, float y, double s, LONG* n,
                              const NodeInfoHandle* f) override
    {
        return m->MapNodeTrajectory(i, x, y, s, n, f);
    }
    HRESULT MapParent(NodeInfoHandle c, NodeInfoHandle p, BYTE* v, BYTE* pr) override
    {
        return m->MapParent(c, p, v, pr);
    }
    HRESULT MapPointTrajectory(float x1, float y1, float x2, float y2, double s, NodeInfoHandle i,
                               LONG* n, const NodeInfoHandle* f) override
    {
        return m->MapPointTrajectory(x1, y1, x2, y2, s, i, n, f);
    }
    HRESULT OrientChild(NodeInfoHandle p, NodeInfoHandle c) override
    {
        return m->OrientChild(p, c);
    }
    HRESULT OrientRoot(double a, NodeInfoHandle h) override { return m->OrientRoot(a, h); }
    HRESULT GetMapRect(float* x, float* y, float* w, float* h, tagSIZEL* d) override
    {
        return m->GetMapRect(x, y, w, h, d);
    }
    HRESULT SetMapRect(float x, float y, float w, float h, tagSIZEL d) override
    {
        return m->SetMapRect(x, y, w, h, d);
    }
    HRESULT SetVisibleResolution(double v) override { return m->SetVisibleResolution(v); }
    HRESULT ClearViewData(NodeInfoHandle h) override { return m->ClearViewData(h); }
};

// A view tree that is not the module's own: it answers through the real one.
struct ForwardingViewTree final : plat::com::Object<ForwardingViewTree, IArViewTree> {
    ComPtr<IArViewTree> t;
    HRESULT ExpandNode(LONG n, bool e) override { return t->ExpandNode(n, e); }
    HRESULT ExpandPath(LONG n) override { return t->ExpandPath(n); }
    HRESULT FindVisibleNode(LONG n, LONG* v) override { return t->FindVisibleNode(n, v); }
    HRESULT VisibleAncestor(LONG n, LONG* a) override { return t->VisibleAncestor(n, a); }
    HRESULT FirstChild(LONG n, LONG* c, BYTE* e, BYTE* l) override
    {
        return t->FirstChild(n, c, e, l);
    }
    HRESULT FirstNode(LONG* n, LONG* s) override { return t->FirstNode(n, s); }
    HRESULT FirstParentLink(LONG n, LONG* l) override { return t->FirstParentLink(n, l); }
    HRESULT LastChild(LONG n, LONG* c, BYTE* e, BYTE* l) override
    {
        return t->LastChild(n, c, e, l);
    }
    HRESULT LastParentLink(LONG n, LONG* l) override { return t->LastParentLink(n, l); }
    HRESULT NextNode(LONG n, LONG* x, LONG* s) override { return t->NextNode(n, x, s); }
    HRESULT NextClone(LONG n, LONG* c) override { return t->NextClone(n, c); }
    HRESULT NextSibling(LONG n, LONG* c, BYTE* e, BYTE* l) override
    {
        return t->NextSibling(n, c, e, l);
    }
    HRESULT VisibleChildCount(LONG n, LONG* c) override { return t->VisibleChildCount(n, c); }
    HRESULT ExpandedChildCount(LONG n, LONG* c) override { return t->ExpandedChildCount(n, c); }
    HRESULT GetNodeCount(LONG* c) override { return t->GetNodeCount(c); }
    HRESULT ParentLinkCount(LONG n, LONG* c) override { return t->ParentLinkCount(n, c); }
    HRESULT CloneCount(LONG n, LONG* c) override { return t->CloneCount(n, c); }
    HRESULT ParentTreeNode(LONG n, LONG* p) override { return t->ParentTreeNode(n, p); }
    HRESULT PrevSibling(LONG n, LONG* c, BYTE* e, BYTE* l) override
    {
        return t->PrevSibling(n, c, e, l);
    }
    HRESULT PrevClone(LONG n, LONG* c) override { return t->PrevClone(n, c); }
    HRESULT GetRoot(LONG* n, BYTE* e, BYTE* l) override { return t->GetRoot(n, e, l); }
    HRESULT GetNodeInfo(LONG n, NodeInfoHandle* h) override { return t->GetNodeInfo(n, h); }
    HRESULT GetNodeState(LONG n, LONG* s) override { return t->GetNodeState(n, s); }
    HRESULT GetExpandState(LONG n, BYTE* e, BYTE* l) override { return t->GetExpandState(n, e, l); }
    HRESULT SetShowEdits(BYTE s) override { return t->SetShowEdits(s); }
    HRESULT ShowCloneNodes(LONG n, bool s) override { return t->ShowCloneNodes(n, s); }
};

// One tree, built the same way in a view over the given geometry (and the view tree itself, or
// one answering through it).
struct LaidOutWorld {
    ComPtr<ArGraph> graph = createArGraph();
    ComPtr<IArDataStandard> data = createArDataStandard();
    ComPtr<IUnknown> viewUnk;
    ComPtr<IArViewTree> tree;
    ComPtr<IArWalker> walker;
    ComPtr<RecordingPainter> painter = plat::com::makeObject<RecordingPainter>();
    std::vector<NodeId> nodes;

    explicit LaidOutWorld(IUnknown* math, bool forwardTree = false)
    {
        graph.as<IArGraphViews>()->ConnectData(data.get());
        data.as<IArDataSource>()->Connect(graph->identity());
        graph->CreateView(viewUnk.put());
        tree = viewUnk.as<IArViewTree>();
        createArWalker(IArWalker::iid, walker.putVoid());
        ComPtr<IArViewTree> walkerTree = tree;
        if (forwardTree) {
            auto forwarding = plat::com::makeObject<ForwardingViewTree>();
            forwarding->t = tree;
            walkerTree = forwarding;
        }
        walker.as<IArWalkerInit>()->Init(walkerTree.get(), static_cast<IArPaint*>(painter.get()),
                                         math);
        viewUnk.as<IArView>()->Connect(walker.get());
        walker->SetViewRect(0, 0, 640, 480, tagSIZEL{1, 1});
        NodeId root = 0;
        graph->get_Root(&root);
        nodes.push_back(root);
    }
    ~LaidOutWorld()
    {
        viewUnk.as<IArView>()->Disconnect();
        walker.as<IArWalkerInit>()->Uninit();
    }
    // Families of 0 to 11 children in a fixed pseudo-random pattern, some second parents.
    void grow(unsigned seed, int count)
    {
        std::mt19937 random(seed);
        for (int i = 0; i < count; ++i) {
            const NodeId parent = nodes[random() % nodes.size()];
            const int children = static_cast<int>(random() % 12);
            for (int k = 0; k < children; ++k) {
                NodeId n = 0;
                ASSERT_EQ(graph->AddChild(parent, Variant(), &n), S_OK);
                nodes.push_back(n);
            }
            if (random() % 5 == 0) {
                LinkId l = 0;
                graph->AddLink(nodes[random() % nodes.size()], nodes.back(), &l);
            }
        }
    }
    // Every tree node's layout figures, as exact bits, and what a pass draws.
    std::vector<std::uint32_t> figures()
    {
        std::vector<std::uint32_t> out;
        for (TreeNodeId t = 1; t < 20000; ++t) {
            NodeInfoHandle h = 0;
            if (tree->GetNodeInfo(t, &h) != S_OK || !h)
                continue;
            const MathNodeRecord& r = *mathRecord(h);
            out.insert(out.end(), {std::uint32_t(t), std::bit_cast<std::uint32_t>(r.halfWedge),
                                   std::bit_cast<std::uint32_t>(r.childRadius),
                                   std::bit_cast<std::uint32_t>(r.spaceRadius),
                                   std::bit_cast<std::uint32_t>(r.angle), r.root()});
        }
        painter->clear();
        EXPECT_EQ(walker->DrawTree(kHdc, 0.0), S_OK);
        for (const RecordingPainter::Node& n : painter->nodes)
            out.insert(out.end(), {std::uint32_t(n.id), std::bit_cast<std::uint32_t>(n.x),
                                   std::bit_cast<std::uint32_t>(n.y), std::uint32_t(n.flags)});
        return out;
    }
};

TEST(WalkerGeometry, TheModulesOwnGeometryLaysOutAsAnyGeometryThroughItsInterface)
{
    ComPtr<IArMath> own;
    ASSERT_EQ(createArMath(IArMath::iid, own.putVoid()), S_OK);
    ComPtr<ForwardingMath> other = plat::com::makeObject<ForwardingMath>();
    LaidOutWorld direct(own.get()), forwarded(static_cast<IArMath*>(other.get()));
    for (LaidOutWorld* w : {&direct, &forwarded}) {
        w->grow(101, 300); // a tree read whole: one commit lays it all out
        ASSERT_EQ(w->graph->CommitEdits(), S_OK);
    }
    const std::vector<std::uint32_t> first = direct.figures();
    ASSERT_GT(first.size(), 6u * 1000);
    EXPECT_EQ(first, forwarded.figures());

    // An edit animated frame by frame (shrinking what goes, growing what comes), then the
    // mirrored order and a collapsed branch.
    for (LaidOutWorld* w : {&direct, &forwarded}) {
        w->graph->RemoveNode(w->nodes[7]);
        w->grow(202, 20);
        LONG steps = 6;
        ASSERT_EQ(w->walker->AnimateEditsBegin(&steps), S_OK);
        ASSERT_EQ(steps, 6);
    }
    for (LONG left = 6; left > 0; --left) {
        for (LaidOutWorld* w : {&direct, &forwarded}) {
            LONG l = left;
            w->painter->clear();
            ASSERT_EQ(w->walker->AnimateEditsNext(kHdc, &l), S_OK);
        }
        SCOPED_TRACE(left);
        ASSERT_EQ(direct.painter->nodes.size(), forwarded.painter->nodes.size());
        for (std::size_t i = 0; i < direct.painter->nodes.size(); ++i) {
            EXPECT_EQ(direct.painter->nodes[i].id, forwarded.painter->nodes[i].id);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(direct.painter->nodes[i].x),
                      std::bit_cast<std::uint32_t>(forwarded.painter->nodes[i].x));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(direct.painter->nodes[i].y),
                      std::bit_cast<std::uint32_t>(forwarded.painter->nodes[i].y));
        }
    }
    for (LaidOutWorld* w : {&direct, &forwarded}) {
        w->walker->SetInMotion(false);
        ASSERT_EQ(w->graph->CommitEdits(), S_OK);
    }
    EXPECT_EQ(direct.figures(), forwarded.figures());
    for (LaidOutWorld* w : {&direct, &forwarded}) {
        w->walker->SetFirstToLast(false);
        TreeNodeId top = 0, child = 0;
        BYTE expanded = 0, leaf = 0;
        w->tree->GetRoot(&top, &expanded, &leaf);
        w->tree->FirstChild(top, &child, &expanded, &leaf);
        ASSERT_EQ(w->walker->ExpandNode(child, false), S_OK);
        ASSERT_EQ(w->graph->CommitEdits(), S_OK);
    }
    EXPECT_EQ(direct.figures(), forwarded.figures());
}

// The walker asks the module's own view tree for whole families and runs of changed nodes: the
// layouts and every frame must come out as they do through the interface one question at a time,
// with edits pending in both display modes, expansions changed, clones and the mirrored order.
TEST(WalkerGeometry, TheModulesOwnViewTreeLaysOutAsAnyViewTreeThroughItsInterface)
{
    ComPtr<IArMath> mathA, mathB;
    ASSERT_EQ(createArMath(IArMath::iid, mathA.putVoid()), S_OK);
    ASSERT_EQ(createArMath(IArMath::iid, mathB.putVoid()), S_OK);
    LaidOutWorld direct(mathA.get()), forwarded(mathB.get(), true);
    const std::array<LaidOutWorld*, 2> worlds{&direct, &forwarded};
    auto sameFrames = [&](LONG steps) {
        for (LaidOutWorld* w : worlds) {
            LONG n = steps;
            ASSERT_EQ(w->walker->AnimateEditsBegin(&n), S_OK);
        }
        for (LONG left = steps; left > 0; --left) {
            for (LaidOutWorld* w : worlds) {
                LONG l = left;
                w->painter->clear();
                ASSERT_EQ(w->walker->AnimateEditsNext(kHdc, &l), S_OK);
            }
            SCOPED_TRACE(left);
            ASSERT_EQ(direct.painter->nodes.size(), forwarded.painter->nodes.size());
            for (std::size_t i = 0; i < direct.painter->nodes.size(); ++i) {
                const RecordingPainter::Node& a = direct.painter->nodes[i];
                const RecordingPainter::Node& b = forwarded.painter->nodes[i];
                ASSERT_EQ(a.id, b.id);
                ASSERT_EQ(std::bit_cast<std::uint32_t>(a.x), std::bit_cast<std::uint32_t>(b.x));
                ASSERT_EQ(std::bit_cast<std::uint32_t>(a.y), std::bit_cast<std::uint32_t>(b.y));
                ASSERT_EQ(a.flags, b.flags);
            }
        }
        for (LaidOutWorld* w : worlds)
            w->walker->SetInMotion(false);
    };
    // x has two parents and children of its own.
    const NodeId x = 5, y = 2;
    for (LaidOutWorld* w : worlds) {
        w->grow(303, 300);
        LinkId l = 0;
        ASSERT_EQ(w->graph->AddLink(w->nodes[y], w->nodes[x], &l), S_OK);
        ASSERT_EQ(w->graph->CommitEdits(), S_OK);
    }
    std::vector<std::uint32_t> first = direct.figures();
    ASSERT_GT(first.size(), 6u * 1000);
    EXPECT_EQ(first, forwarded.figures());

    // Collapse some branches and expand a second parent's occurrence instead of the first, with
    // nodes removed and added in the same edit, animated (both display modes) then committed.
    for (LaidOutWorld* w : worlds) {
        for (TreeNodeId t : {TreeNodeId(3), TreeNodeId(40), TreeNodeId(41), TreeNodeId(200)})
            ASSERT_TRUE(SUCCEEDED(w->walker->ExpandNode(t, false)));
        for (TreeNodeId t = 2; t < 2000; ++t) {
            LONG clones = 0;
            if (w->tree->CloneCount(t, &clones) == S_OK && clones > 1) {
                LONG last = 0;
                if (w->tree->LastParentLink(t, &last) == S_OK)
                    w->walker->ExpandNode(t, true);
            }
        }
        // Children come under x with neither of its occurrences expanded, and beside nodes
        // that go.
        NodeId first = 0;
        ASSERT_EQ(w->graph->get_FirstParent(w->nodes[x], &first), S_OK);
        for (NodeId parent : {first, w->nodes[y]}) {
            LinkId l = 0;
            ASSERT_EQ(w->graph->GetLinkBetween(parent, w->nodes[x], &l), S_OK);
            ASSERT_TRUE(SUCCEEDED(w->walker->ExpandNode(l, false)));
        }
        for (NodeId gone : {w->nodes[9], w->nodes[120]}) {
            NodeId parent = 0;
            ASSERT_EQ(w->graph->get_FirstParent(gone, &parent), S_OK);
            w->graph->RemoveNode(gone);
            for (int k = 0; k < 3; ++k) {
                NodeId n = 0;
                ASSERT_EQ(w->graph->AddChild(parent, Variant(), &n), S_OK);
            }
        }
        NodeId n = 0;
        ASSERT_EQ(w->graph->AddChild(w->nodes[x], Variant(), &n), S_OK);
        w->grow(404, 25);
    }
    sameFrames(8);
    for (LaidOutWorld* w : worlds)
        ASSERT_EQ(w->graph->CommitEdits(), S_OK);
    first = direct.figures();
    EXPECT_EQ(first, forwarded.figures());

    // The mirrored order lays out every level again; an expansion alone is an edit of its own.
    for (LaidOutWorld* w : worlds) {
        w->walker->SetFirstToLast(false);
        ASSERT_TRUE(SUCCEEDED(w->walker->ExpandNode(3, true)));
        ASSERT_TRUE(SUCCEEDED(w->walker->ExpandNode(40, true)));
    }
    sameFrames(5);
    for (LaidOutWorld* w : worlds)
        ASSERT_EQ(w->graph->CommitEdits(), S_OK);
    EXPECT_EQ(direct.figures(), forwarded.figures());
}

} // namespace

// A freed link's id comes back for the next link made: the new tree node must not inherit what
// the walker knew of the old one (reached by the last pass, laid out).
TEST_F(WalkerTest, ALinkIdMadeAgainCarriesNoneOfTheOldTreeNodesMarks)
{
    draw();
    ASSERT_TRUE(visible(lAD));
    ASSERT_EQ(graph->RemoveNode(d), S_OK);
    ASSERT_EQ(graph->CommitEdits(), S_OK);
    const NodeId e = add(b);
    LinkId lBE = 0;
    ASSERT_EQ(graph->GetLinkBetween(b, e, &lBE), S_OK);
    ASSERT_EQ(lBE, lAD) << "the fixture expects the freed id to be handed out again";
    EXPECT_FALSE(visible(lBE));
    float x = 0, y = 0, w = 0, h = 0;
    EXPECT_EQ(walker->GetNodeSpace(lBE, &x, &y, &w, &h), S_OK);
    EXPECT_EQ(w, 0);
    const NodeId f = add(e);
    ASSERT_EQ(graph->CommitEdits(), S_OK);
    draw();
    // Laid out afresh: the new node and its child are both drawn, apart from each other.
    LinkId lEF = 0;
    ASSERT_EQ(graph->GetLinkBetween(e, f, &lEF), S_OK);
    EXPECT_TRUE(visible(lBE));
    EXPECT_TRUE(visible(lEF));
    EXPECT_NE(position(lBE), position(lEF));
}
