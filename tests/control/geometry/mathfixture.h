// SPDX-License-Identifier: MIT
// A geometry component with its records, and a small tree laid out through IArMath the way the
// walker lays one out: the root, then each parent's children in order, then the orientation of
// every node from its parent's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "control/geometry/armath.h"

namespace arbrix::test {

struct TreeSpec {
    // A node asks for room by the number of children listed below it.
    static constexpr int kAllChildren = -1;
    struct Node {
        int parent;    // index of an earlier node, -1 for the root
        int requested; // child count handed to GetRequestedSpace, or kAllChildren
    };
    std::vector<Node> nodes;

    TreeSpec(std::initializer_list<Node> n)
        : nodes(n)
    {}
    std::vector<int> childrenOf(int i) const
    {
        std::vector<int> out;
        for (int k = 0; k < static_cast<int>(nodes.size()); ++k)
            if (nodes[k].parent == i)
                out.push_back(k);
        return out;
    }
    int requested(int i) const
    {
        const int r = nodes[i].requested;
        return r == kAllChildren ? static_cast<int>(childrenOf(i).size()) : r;
    }
};

class MathFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(createArMath(IArMath::iid, m_math.putVoid()), S_OK);
        m_nodeInfo = m_math.as<IArMathNodeInfo>();
        ASSERT_TRUE(m_nodeInfo);
    }
    void TearDown() override
    {
        for (NodeInfoHandle h : m_made)
            m_nodeInfo->DeleteNodeInfo(h);
        LONG count = -1;
        m_nodeInfo->GetNodeInfoCount(&count);
        EXPECT_EQ(count, 0);
    }

    NodeInfoHandle make()
    {
        NodeInfoHandle h = 0;
        EXPECT_EQ(m_nodeInfo->CreateNodeInfo(&h), S_OK);
        m_made.push_back(h);
        return h;
    }
    // Deletes a record made by make() before the test ends.
    void forget(NodeInfoHandle h)
    {
        m_made.erase(std::find(m_made.begin(), m_made.end(), h));
        EXPECT_EQ(m_nodeInfo->DeleteNodeInfo(h), S_OK);
    }

    std::vector<NodeInfoHandle> layOut(const TreeSpec& tree, double angleWidth, double orientation)
    {
        std::vector<NodeInfoHandle> h;
        for (std::size_t i = 0; i < tree.nodes.size(); ++i)
            h.push_back(make());
        EXPECT_EQ(m_math->LayoutRoot(angleWidth, 1, h[0]), S_OK);
        for (int i = 0; i < static_cast<int>(h.size()); ++i) {
            const std::vector<int> kids = tree.childrenOf(i);
            if (kids.empty())
                continue;
            std::vector<double> angles(kids.size()), radii(kids.size());
            std::vector<NodeInfoHandle> handles;
            for (std::size_t k = 0; k < kids.size(); ++k) {
                m_math->GetRequestedSpace(tree.requested(kids[k]), &angles[k], &radii[k]);
                handles.push_back(h[kids[k]]);
            }
            BYTE again = 0;
            EXPECT_EQ(m_math->LayoutChildren(h[i], static_cast<LONG>(kids.size()), angles.data(),
                                             radii.data(), handles.data(), &again),
                      S_OK);
        }
        EXPECT_EQ(m_math->OrientRoot(orientation, h[0]), S_OK);
        for (std::size_t i = 1; i < h.size(); ++i)
            EXPECT_EQ(m_math->OrientChild(h[tree.nodes[i].parent], h[i]), S_OK);
        return h;
    }

    plat::com::ComPtr<IArMath> m_math;
    plat::com::ComPtr<IArMathNodeInfo> m_nodeInfo;
    std::vector<NodeInfoHandle> m_made;
};

} // namespace arbrix::test
