// SPDX-License-Identifier: MIT
#include "studio/app/importcomponent.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "arbrix/arx.h"
#include "arbrix/data.h"
#include "arbrix/datatext.h"
#include "arbrix/graph.h"
#include "arbrix/graphbulk.h"
#include "hostcommon/comcalls.h"
#include "platform/appfw/application.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/framewnd.h"
#include "platform/appfw/format.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "platform/com/errorinfo.h"
#include "platform/com/variant.h"
#include "platform/shell/launcher.h"
#include "platform/text/utf.h"
#include "studio/app/doc.h"
#include "studio/app/docinternal.h"
#include "studio/data/settings.h"
#include "studio/data/delimitedfilereader.h"
#include "studio/dialogs/progressdlg.h"

namespace qm::studio {

namespace {

using plat::com::Variant;

constexpr std::uint32_t kPaletteMark = 0x02000000;
constexpr double kNoValue = -DBL_MAX;
// Lines handled between two progress updates.
constexpr int kUpdateEvery = 60;
// The progress window handles events (draws, hears Cancel) at most this often: a person sees no
// difference, and an update every 60 lines would otherwise handle them thousands of times.
constexpr std::chrono::milliseconds kEventsEvery{40};
// Once this share of the file is read, the key table is sized for the whole of it: a line names
// about one node of its own, so the lines the file holds at the bytes a line took so far are
// about the keys to come. The table then need not grow (and copy itself) step by step. Lines
// tend to lengthen as a file goes on (ids gain digits), so the guess runs high: a tenth less is
// asked for, lest the table come out twice the size growing it would give.
constexpr int kSampleShare = 16;
constexpr int kSampleLines = 64;
constexpr double kSampleTrust = 0.9;

const QString kCycle = QStringLiteral("Line %d: the link from %s to %s closes a cycle.\n");
const QString kQuantityRead = QStringLiteral("Line %d: the quantity \"%s\" is read as %d.\n");
const QString kQuoteOpen =
    QStringLiteral("Line %d: a quoted field is not closed before the end of the line.\n");

QString text(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Field `column` (1-based, 0 none) of the line: empty past its last field.
std::string_view column(const DelimitedFileReader& r, int column)
{
    return column > 0 ? r.Field(column - 1) : std::string_view();
}

std::uint64_t pairKey(std::int32_t parent, std::int32_t child)
{
    return (std::uint64_t(std::uint32_t(parent)) << 32) | std::uint32_t(child);
}

// The description of the COM error that `e` carries.
QString describe(const plat::appfw::ComError& e)
{
    if (!e.description().empty())
        return QString::fromStdString(e.description());
    return plat::appfw::formatPrintf(plat::appfw::loadString(kIdsUnknownError),
                                     {std::int64_t(std::int32_t(e.error()))});
}

// A level text in a key: "|" and "\" escaped so that texts holding them never meet a path.
void appendKeyPart(std::string& key, const std::string_view part)
{
    for (char c : part) {
        if (c == '|' || c == '\\')
            key.push_back('\\');
        key.push_back(c);
    }
}

std::string_view trimColor(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The window the wizard and the progress window belong to.
QWidget* mainWindow()
{
    plat::appfw::Application* app = plat::appfw::Application::instance();
    return app ? app->mainWindow() : nullptr;
}

} // namespace

CImportComponent::CImportComponent() = default;
CImportComponent::~CImportComponent() = default;

QString CImportComponent::LogPath(const QString& importPath)
{
    const qsizetype slash = importPath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = importPath.lastIndexOf(QLatin1Char('.'));
    QString base = dot > slash ? importPath.left(dot) : importPath;
    return base + QStringLiteral("Log.log");
}

bool CImportComponent::Run(CQuillmapDoc& doc)
{
    StudioSettings& s = settings();
    ImportChoices chosen;
    {
        CImportWizardDlg wizard(mainWindow());
        wizard.load(s);
        if (wizard.doModal() != plat::appfw::ID_WIZFINISH)
            return false;
        chosen = wizard.choices();
        wizard.store(s);
    }
    Apply(doc, chosen);
    Import();
    return true;
}

void CImportComponent::Apply(CQuillmapDoc& doc, const ImportChoices& c)
{
    m_doc = &doc;
    const ImportChoices& o = m_c;
    bool same =
        o.file == c.file && o.format == c.format && o.hasHeader == c.hasHeader &&
        o.treeType == c.treeType && o.parentCol == c.parentCol && o.childCol == c.childCol &&
        o.nodeCol == c.nodeCol && o.tooltipCol == c.tooltipCol && o.urlCol == c.urlCol &&
        o.quantityCol == c.quantityCol && o.nodeClrCol == c.nodeClrCol &&
        o.textClrCol == c.textClrCol && o.linkClrCol == c.linkClrCol && o.iconCol == c.iconCol &&
        o.thumbnailCol == c.thumbnailCol && o.autoQuantity == c.autoQuantity &&
        o.under == c.under && o.over == c.over && o.palette == c.palette;
    for (int i = 0; i < 5; ++i)
        same = same && o.levelCol[i] == c.levelCol[i];
    m_c = c;
    if (!same)
        doc.setModifiedFlag(true);
    const QString palette =
        installPaths().colorPalettesPath + c.palette + plat::appfw::loadString(kIdsPaletteExt);
    m_palettes.RemoveAll();
    if (QFileInfo(palette).isFile()) {
        try {
            m_palettes.LoadPaletteFile(palette.toStdString());
        } catch (const plat::appfw::FileException&) {
            // Names then read as unknown colours.
        }
    }
}

void CImportComponent::log(const QString& line, bool warning)
{
    if (warning)
        ++m_warnings;
    QString crlf = line;
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    m_log.writeString(crlf);
}

void CImportComponent::logLine(unsigned id, const std::vector<QString>& args)
{
    std::vector<plat::appfw::FormatArg> inserts(args.begin(), args.end());
    log(plat::appfw::formatPrintf(plat::appfw::loadString(id), inserts));
}

void CImportComponent::takeDefaultColors()
{
    NodeId parent = 0;
    check(m_graph->get_FirstParent(m_target, &parent));
    NodeId reference = 0;
    if (parent != 0) {
        check(m_graph->get_NextChild(parent, m_target, &reference));
        if (reference == 0)
            reference = m_target;
    } else {
        check(m_graph->get_LastChild(m_target, &reference));
        parent = m_target;
    }
    OLE_COLOR color = 0;
    LinkId link = 0;
    if (reference == 0) {
        // A root without children: fixed fill and text, its root link's and its own colours.
        m_fill = kPaletteMark;
        m_text = 0x0099FFFF | kPaletteMark;
        check(m_graph->GetLinkBetween(0, m_target, &link));
        check(m_data->get_LinkColor(link, &color));
        m_link = color;
        check(m_data->get_QuantityColor(m_target, &color));
        m_quantity = color;
        return;
    }
    check(m_data->get_FillColor(reference, &color));
    m_fill = color;
    check(m_data->get_TextColor(reference, &color));
    m_text = color;
    check(m_data->get_QuantityColor(reference, &color));
    m_quantity = color;
    check(m_graph->GetLinkBetween(parent, reference, &link));
    check(m_data->get_LinkColor(link, &color));
    m_link = color;
}

void CImportComponent::Import()
{
    if (!m_doc)
        return;
    m_graph = m_doc->graph();
    m_data = m_doc->data();
    if (!m_graph || !m_data)
        throw plat::appfw::ComError(E_POINTER);
    plat::com::ComPtr<arbrix::IArDataText> texts;
    m_data->QueryInterface(arbrix::IArDataText::iid, texts.putVoid());
    m_texts = texts.get();
    m_lines = 0;
    m_warnings = 0;
    m_error = false;
    m_nodes.clear();
    m_states.clear();
    m_underTarget = 0;
    m_links.clear();
    m_quantities.clear();
    m_images.clear();
    for (QString& t : m_levelText)
        t.clear();
    for (std::string& k : m_levelKey)
        k.clear();
    m_min = DBL_MAX;
    m_max = -DBL_MAX;
    m_lastImport = std::time(nullptr);

    // 1. A fresh log, and the progress window over the main window.
    const QString logPath = LogPath(m_c.file);
    QFile::remove(logPath);
    CProgressDlg progress(kIdsImportProgress, false);
    progress.setPumpInterval(kEventsEvery);
    progress.create(mainWindow());
    progress.setMessage(plat::appfw::loadString(kIdsImportProgress));

    // 2. The target and what it holds now.
    m_doc->setModifiedFlag(true);
    m_doc->GetCurrentNode(m_target, m_parentContext);
    LONG before = 0;
    check(m_graph->get_ChildCount(m_target, &before));

    // 3. The colours new nodes and links take.
    takeDefaultColors();

    // 4. The log.
    m_log.Open(logPath);
    log(plat::appfw::formatPrintf(plat::appfw::loadString(kIdsStarted), {m_c.file}), false);

    // 5. The file.
    DelimitedFileReader reader;
    reader.Open(m_c.file.toStdString(), m_c.format);
    const std::int64_t size = QFileInfo(m_c.file).size();
    // The reader hands out decoded lines: the position is counted from their lengths, in the
    // file's units.
    const int unit = reader.encoding() == DelimitedFileReader::Encoding::Utf16le ? 2 : 1;
    std::int64_t position = 0;
    const auto account = [&] {
        std::int64_t n = 1;
        for (int i = 0; i < reader.FieldCount(); ++i)
            n += std::int64_t(reader.Field(i).size()) + 1;
        position = std::min(size, position + n * unit);
    };
    progress.setRange(size);
    if (m_c.hasHeader && reader.ReadLine())
        account();

    // 6. The lines.
    bool sized = false;
    try {
        while (reader.ReadLine()) {
            ++m_lines;
            account();
            if (reader.QuoteUnclosed())
                log(plat::appfw::formatPrintf(kQuoteOpen, {std::int64_t(m_lines)}));
            if (m_c.treeType == 1)
                handleRelationshipLine(reader);
            else
                handleLevelLine(reader);
            if (!sized && m_lines >= kSampleLines && position * kSampleShare >= size &&
                m_nodes.count() > 0) {
                sized = true;
                const double share = double(size) / double(position);
                const auto keys = std::size_t(kSampleTrust * m_lines * share);
                m_nodes.reserve(keys);
                // The states go by id, and ids go to the moves' passing children too: room for
                // twice the keys is only address space until the ids reach it, and spares the
                // copies of growing by doubling.
                m_states.reserve(2 * keys);
            }
            if (m_lines % kUpdateEvery == 0) {
                // The moves take effect together when the import ends: a commit lays out the whole
                // tree again, and the tree is not shown while the progress window is up.
                if (m_updateHook)
                    m_updateHook(m_lines);
                progress.setPosition(position);
                if (progress.cancelled())
                    break;
            }
        }
    } catch (const plat::appfw::ComError& e) {
        logLine(kIdsImportError, {describe(e)});
        m_error = true;
    }
    progress.setPosition(size);

    // 7. Quantities.
    applyQuantities();

    // 8. The branches become one undo step.
    reader.Close();
    // A lone root that got one top node gives way to it when the step is recorded, and the views
    // lay the tree out from the new root then: laid out under the old root first, it would be
    // laid out twice.
    plat::com::ComPtr<arbrix::IArGraphBulk> bulk;
    if (m_parentContext == 0 && before == 0 && m_underTarget == 1)
        m_graph->QueryInterface(arbrix::IArGraphBulk::iid, bulk.putVoid());
    if (bulk)
        check(bulk->CommitEditsBeforeRootChildTakesPlace());
    else
        check(m_graph->CommitEdits());
    LONG after = 0;
    check(m_graph->get_ChildCount(m_target, &after));
    try {
        m_doc->RecordImport(m_target, m_parentContext, after, after - before);
    } catch (...) {
        // The undo manager took back the branches it had recorded; the others go too.
        dropBranches(before);
        throw;
    }

    // 9. The log's last line.
    const unsigned last = m_warnings == 0 ? kIdsSucceeded : kIdsWithWarnings;
    log(plat::appfw::formatPrintf(plat::appfw::loadString(last), {std::int64_t(m_lines)}), false);
    if (m_error)
        log(plat::appfw::loadString(kIdsNotSuccessful), false);
    m_log.close();
    progress.destroyWindow();
    if (m_error &&
        plat::appfw::messageBox(kIdsViewLog,
                                plat::appfw::MB_YESNO | plat::appfw::MB_ICONQUESTION) ==
            plat::appfw::IDYES &&
        plat::shell::launcher().openUrl(QUrl::fromLocalFile(logPath).toString()) <= 32)
        plat::appfw::messageBox(kIdsCannotViewLog);
}

CImportComponent::NodeState& CImportComponent::state(NodeId node)
{
    const std::size_t at = std::size_t(std::max<NodeId>(node, 0));
    if (at >= m_states.size())
        m_states.resize(std::max(at + 1, 2 * m_states.size()));
    return m_states[at];
}

CImportComponent::NodeId CImportComponent::nodeOf(std::string_view key) const
{
    return m_nodes.find(key);
}

namespace {

constexpr std::uint64_t kLongKey = std::uint64_t(1) << 63;
constexpr std::size_t kShortKey = 7;

} // namespace

std::uint64_t CImportComponent::KeyTable::wordOf(std::string_view key)
{
    if (key.size() > kShortKey)
        return kLongKey;
    std::uint64_t word = 0;
    std::memcpy(&word, key.data(), key.size());
    return word | std::uint64_t(key.size()) << 56;
}

std::size_t CImportComponent::KeyTable::slotOf(std::string_view key, std::uint32_t hash,
                                               std::uint64_t word) const
{
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.node == 0)
            return i;
        if (slot.hash != hash)
            continue;
        if (word != kLongKey) {
            if (slot.word == word)
                return i;
        } else if (slot.word & kLongKey) {
            const std::size_t at = std::size_t(slot.word & ~kLongKey);
            std::uint32_t size = 0;
            std::memcpy(&size, m_bytes.data() + at, sizeof size);
            if (std::string_view(m_bytes.data() + at + sizeof size, size) == key)
                return i;
        }
    }
}

CImportComponent::NodeId CImportComponent::KeyTable::find(std::string_view key) const
{
    if (m_count == 0)
        return 0;
    const auto hash = std::uint32_t(std::hash<std::string_view>()(key));
    return m_slots[slotOf(key, hash, wordOf(key))].node;
}

void CImportComponent::KeyTable::prefetch(std::string_view key) const
{
    if (m_slots.empty())
        return;
    const auto hash = std::uint32_t(std::hash<std::string_view>()(key));
    __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]);
}

void CImportComponent::KeyTable::insert(std::string_view key, NodeId node)
{
    if (node == 0)
        return;
    // At most half the slots are taken, so a probe meets a free slot soon.
    if (2 * (m_count + 1) > m_slots.size())
        rehash(std::max<std::size_t>(1024, 2 * m_slots.size()));
    const auto hash = std::uint32_t(std::hash<std::string_view>()(key));
    std::uint64_t word = wordOf(key);
    Slot& slot = m_slots[slotOf(key, hash, word)];
    if (slot.node != 0)
        return;
    if (word == kLongKey) {
        word |= m_bytes.size();
        const auto size = std::uint32_t(key.size());
        m_bytes.append(reinterpret_cast<const char*>(&size), sizeof size);
        m_bytes.append(key);
    }
    slot = Slot{word, node, hash};
    ++m_count;
}

void CImportComponent::KeyTable::reserve(std::size_t keys)
{
    std::size_t wanted = std::max<std::size_t>(1024, m_slots.size());
    while (wanted < 2 * keys)
        wanted *= 2;
    if (wanted > m_slots.size())
        rehash(wanted);
}

void CImportComponent::KeyTable::rehash(std::size_t wanted)
{
    std::vector<Slot> old(wanted);
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.node == 0)
            continue;
        std::size_t i = slot.hash & mask;
        while (m_slots[i].node != 0)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}

void CImportComponent::KeyTable::clear()
{
    m_bytes.clear();
    m_slots.clear();
    m_count = 0;
}

CImportComponent::NodeId CImportComponent::createNode(std::string_view key)
{
    NodeId node = 0;
    check(m_graph->AddChild(m_target, Variant(), &node));
    ++m_underTarget;
    LinkId link = 0;
    check(m_graph->GetLinkBetween(m_target, node, &link));
    check(m_data->put_LinkColor(link, m_link));
    check(m_data->put_FillColor(node, m_fill));
    check(m_data->put_TextColor(node, m_text));
    check(m_data->put_QuantityColor(node, m_quantity));
    m_nodes.insert(key, node);
    state(node) = NodeState();
    return node;
}

void CImportComponent::putText(NodeId node, long property, std::string_view bytes)
{
    // Well-formed bytes are what the node data keeps: they go as they are, without a UTF-16
    // string made of them only to be turned back. Others decode as the file's texts always did,
    // and so does a text that starts with a byte order mark, which that decoding drops.
    const bool mark = bytes.substr(0, 3) == std::string_view("\xEF\xBB\xBF");
    if (m_texts && !mark && plat::text::isValidUtf8(bytes)) {
        check(m_texts->PutNodeTextUtf8(node, DISPID(property), bytes.data(), LONG(bytes.size())));
        return;
    }
    const plat::com::Bstr value = bstr(text(bytes));
    switch (property) {
    case arbrix::dispidDataText:
        check(m_data->put_Text(node, value));
        break;
    case arbrix::dispidDataTag:
        check(m_data->put_Tag(node, value));
        break;
    case arbrix::dispidDataToolTipText:
        check(m_data->put_ToolTipText(node, value));
        break;
    default:
        throw plat::appfw::ComError(E_INVALIDARG);
    }
}

CImportComponent::NodeId CImportComponent::createPlaceholder(std::string_view key,
                                                             std::string_view nodeText)
{
    try {
        const NodeId node = createNode(key);
        putText(node, arbrix::dispidDataText, nodeText);
        if (m_c.quantityCol) {
            const double value = m_c.autoQuantity ? kNoValue : 0.0;
            state(node).quantity = std::int32_t(m_quantities.size());
            m_quantities.emplace_back(node, value);
        }
        return node;
    } catch (const plat::appfw::ComError& e) {
        logLine(kIdsNodeError, {text(key), text(nodeText), describe(e)});
        return nodeOf(key);
    }
}

CImportComponent::NodeId CImportComponent::setAttributes(std::string_view key, NodeId node,
                                                         std::string_view nodeText,
                                                         const DelimitedFileReader& r)
{
    try {
        if (node == 0)
            node = createNode(key);
        putText(node, arbrix::dispidDataText, nodeText);
        putText(node, arbrix::dispidDataTag, column(r, m_c.urlCol));
        putText(node, arbrix::dispidDataToolTipText, column(r, m_c.tooltipCol));
        if (m_c.quantityCol) {
            const double value = readQuantity(column(r, m_c.quantityCol));
            std::int32_t& at = state(node).quantity;
            if (at < 0) {
                at = std::int32_t(m_quantities.size());
                m_quantities.emplace_back(node, value);
            } else {
                m_quantities[std::size_t(at)].second = value;
            }
        }
        if (m_c.iconCol) {
            const QString key = imageKey(text(column(r, m_c.iconCol)), true);
            if (!key.isEmpty())
                check(m_data->put_Icon(node, Variant(bstr(key))));
        }
        if (m_c.thumbnailCol) {
            const QString key = imageKey(text(column(r, m_c.thumbnailCol)), false);
            if (!key.isEmpty())
                check(m_data->put_Thumbnail(node, Variant(bstr(key))));
        }
        if (m_c.nodeClrCol)
            check(m_data->put_FillColor(node, parseColor(column(r, m_c.nodeClrCol), m_fill)));
        if (m_c.textClrCol)
            check(m_data->put_TextColor(node, parseColor(column(r, m_c.textClrCol), m_text)));
    } catch (const plat::appfw::ComError& e) {
        logLine(kIdsNodeError, {text(key), text(nodeText), describe(e)});
        return nodeOf(key);
    }
    return node;
}

bool CImportComponent::reaches(NodeId from, NodeId to) const
{
    // Whether `to` is `from` or one of its ancestors.
    std::unordered_set<NodeId> seen{from};
    std::deque<NodeId> queue{from};
    while (!queue.empty()) {
        const NodeId node = queue.front();
        queue.pop_front();
        if (node == to)
            return true;
        NodeId parent = 0;
        check(m_graph->get_FirstParent(node, &parent));
        while (parent != 0) {
            if (seen.insert(parent).second)
                queue.push_back(parent);
            check(m_graph->get_NextParent(node, parent, &parent));
        }
    }
    return false;
}

CImportComponent::LinkId CImportComponent::linkNodes(NodeId parent, NodeId child,
                                                     std::string_view parentKey,
                                                     std::string_view childKey)
{
    if (parent == 0 || child == 0)
        return 0;
    try {
        LinkId link = 0;
        NodeState& moved = state(child);
        if (moved.firstParent == 0) {
            // Still under the target, where it was made: its first parent takes it over.
            check(m_graph->GetLinkBetween(m_target, child, &link));
            check(m_graph->MoveLink(link, parent));
            --m_underTarget;
            state(child).firstParent = parent;
            return link;
        }
        if (moved.firstParent == parent || m_links.count(pairKey(parent, child)))
            return 0;
        const bool cycle = reaches(parent, child);
        check(m_graph->AddLink(parent, child, &link));
        m_links.insert(pairKey(parent, child));
        if (cycle)
            log(plat::appfw::formatPrintf(
                kCycle, {std::int64_t(m_lines), text(parentKey), text(childKey)}));
        return link;
    } catch (const plat::appfw::ComError& e) {
        logLine(kIdsLinkError, {text(parentKey), text(childKey), describe(e)});
        return 0;
    }
}

void CImportComponent::colorLink(LinkId link, const DelimitedFileReader& r)
{
    if (link == 0)
        return;
    const std::uint32_t color =
        m_c.linkClrCol ? parseColor(column(r, m_c.linkClrCol), m_link) : m_link;
    check(m_data->put_LinkColor(link, color));
}

void CImportComponent::handleRelationshipLine(const DelimitedFileReader& r)
{
    const std::string_view id = column(r, m_c.childCol);
    if (id.empty())
        return;
    const std::string_view parentId = column(r, m_c.parentCol);
    // A large file's keys lie anywhere in the table: the two slots are fetched together, and
    // the parent's is there once the child is handled.
    m_nodes.prefetch(id);
    if (!parentId.empty())
        m_nodes.prefetch(parentId);
    NodeId child = nodeOf(id);
    if (child == 0) {
        const int textCol = m_c.nodeCol ? m_c.nodeCol : m_c.childCol;
        child = setAttributes(id, 0, column(r, textCol), r);
    }
    if (parentId.empty())
        return;
    NodeId parent = nodeOf(parentId);
    if (parent == 0)
        parent = createPlaceholder(parentId, parentId);
    colorLink(linkNodes(parent, child, parentId, id), r);
}

void CImportComponent::handleLevelLine(const DelimitedFileReader& r)
{
    int depth = 0;
    for (int level = 5; level >= 1 && depth == 0; --level)
        if (!column(r, m_c.levelCol[level - 1]).empty())
            depth = level;
    if (depth == 0)
        return;
    std::string key;
    std::string previous;
    NodeId previousNode = 0;
    LinkId deepest = 0;
    bool any = false;
    for (int level = 1; level <= depth; ++level) {
        const std::string_view cell = column(r, m_c.levelCol[level - 1]);
        if (!cell.empty()) {
            m_levelText[level - 1] = text(cell);
            m_levelKey[level - 1] = m_levelText[level - 1].toStdString();
        }
        const QString& levelText = m_levelText[level - 1];
        if (level > 1)
            key.push_back('|');
        appendKeyPart(key, m_levelKey[level - 1]);
        if (levelText.isEmpty())
            continue;
        NodeId node = nodeOf(key);
        if (level < depth) {
            if (node == 0)
                node = createPlaceholder(key, m_levelKey[level - 1]);
        } else {
            node = setAttributes(key, node, m_levelKey[level - 1], r);
        }
        LinkId link = 0;
        if (any)
            link = linkNodes(previousNode, node, previous, key);
        if (level == depth)
            deepest = link;
        previous = key;
        previousNode = node;
        any = true;
    }
    colorLink(deepest, r);
}

std::uint32_t CImportComponent::parseColor(std::string_view cell, std::uint32_t fallback)
{
    cell = trimColor(cell);
    if (cell.empty())
        return fallback;
    bool hex = cell.size() <= 8;
    for (char c : cell)
        hex = hex && std::isxdigit(static_cast<unsigned char>(c));
    if (hex)
        return ColorPalettes::paletteColor(cell);
    if (auto named = m_palettes.Lookup(text(cell)))
        return *named;
    log(plat::appfw::loadString(kIdsBadColor));
    return fallback;
}

double CImportComponent::readQuantity(std::string_view cell)
{
    // Read as strtol does: blanks, a sign and digits; a 32-bit value at most.
    const std::string s(cell);
    const char* begin = s.c_str();
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(begin, &end, 10);
    const bool overflow = errno == ERANGE || value > INT_MAX || value < INT_MIN;
    if (value > INT_MAX)
        value = INT_MAX;
    if (value < INT_MIN)
        value = INT_MIN;
    const char* rest = end;
    while (*rest == ' ' || *rest == '\t')
        ++rest;
    const bool whole = end != begin && *rest == '\0';
    if (!s.empty() && (overflow || !whole))
        log(plat::appfw::formatPrintf(kQuantityRead,
                                      {std::int64_t(m_lines), text(cell), std::int64_t(value)}));
    const double v = double(value);
    if (m_c.autoQuantity) {
        m_min = std::min(m_min, v);
        m_max = std::max(m_max, v);
        return v;
    }
    const double fraction = (v - m_c.under) / (m_c.over - m_c.under);
    return std::clamp(fraction, 0.0, 1.0);
}

QString CImportComponent::imageKey(const QString& cell, bool icon)
{
    if (cell.isEmpty())
        return {};
    QString name = cell;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = m_c.file.lastIndexOf(QLatin1Char('/'));
    const QString path = m_c.file.left(slash + 1) + name;
    auto found = m_images.find(path);
    if (found == m_images.end()) {
        QString key;
        if (QFileInfo(path).isFile()) {
            key = icon ? m_doc->AddIconFile(path) : m_doc->AddThumbnailFile(path);
            // The bytes may be stored already with their picture dropped (an undone import):
            // the picture is made again; the uses are counted when the import is recorded.
            if (!key.isEmpty()) {
                m_doc->UseImage(key, true);
                m_doc->ReleaseImage(key, false);
            }
        }
        found = m_images.emplace(path, key).first;
    }
    if (found->second.isEmpty())
        log(plat::appfw::formatPrintf(plat::appfw::loadString(icon ? kIdsNoIcon : kIdsNoThumbnail),
                                      {path}));
    return found->second;
}

void CImportComponent::applyQuantities()
{
    if (!m_c.quantityCol)
        return;
    const double span = m_max - m_min;
    for (const auto& [node, value] : m_quantities) {
        double q = value;
        if (m_c.autoQuantity)
            q = value == kNoValue || !(span > 0) ? 0.0 : (value - m_min) / span;
        if (FAILED(m_data->put_QuantityValue(node, q))) {
            plat::com::ErrorRecord ignored;
            plat::com::takeErrorInfo(ignored);
        }
    }
}

void CImportComponent::dropBranches(std::int32_t kept)
{
    // The target's first `kept` children were there before the import.
    std::vector<NodeId> added;
    NodeId child = 0;
    HRESULT hr = m_graph->get_FirstChild(m_target, &child);
    for (std::int32_t i = 0; SUCCEEDED(hr) && child != 0; ++i) {
        if (i >= kept)
            added.push_back(child);
        hr = m_graph->get_NextChild(m_target, child, &child);
    }
    // Their uses were never counted (a branch recorded and counted went with its record), and
    // their removal gives up the uses of everything below the link from the target: they are
    // counted first, so the uses of the colours and images they share with the rest of the tree
    // stay as they were. Each is counted without a redraw of the whole tree (a levels file may
    // bring thousands); the control draws once, when they are gone.
    std::vector<bool> counted(added.size(), false);
    for (std::size_t i = 0; i < added.size(); ++i) {
        try {
            m_doc->countTreeUses(added[i], m_target);
            counted[i] = true;
        } catch (const plat::appfw::ComError&) {
        }
    }
    for (std::size_t i = 0; i < added.size(); ++i) {
        if (counted[i]) {
            try {
                LinkId link = 0;
                OLE_COLOR color = 0;
                check(m_graph->GetLinkBetween(m_target, added[i], &link));
                check(m_data->get_LinkColor(link, &color));
                m_doc->ReleaseColor(color);
            } catch (const plat::appfw::ComError&) {
            }
        }
        m_graph->RemoveNode(added[i]);
    }
    m_graph->CommitEdits();
    if (arbrix::IArX* arx = m_doc->SnapshotControl())
        arx->Refresh(Variant(true));
    plat::com::ErrorRecord ignored;
    plat::com::takeErrorInfo(ignored);
}

void CImportComponent::Serialize(QDataStream& ar, bool storing, int schema)
{
    ar.setByteOrder(QDataStream::LittleEndian);
    ar.setFloatingPointPrecision(QDataStream::DoublePrecision);
    auto word = [&](int& v) {
        if (storing) {
            ar << qint32(v);
        } else {
            qint32 w = 0;
            ar >> w;
            v = w;
        }
    };
    auto flag = [&](bool& v) {
        int w = v ? 1 : 0;
        word(w);
        v = w != 0;
    };
    auto number = [&](double& v) {
        if (storing)
            ar << v;
        else
            ar >> v;
    };
    if (storing)
        ar << m_c.file;
    else
        ar >> m_c.file;
    word(m_c.format);
    flag(m_c.hasHeader);
    word(m_c.treeType);
    word(m_c.parentCol);
    word(m_c.childCol);
    for (int& level : m_c.levelCol)
        word(level);
    word(m_c.nodeCol);
    word(m_c.tooltipCol);
    word(m_c.urlCol);
    word(m_c.quantityCol);
    word(m_c.nodeClrCol);
    word(m_c.linkClrCol);
    if (schema >= 2) {
        word(m_c.textClrCol);
        word(m_c.iconCol);
        word(m_c.thumbnailCol);
        flag(m_c.autoQuantity);
        number(m_c.under);
        number(m_c.over);
    } else if (!storing) {
        m_c.textClrCol = m_c.iconCol = m_c.thumbnailCol = 0;
        m_c.autoQuantity = false;
        m_c.under = 0;
        m_c.over = 1.0;
    }
    qint64 time = m_lastImport;
    if (storing)
        ar << time;
    else
        ar >> time;
    m_lastImport = std::time_t(time);
}

} // namespace qm::studio
