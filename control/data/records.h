// SPDX-License-Identifier: MIT
// The node data's records: one per node and per link of the graph, made lazily behind the data
// handles the graph keeps, and the colour table every colour attribute indexes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "control/interfaces/bulkmemory.h"
#include "control/interfaces/nodeinfo.h"
#include "platform/com/variant.h"

namespace arbrix::internal {

// The chunks of the node data's tables and texts come from the same mapped blocks as the
// graph's tables (bulkmemory.h): a large tree's memory comes in large pages, mapped in ahead
// of the records that fill it. A chunk is `Bytes` long.
template <std::size_t Bytes>
struct BulkChunkFree {
    void operator()(void* chunk) const { bulkFree(chunk, Bytes); }
};
template <class T, std::size_t Bytes>
using BulkChunk = std::unique_ptr<T[], BulkChunkFree<Bytes>>;

template <class T, std::size_t Bytes>
BulkChunk<T, Bytes> makeBulkChunk()
{
    // Its entries are written before they are read: a chunk needs no construction.
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    void* storage = bulkAllocate(Bytes);
    if (!storage)
        throw std::bad_alloc();
    return BulkChunk<T, Bytes>(static_cast<T*>(storage));
}

// The node texts of a store, kept once per text. A record names a text by a 32-bit reference:
// 0 for "not set", 1 for the empty text, anything else a stored text. Empty texts cost nothing.
//
// Texts of up to kLongText bytes (labels, nearly all of them) lie one after the other in chunks,
// each behind a one- or two-byte length and rounded up to a grain of 4 bytes; the reference is
// the text's grain offset, so a short text costs its bytes and a byte or two, with no pointer
// and no block header. Chunks never move: a view stays valid until its text is released. A
// released place goes on a free list by its number of grains and is taken by the next text of
// that size. A longer text has a heap block of its own, named by a reference with the top bit
// set.
class TextPool {
public:
    static constexpr std::uint32_t kNull = 0;
    static constexpr std::uint32_t kEmpty = 1;

    TextPool() = default;
    TextPool(const TextPool&) = delete;
    TextPool& operator=(const TextPool&) = delete;
    ~TextPool() = default;

    // A reference to a copy of `utf8`; std::bad_alloc when memory (or the 8 GiB of references)
    // ran out.
    std::uint32_t add(std::string_view utf8);
    // Frees a reference made by add (kNull and kEmpty are ignored).
    void release(std::uint32_t ref);
    // The bytes of a reference (empty for kNull, kEmpty and a released reference whose place
    // was not taken again).
    std::string_view view(std::uint32_t ref) const;

    static constexpr std::size_t kLongText = 1024;

private:
    static constexpr std::size_t kGrain = 4;
    static constexpr unsigned kChunkShift = 14; // grains per chunk: 64 KiB chunks
    static constexpr std::uint32_t kChunkGrains = std::uint32_t(1) << kChunkShift;
    static constexpr std::uint32_t kLongBit = 0x80000000u;
    // The first grain offset: 0 and 1 are kNull and kEmpty.
    static constexpr std::uint32_t kFirst = 2;

    char* at(std::uint32_t grain) const
    {
        return m_chunks[grain >> kChunkShift].get() + (grain & (kChunkGrains - 1)) * kGrain;
    }
    std::uint32_t allocate(std::uint32_t grains);

    struct LongText {
        std::unique_ptr<char[]> bytes;
        std::uint32_t size = 0;
    };

    static constexpr std::size_t kChunkBytes = std::size_t(kChunkGrains) * kGrain;
    std::vector<BulkChunk<char, kChunkBytes>> m_chunks;
    std::uint32_t m_top = kFirst; // the next grain never handed out
    // Free places by their number of grains. A free place's first byte is kFreeMark, which
    // no length byte is, so a second release of it is seen and ignored.
    static constexpr unsigned char kFreeMark = 0xFF;
    std::vector<std::vector<std::uint32_t>> m_free;
    std::vector<LongText> m_long;
    std::vector<std::uint32_t> m_freeLong;
};

// The four images of a node, by their place in NodeExtras::positions.
struct NodeImage {
    enum Slot { Expanded = 0, Selected = 1, Icon = 2, Thumbnail = 3 };
};

// The parts of a node that few nodes have: its tool tip, second text and tag, the positions of
// its four images in the image collection (-1: none) and its client data. A node has one from
// the first put of any of them.
struct NodeExtras {
    std::array<std::uint32_t, 3> texts{}; // TextPool references of ToolTip, Text2 and Tag
    std::array<std::int16_t, 4> positions{-1, -1, -1, -1};
    std::unique_ptr<plat::com::Variant> clientData;
};

// Node flag bits.
inline constexpr std::uint16_t kNodeGlobalFill = 0x0001;
inline constexpr std::uint16_t kNodeGlobalText = 0x0002;
inline constexpr std::uint16_t kNodeGlobalQuantity = 0x0004;
inline constexpr std::uint16_t kNodeGlobalMask = 0x0007;
inline constexpr std::uint16_t kNodeTopOrder = 0x0010;
inline constexpr std::uint16_t kNodeHasThumbnail = 0x0040;
inline constexpr std::uint16_t kNodeHasIcon = 0x0080;
inline constexpr std::uint16_t kNodeIconByKey = 0x1000;
inline constexpr std::uint16_t kNodeExpandedByKey = 0x2000;
inline constexpr std::uint16_t kNodeSelectedByKey = 0x4000;
inline constexpr std::uint16_t kNodeThumbnailByKey = 0x8000;
// The bits the painter reads: top order, thumbnail, icon.
inline constexpr std::uint16_t kNodeStyleBits = 0x00D0;

// Link flag bits.
inline constexpr std::uint8_t kLinkGlobalColour = 0x08;
inline constexpr std::uint8_t kLinkGlobalStyle = 0x10;
inline constexpr std::uint8_t kLinkGlobalThickness = 0x20;
inline constexpr std::uint8_t kLinkGlobalMask = 0x38;

// The four texts of a node.
enum class TextField { ToolTip = 0, Text = 1, Text2 = 2, Tag = 3 };

struct NodeDataRecord {
    std::uint32_t text = 0;   // the TextPool reference of Text
    std::uint32_t extras = 0; // 1 + the index of the node's NodeExtras, 0 for none
    float quantity = 0.0f;    // always within [0, 1]
    std::uint16_t flags = kNodeGlobalMask;
    std::uint8_t fillColour = 0; // colour table indices
    std::uint8_t quantityColour = 0;
    std::uint8_t textColour = 0;
};

struct LinkDataRecord {
    std::uint32_t style = 0;
    std::uint32_t clientData = 0; // 1 + the index of the link's client data, 0 for none
    std::uint8_t flags = kLinkGlobalMask;
    std::uint8_t colour = 0;
    std::uint8_t thickness = 1;
};

// The records are counted in the memory budget of a node (graph plus node data).
static_assert(sizeof(NodeDataRecord) <= 20);
static_assert(sizeof(LinkDataRecord) <= 12);

// Records of one kind in chunks, so that growing never moves a record and never holds much
// more than it uses; freed records are reused first.
template <class Record>
class RecordPool {
public:
    std::uint32_t allocate()
    {
        if (!m_free.empty()) {
            std::uint32_t i = m_free.back();
            m_free.pop_back();
            return i;
        }
        if (m_size % kChunk == 0) {
            // The chunk is built whole at once, on pages mapped in already.
            void* storage = bulkAllocate(sizeof(Record) * kChunk);
            if (!storage)
                throw std::bad_alloc();
            std::uninitialized_value_construct_n(static_cast<Record*>(storage), kChunk);
            m_chunks.emplace_back(static_cast<Record*>(storage));
        }
        return m_size++;
    }
    void release(std::uint32_t i)
    {
        at(i) = Record();
        m_free.push_back(i);
    }
    Record& at(std::uint32_t i) { return m_chunks[i / kChunk][i % kChunk]; }
    const Record& at(std::uint32_t i) const { return m_chunks[i / kChunk][i % kChunk]; }
    void clear()
    {
        m_chunks.clear();
        m_free.clear();
        m_size = 0;
    }
    std::uint32_t liveCount() const { return m_size - static_cast<std::uint32_t>(m_free.size()); }

private:
    static constexpr std::uint32_t kChunk = 4096;
    struct ChunkDeleter {
        void operator()(Record* chunk) const
        {
            std::destroy_n(chunk, kChunk);
            bulkFree(chunk, sizeof(Record) * kChunk);
        }
    };
    std::vector<std::unique_ptr<Record[], ChunkDeleter>> m_chunks;
    std::vector<std::uint32_t> m_free;
    std::uint32_t m_size = 0;
};

// The data handles the graph keeps: a handle is 1 + the index of a slot, which says whether a
// record was made yet and of which kind. Records are made on the first lookup. The parts few
// nodes and links have live in side tables the records name by index: reach them through the
// store.
class RecordStore {
public:
    enum class Kind : std::uint32_t { None = 0, Node = 1, Link = 2, Free = 3 };

    // A new empty handle.
    NodeInfoHandle createHandle();
    // Frees the handle and its record; 0 and unknown handles are ignored.
    void deleteHandle(NodeInfoHandle h);
    // The handle's node record, made with the defaults when the handle has none yet; nullptr for
    // an unknown handle. A handle that already holds a link record answers nullptr too.
    // The record found last of each kind is kept at hand: a reader puts several values on the
    // record it has just made, and a lookup by handle costs a few misses in a large tree.
    NodeDataRecord* node(NodeInfoHandle h)
    {
        return h != 0 && h == m_lastNode.handle ? m_lastNode.record : findNode(h);
    }
    LinkDataRecord* link(NodeInfoHandle h)
    {
        return h != 0 && h == m_lastLink.handle ? m_lastLink.record : findLink(h);
    }
    // The handle's kind (Free for an unknown handle).
    Kind kind(NodeInfoHandle h) const;

    // A node's text: nullopt when it is not set. The view holds until the text is replaced.
    std::optional<std::string_view> text(const NodeDataRecord& r, TextField f) const;
    // Replaces a node's text; null `utf8` makes it "not set".
    void setText(NodeDataRecord& r, TextField f, const std::string_view* utf8);

    // A node's image position in `slot` (-1: none).
    std::int16_t imagePosition(const NodeDataRecord& r, NodeImage::Slot slot) const
    {
        return r.extras ? m_extras.at(r.extras - 1).positions[slot] : std::int16_t(-1);
    }
    void setImagePosition(NodeDataRecord& r, NodeImage::Slot slot, std::int16_t position);
    // A node's or a link's client data; nullptr when it was never put.
    const plat::com::Variant* clientData(const NodeDataRecord& r) const
    {
        return r.extras ? m_extras.at(r.extras - 1).clientData.get() : nullptr;
    }
    const plat::com::Variant* clientData(const LinkDataRecord& r) const
    {
        return r.clientData ? m_linkClientData.at(r.clientData - 1).get() : nullptr;
    }
    void setClientData(NodeDataRecord& r, std::unique_ptr<plat::com::Variant> value);
    void setClientData(LinkDataRecord& r, std::unique_ptr<plat::com::Variant> value);

private:
    // The kind in the top two bits, the record index (or, when free, the next free slot + 1)
    // below.
    struct Slot {
        std::uint32_t bits = 0;
        Kind kind() const { return Kind(bits >> 30); }
        std::uint32_t index() const { return bits & 0x3FFFFFFFu; }
        void set(Kind k, std::uint32_t i) { bits = (std::uint32_t(k) << 30) | i; }
    };
    Slot* slot(NodeInfoHandle h);
    NodeDataRecord* findNode(NodeInfoHandle h);
    LinkDataRecord* findLink(NodeInfoHandle h);
    // A handle and its record, valid until the handle is deleted (records never move).
    template <class Record>
    struct Found {
        NodeInfoHandle handle = 0;
        Record* record = nullptr;
    };
    Found<NodeDataRecord> m_lastNode;
    Found<LinkDataRecord> m_lastLink;
    NodeExtras& extras(NodeDataRecord& r);
    std::uint32_t& textRef(NodeDataRecord& r, TextField f);

    TextPool m_texts;
    // Slots in chunks that never move: a large tree's table grows without copying itself
    // and without holding the old table beside the new one while it does.
    static constexpr unsigned kSlotShift = 14;
    static constexpr std::uint32_t kSlotChunk = std::uint32_t(1) << kSlotShift;
    Slot& slotAt(std::uint32_t index)
    {
        return m_slots[index >> kSlotShift][index & (kSlotChunk - 1)];
    }
    const Slot& slotAt(std::uint32_t index) const
    {
        return m_slots[index >> kSlotShift][index & (kSlotChunk - 1)];
    }
    static constexpr std::size_t kSlotChunkBytes = sizeof(Slot) * kSlotChunk;
    std::vector<BulkChunk<Slot, kSlotChunkBytes>> m_slots;
    std::uint32_t m_slotCount = 0;
    std::uint32_t m_freeHead = 0; // first free slot + 1, 0 for none
    RecordPool<NodeDataRecord> m_nodes;
    RecordPool<LinkDataRecord> m_links;
    RecordPool<NodeExtras> m_extras;
    RecordPool<std::unique_ptr<plat::com::Variant>> m_linkClientData;
};

// Up to 245 palette-relative colours; every colour attribute is an index into it.
class ColorTable {
public:
    static constexpr std::uint8_t kCapacity = 245;

    // The index of `colour`: the first equal entry, else a new one; when the table is full,
    // the last index.
    std::uint8_t indexOf(OLE_COLOR colour);
    OLE_COLOR at(std::uint8_t i) const { return m_entries[i]; }
    std::uint8_t count() const { return m_count; }
    bool changed() const { return m_changed; }
    void setChanged(bool c) { m_changed = c; }
    const OLE_COLOR* entries() const { return m_entries.data(); }
    // Replaces the entries (count at most kCapacity).
    void assign(const OLE_COLOR* colours, std::uint8_t count);

private:
    // A file or a tree names few colours many times: the answer each colour last had, by a hash
    // of the colour. Entries are only ever added at the end, and a full table takes none, so an
    // answer stays right until assign() replaces the entries.
    struct Found {
        OLE_COLOR colour = 0;
        std::uint8_t index = 0;
        bool used = false;
    };
    static std::size_t hashOf(OLE_COLOR colour)
    {
        return static_cast<std::uint32_t>(colour * 2654435761u) >> 22;
    }

    std::array<OLE_COLOR, kCapacity> m_entries{};
    std::array<Found, 1024> m_found{};
    std::uint8_t m_count = 0;
    bool m_changed = true;
};

} // namespace arbrix::internal
