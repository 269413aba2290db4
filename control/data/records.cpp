// SPDX-License-Identifier: MIT
#include "control/data/records.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace arbrix::internal {

TextPool::~TextPool()
{
    // Pooled blocks go with their chunks.
    for (char* t : m_texts)
        if (t) {
            std::uint32_t n;
            std::memcpy(&n, t, sizeof n);
            if (blockSize(n) > kPooledBlock)
                delete[] t;
        }
}

char* TextPool::allocateBlock(std::size_t size)
{
    if (size > kPooledBlock)
        return new char[size];
    SizeClass& c = m_classes[(size - 1) / kGrain];
    const std::size_t blockBytes = ((size - 1) / kGrain + 1) * kGrain;
    if (c.free) {
        char* block = c.free;
        std::memcpy(&c.free, block, sizeof c.free);
        return block;
    }
    if (c.used == c.chunkBlocks) {
        // Chunks start small and double, so a few texts hold little.
        const std::size_t blocks =
            c.chunks.empty() ? 64 : std::min<std::size_t>(c.chunkBlocks * 2, 4096);
        auto chunk = std::make_unique_for_overwrite<char[]>(blocks * blockBytes);
        if (blocks == 4096)
            prefault(chunk.get(), blocks * blockBytes);
        c.chunks.push_back(std::move(chunk));
        c.chunkBlocks = blocks;
        c.used = 0;
    }
    return c.chunks.back().get() + blockBytes * c.used++;
}

void TextPool::releaseBlock(char* block)
{
    std::uint32_t n;
    std::memcpy(&n, block, sizeof n);
    const std::size_t size = blockSize(n);
    if (size > kPooledBlock) {
        delete[] block;
        return;
    }
    SizeClass& c = m_classes[(size - 1) / kGrain];
    std::memcpy(block, &c.free, sizeof c.free);
    c.free = block;
}

std::uint32_t TextPool::add(std::string_view utf8)
{
    if (utf8.empty())
        return kEmpty;
    const auto n = static_cast<std::uint32_t>(utf8.size());
    char* block = allocateBlock(blockSize(n));
    std::memcpy(block, &n, sizeof n);
    std::memcpy(block + sizeof n, utf8.data(), n);
    block[sizeof n + n] = '\0';
    std::uint32_t slot;
    if (!m_free.empty()) {
        slot = m_free.back();
        m_free.pop_back();
        m_texts[slot] = block;
    } else {
        slot = static_cast<std::uint32_t>(m_texts.size());
        try {
            m_texts.push_back(block);
        } catch (...) {
            releaseBlock(block);
            throw;
        }
    }
    return slot + 2;
}

void TextPool::release(std::uint32_t ref)
{
    if (ref < 2 || ref - 2 >= m_texts.size() || !m_texts[ref - 2])
        return;
    releaseBlock(m_texts[ref - 2]);
    m_texts[ref - 2] = nullptr;
    m_free.push_back(ref - 2);
}

std::string_view TextPool::view(std::uint32_t ref) const
{
    if (ref < 2 || ref - 2 >= m_texts.size() || !m_texts[ref - 2])
        return {};
    const char* block = m_texts[ref - 2];
    std::uint32_t n;
    std::memcpy(&n, block, sizeof n);
    return {block + sizeof n, n};
}

NodeInfoHandle RecordStore::createHandle()
{
    std::uint32_t index;
    if (m_freeHead != 0) {
        index = m_freeHead - 1;
        m_freeHead = m_slots[index].index();
        m_slots[index] = Slot{};
    } else {
        index = static_cast<std::uint32_t>(m_slots.size());
        m_slots.push_back(Slot{});
    }
    return NodeInfoHandle(index) + 1;
}

RecordStore::Slot* RecordStore::slot(NodeInfoHandle h)
{
    if (h == 0 || h > m_slots.size())
        return nullptr;
    Slot* s = &m_slots[h - 1];
    return s->kind() == Kind::Free ? nullptr : s;
}

RecordStore::Kind RecordStore::kind(NodeInfoHandle h) const
{
    if (h == 0 || h > m_slots.size())
        return Kind::Free;
    return m_slots[h - 1].kind();
}

void RecordStore::deleteHandle(NodeInfoHandle h)
{
    Slot* s = slot(h);
    if (!s)
        return;
    if (s->kind() == Kind::Node) {
        for (std::uint32_t& t : m_nodes.at(s->index()).texts)
            m_texts.release(std::exchange(t, TextPool::kNull));
        m_nodes.release(s->index());
    } else if (s->kind() == Kind::Link) {
        m_links.release(s->index());
    }
    s->set(Kind::Free, m_freeHead);
    m_freeHead = static_cast<std::uint32_t>(h);
}

NodeDataRecord* RecordStore::node(NodeInfoHandle h)
{
    Slot* s = slot(h);
    if (!s)
        return nullptr;
    if (s->kind() == Kind::None)
        s->set(Kind::Node, m_nodes.allocate());
    return s->kind() == Kind::Node ? &m_nodes.at(s->index()) : nullptr;
}

LinkDataRecord* RecordStore::link(NodeInfoHandle h)
{
    Slot* s = slot(h);
    if (!s)
        return nullptr;
    if (s->kind() == Kind::None)
        s->set(Kind::Link, m_links.allocate());
    return s->kind() == Kind::Link ? &m_links.at(s->index()) : nullptr;
}

std::optional<std::string_view> RecordStore::text(const NodeDataRecord& r, TextField f) const
{
    const std::uint32_t ref = r.texts[static_cast<int>(f)];
    if (ref == TextPool::kNull)
        return std::nullopt;
    return m_texts.view(ref);
}

void RecordStore::setText(NodeDataRecord& r, TextField f, const std::string_view* utf8)
{
    std::uint32_t& ref = r.texts[static_cast<int>(f)];
    const std::uint32_t fresh = utf8 ? m_texts.add(*utf8) : TextPool::kNull;
    m_texts.release(std::exchange(ref, fresh));
}

std::uint8_t ColorTable::indexOf(OLE_COLOR colour)
{
    for (std::uint8_t i = 0; i < m_count; ++i)
        if (m_entries[i] == colour)
            return i;
    if (m_count < kCapacity) {
        m_entries[m_count] = colour;
        m_changed = true;
        return m_count++;
    }
    return kCapacity - 1;
}

void ColorTable::assign(const OLE_COLOR* colours, std::uint8_t count)
{
    if (count > kCapacity)
        count = kCapacity;
    for (std::uint8_t i = 0; i < count; ++i)
        m_entries[i] = colours[i];
    m_count = count;
}

} // namespace arbrix::internal
