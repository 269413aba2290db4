// SPDX-License-Identifier: MIT
// prefault: maps in, in one call, the pages of a freshly allocated block that is about to be
// written from end to end (a table block that is zeroed, a chunk of records that fills up, a
// snapshot's text as it is written or decoded). Taking a large block's memory a page fault at a
// time costs several times more, most of all in a virtual machine. Where the system cannot do it
// the pages come in as they are touched.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace plat::mem {

inline void prefault(void* block, std::size_t size)
{
#ifdef MADV_POPULATE_WRITE
    static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Only whole pages inside the block: the pages at its ends may hold other live blocks.
    const auto begin = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(page - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)size;
#endif
}

} // namespace plat::mem
