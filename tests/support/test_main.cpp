// SPDX-License-Identifier: MIT
// The test programs' main: fails any test that leaves component objects alive.
#include <gtest/gtest.h>

#include "platform/com/object.h"

namespace {

// Fails a test that passed but ended with a different number of live component objects than it
// began with. The listener must be appended before RUN_ALL_TESTS to see the tests start and end.
class LiveObjectCheck : public testing::EmptyTestEventListener {
    long m_before = 0;

    void OnTestStart(const testing::TestInfo&) override
    {
        m_before = plat::com::liveObjectCount();
    }
    void OnTestEnd(const testing::TestInfo& info) override
    {
        long after = plat::com::liveObjectCount();
        if (after != m_before && info.result()->Passed())
            ADD_FAILURE() << "test left " << (after - m_before) << " component object(s) alive";
    }
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The listener list takes ownership and deletes the object itself.
    testing::UnitTest::GetInstance()->listeners().Append(new LiveObjectCheck);
    return RUN_ALL_TESTS();
}
