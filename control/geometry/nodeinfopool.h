// SPDX-License-Identifier: MIT
// NodeInfoPool: the per-node records of one component (its IArNodeInfo records), made and freed
// by the million when a large tree is built, read or cleared. Records live in chunks that never
// move while the pool lives, so a record's address is a stable handle until it is released.
// Chunks start small and double up to a limit, so a small tree holds little; a released slot is
// handed out again first. The chunks go back to the heap with the pool.
//
//   NodeInfoPool<MathNodeRecord> pool;
//   MathNodeRecord* r = pool.make();   // value-initialised; null when memory ran out
//   pool.release(r);
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "control/interfaces/prefault.h"

namespace arbrix::internal {

template <class Record>
class NodeInfoPool {
    // Records still live when the pool goes are not destroyed one by one.
    static_assert(std::is_trivially_destructible_v<Record>);

public:
    static constexpr std::size_t kFirstChunk = 64;
    static constexpr std::size_t kLargestChunk = 4096;

    NodeInfoPool() = default;
    NodeInfoPool(const NodeInfoPool&) = delete;
    NodeInfoPool& operator=(const NodeInfoPool&) = delete;

    // A value-initialised record, or null when no memory was left for a new chunk.
    Record* make()
    {
        Slot* s = m_free;
        if (s) {
            m_free = s->next;
        } else {
            if (m_used == m_chunkSize) {
                const std::size_t size =
                    m_chunks.empty() ? kFirstChunk : std::min(m_chunkSize * 2, kLargestChunk);
                std::unique_ptr<Slot[]> chunk(new (std::nothrow) Slot[size]);
                if (!chunk)
                    return nullptr;
                // Only a pool that grew this far maps a chunk in at once: a small tree leaves
                // the end of its last chunk untouched.
                if (size == kLargestChunk)
                    prefault(chunk.get(), size * sizeof(Slot));
                try {
                    m_chunks.push_back(std::move(chunk));
                } catch (const std::bad_alloc&) {
                    return nullptr;
                }
                m_chunkSize = size;
                m_used = 0;
            }
            s = &m_chunks.back()[m_used++];
        }
        return ::new (static_cast<void*>(s->bytes)) Record{};
    }

    // Gives `r`, made by this pool, back for the next make(). Null is ignored.
    void release(Record* r)
    {
        if (!r)
            return;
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

    std::vector<std::unique_ptr<Slot[]>> m_chunks;
    Slot* m_free = nullptr;
    std::size_t m_chunkSize = 0; // slots of the last chunk
    std::size_t m_used = 0;      // slots of the last chunk handed out at least once
};

} // namespace arbrix::internal
