// SPDX-License-Identifier: MIT
// The counting wrappers of the C library's allocators that heapcount.h describes.
#include "bench/heapcount.h"

#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

extern "C" {
// The wrappers below take over the names malloc, free and their kin, so they reach the real
// allocator through these glibc entry points; calling malloc by name would recurse.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}

namespace qmbench {

// Constant-initialised, so allocations made before main by other static constructors are counted
// correctly.
std::atomic<std::int64_t> g_heapNow{0};
std::atomic<std::int64_t> g_heapPeak{0};

} // namespace qmbench

namespace {

using qmbench::g_heapNow;
using qmbench::g_heapPeak;

void noteAllocated(void* p)
{
    if (!p)
        return;
    // The usable size may exceed the request; noteFreed reads the same measure, so both sides
    // balance.
    const auto size = static_cast<std::int64_t>(malloc_usable_size(p));
    const std::int64_t now = g_heapNow.fetch_add(size, std::memory_order_relaxed) + size;
    std::int64_t peak = g_heapPeak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this thread stores its value or
    // another has stored one at least as high.
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void noteFreed(void* p)
{
    if (p)
        g_heapNow.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)),
                            std::memory_order_relaxed);
}

} // namespace

// The process's allocators, counted. operator new reaches them through malloc.
extern "C" {
void* malloc(std::size_t size)
{
    void* p = __libc_malloc(size);
    noteAllocated(p);
    return p;
}
void* calloc(std::size_t count, std::size_t size)
{
    void* p = __libc_calloc(count, size);
    noteAllocated(p);
    return p;
}
void* realloc(void* old, std::size_t size)
{
    // Must precede the realloc, after which the old block's size may no longer be readable. With
    // size 0 and a null result, nothing is added back.
    noteFreed(old);
    void* p = __libc_realloc(old, size);
    // A failed realloc keeps the old block.
    noteAllocated(p ? p : (size ? old : nullptr));
    return p;
}
void free(void* p)
{
    // Counted first, while the block's size can still be read.
    noteFreed(p);
    __libc_free(p);
}
void* memalign(std::size_t alignment, std::size_t size)
{
    void* p = __libc_memalign(alignment, size);
    noteAllocated(p);
    return p;
}
void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    // memalign does the counting; noting the block here would count it twice.
    return memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    void* p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(std::size_t size)
{
    return memalign(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), size);
}
void* pvalloc(std::size_t size)
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192.
    return memalign(page, (size + page - 1) / page * page);
}
}
