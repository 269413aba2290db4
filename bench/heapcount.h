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

} // namespace qmbench
