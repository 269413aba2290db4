// SPDX-License-Identifier: MIT
// GrowArray: entries pushed one at a time read back in order through every growth (the array
// moves when it is remapped) and every window of pages mapped ahead, after a clear and after a
// move.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/mem/growarray.h"

namespace {

using plat::mem::GrowArray;

// Sizes at the edges of the first mapping (16 KiB), of a window (256 KiB) and of later growths,
// for entries of 4 and of 24 bytes.
struct Wide {
    std::uint64_t a, b, c;
};

template <class T, class Make>
void fillAndCheck(std::size_t count, Make make)
{
    SCOPED_TRACE(count);
    GrowArray<T> array;
    for (std::size_t i = 0; i < count; ++i)
        array.push_back(make(i));
    ASSERT_EQ(array.size(), count);
    EXPECT_GE(array.capacityBytes(), count * sizeof(T));
    std::size_t i = 0;
    for (const T& v : array) {
        ASSERT_EQ(std::memcmp(&v, &array.data()[i], sizeof(T)), 0);
        const T expected = make(i++);
        ASSERT_EQ(std::memcmp(&v, &expected, sizeof(T)), 0) << i - 1;
    }
    // Cleared, it fills again from the start over the memory it has.
    const std::size_t bytes = array.capacityBytes();
    array.clear();
    EXPECT_TRUE(array.empty());
    for (std::size_t j = 0; j < count / 2; ++j)
        array.push_back(make(j + 7));
    EXPECT_EQ(array.capacityBytes(), bytes);
    for (std::size_t j = 0; j < count / 2; ++j) {
        const T expected = make(j + 7);
        ASSERT_EQ(std::memcmp(&array[j], &expected, sizeof(T)), 0) << j;
    }
    // Moved, the entries go with it and the source is empty.
    GrowArray<T> moved(std::move(array));
    EXPECT_TRUE(array.empty());
    EXPECT_EQ(moved.size(), count / 2);
    GrowArray<T> assigned;
    assigned.push_back(make(1));
    assigned = std::move(moved);
    EXPECT_EQ(assigned.size(), count / 2);
    if (count >= 2) {
        const T expected = make(count / 2 - 1 + 7);
        EXPECT_EQ(std::memcmp(&assigned[count / 2 - 1], &expected, sizeof(T)), 0);
    }
}

TEST(GrowArray, EntriesReadBackInOrderThroughEveryGrowthClearAndMove)
{
    for (std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(4096), std::size_t(4097),
                              std::size_t(65536), std::size_t(65537), std::size_t(1000003)})
        fillAndCheck<std::int32_t>(count,
                                   [](std::size_t i) { return std::int32_t(i * 2654435761u); });
    for (std::size_t count :
         {std::size_t(682), std::size_t(683), std::size_t(10923), std::size_t(200001)})
        fillAndCheck<Wide>(count, [](std::size_t i) { return Wide{i, ~i, i * 31}; });
}

} // namespace
