// SPDX-License-Identifier: MIT
// bulkAllocate / bulkFree: zeroed blocks for the tables that hold a record per node or link
// (hundreds of kilobytes each, a large tree's hundreds of megabytes in all). They are carved one
// after the other from regions mapped 32 MiB at a time, aligned to 2 MiB and marked for huge
// pages where the system offers them. Taking a fresh page costs far more than filling it, most
// of all in a virtual machine, and a huge page is taken at the cost of one small page. A freed
// block's whole pages go back to the system at once and a later block of the same size takes
// its place; a region goes when its last block does. Pages given back read as zero again, as
// fresh ones do: only the bytes a reused block shares with its neighbours' pages are cleared.
// Once the live blocks pass 24 MiB (a large tree being built), a thread of its own maps in the
// next few megabytes of the region ahead of the blocks carved from it: the system's
// cost of fresh memory, the largest single cost of building a large tree, is then paid beside the
// work that fills the tables rather than in its way. It never runs ahead by more than a window.
//
//   void* p = bulkAllocate(bytes);   // zeroed, 64-byte aligned; null when memory ran out
//   bulkFree(p, bytes);              // the same size; null is ignored
//   bulkBytes();                     // the bytes of the blocks not yet freed
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <utility>

#include "platform/mem/prefault.h"

// GCC names an AddressSanitizer build with a macro, clang (as the fuzz build uses) with a feature.
#if defined(__SANITIZE_ADDRESS__)
#define QM_BULK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_BULK_UNDER_ASAN 1
#endif
#endif

#if defined(QM_BULK_UNDER_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace arbrix::internal {

namespace bulk {

// The leak checker looks for pointers to heap blocks in the heap and the program's own data,
// not in mapped memory: a table of records that points at heap blocks is shown to it.
inline void watchRegion(std::uintptr_t begin, std::size_t size)
{
#if defined(QM_BULK_UNDER_ASAN)
    __lsan_register_root_region(reinterpret_cast<void*>(begin), size);
#else
    (void)begin;
    (void)size;
#endif
}

inline void stopAhead(std::uintptr_t begin, std::uintptr_t end);

inline void unmapRegion(std::uintptr_t begin, std::size_t size)
{
    stopAhead(begin, begin + size);
#if defined(QM_BULK_UNDER_ASAN)
    __lsan_unregister_root_region(reinterpret_cast<void*>(begin), size);
#endif
    ::munmap(reinterpret_cast<void*>(begin), size);
}

inline constexpr std::size_t kHugePage = std::size_t(2) << 20;
inline constexpr std::size_t kRegion = std::size_t(32) << 20;
inline constexpr std::size_t kAlign = 64;

inline std::uintptr_t pageSize()
{
    static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

struct Region {
    std::uintptr_t end = 0;     // past its last byte
    std::uintptr_t used = 0;    // carved up to here
    std::size_t live = 0;       // blocks carved and not yet freed
    std::uintptr_t aheadTo = 0; // handed to the thread that maps pages in ahead, up to here
};

// Mapping pages in ahead starts once the live blocks hold this much (a small tree never starts
// the thread), and runs at most this far past the last block carved.
inline constexpr std::size_t kAheadFrom = std::size_t(24) << 20;
inline constexpr std::size_t kAheadWindow = std::size_t(8) << 20;

// The thread that maps pages in ahead, and its queue of ranges. Its lock is taken after the
// blocks' lock, never before it.
struct Ahead {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::pair<std::uintptr_t, std::uintptr_t>> queue;
    std::pair<std::uintptr_t, std::uintptr_t> running{0, 0};
    bool started = false;
};

// Made once and kept for the life of the process, as its thread is.
inline Ahead& ahead()
{
    static Ahead* a = new Ahead;
    return *a;
}

inline void aheadLoop(Ahead& a)
{
    std::unique_lock lock(a.mutex);
    for (;;) {
        a.wake.wait(lock, [&a] { return !a.queue.empty(); });
        a.running = a.queue.front();
        a.queue.pop_front();
        lock.unlock();
#ifdef MADV_POPULATE_WRITE
        ::madvise(reinterpret_cast<void*>(a.running.first), a.running.second - a.running.first,
                  MADV_POPULATE_WRITE);
#endif
        lock.lock();
        a.running = {0, 0};
        a.idle.notify_all();
    }
}

// Queues [begin, end) to be mapped in; false when no thread could be started (the pages then
// come in as the blocks are carved, as they always did).
inline bool mapInAhead(std::uintptr_t begin, std::uintptr_t end)
{
    Ahead& a = ahead();
    std::lock_guard lock(a.mutex);
    if (!a.started) {
        try {
            std::thread([&a] { aheadLoop(a); }).detach();
        } catch (...) {
            return false;
        }
        a.started = true;
    }
    try {
        a.queue.emplace_back(begin, end);
    } catch (const std::bad_alloc&) {
        return false;
    }
    a.wake.notify_one();
    return true;
}

// Before the pages of [begin, end) go back to the system or the range is unmapped: no range
// inside it stays queued, and the one being mapped in, if inside, has finished.
inline void stopAhead(std::uintptr_t begin, std::uintptr_t end)
{
    Ahead& a = ahead();
    std::unique_lock lock(a.mutex);
    if (!a.started)
        return;
    const auto inside = [begin, end](const std::pair<std::uintptr_t, std::uintptr_t>& r) {
        return r.first < end && r.second > begin;
    };
    for (auto it = a.queue.begin(); it != a.queue.end();)
        it = inside(*it) ? a.queue.erase(it) : std::next(it);
    a.idle.wait(lock, [&] { return !inside(a.running); });
}

struct State {
    std::mutex mutex;
    std::map<std::uintptr_t, Region> regions; // by first byte
    std::uintptr_t current = 0;               // the region carved from, 0 for none
    std::size_t bytes = 0;                    // in blocks carved and not yet freed
    // Blocks freed while their region holds others, by size, for the next block of that size:
    // a process that opens and closes trees keeps to the same regions.
    std::multimap<std::size_t, std::uintptr_t> spare;
    // The huge pages (by first byte) that a freed block's pages given back split into small
    // ones while their neighbours' stayed: a block taken again there would come in small pages.
    std::set<std::uintptr_t> split;
};

// Forgets the spare blocks of the region at [begin, end), which goes or starts again.
inline void dropSpare(State& s, std::uintptr_t begin, std::uintptr_t end)
{
    for (auto it = s.spare.begin(); it != s.spare.end();)
        it = it->second >= begin && it->second < end ? s.spare.erase(it) : std::next(it);
    s.split.erase(s.split.lower_bound(begin), s.split.lower_bound(end));
}

// Notes the huge pages that giving back the pages of [begin, end) splits: those it covers only
// in part.
inline void noteSplit(State& s, std::uintptr_t begin, std::uintptr_t end)
{
    for (std::uintptr_t huge = begin & ~(kHugePage - 1); huge < end; huge += kHugePage)
        if (huge < begin || huge + kHugePage > end)
            s.split.insert(huge);
}

// Makes the split huge pages that the block at `at` touches whole again, each once, once the
// live blocks are a large tree's (as for mapping pages in ahead): its tables are read in no
// order, and in small pages every look-up would pay for the translation, while a small tree's
// few look-ups would not pay for the copy. Their bytes stay as they are; the pages given back
// read as zero. Where the system cannot collapse pages (before Linux 6.1) nothing changes.
inline void mendSplit(State& s, std::uintptr_t at, std::size_t bytes)
{
    if (s.split.empty() || s.bytes < kAheadFrom)
        return;
    const auto first = s.split.lower_bound(at & ~(kHugePage - 1));
    const auto last = s.split.lower_bound(at + bytes);
    for (auto it = first; it != last; ++it) {
#if defined(__linux__)
        constexpr int kCollapse = 25; // MADV_COLLAPSE, which <sys/mman.h> does not name yet
        ::madvise(reinterpret_cast<void*>(*it), kHugePage, kCollapse);
#endif
    }
    s.split.erase(first, last);
}

// A spare block of exactly `bytes`, zeroed, or 0 for none. Its whole pages went back to the
// system when it was freed and read as zero; the bytes it shares with pages of its neighbours
// are zeroed here.
inline std::uintptr_t takeSpare(State& s, std::size_t bytes)
{
    const auto it = s.spare.find(bytes);
    if (it == s.spare.end())
        return 0;
    const std::uintptr_t at = it->second;
    s.spare.erase(it);
    auto region = std::prev(s.regions.upper_bound(at));
    ++region->second.live;
    mendSplit(s, at, bytes);
    const std::uintptr_t page = pageSize();
    const std::uintptr_t begin = (at + page - 1) & ~(page - 1);
    const std::uintptr_t end = (at + bytes) & ~(page - 1);
    if (end > begin) {
        std::memset(reinterpret_cast<void*>(at), 0, begin - at);
        std::memset(reinterpret_cast<void*>(end), 0, at + bytes - end);
    } else {
        std::memset(reinterpret_cast<void*>(at), 0, bytes);
    }
    return at;
}

// Made once and kept for the life of the process: blocks may be freed by static destructors.
inline State& state()
{
    static State* s = new State;
    return *s;
}

// Maps `size` bytes at a 2 MiB boundary; 0 when the system refused.
inline std::uintptr_t mapAligned(std::size_t size)
{
    void* p = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                     -1, 0);
    if (p == MAP_FAILED)
        return 0;
    const auto raw = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t begin = (raw + kHugePage - 1) & ~(kHugePage - 1);
    if (begin > raw)
        ::munmap(p, begin - raw);
    const std::uintptr_t tail = raw + size + kHugePage - (begin + size);
    if (tail > 0)
        ::munmap(reinterpret_cast<void*>(begin + size), tail);
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(begin), size, MADV_HUGEPAGE);
#endif
    watchRegion(begin, size);
    return begin;
}

} // namespace bulk

inline void* bulkAllocate(std::size_t bytes)
{
    if (bytes == 0)
        bytes = 1;
    bytes = (bytes + bulk::kAlign - 1) & ~(bulk::kAlign - 1);
    bulk::State& s = bulk::state();
    std::lock_guard lock(s.mutex);
    if (const std::uintptr_t at = bulk::takeSpare(s, bytes)) {
        s.bytes += bytes;
        plat::mem::prefault(reinterpret_cast<void*>(at), bytes);
        return reinterpret_cast<void*>(at);
    }
    auto region = s.current ? s.regions.find(s.current) : s.regions.end();
    if (region == s.regions.end() || region->second.end - region->second.used < bytes) {
        // A block larger than a region gets a region of its own size, in whole huge pages.
        const std::size_t size = bytes > bulk::kRegion
                                     ? (bytes + bulk::kHugePage - 1) & ~(bulk::kHugePage - 1)
                                     : bulk::kRegion;
        const std::uintptr_t begin = bulk::mapAligned(size);
        if (!begin)
            return nullptr;
        try {
            region = s.regions.emplace(begin, bulk::Region{begin + size, begin, 0}).first;
        } catch (const std::bad_alloc&) {
            bulk::unmapRegion(begin, size);
            return nullptr;
        }
        // The region carved so far stays while it has blocks, and goes with its last one.
        if (s.current) {
            auto old = s.regions.find(s.current);
            if (old != s.regions.end() && old->second.live == 0) {
                bulk::dropSpare(s, old->first, old->second.end);
                bulk::unmapRegion(old->first, old->second.end - old->first);
                s.regions.erase(old);
            }
        }
        s.current = begin;
    }
    const std::uintptr_t at = region->second.used;
    region->second.used += bytes;
    ++region->second.live;
    s.bytes += bytes;
    // A large table set: the pages past this block are mapped in ahead, a window at a time.
    bulk::Region& r = region->second;
    if (s.bytes >= bulk::kAheadFrom && r.end - region->first == bulk::kRegion) {
        const std::uintptr_t from = std::max({r.aheadTo, r.used, region->first});
        if (from < r.end && from - r.used < bulk::kAheadWindow / 2) {
            // Whole pages: the one holding the last block's end is mapped in already.
            const std::uintptr_t page = bulk::pageSize();
            const std::uintptr_t to =
                std::min(r.end, (r.used + bulk::kAheadWindow + page - 1) & ~(page - 1));
            if (to > from && bulk::mapInAhead(from & ~(page - 1), to))
                r.aheadTo = to;
        }
    }
    // The tables fill their blocks: the pages come in one call rather than a fault at a time,
    // which counts where the system gives no huge pages.
    plat::mem::prefault(reinterpret_cast<void*>(at), bytes);
    return reinterpret_cast<void*>(at);
}

inline void bulkFree(void* block, std::size_t bytes)
{
    if (!block)
        return;
    bytes = (bytes + bulk::kAlign - 1) & ~(bulk::kAlign - 1);
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    bulk::State& s = bulk::state();
    std::lock_guard lock(s.mutex);
    auto region = s.regions.upper_bound(at);
    if (region == s.regions.begin())
        return;
    region = std::prev(region);
    if (at >= region->second.end)
        return;
    s.bytes -= bytes;
    if (--region->second.live == 0) {
        bulk::dropSpare(s, region->first, region->second.end);
        if (region->first == s.current) {
            // The region carved from stays mapped for the next block; its pages go back.
            bulk::stopAhead(region->first, region->second.end);
            region->second.aheadTo = 0;
            ::madvise(reinterpret_cast<void*>(region->first), region->second.end - region->first,
                      MADV_DONTNEED);
            region->second.used = region->first;
            return;
        }
        bulk::unmapRegion(region->first, region->second.end - region->first);
        s.regions.erase(region);
        return;
    }
    // Only whole pages inside the block: the pages at its ends may hold other live blocks.
    const std::uintptr_t page = bulk::pageSize();
    const std::uintptr_t begin = (at + page - 1) & ~(page - 1);
    const std::uintptr_t end = (at + bytes) & ~(page - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
        try {
            noteSplit(s, begin, end);
        } catch (const std::bad_alloc&) {
            // The block taken again there comes in small pages.
        }
    }
    try {
        s.spare.emplace(bytes, at);
    } catch (const std::bad_alloc&) {
        // Not kept for another block: only its space is lost until the region goes.
    }
}

inline std::size_t bulkBytes()
{
    bulk::State& s = bulk::state();
    std::lock_guard lock(s.mutex);
    return s.bytes;
}

} // namespace arbrix::internal
