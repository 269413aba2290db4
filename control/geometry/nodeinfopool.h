// SPDX-License-Identifier: MIT
// NodeInfoPool: per-node records of one kind, made and freed often and in large numbers (a
// component's IArNodeInfo records). Records live in chunks that are never moved or freed while
// the pool lives, so a record's address is a stable handle until the record is released. A
// released record's slot is handed out again first (last freed, first reused); the chunks go
// back to the heap with the pool.
//
//   NodeInfoPool<MathNodeRecord> pool;
//   MathNodeRecord* r = pool.make();   // value-initialised; null when memory ran out
//   pool.release(r);
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace arbrix::internal {

template <class Record, std::size_t kChunk = 4096>
class NodeInfoPool {
public:
    NodeInfoPool() = default;
    NodeInfoPool(const NodeInfoPool&) = delete;
    NodeInfoPool& operator=(const NodeInfoPool&) = delete;
    // Records still live are not destroyed: they must be trivially destructible or released.
    ~NodeInfoPool() = default;

    // A value-initialised record, or null when no memory was left for a new chunk.
    Record* make()
    {
        Slot* s = m_free;
        if (s) {
            m_free = s->next;
        } else {
            if (m_used == kChunk || m_chunks.empty()) {
                Slot* chunk = new (std::nothrow) Slot[kChunk];
                if (!chunk)
                    return nullptr;
                m_chunks.emplace_back(chunk);
                m_used = 0;
            }
            s = &m_chunks.back()[m_used++];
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
    std::size_t memoryUse() const { return m_chunks.size() * kChunk * sizeof(Slot); }

private:
    union Slot {
        Slot* next;
        alignas(Record) unsigned char bytes[sizeof(Record)];
        Slot() {}
    };

    std::vector<std::unique_ptr<Slot[]>> m_chunks;
    Slot* m_free = nullptr;
    std::size_t m_used = 0; // slots of the last chunk handed out at least once
    std::size_t m_live = 0;
};

} // namespace arbrix::internal
