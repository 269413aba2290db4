// SPDX-License-Identifier: MIT
// Large regions for the record stores that grow with the tree (a million nodes take hundreds of
// megabytes): aligned to the system's huge page size and marked for transparent huge pages, so
// the kernel maps them in 2 MB pieces instead of 4 KB ones. Filling such a store then costs a
// fraction of the page faults and TLB misses. Where the kernel keeps huge pages off, the advice
// is ignored and the region behaves as any heap block.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace arbrix::internal {

inline constexpr std::size_t kHugeRegionAlign = std::size_t(2) << 20;

// `size` rounded up to whole huge pages.
inline constexpr std::size_t hugeRegionSize(std::size_t size)
{
    return (size + kHugeRegionAlign - 1) / kHugeRegionAlign * kHugeRegionAlign;
}

// An uninitialised region of hugeRegionSize(size) bytes, or null when memory ran out. The caller
// frees it with freeHugeRegion.
inline void* allocateHugeRegion(std::size_t size)
{
    const std::size_t bytes = hugeRegionSize(size);
    void* p = std::aligned_alloc(kHugeRegionAlign, bytes);
#ifdef MADV_HUGEPAGE
    if (p)
        ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
}

inline void freeHugeRegion(void* p)
{
    std::free(p);
}

} // namespace arbrix::internal

namespace arbrix::internal {

// Blocks of a store that only grows (a table's blocks, freed all at once with it). The first
// block comes from the ordinary heap, so a small store costs no more than before; later ones are
// carved one after another from huge-page regions of a few blocks each.
class HugeBlockArena {
public:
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
        ::operator delete(m_first);
        for (void* r : m_regions)
            freeHugeRegion(r);
    }

    // Uninitialised memory for a block of `bytes` (aligned for any record, every call with the
    // same size), valid until the arena goes; null when memory ran out.
    void* allocate(std::size_t bytes)
    {
        if (!m_first && m_regions.empty()) {
            m_first = ::operator new(bytes, std::nothrow);
            return m_first;
        }
        const std::size_t step = (bytes + 63) / 64 * 64;
        if (m_left < step) {
            const std::size_t size = hugeRegionSize(4 * step);
            void* region = allocateHugeRegion(size);
            if (!region)
                return nullptr;
            m_regions.push_back(region);
            m_next = static_cast<unsigned char*>(region);
            m_left = size;
        }
        void* p = m_next;
        m_next += step;
        m_left -= step;
        return p;
    }

private:
    void swap(HugeBlockArena& other) noexcept
    {
        std::swap(m_first, other.m_first);
        m_regions.swap(other.m_regions);
        std::swap(m_next, other.m_next);
        std::swap(m_left, other.m_left);
    }

    void* m_first = nullptr;
    std::vector<void*> m_regions;
    unsigned char* m_next = nullptr;
    std::size_t m_left = 0;
};

} // namespace arbrix::internal
