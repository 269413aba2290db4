// SPDX-License-Identifier: MIT
// Reads ARV text into the control an access object is bound to. The reader records why it
// stopped and returns; the access object turns the result into its HRESULT and error
// information.
//
//   ArvReader reader(frame());                       // a bound frame
//   ArvResult r = reader.readHeader(lines);          // nothing in the control changes yet
//   if (r)
//       r = reader.start(ExternalRoot, Flags);       // clears the tree when ExternalRoot is 0
//   if (r)
//       r = reader.readBody(lines);                  // globals, nodes, links, external nodes
//   return reportArvResult(r, frame());
//
// The node records go below a temporary holder node until the links are in place. After a
// complete read the holder goes, the edits are committed, and records no link reached (the
// orphans, gone with the holder) are reported through the ErrorReading event (125), which never
// stops the read. A read that fails after start() removes the holder and commits what was added
// until then, without the event.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "access/arv/linestream.h"
#include "access/frame/accessframe.h"
#include "arbrix/datatext.h"
#include "arbrix/graphbulk.h"
#include "platform/com/errorinfo.h"
#include "platform/mem/growarray.h"

namespace araccess {

// Why a read stopped.
enum class ArvStatus {
    Ok,             // every line was read
    NoHeader,       // 121: the first line does not begin with "ARV=1.0"
    MissingSection, // 121: the data ends before "[nodes]", "[links]" or "[externalnodes]"
    UnknownKey,     // 122: a global line has a key the format does not know
    BadLink,        // 123: a link record names a node index no record has
    ReadFailed,     // 126: the line stream failed
    BadNodeIndex,   // 127: an external-node record names a node index no record has
    ControlFailed,  // a call of the control failed; its HRESULT and error information stand
};

struct ArvResult {
    ArvStatus status = ArvStatus::Ok;
    // The 1-based line at which the read stopped; 0 before the first line.
    std::size_t line = 0;
    // What the message names: the key (122), the record as written (123), the stream's error
    // code (126).
    std::string detail;
    // ReadFailed: the stream refused a line too long for a tree (the file is too large or
    // damaged); `detail` is then the stream's code for it.
    bool tooLarge = false;
    // ControlFailed: the control's result and the error information it raised.
    HRESULT controlResult = S_OK;
    std::optional<plat::com::ErrorRecord> controlError;

    explicit operator bool() const { return status == ArvStatus::Ok; }
    // The message id of the status; 0 for Ok and ControlFailed.
    LONG messageId() const;
};

// The fixed text of a status (for logs and tests).
const char* arvStatusText(ArvStatus status);

// S_OK for a read that succeeded; else the result's HRESULT with its error information: the
// control's own for ControlFailed, the frame's message otherwise.
HRESULT reportArvResult(const ArvResult& result, const AccessFrame& frame);

class ArvReader {
public:
    // `frame` must stay bound while the reader runs; it fires the events and receives
    // BaseContentURL.
    explicit ArvReader(AccessFrame& frame);

    // Reads the first line, which must begin with "ARV=1.0".
    ArvResult readHeader(LineStream& lines);
    // Fixes where the tree goes. ExternalRoot 0: the whole tree, the graph cleared first and
    // flag bits 0 and 1 ignored. Otherwise below ExternalRoot, or below a new child of it when
    // flag bit 1 is set (its link takes the colour, style and thickness of the link above
    // ExternalRoot where that one does not follow the defaults).
    ArvResult start(NodeId externalRoot, LONG flags);
    // Reads the rest: global lines (flag bit 0 keeps all but the colour map and base URL),
    // [nodes], [links], [externalnodes]; then the epilogue described above.
    ArvResult readBody(LineStream& lines);

    // Ends a read that failed after start() outside readBody (a container whose records are
    // damaged, say): removes the holder node if there is one and commits what was added.
    void abandon();

    NodeId readRoot() const { return m_readRoot; }
    // The records no link reached in the last complete read.
    LONG orphanCount() const { return m_orphans; }

private:
    // The next line to apply; an empty line at the very end of the data is no record.
    LineStream::Status nextLine(LineStream& lines, std::string_view& line);
    ArvResult fail(ArvStatus status, std::string detail = {});
    ArvResult controlFailed(HRESULT h);
    ArvResult readFailed(const LineStream& lines);
    ArvResult readSections(LineStream& lines);
    ArvResult finish();
    HRESULT discardUnreached();

    ArvResult applyGlobal(std::string_view line);
    void applyLayout(std::string_view value);
    void applyPaint(std::string_view value);
    void applyDefaults(std::string_view value);
    void applyFont(std::string_view value, bool caption);
    void applyColourMap(std::string_view value);
    // A record's line: false, with `stop` set to why, where the read stops. A result is only
    // made then: making one per record costs more than most records.
    bool applyNode(std::string_view line, ArvResult& stop);
    bool applyLink(std::string_view line, ArvResult& stop);
    bool applyExternalNode(std::string_view line, ArvResult& stop);
    void applyImage(NodeId node, std::string_view field, bool thumbnail);
    bool colourAt(std::string_view field, OLE_COLOR& colour) const;
    bool nodeAt(std::string_view field, NodeId& node) const;

    AccessFrame& m_frame;
    const ControlBinding& m_c;
    NodeId m_readRoot = 0;
    bool m_keepGlobals = false;
    NodeId m_holder = 0;
    // The graph's way of making records with no parent; without it every record hangs under
    // the holder until its links are in place.
    plat::com::ComPtr<arbrix::IArGraphBulk> m_bulk;
    // The node of each record by its index, in a file's order; a large read fills it without
    // copying it as it grows.
    plat::mem::GrowArray<NodeId> m_nodes;
    std::vector<OLE_COLOR> m_colours;
    std::size_t m_line = 0;
    std::string_view m_peeked;
    bool m_hasPeeked = false;
    LineStream::Status m_peekedStatus = LineStream::Status::End;
    LONG m_orphans = 0;
    // The node data's way of taking a text as the UTF-8 bytes read; null: the puts of UTF-16.
    plat::com::ComPtr<arbrix::IArDataText> m_texts;
};

} // namespace araccess
