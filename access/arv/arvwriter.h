// SPDX-License-Identifier: MIT
// Writes the tree of the control an access object is bound to, or one subtree of it, as ARV
// text. The text is built in memory as UTF-8; the caller chooses the bytes (encodeAnsi,
// encodeUnicode) and where they go.
//
//   ArvWriter writer(frame());
//   if (HRESULT h = writer.prepare(ExternalRoot, Flags); FAILED(h))
//       return h;                           // a failing call of the control, as it failed
//   for (NodeId node : writer.nodes())      // the subtree, breadth first, each node once
//       ...;
//   std::string text;
//   if (HRESULT h = writer.writeText(text); FAILED(h))
//       return h;
//   ...write the text, put the file in place...
//   return writer.removeSubtree();          // only when Flags asked for it
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "access/frame/accessframe.h"
#include "arbrix/databulk.h"

namespace araccess {

class ArvWriter {
public:
    // `frame` must stay bound while the writer runs; its BaseContentURL goes into the text.
    explicit ArvWriter(const AccessFrame& frame);

    // Fixes the write root (the graph's root when ExternalRoot is 0, which also drops flag bit
    // 0: the whole tree is never emptied), walks the subtree breadth first and gathers the
    // colours its nodes and links use. A failing child enumeration is answered as it failed.
    HRESULT prepare(NodeId externalRoot, LONG flags);
    NodeId writeRoot() const { return m_root; }
    bool removesSubtree() const { return m_remove; }
    // The subtree's nodes in the order of their records: breadth first, each node once.
    const std::vector<NodeId>& nodes() const { return m_nodes; }

    // Appends the ARV text, from the header line on, as UTF-8 with CR LF line ends. A failing
    // call of the control ends it with that call's result (what was appended stays).
    HRESULT writeText(std::string& out);
    // The same text in pieces: whenever `out` holds at least `piece` bytes after a line,
    // `flush` is handed `out` (whole lines only; it may take the bytes, swapping in another
    // buffer) and `out` is emptied; the rest stays in `out`.
    using TextSink = std::function<void(std::string&)>;
    HRESULT writeText(std::string& out, const TextSink& flush, std::size_t piece);
    // When prepare() kept flag bit 0: removes the descendants of each child of the write root
    // and commits. S_OK when there is nothing to do.
    HRESULT removeSubtree();

private:
    // Record positions of the written nodes by node id: a table for the ids a graph hands out,
    // which run from 1 without large gaps, and a map for any other.
    class NodeIndex {
    public:
        void clear();
        // Makes the table cover the ids below `ids`.
        void reserve(std::size_t ids);
        // False when `id` has a position already.
        bool add(NodeId id, LONG position);
        // The position of `id`, -1 when it has none.
        LONG find(NodeId id) const;

    private:
        std::vector<LONG> m_table; // by id, -1 for none
        std::unordered_map<NodeId, LONG> m_others;
    };

    void afterLine(std::string& out);
    void gatherColours(NodeId node, NodeId parent);
    void gatherColoursBulk(NodeId node, NodeId parent);
    void addColour(OLE_COLOR colour);
    void appendColourIndex(std::string& out, OLE_COLOR colour) const;
    HRESULT writeGlobals(std::string& out);
    HRESULT writeFont(std::string& out, std::string_view key, IFontDisp* disp);
    HRESULT writeNode(std::string& out, NodeId node);
    HRESULT writeNodeBulk(std::string& out, NodeId node);
    HRESULT writeLinks(std::string& out);
    HRESULT writeExternalNodes(std::string& out);

    const AccessFrame& m_frame;
    const ControlBinding& m_c;
    NodeId m_root = 0;
    bool m_remove = false;
    std::vector<NodeId> m_nodes;
    NodeIndex m_index;
    // The node data's bulk reads, where the data component offers them (set by prepare).
    plat::com::ComPtr<arbrix::IArDataBulk> m_bulk;
    const TextSink* m_flush = nullptr; // set while a piecewise writeText runs
    std::size_t m_piece = 0;
    std::vector<OLE_COLOR> m_colours;
    std::unordered_map<OLE_COLOR, LONG> m_colourIndex;
};

// True for "UTF-16" in any letter case.
bool isUnicodeEncoding(const plat::com::Bstr& charEncoding);
// The text in the ANSI code page; `lost` counts the characters it cannot hold (each written "?").
std::string encodeAnsi(std::string_view utf8, std::size_t& lost);
// The text as UTF-16LE after the byte-order mark FF FE.
std::string encodeUnicode(std::string_view utf8);

} // namespace araccess
