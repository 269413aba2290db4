// SPDX-License-Identifier: MIT
#include "studio/data/arvreader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <vector>
#include <optional>
#include <set>
#include <string_view>

#include "platform/appfw/waitcursor.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/variant.h"
#include "platform/ole/globalstream.h"
#include "platform/text/numbers.h"
#include "platform/text/windows1252.h"
#include "arbrix/typelib.h"
#include "studio/data/textstream.h"

namespace qm::studio {

using arbrix::NodeId;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

[[noreturn]] void fail(std::uint32_t code)
{
    throw CQMMemException(code);
}

void check(HRESULT hr)
{
    if (FAILED(hr))
        fail(static_cast<std::uint32_t>(hr) & 0xFFFFu);
}

bool startsWith(std::u16string_view line, std::u16string_view head)
{
    return line.substr(0, head.size()) == head;
}

// Calls `piece` with each comma-separated field of `line`, in order.
template <class Piece>
void forEachField(std::u16string_view line, Piece&& piece)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = line.find(arv::kFieldSeparator, start);
        piece(line.substr(start, at == std::u16string_view::npos ? line.npos : at - start));
        if (at == std::u16string_view::npos)
            return;
        start = at + 1;
    }
}

// Numbers are ASCII; any other character ends them. Short fields (every number written) are
// converted on the stack.
template <class Parse>
auto parseAscii(std::u16string_view field, Parse&& parse)
{
    char small[32];
    std::string large;
    char* out = small;
    if (field.size() > sizeof small) {
        large.resize(field.size());
        out = large.data();
    }
    for (std::size_t i = 0; i < field.size(); ++i)
        out[i] = field[i] < 0x80 ? static_cast<char>(field[i]) : '?';
    return parse(std::string_view(out, field.size()));
}

std::int32_t toLong(std::u16string_view field)
{
    return parseAscii(field, [](std::string_view s) { return plat::text::parseLong(s, 0).value; });
}

// A text field as the control is to hold it; most fields carry no escape to undo.
Bstr fieldText(std::u16string_view field)
{
    if (field.find(u'&') == std::u16string_view::npos)
        return Bstr(field);
    return Bstr(arv::unescapeField(field));
}

// The whole text after its byte-order mark, up to its end or its first NUL (zero padding ends a
// text), read from the stream in large blocks rather than line by line.
std::u16string readText(IStream* stream)
{
    MemoryTextStream text(stream);
    check(text.OpenRead());
    const bool utf16 = text.isUtf16();
    // Windows-1252 by table: one lookup a byte.
    static const std::array<char16_t, 256> ansi = [] {
        std::array<char16_t, 256> table{};
        for (std::size_t b = 0; b < table.size(); ++b)
            table[b] = plat::text::ansiByteToUtf16(static_cast<unsigned char>(b));
        return table;
    }();
    std::u16string out;
    // The rest of the stream bounds the text: room for it at once.
    STATSTG stat;
    ULARGE_INTEGER at{};
    if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) &&
        SUCCEEDED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &at)) &&
        stat.cbSize.QuadPart > at.QuadPart)
        out.reserve(static_cast<std::size_t>(std::min<ULONGLONG>(
            (stat.cbSize.QuadPart - at.QuadPart) / (utf16 ? 2 : 1), ULONGLONG(1) << 28)));
    std::vector<unsigned char> buf(ULONG(1) << 16);
    int pending = -1; // the first byte of a UTF-16 unit split between two reads
    for (;;) {
        ULONG got = 0;
        check(stream->Read(buf.data(), static_cast<ULONG>(buf.size()), &got));
        if (got == 0)
            return out;
        const unsigned char* bytes = buf.data();
        const std::size_t old = out.size();
        if (!utf16) {
            const auto* zero = static_cast<const unsigned char*>(std::memchr(bytes, 0, got));
            const std::size_t n = zero != nullptr ? static_cast<std::size_t>(zero - bytes) : got;
            out.resize(old + n);
            char16_t* to = out.data() + old;
            for (std::size_t i = 0; i < n; ++i)
                to[i] = ansi[bytes[i]];
            if (zero != nullptr)
                return out;
            continue;
        }
        out.resize(old + got / 2 + 1);
        char16_t* to = out.data() + old;
        std::size_t n = 0;
        for (ULONG i = 0; i < got; ++i) {
            if (pending < 0) {
                pending = bytes[i];
                continue;
            }
            const auto c = static_cast<char16_t>(pending | (bytes[i] << 8));
            pending = -1;
            if (c == u'\0') {
                out.resize(old + n);
                return out;
            }
            to[n++] = c;
        }
        out.resize(old + n);
    }
}

// Hands out the lines of a text: a line ends with CR LF, and what the end of the text cuts is
// not a line.
class LineReader {
public:
    explicit LineReader(std::u16string_view text)
        : m_text(text)
    {}
    // False at the end of the text.
    bool next(std::u16string_view& line)
    {
        const std::size_t end = m_text.find(arv::kLineEnd, m_at);
        if (end == std::u16string_view::npos)
            return false;
        line = m_text.substr(m_at, end - m_at);
        m_at = end + arv::kLineEnd.size();
        return true;
    }

private:
    std::u16string_view m_text;
    std::size_t m_at = 0;
};

} // namespace

CArvReader::Snapshot CArvReader::parse(IStream* stream)
{
    if (stream == nullptr)
        fail(2);
    Snapshot snapshot;
    snapshot.m_text = std::make_unique<const std::u16string>(readText(stream));
    const std::u16string_view text = *snapshot.m_text;
    // Room for every field of every line, so that the records' views into the list stay put.
    snapshot.m_fields.reserve(
        static_cast<std::size_t>(std::count(text.begin(), text.end(), arv::kFieldSeparator) +
                                 std::count(text.begin(), text.end(), u'\n')) +
        1);
    auto record = [&](std::u16string_view line) {
        std::vector<std::u16string_view>& fields = snapshot.m_fields;
        const std::size_t first = fields.size();
        forEachField(line, [&](std::u16string_view f) { fields.push_back(f); });
        return Snapshot::Record(fields.data() + first, fields.size() - first);
    };
    LineReader lines(text);
    std::u16string_view line;
    // An empty line, or the end of the text, where more is expected.
    auto expect = [&] {
        if (!lines.next(line) || line.empty())
            fail(1);
    };
    if (!lines.next(line) || !startsWith(line, arv::kHeader))
        fail(3);
    for (expect(); !startsWith(line, arv::kNodesSection); expect()) {
        const std::size_t eq = line.find(arv::kKeyValueSeparator);
        if (eq == std::u16string_view::npos || eq == 0)
            fail(3);
        if (line.find(arv::kKeyValueSeparator, eq + 1) != std::u16string_view::npos)
            fail(4);
        const std::u16string key = arv::unescapeField(line.substr(0, eq));
        const std::u16string value = arv::unescapeField(line.substr(eq + 1));
        if (value.empty() || key != arv::kColorMapKey)
            continue;
        forEachField(value, [&](std::u16string_view piece) {
            snapshot.colors.push_back(parseAscii(piece, [](std::string_view s) {
                return plat::text::parseUnsignedLong(s, 0).value;
            }));
        });
    }
    for (expect(); !startsWith(line, arv::kLinksSection); expect())
        snapshot.nodes.push_back(record(line));
    for (expect(); !startsWith(line, arv::kExternalNodesSection); expect())
        snapshot.links.push_back(record(line));
    while (lines.next(line)) {
        if (line.empty())
            fail(1);
        snapshot.externals.push_back(record(line));
    }
    return snapshot;
}

void CArvReader::bind()
{
    if (m_document == nullptr)
        fail(2);
    m_arx = m_document->arvControl();
    if (!m_arx)
        check(E_POINTER);
    check(m_arx->get_Data(m_data.put()));
    ComPtr<arbrix::IArGraph> graph;
    check(m_arx->get_Graph(graph.put()));
    check(graph.queryInterface(m_graph));
    check(m_arx->get_SurrogateNodes(m_surrogates.put()));
    if (!m_data || !m_graph || !m_surrogates)
        check(E_POINTER);
}

std::optional<OLE_COLOR> CArvReader::color(std::u16string_view field) const
{
    const std::int32_t index = toLong(field);
    if (m_colors.empty())
        return std::nullopt;
    if (index <= 0)
        return m_colors.front();
    // An index past the table names no colour and is ignored.
    if (static_cast<std::size_t>(index) >= m_colors.size())
        return std::nullopt;
    return m_colors[static_cast<std::size_t>(index)];
}

void CArvReader::ReadFromStream(IStream* stream, NodeId target)
{
    if (stream == nullptr || m_document == nullptr)
        fail(2);
    const Snapshot snapshot = parse(stream);
    bind();
    m_colors = snapshot.colors;

    // Every id a link or external node names must be known before anything changes.
    // The ids the node records define, sorted, each once.
    std::vector<std::int32_t> defined;
    defined.reserve(snapshot.nodes.size());
    for (const auto& record : snapshot.nodes)
        defined.push_back(toLong(record[arv::kNodeId]));
    std::sort(defined.begin(), defined.end());
    defined.erase(std::unique(defined.begin(), defined.end()), defined.end());
    auto isDefined = [&](std::int32_t id) {
        return std::binary_search(defined.begin(), defined.end(), id);
    };
    auto known = [&](std::int32_t id) {
        if (isDefined(id))
            return true;
        LONG count = 0;
        return m_keptIds && SUCCEEDED(m_graph->get_ChildCount(static_cast<NodeId>(id), &count));
    };
    for (const auto& record : snapshot.links) {
        const bool ok = known(toLong(record[arv::kLinkParent])) &&
                        (record.size() > arv::kLinkChild && known(toLong(record[arv::kLinkChild])));
        if (!ok)
            fail(m_keptIds ? 7 : 6);
    }
    if (!m_keptIds) {
        for (const auto& record : snapshot.externals)
            if (!isDefined(toLong(record[arv::kExternalId])))
                fail(5);
    }

    if (target == 0) {
        check(m_graph->Clear());
        check(m_graph->get_Root(&target));
    }

    // What undoes each change made so far, run last first when a control call fails.
    std::vector<std::function<void()>> undo;
    // Room for a fresh node's colour uses and a link's entries, so the list is not moved.
    undo.reserve(3 * snapshot.nodes.size() + 3 * snapshot.links.size());
    // With fresh ids, the node each record id became: filled by the node records and sorted
    // before the links look ids up in it; of records sharing an id, the last one counts.
    std::vector<std::pair<std::int32_t, NodeId>> idMap;
    idMap.reserve(m_keptIds ? 1 : snapshot.nodes.size());
    NodeId holder = 0;
    auto nodeOf = [&](std::u16string_view field) {
        const std::int32_t id = toLong(field);
        if (m_keptIds)
            return static_cast<NodeId>(id);
        const auto it = std::lower_bound(
            idMap.begin(), idMap.end(), id,
            [](const std::pair<std::int32_t, NodeId>& e, std::int32_t v) { return e.first < v; });
        return it == idMap.end() || it->first != id ? NodeId(0) : it->second;
    };
    auto useColor = [&](OLE_COLOR c) {
        m_document->arvUseColor(c);
        undo.emplace_back([this, c] { m_document->arvReleaseColor(c); });
    };
    auto releaseColor = [&](OLE_COLOR c) {
        m_document->arvReleaseColor(c);
        undo.emplace_back([this, c] { m_document->arvUseColor(c); });
    };
    auto useImage = [&](const std::u16string& key) {
        std::u16string used = m_document->arvUseImage(key);
        undo.emplace_back([this, used] { m_document->arvReleaseImage(used); });
        return used;
    };
    auto releaseImage = [&](const std::u16string& key) {
        m_document->arvReleaseImage(key);
        undo.emplace_back([this, key] { m_document->arvUseImage(key); });
    };
    auto keyOf = [](const Variant& v) {
        return v.vt == VT_BSTR ? std::u16string(v.bstrVal.view()) : std::u16string();
    };

    // The fields of a record; on the target (a node that existed) the old values are put back
    // on failure and the replaced colours and images give up their use.
    auto apply = [&](NodeId node, Snapshot::Record record, bool existing) {
        arbrix::IArDataStandard* data = m_data.get();
        // Putting a value back makes it the node's own: which values followed the painter's
        // globals is put back last, after every field.
        LONG globals = 0;
        if (existing && SUCCEEDED(data->get_UseGlobals(node, 0, &globals)) && globals != 0)
            undo.emplace_back([data, node, globals] { data->put_UseGlobals(node, 0, globals); });
        auto field = [&](std::size_t i) -> const std::u16string_view* {
            return i < record.size() ? &record[i] : nullptr;
        };
        using TextGet = HRESULT (arbrix::IArDataStandard::*)(NodeId, Bstr*);
        using TextPut = HRESULT (arbrix::IArDataStandard::*)(NodeId, const Bstr&);
        auto text = [&](std::size_t i, TextGet get, TextPut put) {
            const std::u16string_view* f = field(i);
            if (f == nullptr)
                return;
            if (existing) {
                Bstr old;
                check((data->*get)(node, &old));
                undo.emplace_back([data, node, put, old] { (data->*put)(node, old); });
            }
            check((data->*put)(node, fieldText(*f)));
        };
        using ColorGet = HRESULT (arbrix::IArDataStandard::*)(NodeId, OLE_COLOR*);
        using ColorPut = HRESULT (arbrix::IArDataStandard::*)(NodeId, OLE_COLOR);
        auto colorField = [&](std::size_t i, ColorGet get, ColorPut put) {
            const std::u16string_view* f = field(i);
            const std::optional<OLE_COLOR> c =
                f == nullptr || f->empty() ? std::nullopt : color(*f);
            if (!c)
                return;
            if (existing) {
                OLE_COLOR old = 0;
                check((data->*get)(node, &old));
                undo.emplace_back([data, node, put, old] { (data->*put)(node, old); });
                releaseColor(old);
            }
            check((data->*put)(node, *c));
            useColor(*c);
        };
        using ImageGet = HRESULT (arbrix::IArDataStandard::*)(NodeId, Variant*);
        using ImagePut = HRESULT (arbrix::IArDataStandard::*)(NodeId, const Variant&);
        auto image = [&](std::size_t i, ImageGet get, ImagePut put) {
            const std::u16string_view* f = field(i);
            if (f == nullptr || f->empty())
                return;
            if (existing) {
                Variant old;
                check((data->*get)(node, &old));
                undo.emplace_back([data, node, put, old] { (data->*put)(node, old); });
                if (!keyOf(old).empty())
                    releaseImage(keyOf(old));
            }
            const std::u16string key = useImage(arv::unescapeField(*f));
            check((data->*put)(node, Variant(Bstr(key))));
        };
        text(arv::kNodeText, &arbrix::IArDataStandard::get_Text,
             &arbrix::IArDataStandard::put_Text);
        text(arv::kNodeToolTip, &arbrix::IArDataStandard::get_ToolTipText,
             &arbrix::IArDataStandard::put_ToolTipText);
        text(arv::kNodeTag, &arbrix::IArDataStandard::get_Tag, &arbrix::IArDataStandard::put_Tag);
        colorField(arv::kNodeFillColor, &arbrix::IArDataStandard::get_FillColor,
                   &arbrix::IArDataStandard::put_FillColor);
        if (const std::u16string_view* f = field(arv::kNodeQuantity); f != nullptr && !f->empty()) {
            if (existing) {
                double old = 0;
                check(data->get_QuantityValue(node, &old));
                undo.emplace_back([data, node, old] { data->put_QuantityValue(node, old); });
            }
            check(data->put_QuantityValue(node, parseAscii(*f, [](std::string_view s) {
                                              return plat::text::parseDouble(s).value;
                                          })));
        }
        image(arv::kNodeThumbnail, &arbrix::IArDataStandard::get_Thumbnail,
              &arbrix::IArDataStandard::put_Thumbnail);
        image(arv::kNodeIcon, &arbrix::IArDataStandard::get_Icon,
              &arbrix::IArDataStandard::put_Icon);
        colorField(arv::kNodeTextColor, &arbrix::IArDataStandard::get_TextColor,
                   &arbrix::IArDataStandard::put_TextColor);
        colorField(arv::kNodeQuantityColor, &arbrix::IArDataStandard::get_QuantityColor,
                   &arbrix::IArDataStandard::put_QuantityColor);
        text(arv::kNodeText2, &arbrix::IArDataStandard::get_Text2,
             &arbrix::IArDataStandard::put_Text2);
        if (const std::u16string_view* f = field(arv::kNodeClientData);
            f != nullptr && !f->empty()) {
            if (existing) {
                Variant old;
                check(data->get_ClientNodeData(node, &old));
                undo.emplace_back([data, node, old] { data->put_ClientNodeData(node, old); });
            }
            check(data->put_ClientNodeData(node, Variant(fieldText(*f))));
        }
    };

    std::vector<NodeId> created; // the holder first
    try {
        bool first = true;
        for (const auto& record : snapshot.nodes) {
            const std::int32_t id = toLong(record[arv::kNodeId]);
            if (first) {
                first = false;
                idMap.emplace_back(id, target);
                if (m_reserve)
                    check(m_graph->ReserveNodeId(target));
                apply(target, record, true);
                check(m_arx->Refresh(Variant(true)));
                continue;
            }
            if (holder == 0) {
                check(m_graph->AddChild(target, Variant(), &holder));
                created.push_back(holder);
            }
            // A kept id whose node still stands only gains the holder as a further parent: its
            // fields are put back like the target's, and it is never removed.
            LONG count = 0;
            const bool existed =
                m_keptIds && SUCCEEDED(m_graph->get_ChildCount(static_cast<NodeId>(id), &count));
            NodeId node = 0;
            check(m_graph->AddChildWithId(holder, m_keptIds ? static_cast<NodeId>(id) : 0,
                                          Variant(), &node));
            if (node == 0)
                continue;
            if (!existed)
                created.push_back(node);
            if (!m_keptIds)
                idMap.emplace_back(id, node);
            if (m_reserve)
                check(m_graph->ReserveNodeId(node));
            apply(node, record, existed);
        }
        // Sorted by id, the last of equal ids kept: what assigning each record in turn leaves.
        std::stable_sort(idMap.begin(), idMap.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        idMap.erase(idMap.begin(),
                    std::unique(idMap.rbegin(), idMap.rend(), [](const auto& a, const auto& b) {
                        return a.first == b.first;
                    }).base());
        for (const auto& record : snapshot.links) {
            const NodeId parent = nodeOf(record[arv::kLinkParent]);
            const NodeId child = nodeOf(record[arv::kLinkChild]);
            // Expanding a node under its new parent collapses it under the others: a failure
            // expands it again where it was, once the new link is gone.
            std::vector<NodeId> expandedUnder;
            NodeId other = 0;
            for (HRESULT h = m_graph->get_FirstParent(child, &other); SUCCEEDED(h) && other != 0;
                 h = m_graph->get_NextParent(child, other, &other)) {
                VARIANT_BOOL expanded = VARIANT_FALSE;
                if (other != holder &&
                    SUCCEEDED(
                        m_arx->get_Expanded(child, Variant(static_cast<LONG>(other)), &expanded)) &&
                    expanded != VARIANT_FALSE)
                    expandedUnder.push_back(other);
            }
            arbrix::LinkId link = 0;
            const HRESULT hr = m_graph->AddLink(parent, child, &link);
            if ((static_cast<std::uint32_t>(hr) & 0xFFFFu) == 8196)
                continue;
            if (FAILED(hr))
                fail(7);
            if (!expandedUnder.empty())
                undo.emplace_back([this, child, expandedUnder] {
                    for (NodeId p : expandedUnder)
                        m_arx->put_Expanded(child, Variant(static_cast<LONG>(p)), VARIANT_TRUE);
                });
            undo.emplace_back([this, parent, child] {
                arbrix::LinkId l = 0;
                if (SUCCEEDED(m_graph->GetLinkBetween(parent, child, &l)))
                    m_graph->RemoveLink(l);
            });
            // A link that closes a cycle cannot be shown expanded: it stays folded.
            if (const HRESULT shown =
                    m_arx->put_Expanded(child, Variant(static_cast<LONG>(parent)), VARIANT_TRUE);
                (static_cast<std::uint32_t>(shown) & 0xFFFFu) == arbrix::arCircularDependency) {
                plat::com::ErrorRecord ignored;
                plat::com::takeErrorInfo(ignored);
            } else {
                check(shown);
            }
            if (record.size() > arv::kLinkColor && !record[arv::kLinkColor].empty()) {
                if (const std::optional<OLE_COLOR> c = color(record[arv::kLinkColor])) {
                    check(m_data->put_LinkColor(link, *c));
                    useColor(*c);
                }
            }
            if (record.size() > arv::kLinkThickness && !record[arv::kLinkThickness].empty()) {
                const std::int32_t thickness = toLong(record[arv::kLinkThickness]);
                if (thickness == 0) {
                    check(m_data->put_LinkStyle(link, arbrix::arDotted));
                } else {
                    check(m_data->put_LinkStyle(link, arbrix::arSolid));
                    check(m_data->put_LinkThickness(link, thickness));
                }
            }
            if (record.size() > arv::kLinkClientData && !record[arv::kLinkClientData].empty())
                check(m_data->put_ClientLinkData(link,
                                                 Variant(fieldText(record[arv::kLinkClientData]))));
        }
        for (const auto& record : snapshot.externals) {
            const NodeId node = nodeOf(record[arv::kExternalId]);
            const std::u16string url = record.size() > arv::kExternalUrl
                                           ? arv::unescapeField(record[arv::kExternalUrl])
                                           : std::u16string();
            const LONG flags =
                record.size() > arv::kExternalFlags ? toLong(record[arv::kExternalFlags]) : 0;
            // A standing leaf that already stands for an external tree (a node a kept read
            // finds in place) takes the address and flags where its entry is, so a failure
            // can give it back the ones it had.
            VARIANT_BOOL member = VARIANT_FALSE;
            LONG childCount = 0;
            check(m_surrogates->get_IsItem(node, &member));
            if (member)
                check(m_graph->get_ChildCount(node, &childCount));
            if (member && childCount == 0) {
                Bstr oldUrl;
                LONG oldFlags = 0;
                check(m_surrogates->get_ExternalURL(node, &oldUrl));
                check(m_surrogates->get_ExternalFlags(node, &oldFlags));
                undo.emplace_back([this, node, oldUrl, oldFlags] {
                    m_surrogates->put_ExternalURL(node, oldUrl);
                    m_surrogates->put_ExternalFlags(node, oldFlags);
                });
                check(m_surrogates->put_ExternalURL(node, Bstr(url)));
                check(m_surrogates->put_ExternalFlags(node, flags));
                continue;
            }
            check(m_surrogates->Add(node, Bstr(url), flags, Variant()));
            // The collection takes numbers as positions: the new entry is found from the end,
            // where it was put.
            undo.emplace_back([this, node] {
                LONG count = 0;
                m_surrogates->get_Count(&count);
                for (LONG pos = count - 1; pos >= 0; --pos) {
                    NodeId at = 0;
                    if (SUCCEEDED(m_surrogates->get_Item(Variant(pos), &at)) && at == node) {
                        m_surrogates->Remove(Variant(pos));
                        break;
                    }
                }
            });
        }
        if (holder != 0) {
            m_document->arvUnadviseGraph();
            // The holder goes before the one commit: its links, still new, go at once, and the
            // commit lays the tree out once, without it. They go last to first, before the
            // holder's own: each node then still finds the root through its parent's holder
            // link, and telling whether it is an orphan stays short however deep the tree read.
            NodeId child = 0;
            for (HRESULT h = m_graph->get_LastChild(holder, &child); SUCCEEDED(h) && child != 0;
                 h = m_graph->get_PrevChild(holder, child, &child)) {
                arbrix::LinkId link = 0;
                if (SUCCEEDED(m_graph->GetLinkBetween(holder, child, &link)) && link != 0)
                    m_graph->RemoveLink(link);
            }
            const HRESULT hr = m_graph->RemoveNode(holder);
            m_document->arvAdviseGraph();
            check(hr);
        }
        check(m_graph->CommitEdits());
    } catch (...) {
        m_document->arvUnadviseGraph();
        for (auto it = undo.rbegin(); it != undo.rend(); ++it)
            (*it)();
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            m_graph->RemoveNode(*it);
        m_graph->CommitEdits();
        m_document->arvAdviseGraph();
        throw;
    }
}

void CArvReader::ReleaseNodeIds(IStream* stream)
{
    if (stream == nullptr || m_document == nullptr)
        fail(2);
    const Snapshot snapshot = parse(stream);
    bind();
    for (const auto& record : snapshot.nodes)
        check(m_graph->ReleaseNodeId(static_cast<NodeId>(toLong(record[arv::kNodeId]))));
}

namespace {
ComPtr<IStream> streamOn(HGLOBAL block)
{
    ComPtr<IStream> stream;
    if (block == nullptr || FAILED(CreateStreamOnHGlobal(block, FALSE, stream.put())))
        fail(2);
    return stream;
}
} // namespace

void ReadArvSnapshot(ArvReaderDocument* document, NodeId node, HGLOBAL block, bool keptIds)
{
    ComPtr<IStream> stream = streamOn(block);
    CArvReader reader(document);
    reader.setKeptIds(keptIds);
    reader.setReserve(keptIds);
    plat::appfw::WaitCursor wait;
    reader.ReadFromStream(stream.get(), node);
}

void ReleaseSnapshotIds(ArvReaderDocument* document, HGLOBAL block)
{
    ComPtr<IStream> stream = streamOn(block);
    CArvReader reader(document);
    reader.ReleaseNodeIds(stream.get());
}

} // namespace qm::studio
