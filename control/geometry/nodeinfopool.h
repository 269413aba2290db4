// SPDX-License-Identifier: MIT
// NodeInfoPool: per-node records of one kind, made and freed often and in large numbers (a
// component's IArNodeInfo records). Records live in chunks that are never moved or freed while
// the pool lives, so a record's address is a stable handle until the record is released. A
// released record's slot is handed out again first (last freed, first reused); the chunks go
// back to the heap with the pool. The first chunks are small, so a small tree costs little;
// once the pool is large, chunks are huge-page regions (see hugeregion.h).
//
//   NodeInfoPool<MathNodeRecord> pool;
//   MathNodeRecord* r = pool.make();   // value-initialised; null when memory ran out
//   pool.release(r);
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "control/geometry/hugeregion.h"

namespace arbrix::internal {

template <class Record, std::size_t kSmallChunk = 1024>
class NodeInfoPool {
public:
    NodeInfoPool() = default;
    NodeInfoPool(const NodeInfoPool&) = delete;
    NodeInfoPool& operator=(const NodeInfoPool&) = delete;
    // Records still live are not destroyed: they must be trivially destructible or released.
    ~NodeInfoPool()
    {
        for (const Chunk& c : m_chunks) {
            if (c.huge)
                freeHugeRegion(c.first);
            else
                delete[] c.first;
        }
    }

    // A value-initialised record, or null when no memory was left for a new chunk.
    Record* make()
    {
        Slot* s = m_free;
        if (s) {
            m_free = s->next;
        } else {
            if (m_chunks.empty() || m_used == m_chunks.back().count) {
                if (!grow())
                    return nullptr;
            }
            s = &m_chunks.back().first[m_used++];
        }
        ++m_live;
        return ::new (static_cast<void*>(s->bytes)) Record{};
    }

    // Destroys `r`, made by this pool, and keeps its slot for the next make(). Null is ignored.
    void release(Record* r)
    {
        if (!r)
            return;
        r->~Record();
        Slot* s = reinterpret_cast<Slot*>(r);
        s->next = m_free;
        m_free = s;
        --m_live;
    }

    // Records made and not released.
    std::size_t live() const { return m_live; }
    // Bytes held by the chunks.
    std::size_t memoryUse() const
    {
        std::size_t bytes = 0;
        for (const Chunk& c : m_chunks)
            bytes += c.huge ? hugeRegionSize(c.count * sizeof(Slot)) : c.count * sizeof(Slot);
        return bytes;
    }

private:
    union Slot {
        Slot* next;
        alignas(Record) unsigned char bytes[sizeof(Record)];
    };
    struct Chunk {
        Slot* first = nullptr;
        std::size_t count = 0;
        bool huge = false;
    };
    // Small chunks until they add up to about one huge page.
    static constexpr std::size_t kSmallChunks = kHugeRegionAlign / (kSmallChunk * sizeof(Slot)) + 1;
    static constexpr std::size_t kHugeChunk = kHugeRegionAlign / sizeof(Slot);

    bool grow()
    {
        Chunk c;
        if (m_chunks.size() < kSmallChunks) {
            c.first = new (std::nothrow) Slot[kSmallChunk];
            c.count = kSmallChunk;
        } else {
            c.first = static_cast<Slot*>(allocateHugeRegion(kHugeChunk * sizeof(Slot)));
            c.count = kHugeChunk;
            c.huge = true;
        }
        if (!c.first)
            return false;
        m_chunks.push_back(c);
        m_used = 0;
        return true;
    }

    std::vector<Chunk> m_chunks;
    Slot* m_free = nullptr;
    std::size_t m_used = 0; // slots of the last chunk handed out at least once
    std::size_t m_live = 0;
};

} // namespace arbrix::internal
