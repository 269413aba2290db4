// SPDX-License-Identifier: MIT
// The pool behind the geometry's and the walker's node records: records made zeroed, kept in
// place while others come and go, and freed slots handed out again before new ones.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "control/geometry/armath.h"
#include "control/geometry/nodeinfopool.h"

namespace arbrix::internal {
namespace {

struct Probe {
    long a = 0;
    double b = 0;
};

TEST(NodeInfoPool, MakesZeroedRecordsThatStayInPlace)
{
    NodeInfoPool<Probe, 8> pool;
    std::vector<Probe*> made;
    for (int i = 0; i < 100; ++i) {
        Probe* p = pool.make();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->a, 0);
        EXPECT_EQ(p->b, 0);
        p->a = i;
        made.push_back(p);
    }
    EXPECT_EQ(pool.live(), 100u);
    EXPECT_EQ(std::set<Probe*>(made.begin(), made.end()).size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(made[std::size_t(i)]->a, i);
}

TEST(NodeInfoPool, ReusesTheLastFreedRecordFirstAndZeroesIt)
{
    NodeInfoPool<Probe, 8> pool;
    Probe* first = pool.make();
    Probe* second = pool.make();
    second->a = 7;
    first->b = 2.5;
    const std::size_t bytes = pool.memoryUse();
    pool.release(first);
    pool.release(second);
    EXPECT_EQ(pool.live(), 0u);
    Probe* again = pool.make();
    EXPECT_EQ(again, second);
    EXPECT_EQ(again->a, 0);
    EXPECT_EQ(pool.make(), first);
    EXPECT_EQ(first->b, 0);
    EXPECT_EQ(pool.memoryUse(), bytes);
    pool.release(nullptr);
    EXPECT_EQ(pool.live(), 2u);
}

// Geometry handles freed and made again come back from the pool as fresh records.
TEST(NodeInfoPool, GeometryRecordsComeBackZeroed)
{
    plat::com::ComPtr<IArNodeInfo> info;
    ASSERT_EQ(createArMath(IArNodeInfo::iid, info.putVoid()), S_OK);
    NodeInfoHandle h = 0;
    ASSERT_EQ(info->CreateNodeInfo(&h), S_OK);
    mathRecord(h)->angle = 1.5f;
    mathRecord(h)->hasView = true;
    ASSERT_EQ(info->DeleteNodeInfo(h), S_OK);
    NodeInfoHandle again = 0;
    ASSERT_EQ(info->CreateNodeInfo(&again), S_OK);
    EXPECT_EQ(again, h);
    EXPECT_EQ(mathRecord(again)->angle, 0.0f);
    EXPECT_FALSE(mathRecord(again)->hasView);
    LONG count = 0;
    info->GetNodeInfoCount(&count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(info->DeleteNodeInfo(again), S_OK);
}

} // namespace
} // namespace arbrix::internal
