// SPDX-License-Identifier: MIT
// The node data's records: one per node and per link of the graph, made lazily behind the data
// handles the graph keeps, and the colour table every colour attribute indexes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "control/interfaces/nodeinfo.h"
#include "control/interfaces/prefault.h"
#include "platform/com/variant.h"

namespace arbrix::internal {

// The node texts of a store, kept once per text. A record names a text by a 32-bit reference:
// 0 for "not set", 1 for the empty text, anything else a pooled text. Empty texts cost nothing.
class TextPool {
public:
    static constexpr std::uint32_t kNull = 0;
    static constexpr std::uint32_t kEmpty = 1;

    TextPool() = default;
    TextPool(const TextPool&) = delete;
    TextPool& operator=(const TextPool&) = delete;
    ~TextPool();

    // A reference to a copy of `utf8`.
    std::uint32_t add(std::string_view utf8);
    // Frees a reference made by add (kNull and kEmpty are ignored).
    void release(std::uint32_t ref);
    // The bytes of a reference (empty for kNull and kEmpty).
    std::string_view view(std::uint32_t ref) const;

private:
    // A text's block holds its UTF-8 length, the bytes and a zero. Blocks of up to 64 bytes
    // (texts of up to 59 bytes: labels, nearly all of them) are carved from chunks, one free
    // list per multiple of 8 bytes; a longer text has a heap block of its own.
    static constexpr std::size_t kGrain = 8;
    static constexpr std::size_t kPooledBlock = 64;
    struct SizeClass {
        std::vector<std::unique_ptr<char[]>> chunks;
        std::size_t chunkBlocks = 0; // blocks in the last chunk
        std::size_t used = 0;        // blocks of the last chunk handed out at least once
        char* free = nullptr;        // released blocks, each holding the next one's address
    };
    static std::size_t blockSize(std::uint32_t length) { return sizeof length + length + 1; }
    char* allocateBlock(std::size_t size);
    void releaseBlock(char* block);

    std::array<SizeClass, kPooledBlock / kGrain> m_classes;
    std::vector<char*> m_texts; // null when free
    std::vector<std::uint32_t> m_free;
};

// Positions of a node's four images in the image collection (-1: none) and its client data.
struct NodeImageBlock {
    enum Slot { Expanded = 0, Selected = 1, Icon = 2, Thumbnail = 3 };
    std::array<std::int16_t, 4> positions{-1, -1, -1, -1};
    std::unique_ptr<plat::com::Variant> clientData;
};

// Node flag bits.
inline constexpr std::uint32_t kNodeGlobalFill = 0x0001;
inline constexpr std::uint32_t kNodeGlobalText = 0x0002;
inline constexpr std::uint32_t kNodeGlobalQuantity = 0x0004;
inline constexpr std::uint32_t kNodeGlobalMask = 0x0007;
inline constexpr std::uint32_t kNodeTopOrder = 0x0010;
inline constexpr std::uint32_t kNodeHasThumbnail = 0x0040;
inline constexpr std::uint32_t kNodeHasIcon = 0x0080;
inline constexpr std::uint32_t kNodeIconByKey = 0x1000;
inline constexpr std::uint32_t kNodeExpandedByKey = 0x2000;
inline constexpr std::uint32_t kNodeSelectedByKey = 0x4000;
inline constexpr std::uint32_t kNodeThumbnailByKey = 0x8000;
// The bits the painter reads: top order, thumbnail, icon.
inline constexpr std::uint32_t kNodeStyleBits = 0x00D0;

// Link flag bits.
inline constexpr std::uint32_t kLinkGlobalColour = 0x08;
inline constexpr std::uint32_t kLinkGlobalStyle = 0x10;
inline constexpr std::uint32_t kLinkGlobalThickness = 0x20;
inline constexpr std::uint32_t kLinkGlobalMask = 0x38;

// The four texts of a node, by their place in NodeDataRecord::texts.
enum class TextField { ToolTip = 0, Text = 1, Text2 = 2, Tag = 3 };

struct NodeDataRecord {
    std::unique_ptr<NodeImageBlock> images; // made by the first image or client-data put
    std::array<std::uint32_t, 4> texts{};   // TextPool references, by TextField
    std::uint32_t flags = kNodeGlobalMask;
    float quantity = 0.0f;       // always within [0, 1]
    std::uint8_t fillColour = 0; // colour table indices
    std::uint8_t quantityColour = 0;
    std::uint8_t textColour = 0;
};

struct LinkDataRecord {
    std::unique_ptr<plat::com::Variant> clientData;
    std::uint32_t style = 0;
    std::uint8_t flags = kLinkGlobalMask;
    std::uint8_t colour = 0;
    std::uint8_t thickness = 1;
};

// The records are counted in the memory budget of a node (graph plus node data).
static_assert(sizeof(NodeDataRecord) <= 40);
static_assert(sizeof(LinkDataRecord) <= 16);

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
            // The chunk is built whole at once: its pages are mapped in first, in one go.
            auto* storage = static_cast<Record*>(::operator new[](sizeof(Record) * kChunk));
            prefault(storage, sizeof(Record) * kChunk);
            std::uninitialized_value_construct_n(storage, kChunk);
            m_chunks.emplace_back(storage);
        }
        return m_size++;
    }
    void release(std::uint32_t i)
    {
        at(i) = Record();
        m_free.push_back(i);
    }
    Record& at(std::uint32_t i) { return m_chunks[i / kChunk][i % kChunk]; }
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
            ::operator delete[](chunk);
        }
    };
    std::vector<std::unique_ptr<Record[], ChunkDeleter>> m_chunks;
    std::vector<std::uint32_t> m_free;
    std::uint32_t m_size = 0;
};

// The data handles the graph keeps: a handle is 1 + the index of a slot, which says whether a
// record was made yet and of which kind. Records are made on the first lookup.
class RecordStore {
public:
    enum class Kind : std::uint32_t { None = 0, Node = 1, Link = 2, Free = 3 };

    // A new empty handle.
    NodeInfoHandle createHandle();
    // Frees the handle and its record; 0 and unknown handles are ignored.
    void deleteHandle(NodeInfoHandle h);
    // The handle's node record, made with the defaults when the handle has none yet; nullptr for
    // an unknown handle. A handle that already holds a link record answers nullptr too.
    NodeDataRecord* node(NodeInfoHandle h);
    LinkDataRecord* link(NodeInfoHandle h);
    // The handle's kind (Free for an unknown handle).
    Kind kind(NodeInfoHandle h) const;

    // A node's text: nullopt when it is not set.
    std::optional<std::string_view> text(const NodeDataRecord& r, TextField f) const;
    // Replaces a node's text; null `utf8` makes it "not set".
    void setText(NodeDataRecord& r, TextField f, const std::string_view* utf8);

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

    TextPool m_texts;
    std::vector<Slot> m_slots;
    std::uint32_t m_freeHead = 0; // first free slot + 1, 0 for none
    RecordPool<NodeDataRecord> m_nodes;
    RecordPool<LinkDataRecord> m_links;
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
    std::array<OLE_COLOR, kCapacity> m_entries{};
    std::uint8_t m_count = 0;
    bool m_changed = true;
};

} // namespace arbrix::internal
