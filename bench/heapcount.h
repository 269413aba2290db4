// SPDX-License-Identifier: MIT
// The process's heap, counted: a benchmark linked with heapcount.cpp has every allocation
// (operator new, the C library's allocators in Qt, libxml2 and zlib) go through counting
// wrappers of malloc and its kin.
#pragma once

#include <atomic>
#include <cstdint>

namespace qmbench {

// Bytes in live heap blocks (their usable sizes) and the highest value since the last reset.
extern std::atomic<std::int64_t> g_heapNow;
extern std::atomic<std::int64_t> g_heapPeak;

// The heap over one stretch of work: made at its start (resetting the peak), read at its end.
class HeapWindow {
public:
    HeapWindow()
        : m_before(g_heapNow.load())
    {
        g_heapPeak.store(m_before);
    }
    // What the work left on the heap.
    std::int64_t grown() const { return g_heapNow.load() - m_before; }
    // The heap's peak during the work over what it left (0 when it left nothing).
    double peakOverGrown() const
    {
        const std::int64_t peak = g_heapPeak.load();
        const std::int64_t tree = grown();
        return tree > 0 ? double(peak - m_before) / double(tree) : 0;
    }

private:
    std::int64_t m_before;
};

} // namespace qmbench
