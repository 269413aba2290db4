// SPDX-License-Identifier: MIT
// The desktop's clocks: the system's move forward at 10 MHz and in milliseconds; a replacement
// answers instead of it while it is in use.
#include "platform/ui/desktop.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace plat::ui {
namespace {

TEST(Desktop, TheSystemCountersMoveForwardTogether)
{
    const Desktop& d = desktop();
    EXPECT_EQ(d.performanceFrequency(), 10'000'000u);
    const std::uint64_t c0 = d.performanceCounter();
    const DWORD t0 = d.tickCount();
    const std::uint64_t c1 = d.performanceCounter();
    EXPECT_GE(c1, c0);
    // The tick is the counter in milliseconds, give or take the moment between the reads.
    EXPECT_LE(DWORD(c0 / 10'000) - t0 + 1, 2u);
    EXPECT_GT(d.doubleClickTime(), 0u);
    QWidget hidden;
    EXPECT_FALSE(d.isForeground(&hidden));
    EXPECT_FALSE(d.isForeground(nullptr));
}

TEST(Desktop, AReplacementAnswersWhileItLivesAndOverridesNest)
{
    ManualDesktop outer(0xFFFFFFFFull - 5'000); // the low 32 bits about to wrap
    {
        DesktopOverride use(&outer);
        EXPECT_EQ(&desktop(), &outer);
        outer.advanceMs(1);
        EXPECT_EQ(desktop().performanceCounter(), 0xFFFFFFFFull + 5'000);
        ManualDesktop inner;
        inner.setDoubleClickTime(240);
        {
            DesktopOverride useInner(&inner);
            EXPECT_EQ(desktop().doubleClickTime(), 240u);
        }
        EXPECT_EQ(&desktop(), &outer);
    }
    EXPECT_NE(&desktop(), &outer);
}

} // namespace
} // namespace plat::ui
