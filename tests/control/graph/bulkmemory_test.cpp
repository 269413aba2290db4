// SPDX-License-Identifier: MIT
// The mapped blocks behind the per-node tables: zeroed on arrival, however the memory under them
// was used before, and counted while they live.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "control/interfaces/bulkmemory.h"

namespace arbrix::internal {
namespace {

bool allZero(const void* p, std::size_t n)
{
    const auto* b = static_cast<const unsigned char*>(p);
    return std::all_of(b, b + n, [](unsigned char c) { return c == 0; });
}

TEST(BulkMemory, BlocksComeZeroedApartAndAlignedAndAreCounted)
{
    const std::size_t before = bulkBytes();
    // Sizes of the tables' blocks, an odd one, and one larger than a whole region.
    const std::vector<std::size_t> sizes = {730000, 160000, 4096 * 80, 1000, std::size_t(40) << 20};
    std::vector<unsigned char*> blocks;
    for (std::size_t n : sizes) {
        auto* p = static_cast<unsigned char*>(bulkAllocate(n));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
        EXPECT_TRUE(allZero(p, n)) << n;
        std::memset(p, 0xA5, n);
        blocks.push_back(p);
    }
    EXPECT_GE(bulkBytes() - before, (std::size_t(40) << 20) + 730000);
    // Filling one block wrote into no other.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        for (std::size_t j = 0; j < blocks.size(); ++j)
            if (i != j)
                EXPECT_TRUE(blocks[j] + sizes[j] <= blocks[i] || blocks[i] + sizes[i] <= blocks[j]);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        bulkFree(blocks[i], sizes[i]);
    EXPECT_EQ(bulkBytes(), before);
    bulkFree(nullptr, 100);
    EXPECT_EQ(bulkBytes(), before);
}

TEST(BulkMemory, MemoryGivenBackComesAgainZeroed)
{
    // A table made, filled and freed over and over, as a tree read again and again: what the
    // next table gets reads as zero wherever the last one wrote.
    constexpr std::size_t kBlock = 730000;
    for (int round = 0; round < 3; ++round) {
        std::vector<void*> table;
        for (int i = 0; i < 60; ++i) { // more than one region
            void* p = bulkAllocate(kBlock);
            ASSERT_NE(p, nullptr);
            ASSERT_TRUE(allZero(p, kBlock)) << round << " " << i;
            std::memset(p, 0x5A, kBlock);
            table.push_back(p);
        }
        // Every other block first, so some go while their region still holds others.
        for (std::size_t i = 0; i < table.size(); i += 2)
            bulkFree(table[i], kBlock);
        for (std::size_t i = 1; i < table.size(); i += 2)
            bulkFree(table[i], kBlock);
    }
}

TEST(BulkMemory, AFreedBlockIsTakenAgainZeroedWithItsNeighboursIntact)
{
    // Three blocks side by side that share pages at their ends; the middle one goes while the
    // others stay, and the next block of its size takes its place.
    constexpr std::size_t kBlock = 160000 + 64 * 7; // ends inside a page
    unsigned char* left = static_cast<unsigned char*>(bulkAllocate(kBlock));
    unsigned char* middle = static_cast<unsigned char*>(bulkAllocate(kBlock));
    unsigned char* right = static_cast<unsigned char*>(bulkAllocate(kBlock));
    ASSERT_TRUE(left && middle && right);
    for (unsigned char* p : {left, middle, right})
        std::memset(p, 0xC3, kBlock);
    bulkFree(middle, kBlock);
    unsigned char* again = static_cast<unsigned char*>(bulkAllocate(kBlock));
    ASSERT_EQ(again, middle);
    EXPECT_TRUE(allZero(again, kBlock));
    EXPECT_TRUE(std::all_of(left, left + kBlock, [](unsigned char c) { return c == 0xC3; }));
    EXPECT_TRUE(std::all_of(right, right + kBlock, [](unsigned char c) { return c == 0xC3; }));
    for (unsigned char* p : {left, again, right})
        bulkFree(p, kBlock);
}

TEST(BulkMemory, ALargeTableSetIsMappedInNoFurtherThanAWindowAhead)
{
    // Past the threshold the pages ahead of the last block are mapped in by another thread;
    // however far it got, nothing lies resident beyond the window (and the huge page the
    // window ends in): a large tree's peak stays its own size.
    constexpr std::size_t kBlock = 560000;
    std::vector<void*> blocks;
    while (bulkBytes() < bulk::kAheadFrom + bulk::kAheadWindow) {
        void* p = bulkAllocate(kBlock);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(allZero(p, kBlock));
        std::memset(p, 0x3C, kBlock);
        blocks.push_back(p);
    }
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t used = reinterpret_cast<std::uintptr_t>(blocks.back()) + kBlock;
    const std::uintptr_t beyond =
        (used + bulk::kAheadWindow + 2 * bulk::kHugePage + page - 1) & ~(page - 1);
    std::uintptr_t end = 0;
    {
        bulk::State& s = bulk::state();
        std::lock_guard lock(s.mutex);
        end = std::prev(s.regions.upper_bound(used - 1))->second.end;
    }
    for (std::uintptr_t at = beyond; at < end; at += page) {
        unsigned char resident = 0;
        ASSERT_EQ(::mincore(reinterpret_cast<void*>(at), page, &resident), 0);
        EXPECT_EQ(resident & 1, 0) << (at - used);
        if (resident & 1)
            break;
    }
    for (void* p : blocks)
        bulkFree(p, kBlock);
}

} // namespace
} // namespace arbrix::internal
