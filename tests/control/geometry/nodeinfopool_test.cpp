// SPDX-License-Identifier: MIT
// The per-node record pool of the geometry and the walker: heap blocks for a pool's first
// records, chunks past them, and chunks kept for the next pool when one goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "control/geometry/armath.h"
#include "control/geometry/nodeinfopool.h"

using namespace arbrix;
using namespace arbrix::internal;

namespace {

// A record of this test's own, so that its chunk cache is this test's alone.
struct Rec {
    std::uint64_t tag = 0;
    std::uint32_t check = 0;
    float value = 0;
};

using Pool = NodeInfoPool<Rec>;
constexpr std::size_t kHeap = Pool::kHeapRecords;
constexpr std::size_t kChunk = Pool::kChunk;

void stamp(Rec* r, std::uint64_t tag)
{
    r->tag = tag;
    r->check = static_cast<std::uint32_t>(tag * 2654435761u);
    r->value = static_cast<float>(tag % 1000);
}

bool holds(const Rec* r, std::uint64_t tag)
{
    return r->tag == tag && r->check == static_cast<std::uint32_t>(tag * 2654435761u) &&
           r->value == static_cast<float>(tag % 1000);
}

bool clean(const Rec* r)
{
    return r->tag == 0 && r->check == 0 && r->value == 0;
}

// Makes `n` records, each value-initialised, and stamps each with `base` + its index. Stops
// short (and fails) at a null or unclean record.
std::vector<Rec*> makeStamped(Pool& pool, std::size_t n, std::uint64_t base)
{
    std::vector<Rec*> records;
    records.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        Rec* r = pool.make();
        if (!r || !clean(r)) {
            ADD_FAILURE() << "record " << i << (r ? " is not clean" : " is null");
            if (r)
                pool.release(r);
            break;
        }
        stamp(r, base + i);
        records.push_back(r);
    }
    return records;
}

// The index of the first record (nulls skipped) that lost the stamp of `base` + its index;
// records.size() when all hold theirs.
std::size_t firstBroken(const std::vector<Rec*>& records, std::uint64_t base)
{
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i] && !holds(records[i], base + i))
            return i;
    return records.size();
}

// Sorted copies answer "is it one of these" without a heap block per entry.
template <class T>
std::vector<T> sorted(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

template <class T>
bool allDistinct(std::vector<T> v)
{
    v = sorted(std::move(v));
    return std::adjacent_find(v.begin(), v.end()) == v.end();
}

template <class T>
std::size_t countIn(const std::vector<T>& sortedSet, const std::vector<T>& items)
{
    std::size_t n = 0;
    for (const T& x : items)
        n += std::binary_search(sortedSet.begin(), sortedSet.end(), x);
    return n;
}

TEST(NodeInfoPool, RecordsReleasedInRandomOrderAreReusedWithoutTouchingLiveOnes)
{
    Pool pool;
    // Past the heap records and across several chunks, the last one partly used.
    const std::size_t n = kHeap + 3 * kChunk + 100;
    std::vector<Rec*> records = makeStamped(pool, n, 1);
    ASSERT_EQ(records.size(), n);
    ASSERT_TRUE(allDistinct(records));

    // Release half of them, heap and chunk records mixed, in random order.
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    std::mt19937 random(11);
    std::shuffle(order.begin(), order.end(), random);
    std::vector<Rec*> releasedSlots; // chunk slots only: heap addresses may come back anyway
    for (std::size_t k = 0; k < n / 2; ++k) {
        if (order[k] >= kHeap)
            releasedSlots.push_back(records[order[k]]);
        pool.release(records[order[k]]);
        records[order[k]] = nullptr;
    }
    pool.release(nullptr);
    ASSERT_EQ(firstBroken(records, 1), n);

    // Made again: clean records, none a live one, every freed chunk slot among them (they
    // come first), then heap records up to the bound again, then new chunks.
    std::vector<Rec*> again = makeStamped(pool, n / 2 + kChunk, 1'000'000);
    EXPECT_EQ(countIn(sorted(releasedSlots), again), releasedSlots.size());
    std::vector<Rec*> live = again;
    for (Rec* r : records)
        if (r)
            live.push_back(r);
    EXPECT_EQ(live.size(), n + kChunk);
    ASSERT_TRUE(allDistinct(live)) << "a record handed out while live";
    ASSERT_EQ(firstBroken(records, 1), n);
    EXPECT_EQ(firstBroken(again, 1'000'000), again.size());

    for (Rec* r : live)
        pool.release(r);
}

TEST(NodeInfoPool, KeptChunksGoToTheNextPoolsCleanAndUnshared)
{
    std::vector<Rec*> firstChunkRecords;
    {
        Pool first;
        // Whole chunks, so that every slot of a kept chunk is known.
        std::vector<Rec*> records = makeStamped(first, kHeap + 4 * kChunk, 7);
        firstChunkRecords = sorted(std::vector<Rec*>(records.begin() + kHeap, records.end()));
        // Some chunk slots are on the free list when the pool goes, the rest still live
        // (chunk records are not destroyed one by one); heap records must be given back.
        for (std::size_t i = 0; i < records.size(); ++i)
            if (i < kHeap || i % 3 == 0)
                first.release(records[i]);
    }

    // Two pools alive together take the kept chunks by turns: each record clean, none in both.
    Pool a, b;
    std::vector<Rec*> ra = makeStamped(a, kHeap, 1ull << 40);
    std::vector<Rec*> rb = makeStamped(b, kHeap, 2ull << 40);
    for (std::size_t i = 0; i < 2 * kChunk; ++i) {
        Rec* x = a.make();
        Rec* y = b.make();
        ASSERT_TRUE(x && y);
        ASSERT_TRUE(clean(x) && clean(y)) << i;
        stamp(x, (1ull << 40) + ra.size());
        ra.push_back(x);
        stamp(y, (2ull << 40) + rb.size());
        rb.push_back(y);
    }
    std::vector<Rec*> chunkRecords(ra.begin() + kHeap, ra.end());
    chunkRecords.insert(chunkRecords.end(), rb.begin() + kHeap, rb.end());
    EXPECT_EQ(countIn(firstChunkRecords, chunkRecords), 4 * kChunk);
    std::vector<Rec*> all = ra;
    all.insert(all.end(), rb.begin(), rb.end());
    EXPECT_TRUE(allDistinct(all));
    EXPECT_EQ(firstBroken(ra, 1ull << 40), ra.size());
    EXPECT_EQ(firstBroken(rb, 2ull << 40), rb.size());
    // Each pool tells its own chunk records from heap records when they come back.
    for (Rec* r : ra)
        a.release(r);
    for (Rec* r : rb)
        b.release(r);
}

// A record whose blank form is all zero bytes is handed out of a chunk fresh from the system as
// it lies there; a kept chunk holds the last pool's values and must still be cleared.
struct ZeroRec {
    static constexpr bool kZeroIsBlank = true;
    std::uint64_t tag = 0;
    std::uint32_t check = 0;
    float value = 0;
};

TEST(NodeInfoPool, ZeroBlankRecordsComeCleanFromFreshAndFromKeptChunks)
{
    auto makeClean = [](NodeInfoPool<ZeroRec>& pool, std::size_t n, std::uint64_t base) {
        std::vector<ZeroRec*> records;
        for (std::size_t i = 0; i < n; ++i) {
            ZeroRec* r = pool.make();
            if (!r || r->tag || r->check || r->value != 0) {
                ADD_FAILURE() << "record " << i << " is not clean";
                break;
            }
            r->tag = base + i;
            r->check = 0xdeadbeef;
            r->value = 1.5f;
            records.push_back(r);
        }
        return records;
    };
    {
        NodeInfoPool<ZeroRec> first;
        std::vector<ZeroRec*> records = makeClean(first, kHeap + 3 * kChunk, 1);
        for (std::size_t i = 0; i < kHeap; ++i)
            first.release(records[i]);
    }
    NodeInfoPool<ZeroRec> second;
    std::vector<ZeroRec*> records = makeClean(second, kHeap + 4 * kChunk, 1ull << 40);
    for (ZeroRec* r : records)
        second.release(r);
}

// The geometry's records through the component: a second geometry made after the first one
// went reads its records as new, though they sit where the first one's did.
TEST(NodeInfoPool, GeometryRecordsOfANewComponentStartAsDefaults)
{
    std::vector<NodeInfoHandle> firstHandles;
    {
        plat::com::ComPtr<IArMathNodeInfo> math;
        ASSERT_EQ(createArMath(IArMathNodeInfo::iid, math.putVoid()), S_OK);
        plat::com::ComPtr<IArMath> mapping = math.as<IArMath>();
        ASSERT_TRUE(mapping);
        std::vector<NodeInfoHandle> handles(kHeap + 2 * kChunk);
        for (NodeInfoHandle& h : handles) {
            ASSERT_EQ(math->CreateNodeInfo(&h), S_OK);
            ASSERT_EQ(mapping->OrientRoot(0.5, h), S_OK);
            MathNodeRecord* r = mathRecord(h);
            r->setRoot(true);
            r->angle = 2.5f;
            r->view()->mappedX = 0.25f;
        }
        firstHandles = sorted(std::vector<NodeInfoHandle>(handles.begin() + kHeap, handles.end()));
        for (NodeInfoHandle h : handles)
            ASSERT_EQ(math->DeleteNodeInfo(h), S_OK);
    }
    plat::com::ComPtr<IArMathNodeInfo> math;
    ASSERT_EQ(createArMath(IArMathNodeInfo::iid, math.putVoid()), S_OK);
    std::vector<NodeInfoHandle> handles(kHeap + kChunk + 1);
    for (NodeInfoHandle& h : handles) {
        ASSERT_EQ(math->CreateNodeInfo(&h), S_OK);
        const MathNodeRecord* r = mathRecord(h);
        ASSERT_TRUE(r->root() == 0 && r->angle == 0 && !r->view());
    }
    EXPECT_EQ(
        countIn(firstHandles, std::vector<NodeInfoHandle>(handles.begin() + kHeap, handles.end())),
        kChunk + 1);
    LONG count = 0;
    ASSERT_EQ(math->GetNodeInfoCount(&count), S_OK);
    EXPECT_EQ(count, static_cast<LONG>(handles.size()));
    for (NodeInfoHandle h : handles)
        ASSERT_EQ(math->DeleteNodeInfo(h), S_OK);
}

} // namespace
