// SPDX-License-Identifier: MIT
// NodeInfoPool: the per-node records of one component (its IArNodeInfo records), made and freed
// by the million when a large tree is built or read. A record's address is its handle, valid
// until it is released. The first records of a pool are heap blocks of their own, as a small
// tree's are best; past them records come from chunks of 4096 that never move while the pool
// lives, with no heap header each (bulk blocks, see bulkmemory.h). When the pool goes, its chunks
// are kept, up to a bound, for the next pool of the same records (a control made again, a tree read
// again), so their memory need not be taken from the system afresh.
//
//   NodeInfoPool<MathNodeRecord> pool;
//   MathNodeRecord* r = pool.make();   // value-initialised; null when memory ran out
//   pool.release(r);
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

#include "control/interfaces/bulkmemory.h"

namespace arbrix::internal {

template <class Record>
class NodeInfoPool {
    // Records still live when the pool goes are not destroyed one by one.
    static_assert(std::is_trivially_destructible_v<Record>);

public:
    static constexpr std::size_t kHeapRecords = 4096;
    static constexpr std::size_t kChunk = 4096;

    NodeInfoPool() = default;
    NodeInfoPool(const NodeInfoPool&) = delete;
    NodeInfoPool& operator=(const NodeInfoPool&) = delete;
    ~NodeInfoPool()
    {
        ChunkCache& cache = chunkCache();
        std::lock_guard lock(cache.mutex);
        for (ChunkPtr& chunk : m_chunks) {
            if (cache.chunks.size() >= kCachedChunks)
                break;
            try {
                cache.chunks.push_back(std::move(chunk));
            } catch (const std::bad_alloc&) {
                break;
            }
        }
    }

    // A value-initialised record, or null when no memory was left for it.
    Record* make()
    {
        Slot* s = m_free;
        if (s) {
            m_free = s->next;
            return ::new (static_cast<void*>(s->bytes)) Record{};
        }
        if (m_heapRecords < kHeapRecords) {
            auto* r = new (std::nothrow) Record{};
            if (r)
                ++m_heapRecords;
            return r;
        }
        if (m_chunks.empty() || m_used == kChunk) {
            bool fresh = false;
            ChunkPtr chunk = takeChunk(fresh);
            if (!chunk)
                return nullptr;
            const auto begin = reinterpret_cast<std::uintptr_t>(chunk.get());
            try {
                m_chunks.reserve(m_chunks.size() + 1);
                m_ranges.emplace(begin, begin + kChunk * sizeof(Slot));
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
            m_chunks.push_back(std::move(chunk));
            m_used = 0;
            m_freshChunk = fresh;
        }
        s = &m_chunks.back().get()[m_used++];
        // A chunk taken from the system reads as zero: a record whose value-initialised form
        // is all zero bytes is there already, and writing it would touch each record's memory
        // once more before its first use (a large tree makes a million).
        if constexpr (kZeroIsBlank<Record>) {
            if (m_freshChunk)
                return std::launder(reinterpret_cast<Record*>(s->bytes));
        }
        return ::new (static_cast<void*>(s->bytes)) Record{};
    }

    // Gives `r`, made by this pool, back: a chunk's slot for the next make(), a heap block to
    // the heap. Null is ignored.
    void release(Record* r)
    {
        if (!r)
            return;
        const auto at = reinterpret_cast<std::uintptr_t>(r);
        auto range = m_ranges.upper_bound(at);
        if (range == m_ranges.begin() || at >= (--range)->second) {
            delete r;
            --m_heapRecords;
            return;
        }
        Slot* s = reinterpret_cast<Slot*>(r);
        s->next = m_free;
        m_free = s;
    }

private:
    union Slot {
        Slot* next;
        alignas(Record) unsigned char bytes[sizeof(Record)];
        Slot() {}
    };

    // A chunk is a bulk block: its slots are constructed as they are handed out.
    struct ChunkFree {
        void operator()(Slot* chunk) const { bulkFree(chunk, kChunk * sizeof(Slot)); }
    };
    using ChunkPtr = std::unique_ptr<Slot, ChunkFree>;

    // Chunks the pools of this record kind let go, 16 MB of them at most.
    static constexpr std::size_t kCachedChunks = (std::size_t(16) << 20) / (kChunk * sizeof(Slot));
    struct ChunkCache {
        std::mutex mutex;
        std::vector<ChunkPtr> chunks;
    };
    // Made once and kept for the life of the process.
    static ChunkCache& chunkCache()
    {
        static ChunkCache* cache = new ChunkCache;
        return *cache;
    }
    // Records that declare their value-initialised form all zero bytes (kZeroIsBlank).
    template <class R>
    static constexpr bool kZeroIsBlank = [] {
        if constexpr (requires { R::kZeroIsBlank; })
            return std::is_trivially_copyable_v<R> && std::is_trivially_destructible_v<R> &&
                   R::kZeroIsBlank;
        else
            return false;
    }();

    // A chunk a pool let go, else a new one (`fresh`: zeroed by the system); null when memory
    // ran out.
    static ChunkPtr takeChunk(bool& fresh)
    {
        fresh = false;
        {
            ChunkCache& cache = chunkCache();
            std::lock_guard lock(cache.mutex);
            if (!cache.chunks.empty()) {
                ChunkPtr chunk = std::move(cache.chunks.back());
                cache.chunks.pop_back();
                return chunk;
            }
        }
        fresh = true;
        return ChunkPtr(static_cast<Slot*>(bulkAllocate(kChunk * sizeof(Slot))));
    }

    std::vector<ChunkPtr> m_chunks;
    std::map<std::uintptr_t, std::uintptr_t> m_ranges; // each chunk's first and past-last byte
    Slot* m_free = nullptr;
    std::size_t m_used = 0;        // slots of the last chunk handed out at least once
    bool m_freshChunk = false;     // the last chunk came zeroed from the system
    std::size_t m_heapRecords = 0; // live records that are heap blocks of their own
};

} // namespace arbrix::internal
