// SPDX-License-Identifier: MIT
// The import of a delimited file as a branch under the document's current node: each line a
// node (a relationship tree: a node-id and a parent-id column) or a path of nodes (a level tree:
// up to five level columns), with texts, URL, colours, quantity and images from chosen columns.
// The added branches become one undo step; a log beside the file lists what went wrong.
//
//   CImportComponent importer;
//   importer.Run(doc);        // the wizard, then the import after Finish
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <QString>

#include "hostcommon/logfile.h"
#include "studio/dialogs/importwizard.h"
#include "studio/data/colorpalettes.h"

class QDataStream;

namespace arbrix {
struct IArGraph2;
struct IArDataStandard;
struct IArDataText;
} // namespace arbrix

namespace qm::studio {

class CQuillmapDoc;
class CProgressDlg;
class DelimitedFileReader;

class CImportComponent {
public:
    static constexpr int kSchema = 2;

    CImportComponent();
    ~CImportComponent();
    CImportComponent(const CImportComponent&) = delete;
    CImportComponent& operator=(const CImportComponent&) = delete;

    // Runs the wizard seeded from the settings; after Finish applies its choices to `doc`,
    // imports under the document's current node and stores the choices in the settings.
    // Answers whether Finish was chosen.
    bool Run(CQuillmapDoc& doc);
    // Takes `choices` for the import into `doc`; a choice that differs marks the document
    // modified. The palette's colour names are loaded when its file exists.
    void Apply(CQuillmapDoc& doc, const ImportChoices& choices);
    // Imports the file under the document's current node (see Apply). The file or the log
    // that cannot be opened throws plat::appfw::FileException.
    void Import();

    // Writes (storing) or reads the choices: schema 2, reading schema 1 too.
    void Serialize(QDataStream& ar, bool storing, int schema = kSchema);

    const ImportChoices& choices() const { return m_c; }
    // The log of `importPath`: the path cut before the last "." of its file name, then
    // "Log.log".
    static QString LogPath(const QString& importPath);
    // The lines handled and the warnings logged by the last import.
    int linesHandled() const { return m_lines; }
    int warnings() const { return m_warnings; }
    // Called at every progress update with the lines handled so far (measurements).
    void setUpdateHook(std::function<void(int)> hook) { m_updateHook = std::move(hook); }

private:
    using NodeId = std::int32_t;
    using LinkId = std::int32_t;

    void takeDefaultColors();
    void handleRelationshipLine(const DelimitedFileReader& r);
    void handleLevelLine(const DelimitedFileReader& r);
    // The node imported under `key`, 0 when none.
    NodeId nodeOf(std::string_view key) const;
    NodeId createNode(std::string_view key);
    // A node made for a key first met as a parent or an upper level, with the text of the
    // UTF-8 bytes `text`.
    NodeId createPlaceholder(std::string_view key, std::string_view text);
    // The line's values put on the node of `key` (`node`, or made when 0), its text from the
    // UTF-8 bytes `text`; answers the key's node afterwards, 0 when none could be made.
    NodeId setAttributes(std::string_view key, NodeId node, std::string_view text,
                         const DelimitedFileReader& r);
    // Puts the text property `property` (a dispatch id of the node data) as the text the UTF-8
    // bytes decode to; a failure throws plat::appfw::ComError.
    void putText(NodeId node, long property, std::string_view bytes);
    LinkId linkNodes(NodeId parent, NodeId child, std::string_view parentKey,
                     std::string_view childKey);
    // What the import knows of a node it made, by id (ids are small and dense).
    struct NodeState {
        // The parent the node was moved under from the target; 0 while it hangs there.
        NodeId firstParent = 0;
        // Its entry in m_quantities, -1 when none.
        std::int32_t quantity = -1;
    };
    NodeState& state(NodeId node);
    void colorLink(LinkId link, const DelimitedFileReader& r);
    std::uint32_t parseColor(std::string_view cell, std::uint32_t fallback);
    double readQuantity(std::string_view cell);
    QString imageKey(const QString& cell, bool icon);
    bool reaches(NodeId from, NodeId to) const;
    void applyQuantities();
    void dropBranches(std::int32_t kept);
    void log(const QString& text, bool warning = true);
    void logLine(unsigned id, const std::vector<QString>& args);

    CQuillmapDoc* m_doc = nullptr;
    arbrix::IArGraph2* m_graph = nullptr;
    arbrix::IArDataStandard* m_data = nullptr;
    // The node data's UTF-8 texts, where it offers them (held by Import while it runs).
    arbrix::IArDataText* m_texts = nullptr;
    ImportChoices m_c;
    std::time_t m_lastImport = 0;

    NodeId m_target = 0;
    NodeId m_parentContext = 0;
    std::uint32_t m_fill = 0;
    std::uint32_t m_link = 0;
    std::uint32_t m_quantity = 0;
    std::uint32_t m_text = 0;
    QString m_levelText[5];
    // Each level text as its key holds it, made once when the text changes, not once a line.
    std::string m_levelKey[5];
    // The nodes made, by key, looked up by the line's fields as they stand. A file of a million
    // lines looks every key up once or twice, in no order: the table is one array of 16-byte
    // slots, a key of up to 7 bytes (most ids) lies in its slot, so that a lookup touches one
    // slot, and longer keys' bytes lie end to end beside it; a key costs no allocation of its
    // own.
    class KeyTable {
    public:
        // The node of `key`, 0 when none.
        NodeId find(std::string_view key) const;
        // Starts bringing the slot where `key` is looked up first into the cache, so that a
        // lookup made after other work finds it there.
        void prefetch(std::string_view key) const;
        // Adds `key` for `node` (not 0) unless the key is there already.
        void insert(std::string_view key, NodeId node);
        // Slots for `keys` keys without growing again. The keys' bytes grow as they come: a
        // guess of their length from the first lines runs short where later ids are longer,
        // and the one step of growth past it would double them.
        void reserve(std::size_t keys);
        std::size_t count() const { return m_count; }
        void clear();

    private:
        struct Slot {
            // A key of up to 7 bytes: its bytes, its length in the top byte. A longer key: the
            // top bit set and where its length (4 bytes) and bytes start in m_bytes.
            std::uint64_t word = 0;
            NodeId node = 0; // 0: the slot is free
            std::uint32_t hash = 0;
        };
        // The key's hash and its slot word (for a longer key, the top bit alone).
        static std::uint64_t wordOf(std::string_view key);
        // The slot holding `key`, or the free slot where it would go.
        std::size_t slotOf(std::string_view key, std::uint32_t hash, std::uint64_t word) const;
        void rehash(std::size_t wanted);

        std::string m_bytes;
        std::vector<Slot> m_slots;
        std::size_t m_count = 0;
    };
    KeyTable m_nodes;
    std::vector<NodeState> m_states;
    // Nodes made under the target and not moved off it.
    std::int64_t m_underTarget = 0;
    // Further parents linked (parent << 32 | child); a first parent is in m_states.
    std::unordered_set<std::uint64_t> m_links;
    double m_min = 0;
    double m_max = 0;
    std::vector<std::pair<NodeId, double>> m_quantities;
    std::unordered_map<QString, QString> m_images; // path -> image key, "" when missing
    ColorPalettes m_palettes;
    CLogFile m_log;
    int m_lines = 0;
    int m_warnings = 0;
    bool m_error = false;
    std::function<void(int)> m_updateHook;
};

} // namespace qm::studio
