// SPDX-License-Identifier: MIT
// Large regions for the record stores that grow with the tree (a million nodes take hundreds of
// megabytes), marked for transparent huge pages so the kernel maps them in 2 MB pieces instead of
// 4 KB ones: filling such a store then costs a fraction of the page faults and TLB misses. The
// regions come from the ordinary heap (and are counted there); where the kernel keeps huge pages
// off, the advice is ignored.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace arbrix::internal {

inline constexpr std::size_t kHugeRegionAlign = std::size_t(2) << 20;

// Marks the whole huge pages inside [p, p + bytes) for transparent huge pages.
inline void adviseHugePages(void* p, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first =
        (begin + kHugeRegionAlign - 1) / kHugeRegionAlign * kHugeRegionAlign;
    const std::uintptr_t last = (begin + bytes) / kHugeRegionAlign * kHugeRegionAlign;
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

// Blocks of a store that only grows (a table's blocks, freed all at once with it). Blocks are
// carved one after another from regions on the ordinary heap that grow with the store (each a
// quarter of the store so far, up to kMaxRegion), so a small store costs no more than one block
// at a time and a large one holds at most a quarter more than it uses; the whole huge pages
// inside a region are marked for transparent huge pages.
class HugeBlockArena {
public:
    static constexpr std::size_t kMaxRegion = std::size_t(16) << 20;

    HugeBlockArena() = default;
    HugeBlockArena(HugeBlockArena&& other) noexcept { swap(other); }
    HugeBlockArena& operator=(HugeBlockArena&& other) noexcept
    {
        HugeBlockArena gone(std::move(other));
        swap(gone);
        return *this;
    }
    HugeBlockArena(const HugeBlockArena&) = delete;
    HugeBlockArena& operator=(const HugeBlockArena&) = delete;
    ~HugeBlockArena()
    {
        for (void* r : m_regions)
            ::operator delete(r);
    }

    // Uninitialised memory for a block of `bytes` (aligned for any record; every call must ask
    // for the same size), valid until the arena goes; null when memory ran out.
    void* allocate(std::size_t bytes)
    {
        if (m_left == 0) {
            std::size_t blocks = m_blocks / 4 == 0 ? 1 : m_blocks / 4;
            const std::size_t cap = kMaxRegion / bytes > 0 ? kMaxRegion / bytes : 1;
            if (blocks > cap)
                blocks = cap;
            void* region = ::operator new(blocks* bytes, std::nothrow);
            if (!region)
                return nullptr;
            m_regions.push_back(region);
            adviseHugePages(region, blocks * bytes);
            m_next = static_cast<unsigned char*>(region);
            m_left = blocks;
        }
        void* p = m_next;
        m_next += bytes;
        --m_left;
        ++m_blocks;
        return p;
    }

private:
    void swap(HugeBlockArena& other) noexcept
    {
        m_regions.swap(other.m_regions);
        std::swap(m_next, other.m_next);
        std::swap(m_left, other.m_left);
        std::swap(m_blocks, other.m_blocks);
    }

    std::vector<void*> m_regions;
    unsigned char* m_next = nullptr;
    std::size_t m_left = 0;   // blocks left in the last region
    std::size_t m_blocks = 0; // blocks handed out
};

} // namespace arbrix::internal
