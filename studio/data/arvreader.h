// SPDX-License-Identifier: MIT
// The snapshot reader: builds the subtree that a snapshot text describes under a node of the
// control, with fresh node ids (a paste) or with the ids the text names (undo), and hands the
// ids of a snapshot back to the graph.
//
//   CArvReader reader(document);
//   reader.setKeptIds(true);                  // ids as written, each one reserved
//   reader.setReserve(true);
//   reader.ReadFromStream(stream, target);    // throws CQMMemException
//
// The whole text is read and checked before the control is touched, so a text with a fault
// changes nothing; a control call that fails later is undone (links, surrogate nodes, created
// nodes, the target's fields and the use counts) before the exception leaves. With target 0 the
// tree is cleared first and its fresh root stays.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arbrix/arx.h"
#include "arbrix/data.h"
#include "arbrix/databulk.h"
#include "arbrix/datatext.h"
#include "arbrix/graph.h"
#include "platform/com/comptr.h"
#include "platform/com/stream.h"
#include "platform/ole/dataobject.h"
#include "studio/data/arvsnapshot.h"

namespace qm::studio {

// What the reader needs of the document: its control, its use counts of colours and images, and
// its listening to the graph's events.
class ArvReaderDocument {
public:
    virtual ~ArvReaderDocument() = default;
    // The document's control (null when it has none).
    virtual arbrix::IArX* arvControl() = 0;
    virtual void arvUseColor(OLE_COLOR color) = 0;
    virtual void arvReleaseColor(OLE_COLOR color) = 0;
    // One more use of the image under `key` (mapped first when the document maps pasted keys),
    // its picture made when needed; the key the node is to carry.
    virtual std::u16string arvUseImage(const std::u16string& key) = 0;
    // One use less of the image under `key`, its picture removed with its last use.
    virtual void arvReleaseImage(const std::u16string& key) = 0;
    // Stops and starts listening to the graph's events (starting again while listening is a
    // no-op).
    virtual void arvUnadviseGraph() = 0;
    virtual void arvAdviseGraph() = 0;
};

class CArvReader {
public:
    explicit CArvReader(ArvReaderDocument* document)
        : m_document(document)
    {}
    virtual ~CArvReader() = default;
    CArvReader(const CArvReader&) = delete;
    CArvReader& operator=(const CArvReader&) = delete;

    // Node ids in the text are graph ids to re-create as they are.
    void setKeptIds(bool kept) { m_keptIds = kept; }
    // ReserveNodeId for every node the read fills or creates, in record order.
    void setReserve(bool reserve) { m_reserve = reserve; }

    // Reads the snapshot at the stream's position under `target` (0: clears the tree and fills
    // its new root): parse, check, apply. Throws CQMMemException with a SnapshotFault, else the
    // low 16 bits of a failed control call.
    void ReadFromStream(IStream* stream, arbrix::NodeId target);
    // Releases the id of every node record (ReleaseNodeId); nothing else is read or changed.
    void ReleaseNodeIds(IStream* stream);

    // A record: the raw (escaped) comma-separated fields of its line, viewed in the text its
    // snapshot holds, found where they are read rather than listed for every line up front.
    class Record {
    public:
        Record() = default;
        explicit Record(std::u16string_view line)
            : m_line(line)
        {}
        std::u16string_view line() const { return m_line; }
        // How many fields the line has.
        std::size_t size() const;
        // Field `i` (below size()).
        std::u16string_view operator[](std::size_t i) const;
        std::u16string_view front() const { return (*this)[0]; }

    private:
        std::u16string_view m_line;
    };

    // A parsed text. Its records view the text the snapshot holds: it moves but is not copied.
    struct Snapshot {
        using Record = CArvReader::Record;
        Snapshot() = default;
        Snapshot(Snapshot&&) = default;
        Snapshot& operator=(Snapshot&&) = default;
        Snapshot(const Snapshot&) = delete;
        Snapshot& operator=(const Snapshot&) = delete;

        std::vector<std::uint32_t> colors;
        std::vector<Record> nodes;
        std::vector<Record> links;
        std::vector<Record> externals;

    private:
        friend class CArvReader;
        // The whole text, its characters decoded; it moves with the records that view it.
        std::unique_ptr<char16_t[]> m_text;
    };
    // Reads and checks the format of the whole text (MissingLine, BadHeader, ExtraSeparator;
    // the low 16 bits of a failed stream read).
    static Snapshot parse(IStream* stream);

private:
    class Apply;

    // The record that defines each id of a snapshot (of records sharing an id, the last one):
    // a table by id where the ids lie close together, as a writer writes them, else pairs
    // sorted by id.
    class RecordIds {
    public:
        void build(const std::vector<Record>& records);
        // The record that defines `id`; -1 when none does.
        std::int64_t find(std::int32_t id) const;

    private:
        std::int32_t m_base = 0;
        std::vector<std::uint32_t> m_table; // by id - m_base: the record + 1, or 0
        std::vector<std::pair<std::int32_t, std::uint32_t>> m_sorted;
    };

    void bind();
    // Every id a link or external record names is known: defined by a node record, or with kept
    // ids standing in the graph (UnknownLinkEnd, UnknownKeptLinkEnd, UnknownExternal). Notes
    // which record defines each id and, with fresh ids, the records at each link's ends.
    void check(const Snapshot& snapshot);
    // Builds the checked snapshot under `target` (0: the cleared tree's root); a failed control
    // call undoes every change before the exception leaves.
    void apply(const Snapshot& snapshot, arbrix::NodeId target);
    // The place in the colour table that a colour index names; none for an index past it.
    std::optional<std::size_t> colorIndex(std::u16string_view field) const;

    ArvReaderDocument* m_document;
    bool m_keptIds = false;
    bool m_reserve = false;
    plat::com::ComPtr<arbrix::IArX> m_arx;
    plat::com::ComPtr<arbrix::IArDataStandard> m_data;
    plat::com::ComPtr<arbrix::IArGraph2> m_graph;
    plat::com::ComPtr<arbrix::IArSurrogateNodes> m_surrogates;
    plat::com::ComPtr<arbrix::IArDataText> m_texts; // null where the node data has no UTF-8 puts
    plat::com::ComPtr<arbrix::IArDataBulk> m_bulk;  // null where it has no puts in one call
    std::vector<std::uint32_t> m_colors;
    RecordIds m_ids;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_linkEnds; // fresh ids: (parent, child)
};

// The document's entry points over a global memory block holding snapshot text (the block stays
// the caller's): read under `node` with kept ids (reserved) or fresh ids; release the ids it lists.
void ReadArvSnapshot(ArvReaderDocument* document, arbrix::NodeId node, HGLOBAL block, bool keptIds);
void ReleaseSnapshotIds(ArvReaderDocument* document, HGLOBAL block);

} // namespace qm::studio
