// SPDX-License-Identifier: MIT
// The snapshot writer: one subtree of the document's control as snapshot text (arvsnapshot.h).
//
//   CArvWriter writer;
//   writer.m_reserve = TRUE;                       // keep the written nodes' ids out of reuse
//   writer.WriteToStream(stream, document, node);  // node 0: the whole tree
//
//   HGLOBAL block = WriteArvSnapshot(document, node, false); // the caller frees the block
//
// The text is Windows-1252 unless one of its characters needs UTF-16; then the whole snapshot is
// UTF-16LE after FF FE. Only the written nodes' surrogate entries are listed. Failures throw:
// CQMMemException for an unusable stream or a failed walk of the graph, plat::appfw::ComError for
// the other control calls; nothing is written then.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "arbrix/arx.h"
#include "arbrix/collections.h"
#include "arbrix/data.h"
#include "arbrix/databulk.h"
#include "arbrix/graph.h"
#include "arbrix/images.h"
#include "arbrix/painter.h"
#include "platform/com/comptr.h"
#include "platform/com/stream.h"
#include "platform/com/variant.h"
#include "platform/ole/dataobject.h"
#include "studio/data/arvsnapshot.h"

namespace qm::studio {

class TextStream;

// A value as snapshot text writes it: empty for none and when it cannot be converted to text.
std::u16string variantText(const plat::com::Variant& value);

// What the writer needs of the document: its control and the collection of the images that a
// clipboard copy in progress carries.
class SnapshotDocument {
public:
    virtual ~SnapshotDocument() = default;
    // The document's control; null when there is none.
    virtual arbrix::IArX* SnapshotControl() = 0;
    // Adds the image stored under `key` to the clipboard copy in progress; nothing without one.
    virtual void AddImageForKey(std::u16string_view key) = 0;
};

class CArvWriter {
public:
    CArvWriter() = default;
    virtual ~CArvWriter();
    CArvWriter(const CArvWriter&) = delete;
    CArvWriter& operator=(const CArvWriter&) = delete;

    // Writes the subtree of `subtreeRoot` (0: the graph's root) at the stream's position.
    void WriteToStream(IStream* stream, SnapshotDocument& document, arbrix::NodeId subtreeRoot);

    // The nodes whose records the last write made, in record order.
    const std::vector<arbrix::NodeId>& writtenNodes() const { return m_written; }

    BOOL m_reserve = FALSE; // ReserveNodeId for every node written
    std::string m_encoding; // "UTF-16" forces UTF-16; otherwise chosen by the text
    std::u16string_view m_lineEnd = arv::kLineEnd;

private:
    // The text as it is written: the bytes of the code page while each of its characters has
    // one, and from the first that has none the whole text in UTF-16. Most snapshots then never
    // hold a second copy of themselves.
    class Text {
    public:
        Text& operator+=(char16_t c)
        {
            if (!m_wide && c < 0x80) {
                if (m_size == m_ready)
                    grow(1);
                m_bytes[m_size++] = static_cast<char>(c);
            } else {
                *this += std::u16string_view(&c, 1);
            }
            return *this;
        }
        Text& operator+=(std::u16string_view text);
        // ASCII bytes as they stand: digits, and texts that need no escape nor conversion.
        void appendAscii(const char* bytes, std::size_t n)
        {
            if (m_wide) {
                m_utf16.append(bytes, bytes + n);
                return;
            }
            if (m_ready - m_size < n)
                grow(n);
            // Pieces are short: a plain loop beats a call to copy them.
            char* to = m_bytes.get() + m_size;
            for (std::size_t i = 0; i < n; ++i)
                to[i] = bytes[i];
            m_size += n;
        }
        void clear();
        void reserve(std::size_t characters);
        // The text's bytes as the snapshot holds them: UTF-16LE (no mark) when `utf16` or when a
        // character needs it, else Windows-1252.
        bool wide() const { return m_wide; }
        void appendEncoded(std::string& out, bool utf16) const;
        // The bytes of a text that is not wide, as they stand (Windows-1252).
        std::string_view narrow() const { return {m_bytes.get(), m_size}; }

    private:
        void grow(std::size_t more);
        void widen();

        bool m_wide = false;
        // The narrow bytes, without the zero fill a std::string's growth would give them. Of the
        // `m_capacity` bytes allocated, the first `m_ready` have their pages mapped in.
        std::unique_ptr<char[]> m_bytes;
        std::size_t m_size = 0;
        std::size_t m_ready = 0;
        std::size_t m_capacity = 0;
        std::u16string m_utf16;
    };

    // What the walk learns of a node, for its record and its links' records.
    struct NodeFacts {
        OLE_COLOR fill = 0;
        OLE_COLOR text = 0;
        OLE_COLOR quantity = 0;
        bool extras = true; // false when the node data says it has no images nor client data
        arbrix::ArNodeValues values; // with the node data's bulk reads: all of them, read once
        std::u16string thumbnail;    // the image keys, empty for none
        std::u16string icon;
    };
    // A link of the subtree. With the node data's bulk reads, the walk has all its values.
    struct LinkFacts {
        arbrix::NodeId child = 0;
        arbrix::LinkId link = 0;
        OLE_COLOR color = 0;
        LONG style = 0;
        LONG thickness = 0;
        bool clientData = true;
    };

    void bind(SnapshotDocument& document);
    // Walks the subtree breadth first, writing each node's record when the walk first meets it
    // and each link's record as the walk passes it, in the order the text lists them.
    void walk(SnapshotDocument& document);
    void registerNode(arbrix::NodeId node, NodeFacts& facts);
    void handKeys(SnapshotDocument& document, arbrix::NodeId node, NodeFacts& facts);
    std::uint32_t colorIndex(OLE_COLOR color);
    void writeNode(arbrix::NodeId node, const NodeFacts& facts);
    void writeLink(arbrix::NodeId parent, const LinkFacts& link);
    void writeExternalNodes();
    // Hands the whole text to the stream at its position, in one block of the text's size.
    HRESULT flush(IStream* stream, TextStream& out);
    void text(std::u16string_view value);  // a text field with its leading comma
    void textUtf8(std::string_view value); // the same from the node data's UTF-8
    void number(std::string_view value);   // a plain piece, ASCII
    void number(std::uint32_t value);
    void number(std::int32_t value);

    plat::com::ComPtr<arbrix::IArX> m_arx;
    plat::com::ComPtr<arbrix::IArDataStandard> m_data;
    plat::com::ComPtr<arbrix::IArDataBulk> m_bulk; // null where the node data has no bulk reads
    plat::com::ComPtr<arbrix::IArPainterStandard> m_painter;
    plat::com::ComPtr<arbrix::IArGraph2> m_graph;
    plat::com::ComPtr<arbrix::IArSurrogateNodes> m_surrogates;
    plat::com::ComPtr<arbrix::IArImages> m_images;

    arbrix::NodeId m_root = 0;
    std::unordered_map<OLE_COLOR, std::uint32_t> m_colors;
    std::vector<OLE_COLOR> m_colorOrder;
    // The written nodes in record order; while a write runs, also the walk's queue.
    std::vector<arbrix::NodeId> m_written;
    // The text in three parts, as the walk fills them: the header with the colour table, which
    // is complete only when the walk ends; the node records; the link records and the rest.
    Text m_head;
    Text m_nodes;
    Text m_links;
    Text* m_out = &m_nodes; // the part being written
};

// The subtree of `node` (0: the whole tree) as snapshot text in a new global block that the
// caller owns; with `reserve` the written nodes' ids are kept out of reuse.
HGLOBAL WriteArvSnapshot(SnapshotDocument& document, arbrix::NodeId node, bool reserve);

} // namespace qm::studio
