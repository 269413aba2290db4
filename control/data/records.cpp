// SPDX-License-Identifier: MIT
#include "control/data/records.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace arbrix::internal {

// Takes a free place only on an exact grain match; otherwise it moves m_top forward. The caller
// has to write the length header, because a reused place still carries kFreeMark in its first
// byte.
std::uint32_t TextPool::allocate(std::uint32_t grains)
{
    if (grains < m_free.size() && !m_free[grains].empty()) {
        const std::uint32_t place = m_free[grains].back();
        m_free[grains].pop_back();
        return place;
    }
    // With 16384 grains to a chunk, a text of 10 grains at offset 16380 would end at 16390, so it
    // starts at 16384, the first grain of the next chunk.
    std::uint32_t place = m_top;
    // A text never straddles two chunks: the rest of a chunk too small for it stays unused.
    if ((place & (kChunkGrains - 1)) + grains > kChunkGrains ||
        place >> kChunkShift >= m_chunks.size())
        place = static_cast<std::uint32_t>(m_chunks.size()) << kChunkShift;
    if (place >> kChunkShift >= m_chunks.size()) {
        // Keeps each grain offset below kLongBit, as a reference with that bit set is read as an
        // index into m_long.
        if (m_chunks.size() >= (kLongBit >> kChunkShift))
            throw std::bad_alloc();
        m_chunks.push_back(makeBulkChunk<char, kChunkBytes>());
        // The very first chunk starts at grain 2, since offsets 0 and 1 would read as kNull and
        // kEmpty.
        if (place == 0)
            place = kFirst;
    }
    m_top = place + grains;
    return place;
}

std::uint32_t TextPool::add(std::string_view utf8)
{
    if (utf8.empty())
        return kEmpty;
    const std::size_t n = utf8.size();
    if (n > kLongText) {
        if (n > UINT32_MAX || m_long.size() >= kLongBit)
            throw std::bad_alloc();
        // The block is allocated before an index is taken from m_freeLong, so a failed allocation
        // leaves the free list as it was.
        LongText t{std::make_unique_for_overwrite<char[]>(n), static_cast<std::uint32_t>(n)};
        std::memcpy(t.bytes.get(), utf8.data(), n);
        std::uint32_t index;
        if (!m_freeLong.empty()) {
            index = m_freeLong.back();
            m_freeLong.pop_back();
            m_long[index] = std::move(t);
        } else {
            index = static_cast<std::uint32_t>(m_long.size());
            m_long.push_back(std::move(t));
        }
        return kLongBit | index;
    }
    // A length below 0x80 fits one byte; a longer one takes two, with the top bit of the first
    // set. 300 is stored as 0x81 0x2C, and view() joins them again as (1 << 8) | 0x2C. As n is at
    // most 1024 here, the first byte stays at or below 0x84 and cannot be mistaken for kFreeMark.
    const std::size_t header = n < 0x80 ? 1 : 2;
    // Rounds up over header and text: 3 bytes need 1 grain, 4 bytes already need 2.
    const auto grains = static_cast<std::uint32_t>((header + n + kGrain - 1) / kGrain);
    const std::uint32_t place = allocate(grains);
    char* p = at(place);
    if (header == 1) {
        p[0] = static_cast<char>(n);
    } else {
        p[0] = static_cast<char>(0x80 | (n >> 8));
        p[1] = static_cast<char>(n & 0xFF);
    }
    std::memcpy(p + header, utf8.data(), n);
    return place;
}

std::string_view TextPool::view(std::uint32_t ref) const
{
    if (ref < kFirst)
        return {};
    if (ref & kLongBit) {
        const std::uint32_t index = ref & ~kLongBit;
        if (index >= m_long.size())
            return {};
        return {m_long[index].bytes.get(), m_long[index].size};
    }
    if (ref >> kChunkShift >= m_chunks.size())
        return {};
    const char* p = at(ref);
    const auto b0 = static_cast<unsigned char>(p[0]);
    if (b0 < 0x80)
        return {p + 1, b0};
    if (b0 == kFreeMark)
        return {};
    return {p + 2, (std::size_t(b0 & 0x7F) << 8) | static_cast<unsigned char>(p[1])};
}

void TextPool::release(std::uint32_t ref)
{
    if (ref < kFirst)
        return;
    if (ref & kLongBit) {
        const std::uint32_t index = ref & ~kLongBit;
        // A null block marks an index released before. Listing it twice would hand the same index
        // to two texts.
        if (index >= m_long.size() || !m_long[index].bytes)
            return;
        m_long[index] = LongText{};
        m_freeLong.push_back(index);
        return;
    }
    if (ref >> kChunkShift >= m_chunks.size())
        return;
    char* p = at(ref);
    if (static_cast<unsigned char>(p[0]) == kFreeMark)
        return;
    // The length has to be read before kFreeMark overwrites it. The rounding must match the one in
    // add(), or the place would land on the list of another size and a later text could run into
    // its neighbour.
    const std::size_t n = view(ref).size();
    const std::size_t header = n < 0x80 ? 1 : 2;
    const std::size_t grains = (header + n + kGrain - 1) / kGrain;
    if (m_free.size() <= grains)
        m_free.resize(grains + 1);
    m_free[grains].push_back(ref);
    p[0] = static_cast<char>(kFreeMark);
}

// Free slots form a linked list through their own index bits, so the number deleted last is handed
// out first. A caller that keeps a deleted handle may later reach another node's or link's record
// with it.
NodeInfoHandle RecordStore::createHandle()
{
    std::uint32_t index;
    if (m_freeHead != 0) {
        index = m_freeHead - 1;
        m_freeHead = slotAt(index).index();
        slotAt(index) = Slot{};
    } else {
        index = m_slotCount;
        if (index >> kSlotShift >= m_slots.size()) {
            m_slots.push_back(makeBulkChunk<Slot, kSlotChunkBytes>());
        }
        // A new chunk comes without construction, so the slot is set to Kind::None before
        // m_slotCount makes it reachable.
        slotAt(index) = Slot{};
        ++m_slotCount;
    }
    return NodeInfoHandle(index) + 1;
}

RecordStore::Slot* RecordStore::slot(NodeInfoHandle h)
{
    if (h == 0 || h > m_slotCount)
        return nullptr;
    Slot* s = &slotAt(static_cast<std::uint32_t>(h - 1));
    return s->kind() == Kind::Free ? nullptr : s;
}

// Unlike node() and link(), this makes no record for a handle that is still empty.
RecordStore::Kind RecordStore::kind(NodeInfoHandle h) const
{
    if (h == 0 || h > m_slotCount)
        return Kind::Free;
    return slotAt(static_cast<std::uint32_t>(h - 1)).kind();
}

void RecordStore::deleteHandle(NodeInfoHandle h)
{
    Slot* s = slot(h);
    if (!s)
        return;
    // node() and link() answer from these without looking at the slot. Left in place, they would
    // give out the released record, even after the handle number was reused.
    if (h == m_lastNode.handle)
        m_lastNode = {};
    if (h == m_lastLink.handle)
        m_lastLink = {};
    if (s->kind() == Kind::Node) {
        NodeDataRecord& r = m_nodes.at(s->index());
        m_texts.release(r.text);
        if (r.extras) {
            // The side record holds plain references, so its texts must go back to the pool before
            // the record is reset. Its client data is freed by that reset.
            for (std::uint32_t t : m_extras.at(r.extras - 1).texts)
                m_texts.release(t);
            m_extras.release(r.extras - 1);
        }
        m_nodes.release(s->index());
    } else if (s->kind() == Kind::Link) {
        LinkDataRecord& r = m_links.at(s->index());
        if (r.clientData)
            m_linkClientData.release(r.clientData - 1);
        m_links.release(s->index());
    }
    // The slot stores the old head and the handle becomes the new one; both are slot index + 1, so
    // 0 ends the list.
    s->set(Kind::Free, m_freeHead);
    m_freeHead = static_cast<std::uint32_t>(h);
}

NodeDataRecord* RecordStore::findNode(NodeInfoHandle h)
{
    Slot* s = slot(h);
    if (!s)
        return nullptr;
    // The first lookup fixes the kind until the handle is deleted: after this, findLink() answers
    // nullptr for it.
    if (s->kind() == Kind::None)
        s->set(Kind::Node, m_nodes.allocate());
    if (s->kind() != Kind::Node)
        return nullptr;
    m_lastNode = {h, &m_nodes.at(s->index())};
    return m_lastNode.record;
}

LinkDataRecord* RecordStore::findLink(NodeInfoHandle h)
{
    Slot* s = slot(h);
    if (!s)
        return nullptr;
    if (s->kind() == Kind::None)
        s->set(Kind::Link, m_links.allocate());
    if (s->kind() != Kind::Link)
        return nullptr;
    m_lastLink = {h, &m_links.at(s->index())};
    return m_lastLink.record;
}

namespace {

// A side-table text's place in NodeExtras::texts.
std::size_t extraText(TextField f)
{
    // Text has no place here and would fall through to Tag's, so callers deal with it first.
    return f == TextField::ToolTip ? 0 : f == TextField::Text2 ? 1 : 2;
}

} // namespace

NodeExtras& RecordStore::extras(NodeDataRecord& r)
{
    if (!r.extras)
        r.extras = m_extras.allocate() + 1;
    return m_extras.at(r.extras - 1);
}

// Makes the side record when a field other than Text is asked for, which is why the const text()
// reads the fields itself.
std::uint32_t& RecordStore::textRef(NodeDataRecord& r, TextField f)
{
    return f == TextField::Text ? r.text : extras(r).texts[extraText(f)];
}

std::optional<std::string_view> RecordStore::text(const NodeDataRecord& r, TextField f) const
{
    std::uint32_t ref = TextPool::kNull;
    if (f == TextField::Text)
        ref = r.text;
    else if (r.extras)
        ref = m_extras.at(r.extras - 1).texts[extraText(f)];
    // Only kNull means "not set"; kEmpty goes on to view() and comes back as a set text of length
    // 0.
    if (ref == TextPool::kNull)
        return std::nullopt;
    return m_texts.view(ref);
}

void RecordStore::setText(NodeDataRecord& r, TextField f, const std::string_view* utf8)
{
    const bool inSide = f != TextField::Text;
    // Clearing a text a node never had makes no side record.
    if (!utf8 && inSide && !r.extras)
        return;
    std::uint32_t& ref = textRef(r, f);
    // The copy is made before the old text goes: `utf8` may view the old text itself.
    const std::uint32_t fresh = utf8 ? m_texts.add(*utf8) : TextPool::kNull;
    m_texts.release(std::exchange(ref, fresh));
}

void RecordStore::setImagePosition(NodeDataRecord& r, NodeImage::Slot slot, std::int16_t position)
{
    // -1 is what a missing side record already reads as, so nothing needs to be made for it.
    if (position == -1 && !r.extras)
        return;
    extras(r).positions[slot] = position;
}

void RecordStore::setClientData(NodeDataRecord& r, std::unique_ptr<plat::com::Variant> value)
{
    extras(r).clientData = std::move(value);
}

void RecordStore::setClientData(LinkDataRecord& r, std::unique_ptr<plat::com::Variant> value)
{
    if (!r.clientData)
        r.clientData = m_linkClientData.allocate() + 1;
    m_linkClientData.at(r.clientData - 1) = std::move(value);
}

std::uint8_t ColorTable::indexOf(OLE_COLOR colour)
{
    Found& found = m_found[hashOf(colour)];
    // `used` tells a filled entry from a blank one, which would otherwise match colour 0. Colours
    // sharing a hash overwrite each other here, which costs a new search but does not change the
    // answer.
    if (found.used && found.colour == colour)
        return found.index;
    std::uint8_t i = 0;
    while (i < m_count && m_entries[i] != colour)
        ++i;
    if (i == m_count) {
        if (m_count < kCapacity) {
            m_entries[m_count++] = colour;
            m_changed = true;
        } else {
            // With all 245 entries taken, a colour not in the table gets index 244, whatever
            // colour is there.
            i = kCapacity - 1;
        }
    }
    found = {colour, i, true};
    return i;
}

void ColorTable::assign(const OLE_COLOR* colours, std::uint8_t count)
{
    if (count > kCapacity)
        count = kCapacity;
    for (std::uint8_t i = 0; i < count; ++i)
        m_entries[i] = colours[i];
    m_count = count;
    // The remembered indices belong to the replaced entries and would now name other colours.
    m_found.fill(Found{});
}

} // namespace arbrix::internal
