// SPDX-License-Identifier: MIT
// The node texts' store: every length across the pooled sizes and beyond comes back as it went
// in, and a freed text's block serves the next text of its size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/data/records.h"

namespace arbrix::internal {
namespace {

TEST(TextPool, EveryLengthComesBackAsItWentIn)
{
    TextPool pool;
    std::vector<std::uint32_t> refs;
    for (std::size_t n = 1; n <= 100; ++n)
        refs.push_back(pool.add(std::string(n, char('a' + n % 26))));
    for (std::size_t n = 1; n <= 100; ++n)
        EXPECT_EQ(pool.view(refs[n - 1]), std::string(n, char('a' + n % 26))) << n;
    EXPECT_EQ(pool.add(""), TextPool::kEmpty);
    EXPECT_TRUE(pool.view(TextPool::kEmpty).empty());
}

TEST(TextPool, FreedTextsAreReusedAndOthersStay)
{
    TextPool pool;
    const std::uint32_t keep = pool.add("kept label");
    const std::uint32_t gone = pool.add("a label of some length");
    const char* block = pool.view(gone).data();
    pool.release(gone);
    pool.release(gone); // a second release of the same reference changes nothing
    const std::uint32_t again = pool.add("another label, as long");
    EXPECT_EQ(again, gone);
    EXPECT_EQ(pool.view(again).data(), block);
    EXPECT_EQ(pool.view(again), "another label, as long");
    EXPECT_EQ(pool.view(keep), "kept label");
    const std::string longText(300, 'x');
    const std::uint32_t big = pool.add(longText);
    EXPECT_EQ(pool.view(big), longText);
    pool.release(big);
    EXPECT_TRUE(pool.view(big).empty());
}

} // namespace
} // namespace arbrix::internal
