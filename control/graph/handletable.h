// SPDX-License-Identifier: MIT
// HandleTable: turns 1-based ids into records in constant time. Records live in blocks of
// 10000 entries that are never moved, so growing the table copies nothing. Free entries form a
// doubly linked list through the records' own `next`/`prev` fields: the id freed last is handed
// out first, and an entry can also be taken out of the middle (creation at a given id). Reserved
// ids are kept out of the free list until they are released. Entries never handed out since the
// table grew (or started again) stand behind that list in rising order without being chained
// into it: a fresh block is not written before its records are, so a large tree's records are
// brought in from memory once, not twice.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "control/interfaces/bulkmemory.h"
#include "platform/com/types.h"

namespace arbrix::internal {

inline constexpr LONG kTableStep = 10000;
// How far beyond its capacity a table grows to create a record at a requested id.
inline constexpr LONG kMaxGrowthAhead = 100 * kTableStep;

// Reserved ids, asked about at every release: a bit per id up to the highest one reserved (a
// settled branch reserves every id of it), an id far beyond any table in a set of its own.
class ReservedIds {
public:
    std::size_t count(LONG id) const
    {
        if (id > 0 && id < kFar)
            return std::size_t(id) < m_bits.size() * 64 && (m_bits[word(id)] & bit(id)) ? 1 : 0;
        return m_far.count(id);
    }
    void insert(LONG id)
    {
        if (id <= 0 || id >= kFar) {
            m_far.insert(id);
            return;
        }
        if (word(id) >= m_bits.size())
            m_bits.resize(std::max(2 * m_bits.size(), word(id) + 1));
        m_bits[word(id)] |= bit(id);
    }
    std::size_t erase(LONG id)
    {
        if (!count(id))
            return 0;
        if (id > 0 && id < kFar)
            m_bits[word(id)] &= ~bit(id);
        else
            m_far.erase(id);
        return 1;
    }

private:
    static constexpr LONG kFar = LONG(1) << 26;
    static std::size_t word(LONG id) { return std::size_t(id) / 64; }
    static std::uint64_t bit(LONG id) { return std::uint64_t(1) << (std::size_t(id) % 64); }
    std::vector<std::uint64_t> m_bits;
    std::unordered_set<LONG> m_far;
};

// Record must have LONG fields `next` and `prev` (the all-records list while occupied, the free
// list while free) and be value-initialisable to all zeros.
template <class Record>
class HandleTable {
public:
    // Fresh: free and not in the free list, handed out in rising order once the list is empty
    // (a zeroed block's entries are all Fresh).
    enum class State : std::uint8_t { Fresh, Free, Occupied, ReservedFree };

    HandleTable() { grow(); }

    LONG capacity() const { return static_cast<LONG>(m_blocks.size()) * kTableStep; }
    LONG count() const { return m_count; }
    LONG head() const { return m_head; }
    LONG tail() const { return m_tail; }

    bool isValid(LONG id) const
    {
        // One unsigned comparison for 1 <= id <= capacity(): 0 and negative ids wrap past it.
        return static_cast<std::uint32_t>(id) - 1u < static_cast<std::uint32_t>(capacity()) &&
               state(id) == State::Occupied;
    }
    // The record of a valid id (unchecked).
    Record& operator[](LONG id) { return block(id).records[slot(id)]; }
    const Record& operator[](LONG id) const { return block(id).records[slot(id)]; }
    Record* find(LONG id) { return isValid(id) ? &(*this)[id] : nullptr; }

    // Takes the free entry handed out next (growing by one step when none is free) and makes a
    // zeroed record in it, appended at the tail of the all-records list.
    LONG allocate()
    {
        LONG id = m_freeHead;
        if (id)
            unlinkFree(id);
        else
            id = takeFresh();
        occupy(id);
        return id;
    }

    // Makes a record at exactly `id` when the entry is free or reserved and free, growing the
    // table to cover it. Answers false (nothing changes) for an occupied entry, an id < 1, or an
    // id so far beyond the table that growing to it would be absurd.
    bool allocateAt(LONG id)
    {
        if (id < 1 || id - capacity() > kMaxGrowthAhead)
            return false;
        while (id > capacity())
            grow();
        State s = state(id);
        if (s == State::Occupied)
            return false;
        if (s == State::Free)
            unlinkFree(id);
        occupy(id);
        return true;
    }

    // Frees the record; a reserved id stays out of the free list. Invalid ids are ignored.
    void release(LONG id)
    {
        if (!isValid(id))
            return;
        Record& r = (*this)[id];
        if (r.prev)
            (*this)[r.prev].next = r.next;
        else
            m_head = r.next;
        if (r.next)
            (*this)[r.next].prev = r.prev;
        else
            m_tail = r.prev;
        --m_count;
        r = Record{};
        if (m_reserved.count(id)) {
            setState(id, State::ReservedFree);
        } else {
            setState(id, State::Free);
            pushFreeHead(id);
        }
    }

    // Once every record is freed: hands ids out again from 1 upwards, as a new table does,
    // instead of in the order they were freed. The blocks stay; reserved ids stay reserved.
    void restart()
    {
        if (m_count != 0)
            return;
        m_freeHead = m_freeTail = 0;
        m_fresh = 1;
        for (LONG id = 1; id <= capacity(); ++id)
            setState(id, m_reserved.count(id) ? State::ReservedFree : State::Fresh);
    }

    // Hands the free ids out from the lowest upwards again, as restart() does, while records
    // stay where they are.
    void sortFree()
    {
        m_freeHead = m_freeTail = 0;
        m_fresh = 1;
        for (LONG id = 1; id <= capacity(); ++id)
            if (state(id) == State::Free)
                setState(id, State::Fresh);
    }

    // Reservation: the id is not handed out by allocate() until unreserve().
    void reserve(LONG id)
    {
        if (id < 1)
            return;
        m_reserved.insert(id);
        // An id beyond the table is kept out of the free list when growth reaches it.
        if (id > capacity())
            return;
        if (state(id) == State::Free)
            unlinkFree(id);
        if (state(id) != State::Occupied)
            setState(id, State::ReservedFree);
    }
    void unreserve(LONG id)
    {
        if (!m_reserved.erase(id))
            return;
        if (id <= capacity() && state(id) == State::ReservedFree) {
            setState(id, State::Free);
            pushFreeHead(id);
        }
    }
    bool isReserved(LONG id) const { return m_reserved.count(id) != 0; }

    // Bytes held by the table's blocks.
    std::size_t memoryUse() const { return m_blocks.size() * sizeof(Block); }

private:
    struct Block {
        Record records[kTableStep]{};
        State states[kTableStep]{};
    };

    // Ids here are at least 1: unsigned arithmetic spares the signed division's corrections,
    // which every look-up of a record would pay.
    static std::uint32_t index(LONG id) { return static_cast<std::uint32_t>(id) - 1u; }
    static std::size_t blockIndex(LONG id) { return index(id) / std::uint32_t(kTableStep); }
    static std::size_t slot(LONG id) { return index(id) % std::uint32_t(kTableStep); }
    Block& block(LONG id) { return *m_blocks[blockIndex(id)]; }
    const Block& block(LONG id) const { return *m_blocks[blockIndex(id)]; }
    State state(LONG id) const { return block(id).states[slot(id)]; }
    void setState(LONG id, State s) { block(id).states[slot(id)] = s; }

    // Adds one step of Fresh entries (reserved ones excepted).
    void grow()
    {
        LONG first = capacity() + 1;
        // A bulk block comes zeroed: every record is all zeros and every entry Fresh, with no
        // pass over it.
        static_assert(std::is_trivially_destructible_v<Block> && std::is_aggregate_v<Record>);
        static_assert(State{} == State::Fresh);
        m_blocks.reserve(m_blocks.size() + 1);
        void* storage = bulkAllocate(sizeof(Block));
        if (!storage)
            throw std::bad_alloc();
        m_blocks.emplace_back(std::launder(static_cast<Block*>(storage)));
        for (LONG id = first; id < first + kTableStep; ++id)
            if (m_reserved.count(id))
                setState(id, State::ReservedFree);
    }

    // The lowest Fresh id, growing the table when none is left. Ids below m_fresh are never
    // Fresh until restart() or sortFree() start from the lowest again, so the search goes over
    // each entry once between those.
    LONG takeFresh()
    {
        for (;;) {
            while (m_fresh <= capacity() && state(m_fresh) != State::Fresh)
                ++m_fresh;
            if (m_fresh <= capacity())
                return m_fresh++;
            grow();
        }
    }

    void pushFreeHead(LONG id)
    {
        Record& r = (*this)[id];
        r.prev = 0;
        r.next = m_freeHead;
        if (m_freeHead)
            (*this)[m_freeHead].prev = id;
        else
            m_freeTail = id;
        m_freeHead = id;
    }

    void unlinkFree(LONG id)
    {
        Record& r = (*this)[id];
        if (r.prev)
            (*this)[r.prev].next = r.next;
        else
            m_freeHead = r.next;
        if (r.next)
            (*this)[r.next].prev = r.prev;
        else
            m_freeTail = r.prev;
    }

    void occupy(LONG id)
    {
        Record& r = (*this)[id];
        r = Record{};
        setState(id, State::Occupied);
        r.prev = m_tail;
        if (m_tail)
            (*this)[m_tail].next = id;
        else
            m_head = id;
        m_tail = id;
        ++m_count;
    }

    struct BlockFree {
        void operator()(Block* b) const { bulkFree(b, sizeof(Block)); }
    };
    std::vector<std::unique_ptr<Block, BlockFree>> m_blocks;
    LONG m_freeHead = 0;
    LONG m_freeTail = 0;
    LONG m_fresh = 1; // no id below it is Fresh
    LONG m_head = 0;
    LONG m_tail = 0;
    LONG m_count = 0;
    ReservedIds m_reserved;
};

} // namespace arbrix::internal
