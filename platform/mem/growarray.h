// SPDX-License-Identifier: MIT
// GrowArray: a contiguous array of plain values that grows at its end without copying itself.
// Its memory is mapped on its own and grows by remapping: the system moves the pages rather than
// the bytes, and no old copy is held beside the new one while it grows. For a list that a reader
// fills one entry at a time to a size it cannot know in advance (a million node ids, say), where
// a vector would copy every entry about once more and touch twice the fresh pages. Its pages are
// mapped in a window at a time just ahead of the entries, in one call each.
//
//   plat::mem::GrowArray<int> ids;
//   ids.push_back(7);            // std::bad_alloc when memory ran out
//   ids[0]; ids.size(); ids.data();
//   ids.clear();                 // keeps the memory; the destructor gives it back
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/mem/prefault.h"

namespace plat::mem {

template <class T>
class GrowArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    GrowArray() = default;
    GrowArray(const GrowArray&) = delete;
    GrowArray& operator=(const GrowArray&) = delete;
    GrowArray(GrowArray&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
        , m_size(std::exchange(other.m_size, 0))
        , m_bytes(std::exchange(other.m_bytes, 0))
        , m_mapped(std::exchange(other.m_mapped, 0))
    {}
    GrowArray& operator=(GrowArray&& other) noexcept
    {
        if (this != &other) {
            release();
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0);
            m_bytes = std::exchange(other.m_bytes, 0);
            m_mapped = std::exchange(other.m_mapped, 0);
        }
        return *this;
    }
    ~GrowArray() { release(); }

    void push_back(const T& value)
    {
        const std::size_t end = (m_size + 1) * sizeof(T);
        if (end > m_mapped) {
            if (end > m_bytes)
                grow();
            mapIn(end);
        }
        m_data[m_size++] = value;
    }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void clear() { m_size = 0; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }
    // The bytes mapped for it.
    std::size_t capacityBytes() const { return m_bytes; }

private:
    static constexpr std::size_t kFirstBytes = std::size_t(16) << 10;
    // The pages are mapped in a window at a time, ahead of the entries that fill them: one call
    // instead of a fault a page, and never more than a window beyond the last entry.
    static constexpr std::size_t kWindow = std::size_t(256) << 10;

    void mapIn(std::size_t end)
    {
        const std::size_t to = std::min(m_bytes, std::max(end, m_mapped + kWindow));
        prefault(reinterpret_cast<char*>(m_data) + m_mapped, to - m_mapped);
        m_mapped = to;
    }

    void grow()
    {
        const std::size_t bytes = m_bytes ? 2 * m_bytes : kFirstBytes;
        if (bytes < m_bytes || bytes / sizeof(T) <= m_size)
            throw std::bad_alloc();
        void* p = m_data ? ::mremap(m_data, m_bytes, bytes, MREMAP_MAYMOVE)
                         : ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        m_data = static_cast<T*>(p);
        m_bytes = bytes;
    }
    void release()
    {
        if (m_data)
            ::munmap(m_data, m_bytes);
        m_data = nullptr;
        m_size = 0;
        m_bytes = 0;
        m_mapped = 0;
    }

    T* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_bytes = 0;
    std::size_t m_mapped = 0; // the bytes from the start whose pages are mapped in
};

} // namespace plat::mem
