// SPDX-License-Identifier: MIT
// The hand-wired view: the generated tree's shape, its drawing, and centring a node.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "tools/handview/handview.h"

using arbrix::NodeId;
using arbrix::TreeNodeId;

namespace {

int depthOf(const qm::HandView& v, NodeId node)
{
    int d = 0;
    for (NodeId p = 0; v.graph()->get_FirstParent(node, &p) == S_OK && p; node = p)
        ++d;
    return d;
}

struct HandViewTest : testing::Test {
    qm::HandView view;

    void SetUp() override { ASSERT_EQ(view.status(), S_OK); }

    // How many pixels of `image` have exactly the colour `rgb` (0xRRGGBB).
    static int count(const QImage& image, QRgb rgb)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += (image.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF);
        return n;
    }
};

TEST_F(HandViewTest, GeneratedTreeFillsEachLevelBeforeTheNext)
{
    struct Row {
        const char* name;
        int nodes, branching;
        LONG rootChildren;
        int lastDepth;
    };
    const Row rows[] = {
        {"root alone", 1, 4, 0, 0},
        {"two full levels", 13, 3, 3, 2},
        {"partial last level", 15, 3, 3, 3},
        {"chain", 5, 1, 1, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        qm::HandView v;
        ASSERT_EQ(v.buildTree(r.nodes, r.branching), S_OK);
        ASSERT_EQ(v.nodes().size(), std::size_t(r.nodes));
        LONG n = -1;
        v.graph()->get_ChildCount(v.nodes().front(), &n);
        EXPECT_EQ(n, r.rootChildren);
        EXPECT_EQ(depthOf(v, v.nodes().back()), r.lastDepth);
    }
    // Inner nodes carry the icon, some leaves a quantity; every node a text.
    ASSERT_EQ(view.buildTree(40, 4), S_OK);
    plat::com::Variant icon;
    ASSERT_EQ(view.data()->get_Icon(view.nodes()[1], &icon), S_OK);
    EXPECT_EQ(icon.lVal, 0);
    plat::com::Bstr text;
    ASSERT_EQ(view.data()->get_Text(view.nodes()[39], &text), S_OK);
    EXPECT_EQ(text.toUtf8(), "Node " + std::to_string(view.nodes()[39]));
    double q = 0;
    ASSERT_EQ(view.data()->get_QuantityValue(view.nodes()[39], &q), S_OK);
    EXPECT_GT(q, 0.0);
}

TEST_F(HandViewTest, RefusesBadArguments)
{
    EXPECT_EQ(view.buildTree(0, 4), E_INVALIDARG);
    EXPECT_EQ(view.buildTree(10, 0), E_INVALIDARG);
    ASSERT_EQ(view.buildTree(10, 3), S_OK);
    EXPECT_EQ(view.buildTree(10, 3), E_UNEXPECTED) << "one tree per view";
    EXPECT_EQ(view.setViewRect(0, 100), E_INVALIDARG);
    EXPECT_EQ(view.setViewRect(100, -1), E_INVALIDARG);
    EXPECT_EQ(view.centre(view.nodes().back() + 1000), E_INVALIDARG);
    EXPECT_EQ(view.drawFrame(nullptr), E_INVALIDARG);
}

// The drawing carries what every component contributes: the background (painter), the branch
// fills (node data), the icon (image collection) and the quantity bars.
TEST_F(HandViewTest, DrawsTheDecoratedTree)
{
    ASSERT_EQ(view.buildTree(200, 4), S_OK);
    ASSERT_EQ(view.commit(), S_OK);
    ASSERT_EQ(view.setViewRect(640, 480), S_OK);
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor(1, 2, 3));
    ASSERT_EQ(view.drawFrame(&image), S_OK);

    QRgb background = image.pixel(0, 0);
    EXPECT_NE(background & 0xFFFFFF, 0x010203u) << "the background was not filled";
    int drawn = image.width() * image.height() - count(image, background);
    EXPECT_GT(drawn, image.width() * image.height() / 50) << "hardly anything was drawn";

    // 0x02BBGGRR fills of the four branches under the root, as RGB.
    const QRgb fills[] = {qRgb(0xFF, 0xE0, 0xB0), qRgb(0xC8, 0xF0, 0xC8), qRgb(0xB0, 0xD8, 0xF0),
                          qRgb(0xF8, 0xC8, 0xD8)};
    for (QRgb f : fills)
        EXPECT_GT(count(image, f), 20) << std::hex << "fill " << f;
    EXPECT_GT(count(image, qRgb(240, 190, 60)), 20) << "the inner nodes' icon";
    EXPECT_GT(count(image, qRgb(0, 0xA0, 0)), 10) << "the quantity bars";
}

TEST_F(HandViewTest, CentringANodePutsItAtTheViewCentre)
{
    ASSERT_EQ(view.buildTree(200, 4), S_OK);
    ASSERT_EQ(view.commit(), S_OK);
    ASSERT_EQ(view.setViewRect(640, 480), S_OK);
    QImage image(640, 480, QImage::Format_RGB32);
    // The root, a child of it, and a leaf three levels down, in turn.
    for (int index : {0, 2, 150, 0}) {
        SCOPED_TRACE(index);
        NodeId node = view.nodes()[std::size_t(index)];
        TreeNodeId treeNode = 0;
        ASSERT_EQ(view.treeNodeOf(node, &treeNode), S_OK);
        ASSERT_EQ(view.centre(node), S_OK);
        ASSERT_EQ(view.drawFrame(&image), S_OK);
        float x = 0, y = 0;
        double stretch = 0;
        ASSERT_EQ(view.walker()->GetNodePosition(treeNode, &x, &y, &stretch), S_OK);
        EXPECT_NEAR(x, 320, 0.5);
        EXPECT_NEAR(y, 240, 0.5);
        TreeNodeId hit = 0;
        ASSERT_EQ(view.walker()->HitTest(320, 240, &hit), S_OK);
        EXPECT_EQ(hit, treeNode) << "the node on top at the centre";
    }
}

} // namespace
