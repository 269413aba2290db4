// SPDX-License-Identifier: MIT
// The id table behind the graph's nodes and links: which id each creation gets decides the ids a
// file's records, an undo and a copy come back with, so the order ids are handed out in is
// checked against a plain model of it through long random runs of every operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "control/graph/handletable.h"

namespace arbrix::internal {
namespace {

struct Rec {
    LONG value = 0;
    LONG next = 0;
    LONG prev = 0;
};

// The order ids go out in, kept the plain way: one list of every free id. New entries join its
// end in rising order, a released or unreserved id goes to its front, creation at an id and
// reservation take an id out of its middle, and starting again or sorting lists the free ids
// from the lowest.
class Model {
public:
    Model() { grow(); }
    LONG allocate()
    {
        if (m_free.empty())
            grow();
        const LONG id = m_free.back();
        m_free.pop_back();
        m_occupied.insert(id);
        return id;
    }
    bool allocateAt(LONG id)
    {
        if (id < 1 || id - m_capacity > kMaxGrowthAhead)
            return false;
        while (id > m_capacity)
            grow();
        if (m_occupied.count(id))
            return false;
        remove(id);
        m_occupied.insert(id);
        return true;
    }
    void release(LONG id)
    {
        if (!m_occupied.erase(id))
            return;
        if (!m_reserved.count(id))
            m_free.push_back(id);
    }
    void reserve(LONG id)
    {
        m_reserved.insert(id);
        remove(id);
    }
    void unreserve(LONG id)
    {
        if (!m_reserved.erase(id))
            return;
        if (id <= m_capacity && !m_occupied.count(id))
            m_free.push_back(id);
    }
    void restart()
    {
        if (m_occupied.empty())
            sortFree();
    }
    void sortFree() { std::sort(m_free.rbegin(), m_free.rend()); }
    LONG capacity() const { return m_capacity; }
    const std::set<LONG>& occupied() const { return m_occupied; }

private:
    void grow()
    {
        std::vector<LONG> added;
        for (LONG id = m_capacity + kTableStep; id > m_capacity; --id)
            if (!m_reserved.count(id))
                added.push_back(id);
        m_free.insert(m_free.begin(), added.begin(), added.end());
        m_capacity += kTableStep;
    }
    void remove(LONG id)
    {
        m_free.erase(std::remove(m_free.begin(), m_free.end(), id), m_free.end());
    }
    // The list from its end to its front.
    std::vector<LONG> m_free;
    std::set<LONG> m_occupied;
    std::set<LONG> m_reserved;
    LONG m_capacity = 0;
};

TEST(HandleTable, HandsOutIdsInTheOrderOfOneFreeListThroughEveryOperation)
{
    // Runs differ in the mix: mostly creation (a reader filling the table past several blocks),
    // mostly churn among few ids, and reservations and restarts in between.
    struct Mix {
        int allocate, release, allocateAt, reserve, unreserve, sortFree, restart;
    };
    const Mix mixes[] = {
        {90, 6, 2, 1, 1, 0, 0},
        {160, 160, 32, 20, 20, 1, 1},
        {90, 90, 30, 36, 36, 1, 1},
    };
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const Mix& mix = mixes[seed % 3];
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        HandleTable<Rec> table;
        Model model;
        std::vector<LONG> live;
        const int total = mix.allocate + mix.release + mix.allocateAt + mix.reserve +
                          mix.unreserve + mix.sortFree + mix.restart;
        auto anyId = [&] {
            return static_cast<LONG>(random() % static_cast<unsigned>(model.capacity() + 50)) - 2;
        };
        for (int step = 0; step < 5000; ++step) {
            int pick = static_cast<int>(random() % static_cast<unsigned>(total));
            if ((pick -= mix.allocate) < 0) {
                const LONG id = table.allocate();
                ASSERT_EQ(id, model.allocate()) << step;
                table[id].value = id;
                live.push_back(id);
            } else if ((pick -= mix.release) < 0) {
                if (live.empty())
                    continue;
                const std::size_t at = random() % live.size();
                const LONG id = live[at];
                live[at] = live.back();
                live.pop_back();
                table.release(id);
                model.release(id);
            } else if ((pick -= mix.allocateAt) < 0) {
                // Near the table, and now and then a block or two beyond it.
                const bool beyond = random() % 8 == 0 && model.capacity() < 2 * kTableStep;
                const LONG id =
                    beyond ? model.capacity() + static_cast<LONG>(random() % (2 * kTableStep))
                           : anyId();
                const bool made = table.allocateAt(id);
                ASSERT_EQ(made, model.allocateAt(id)) << step << " at " << id;
                if (made) {
                    table[id].value = id;
                    live.push_back(id);
                }
            } else if ((pick -= mix.reserve) < 0) {
                const LONG id = anyId();
                table.reserve(id);
                if (id >= 1)
                    model.reserve(id);
            } else if ((pick -= mix.unreserve) < 0) {
                const LONG id = anyId();
                table.unreserve(id);
                model.unreserve(id);
            } else if ((pick -= mix.sortFree) < 0) {
                table.sortFree();
                model.sortFree();
            } else {
                // Start again only now and then from empty, as a cleared graph does.
                if (random() % 4 == 0) {
                    for (LONG id : live) {
                        table.release(id);
                        model.release(id);
                    }
                    live.clear();
                }
                table.restart();
                model.restart();
            }
        }
        // What is live is exactly the model's, each record as it was written, and the
        // all-records list holds each live id once.
        ASSERT_EQ(table.count(), static_cast<LONG>(model.occupied().size()));
        EXPECT_EQ(table.capacity(), model.capacity());
        std::set<LONG> listed;
        for (LONG id = table.head(); id; id = table[id].next) {
            ASSERT_TRUE(listed.insert(id).second) << id;
            EXPECT_TRUE(table.isValid(id));
            EXPECT_EQ(table[id].value, id);
        }
        EXPECT_EQ(listed, model.occupied());
        // And the next ids still agree, past the end of the table.
        for (int i = 0; i < 2 * kTableStep; ++i)
            ASSERT_EQ(table.allocate(), model.allocate()) << i;
    }
}

} // namespace
} // namespace arbrix::internal
