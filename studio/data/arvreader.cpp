// SPDX-License-Identifier: MIT
#include "studio/data/arvreader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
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
#include "platform/text/utf.h"
#include "platform/text/windows1252.h"
#include "arbrix/graphbulk.h"
#include "arbrix/typelib.h"
#include "platform/mem/prefault.h"
#include "studio/data/textstream.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm::studio {

using arbrix::NodeId;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

[[noreturn]] void fail(SnapshotFault fault)
{
    throw CQMMemException(fault);
}

// A failed control or stream call: its code is the low 16 bits of the HRESULT.
void checkHr(HRESULT hr)
{
    if (FAILED(hr))
        throw CQMMemException(static_cast<std::uint32_t>(hr) & 0xFFFFu);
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
    // The numbers a writer writes are read at once; any other field (a sign, white space, a base
    // prefix, an octal zero) as strtol reads it.
    if (std::int32_t value = 0; plat::text::parsePlainDecimal(field, &value))
        return value;
    return parseAscii(field, [](std::string_view s) { return plat::text::parseLong(s, 0).value; });
}

// A text field as the control is to hold it; most fields carry no escape to undo.
Bstr fieldText(std::u16string_view field)
{
    if (field.find(u'&') == std::u16string_view::npos)
        return Bstr(field);
    return Bstr(arv::unescapeField(field));
}

// A text as it is decoded: characters appended where the next pages are mapped in already, with
// no zero fill first.
class DecodedText {
public:
    // Room for `more` further characters, at the end of the text.
    char16_t* room(std::size_t more)
    {
        if (m_capacity - m_size < more) {
            const std::size_t capacity =
                std::max(m_size + more, m_capacity + m_capacity / 2 + (std::size_t(1) << 15));
            auto chars = std::make_unique_for_overwrite<char16_t[]>(capacity);
            if (m_size > 0)
                std::memcpy(chars.get(), m_chars.get(), m_size * sizeof(char16_t));
            plat::mem::prefault(chars.get() + m_size, (capacity - m_size) * sizeof(char16_t));
            m_chars = std::move(chars);
            m_capacity = capacity;
        }
        return m_chars.get() + m_size;
    }
    void added(std::size_t n) { m_size += n; }
    std::size_t size() const { return m_size; }
    std::unique_ptr<char16_t[]> take() { return std::move(m_chars); }

private:
    std::unique_ptr<char16_t[]> m_chars;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// The whole text after its byte-order mark, up to its end or its first NUL (zero padding ends a
// text), read from the stream in large blocks rather than line by line.
void readText(IStream* stream, DecodedText& out)
{
    MemoryTextStream text(stream);
    checkHr(text.OpenRead());
    const bool utf16 = text.isUtf16();
    // Windows-1252 by table: one lookup a byte.
    static const std::array<char16_t, 256> ansi = [] {
        std::array<char16_t, 256> table{};
        for (std::size_t b = 0; b < table.size(); ++b)
            table[b] = plat::text::ansiByteToUtf16(static_cast<unsigned char>(b));
        return table;
    }();
    // The rest of the stream bounds the text: room for it at once.
    STATSTG stat;
    ULARGE_INTEGER at{};
    if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) &&
        SUCCEEDED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &at)) &&
        stat.cbSize.QuadPart > at.QuadPart)
        out.room(static_cast<std::size_t>(std::min<ULONGLONG>(
            (stat.cbSize.QuadPart - at.QuadPart) / (utf16 ? 2 : 1), ULONGLONG(1) << 28)));
    std::vector<unsigned char> buf(ULONG(1) << 16);
    int pending = -1; // the first byte of a UTF-16 unit split between two reads
    for (;;) {
        ULONG got = 0;
        checkHr(stream->Read(buf.data(), static_cast<ULONG>(buf.size()), &got));
        if (got == 0)
            return;
        const unsigned char* bytes = buf.data();
        if (!utf16) {
            const auto* zero = static_cast<const unsigned char*>(std::memchr(bytes, 0, got));
            const std::size_t n = zero != nullptr ? static_cast<std::size_t>(zero - bytes) : got;
            char16_t* to = out.room(n);
            std::size_t i = 0;
#if defined(__SSE2__)
            // ASCII, nearly every byte, stands for itself: 16 bytes widened at once, the table
            // for any run of 16 that holds another byte.
            const __m128i none = _mm_setzero_si128();
            for (; i + 16 <= n; i += 16) {
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
                if (_mm_movemask_epi8(b) != 0) {
                    for (std::size_t k = i; k < i + 16; ++k)
                        to[k] = ansi[bytes[k]];
                    continue;
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(b, none));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8),
                                 _mm_unpackhi_epi8(b, none));
            }
#endif
            for (; i < n; ++i)
                to[i] = ansi[bytes[i]];
            out.added(n);
            if (zero != nullptr)
                return;
            continue;
        }
        char16_t* to = out.room(got / 2 + 1);
        std::size_t n = 0;
        for (ULONG i = 0; i < got; ++i) {
            if (pending < 0) {
                pending = bytes[i];
                continue;
            }
            const auto c = static_cast<char16_t>(pending | (bytes[i] << 8));
            pending = -1;
            if (c == u'\0') {
                out.added(n);
                return;
            }
            to[n++] = c;
        }
        out.added(n);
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
        static_assert(arv::kLineEnd == u"\r\n");
        std::size_t end = plat::text::findUnit(m_text, u'\r', m_at);
        while (end != std::u16string_view::npos && end + 1 < m_text.size() &&
               m_text[end + 1] != u'\n')
            end = plat::text::findUnit(m_text, u'\r', end + 1);
        if (end == std::u16string_view::npos || end + 1 == m_text.size())
            return false;
        line = m_text.substr(m_at, end - m_at);
        m_at = end + arv::kLineEnd.size();
        return true;
    }

private:
    std::u16string_view m_text;
    std::size_t m_at = 0;
};

// What undoes each change a read made, run last first: a colour use taken or given up and a
// link made are noted in a few bytes (a large read notes one for every link it makes), anything
// else as a call.
class UndoLog {
public:
    void reserve(std::size_t steps) { m_steps.reserve(steps); }
    template <class Call>
    void emplace_back(Call&& call)
    {
        m_steps.push_back({Kind::Call, static_cast<std::uint32_t>(m_calls.size())});
        m_calls.emplace_back(std::forward<Call>(call));
    }
    void colorUsed(OLE_COLOR c) { m_steps.push_back({Kind::ColorUsed, c}); }
    void colorReleased(OLE_COLOR c) { m_steps.push_back({Kind::ColorReleased, c}); }
    // The link of the link record at `index` was made.
    void linkMade(std::size_t index)
    {
        m_steps.push_back({Kind::LinkMade, static_cast<std::uint32_t>(index)});
    }
    // Runs every step, last first; `takeLink` takes back the link of a link record.
    template <class TakeLink>
    void run(ArvReaderDocument& doc, TakeLink&& takeLink)
    {
        for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it) {
            switch (it->kind) {
            case Kind::Call:
                m_calls[it->value]();
                break;
            case Kind::ColorUsed:
                doc.arvReleaseColor(it->value);
                break;
            case Kind::ColorReleased:
                doc.arvUseColor(it->value);
                break;
            case Kind::LinkMade:
                takeLink(it->value);
                break;
            }
        }
    }

private:
    enum class Kind : std::uint8_t { Call, ColorUsed, ColorReleased, LinkMade };
    struct Step {
        Kind kind;
        std::uint32_t value; // the call's place, the colour, or the link record
    };
    std::vector<Step> m_steps;
    std::vector<std::function<void()>> m_calls;
};

// The first `N` fields of a record, split once, and how many it has.
template <std::size_t N>
class Fields {
public:
    explicit Fields(CArvReader::Record record)
    {
        const std::u16string_view line = record.line();
        std::size_t start = 0;
        auto separator = [&](std::size_t at) {
            if (m_count < N)
                m_at[m_count] = line.substr(start, at - start);
            ++m_count;
            start = at + 1;
        };
        std::size_t i = 0;
#if defined(__SSE2__)
        // Fields are short and separators dense: 8 units are compared at once, and each
        // separator among them is taken from the mask.
        const __m128i comma = _mm_set1_epi16(static_cast<short>(arv::kFieldSeparator));
        for (; i + 8 <= line.size(); i += 8) {
            const __m128i units =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + i));
            // Two mask bits a unit: the low one of each marks it.
            auto mask =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, comma))) & 0x5555u;
            while (mask != 0) {
                separator(i + static_cast<std::size_t>(std::countr_zero(mask)) / 2);
                mask &= mask - 1;
            }
        }
#endif
        for (; i < line.size(); ++i)
            if (line[i] == arv::kFieldSeparator)
                separator(i);
        if (m_count < N)
            m_at[m_count] = line.substr(start);
        ++m_count;
    }
    std::size_t size() const { return m_count; }
    // Field `i` (below N and size()).
    const std::u16string_view& operator[](std::size_t i) const { return m_at[i]; }

private:
    std::array<std::u16string_view, N> m_at{};
    std::size_t m_count = 0;
};

} // namespace

std::size_t CArvReader::Record::size() const
{
    return static_cast<std::size_t>(
               std::count(m_line.begin(), m_line.end(), arv::kFieldSeparator)) +
           1;
}

std::u16string_view CArvReader::Record::operator[](std::size_t i) const
{
    std::size_t start = 0;
    for (; i > 0; --i)
        start = m_line.find(arv::kFieldSeparator, start) + 1;
    const std::size_t end = m_line.find(arv::kFieldSeparator, start);
    return m_line.substr(start, end == std::u16string_view::npos ? m_line.npos : end - start);
}

CArvReader::Snapshot CArvReader::parse(IStream* stream)
{
    if (stream == nullptr)
        fail(SnapshotFault::NoSource);
    Snapshot snapshot;
    DecodedText decoded;
    readText(stream, decoded);
    const std::size_t size = decoded.size();
    snapshot.m_text = decoded.take();
    const std::u16string_view text(snapshot.m_text.get(), size);
    auto record = [](std::u16string_view line) { return Record(line); };
    LineReader lines(text);
    std::u16string_view line;
    // An empty line, or the end of the text, where more is expected.
    auto expect = [&] {
        if (!lines.next(line) || line.empty())
            fail(SnapshotFault::MissingLine);
    };
    if (!lines.next(line) || !startsWith(line, arv::kHeader))
        fail(SnapshotFault::BadHeader);
    for (expect(); !startsWith(line, arv::kNodesSection); expect()) {
        const std::size_t eq = line.find(arv::kKeyValueSeparator);
        if (eq == std::u16string_view::npos || eq == 0)
            fail(SnapshotFault::BadHeader);
        if (line.find(arv::kKeyValueSeparator, eq + 1) != std::u16string_view::npos)
            fail(SnapshotFault::ExtraSeparator);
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
            fail(SnapshotFault::MissingLine);
        snapshot.externals.push_back(record(line));
    }
    return snapshot;
}

void CArvReader::bind()
{
    if (m_document == nullptr)
        fail(SnapshotFault::NoSource);
    m_arx = m_document->arvControl();
    if (!m_arx)
        checkHr(E_POINTER);
    checkHr(m_arx->get_Data(m_data.put()));
    ComPtr<arbrix::IArGraph> graph;
    checkHr(m_arx->get_Graph(graph.put()));
    checkHr(graph.queryInterface(m_graph));
    checkHr(m_arx->get_SurrogateNodes(m_surrogates.put()));
    if (!m_data || !m_graph || !m_surrogates)
        checkHr(E_POINTER);
    m_texts = m_data.as<arbrix::IArDataText>();
    m_bulk = m_data.as<arbrix::IArDataBulk>();
}

std::optional<std::size_t> CArvReader::colorIndex(std::u16string_view field) const
{
    const std::int32_t index = toLong(field);
    if (m_colors.empty())
        return std::nullopt;
    if (index <= 0)
        return 0;
    // An index past the table names no colour and is ignored.
    if (static_cast<std::size_t>(index) >= m_colors.size())
        return std::nullopt;
    return static_cast<std::size_t>(index);
}

void CArvReader::ReadFromStream(IStream* stream, NodeId target)
{
    if (stream == nullptr || m_document == nullptr)
        fail(SnapshotFault::NoSource);
    const Snapshot snapshot = parse(stream);
    bind();
    check(snapshot);
    apply(snapshot, target);
}

void CArvReader::RecordIds::build(const std::vector<Record>& records)
{
    m_table.clear();
    m_sorted.clear();
    std::vector<std::int32_t> ids;
    ids.reserve(records.size());
    for (const Record& record : records)
        ids.push_back(toLong(record.front()));
    if (ids.empty())
        return;
    const auto [low, high] = std::minmax_element(ids.begin(), ids.end());
    const std::int64_t span = std::int64_t(*high) - *low + 1;
    if (span <= 4 * std::int64_t(ids.size()) + 64) {
        m_base = *low;
        m_table.assign(static_cast<std::size_t>(span), 0);
        for (std::size_t i = 0; i < ids.size(); ++i)
            m_table[static_cast<std::size_t>(ids[i] - m_base)] = static_cast<std::uint32_t>(i + 1);
        return;
    }
    m_sorted.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        m_sorted.emplace_back(ids[i], static_cast<std::uint32_t>(i));
    // Sorted by id, the last of equal ids kept: what assigning each record in turn leaves.
    std::stable_sort(m_sorted.begin(), m_sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    m_sorted.erase(
        m_sorted.begin(),
        std::unique(m_sorted.rbegin(), m_sorted.rend(), [](const auto& a, const auto& b) {
            return a.first == b.first;
        }).base());
}

std::int64_t CArvReader::RecordIds::find(std::int32_t id) const
{
    if (!m_table.empty()) {
        const std::int64_t at = std::int64_t(id) - m_base;
        if (at < 0 || at >= std::int64_t(m_table.size()))
            return -1;
        return std::int64_t(m_table[static_cast<std::size_t>(at)]) - 1;
    }
    const auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), id,
                                     [](const std::pair<std::int32_t, std::uint32_t>& e,
                                        std::int32_t v) { return e.first < v; });
    return it == m_sorted.end() || it->first != id ? -1 : std::int64_t(it->second);
}

void CArvReader::check(const Snapshot& snapshot)
{
    // Every id a link or external node names must be known before anything changes.
    m_ids.build(snapshot.nodes);
    m_linkEnds.clear();
    auto isDefined = [&](std::int32_t id) { return m_ids.find(id) >= 0; };
    auto known = [&](std::int32_t id) {
        if (isDefined(id))
            return true;
        LONG count = 0;
        return m_keptIds && SUCCEEDED(m_graph->get_ChildCount(static_cast<NodeId>(id), &count));
    };
    if (!m_keptIds)
        m_linkEnds.reserve(snapshot.links.size());
    for (const auto& record : snapshot.links) {
        const Fields<arv::kLinkChild + 1> ends(record);
        if (!m_keptIds) {
            const std::int64_t parent = m_ids.find(toLong(ends[arv::kLinkParent]));
            const std::int64_t child =
                ends.size() > arv::kLinkChild ? m_ids.find(toLong(ends[arv::kLinkChild])) : -1;
            if (parent < 0 || child < 0)
                fail(SnapshotFault::UnknownLinkEnd);
            m_linkEnds.emplace_back(static_cast<std::uint32_t>(parent),
                                    static_cast<std::uint32_t>(child));
            continue;
        }
        const bool ok = known(toLong(ends[arv::kLinkParent])) &&
                        (ends.size() > arv::kLinkChild && known(toLong(ends[arv::kLinkChild])));
        if (!ok)
            fail(SnapshotFault::UnknownKeptLinkEnd);
    }
    if (!m_keptIds) {
        for (const auto& record : snapshot.externals)
            if (!isDefined(toLong(record[arv::kExternalId])))
                fail(SnapshotFault::UnknownExternal);
    }
}

// One application of a checked snapshot to the control: every change it makes is noted with
// what undoes it, so that a failed control call leaves the control and the document's use
// counts as they were.
class CArvReader::Apply {
public:
    Apply(CArvReader& reader, const Snapshot& snapshot)
        : m_reader(reader)
        , m_snapshot(snapshot)
        , m_doc(*reader.m_document)
        , m_data(reader.m_data.get())
        , m_graph(reader.m_graph.get())
    {
        // Room for a step for every link, and with kept ids for the colour uses of every node
        // and link, so the list is not moved. With fresh ids, the colour uses of the new records
        // are counted by colour instead.
        m_undo.reserve(reader.m_keptIds ? 3 * snapshot.nodes.size() + 3 * snapshot.links.size()
                                        : snapshot.links.size() + 16);
        m_bulk = reader.m_graph.as<arbrix::IArGraphBulk>();
    }

    void run(NodeId target)
    {
        if (target == 0) {
            checkHr(m_graph->Clear());
            checkHr(m_graph->get_Root(&target));
        }
        try {
            if (!m_reader.m_keptIds)
                plan();
            nodes(target);
            links();
            externals();
            dropHolder();
            checkHr(m_graph->CommitEdits());
        } catch (...) {
            rollback();
            throw;
        }
    }

private:
    using Record = Snapshot::Record;

    void plan();
    void nodes(NodeId target);
    void fields(NodeId node, Record record, bool existing);
    using NodeFields = Fields<arv::kNodeFieldCount>;
    // A new node's values in one call, where the node data takes them so and the record holds
    // nothing else: every text plain ASCII, no image and no client data. False where it cannot
    // (nothing put), or where the call failed: the puts one by one then fail as it did.
    bool newNodeFields(NodeId node, const NodeFields& record);
    void links();
    void link(std::size_t index);
    // The nodes at the ends of the link record at `index`.
    std::pair<NodeId, NodeId> ends(std::size_t index) const;
    void externals();
    void dropHolder();
    void rollback();
    // The node a link or external record names.
    NodeId nodeOf(std::u16string_view field) const;

    // A use of the colour at `index` in the table. With fresh ids, the uses the new records
    // take are counted by colour and given back together, where the first of them was taken:
    // a large read takes one for every colour it puts.
    void useColor(std::size_t index, bool fresh)
    {
        const OLE_COLOR c = m_reader.m_colors[index];
        m_doc.arvUseColor(c);
        if (!fresh) {
            m_undo.colorUsed(c);
            return;
        }
        if (m_freshUses.empty()) {
            m_freshUses.assign(m_reader.m_colors.size(), 0);
            m_undo.emplace_back([this] {
                for (std::size_t i = 0; i < m_freshUses.size(); ++i)
                    for (std::uint32_t n = 0; n < m_freshUses[i]; ++n)
                        m_doc.arvReleaseColor(m_reader.m_colors[i]);
            });
        }
        ++m_freshUses[index];
    }
    void releaseColor(OLE_COLOR c)
    {
        m_doc.arvReleaseColor(c);
        m_undo.colorReleased(c);
    }
    std::u16string useImage(const std::u16string& key)
    {
        std::u16string used = m_doc.arvUseImage(key);
        m_undo.emplace_back([doc = &m_doc, used] { doc->arvReleaseImage(used); });
        return used;
    }
    void releaseImage(const std::u16string& key)
    {
        m_doc.arvReleaseImage(key);
        m_undo.emplace_back([doc = &m_doc, key] { doc->arvUseImage(key); });
    }

    CArvReader& m_reader;
    const Snapshot& m_snapshot;
    ArvReaderDocument& m_doc;
    arbrix::IArDataStandard* m_data;
    arbrix::IArGraph2* m_graph;
    // What undoes each change made so far, run last first when a control call fails.
    UndoLog m_undo;
    // With fresh ids, the uses of each colour of the table that the new records took.
    std::vector<std::uint32_t> m_freshUses;
    // With fresh ids, the node each record became.
    std::vector<NodeId> m_nodeOfRecord;
    // With fresh ids, whether a record is made with no parent, for its links to hang it in
    // place; the others hang under the holder until it goes.
    std::vector<std::uint8_t> m_looseRecord;
    plat::com::ComPtr<arbrix::IArGraphBulk> m_bulk; // null: every record under the holder
    NodeId m_holder = 0;
    std::vector<NodeId> m_created; // the holder first
    std::vector<NodeId> m_loose;   // the records made with no parent, in order
    NodeId m_lastNode = 0;         // the node of the last record after the first
};

void CArvReader::apply(const Snapshot& snapshot, NodeId target)
{
    m_colors = snapshot.colors;
    Apply(*this, snapshot).run(target);
}

NodeId CArvReader::Apply::nodeOf(std::u16string_view field) const
{
    const std::int32_t id = toLong(field);
    if (m_reader.m_keptIds)
        return static_cast<NodeId>(id);
    const std::int64_t record = m_reader.m_ids.find(id);
    return record < 0 ? NodeId(0) : m_nodeOfRecord[static_cast<std::size_t>(record)];
}

void CArvReader::Apply::plan()
{
    const auto count = static_cast<std::uint32_t>(m_snapshot.nodes.size());
    const auto& linkEnds = m_reader.m_linkEnds;
    std::vector<std::uint32_t> firstOut(std::size_t(count) + 1, 0);
    for (const auto& ends : linkEnds)
        ++firstOut[ends.first + 1];
    // The records each record links to, and from the first one, those a chain of links reaches.
    for (std::uint32_t i = 0; i < count; ++i)
        firstOut[i + 1] += firstOut[i];
    std::vector<std::uint32_t> out(linkEnds.size());
    {
        std::vector<std::uint32_t> at(firstOut.begin(), firstOut.end() - 1);
        for (const auto& [parent, child] : linkEnds)
            out[at[parent]++] = child;
    }
    m_loose.reserve(count);
    m_looseRecord.assign(count, 0);
    m_nodeOfRecord.assign(count, 0);
    if (count == 0)
        return;
    std::vector<std::uint8_t> reached(count, 0);
    std::vector<std::uint32_t> queue{0};
    queue.reserve(count);
    reached[0] = 1;
    for (std::size_t q = 0; q < queue.size(); ++q)
        for (std::uint32_t k = firstOut[queue[q]]; k < firstOut[queue[q] + 1]; ++k)
            if (!reached[out[k]]) {
                reached[out[k]] = 1;
                queue.push_back(out[k]);
            }
    // A record no link reaches hangs under the holder, to go with it. So does one that a link
    // names as a parent before any names it as a child: under the holder, the view shows it
    // below the target from the start, and whether expanding a link below it would close a
    // cycle is judged as it always was. Any other record's first link is to a parent so shown.
    enum : std::uint8_t { kUnnamed, kParentFirst, kChildFirst };
    std::vector<std::uint8_t> named(count, kUnnamed);
    for (const auto& [parent, child] : linkEnds) {
        if (named[parent] == kUnnamed)
            named[parent] = kParentFirst;
        if (named[child] == kUnnamed)
            named[child] = kChildFirst;
    }
    for (std::uint32_t i = 1; i < count; ++i)
        m_looseRecord[i] = reached[i] && named[i] == kChildFirst;
}

void CArvReader::Apply::nodes(NodeId target)
{
    const bool kept = m_reader.m_keptIds;
    for (std::size_t i = 0; i < m_snapshot.nodes.size(); ++i) {
        const Record record = m_snapshot.nodes[i];
        if (i == 0) {
            if (!kept)
                m_nodeOfRecord[0] = target;
            if (m_reader.m_reserve)
                checkHr(m_graph->ReserveNodeId(target));
            fields(target, record, true);
            checkHr(m_reader.m_arx->Refresh(Variant(true)));
            continue;
        }
        // The holder is made all the same: the records get the ids they always had.
        if (m_holder == 0) {
            checkHr(m_graph->AddChild(target, Variant(), &m_holder));
            m_created.push_back(m_holder);
        }
        if (!kept) {
            NodeId node = 0;
            HRESULT h = m_looseRecord[i] && m_bulk ? m_bulk->AddLooseNode(&node) : S_FALSE;
            if (h == S_OK) {
                m_loose.push_back(node);
            } else if (h == S_FALSE) {
                h = m_graph->AddChildWithId(m_holder, 0, Variant(), &node);
            }
            checkHr(h);
            if (node == 0)
                continue;
            m_lastNode = node;
            m_created.push_back(node);
            m_nodeOfRecord[i] = node;
            if (m_reader.m_reserve)
                checkHr(m_graph->ReserveNodeId(node));
            fields(node, record, false);
            continue;
        }
        const std::int32_t id = toLong(record.front());
        // A kept id whose node still stands only gains the holder as a further parent: its
        // fields are put back like the target's, and it is never removed.
        LONG count = 0;
        const bool existed =
            kept && SUCCEEDED(m_graph->get_ChildCount(static_cast<NodeId>(id), &count));
        NodeId node = 0;
        checkHr(m_graph->AddChildWithId(m_holder, kept ? static_cast<NodeId>(id) : 0, Variant(),
                                        &node));
        if (node == 0)
            continue;
        m_lastNode = node;
        if (!existed)
            m_created.push_back(node);
        if (m_reader.m_reserve)
            checkHr(m_graph->ReserveNodeId(node));
        fields(node, record, existed);
    }
}

// The fields of a record; on a node that existed (the target) the old values are put back on
// failure and the replaced colours and images give up their use.
void CArvReader::Apply::fields(NodeId node, Record line, bool existing)
{
    const NodeFields record(line);
    if (!existing && newNodeFields(node, record))
        return;
    arbrix::IArDataStandard* data = m_data;
    auto& undo = m_undo;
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
    arbrix::IArDataText* texts = m_reader.m_texts.get();
    auto text = [&](std::size_t i, TextGet get, TextPut put, DISPID property) {
        const std::u16string_view* f = field(i);
        if (f == nullptr)
            return;
        if (existing) {
            Bstr old;
            checkHr((data->*get)(node, &old));
            undo.emplace_back([data, node, put, old] { (data->*put)(node, old); });
        }
        // Nearly every text is short ASCII with no escape: it goes to the node data as the
        // UTF-8 it already is, without a UTF-16 string made only to be turned back.
        char ascii[128];
        if (texts != nullptr && f->size() <= sizeof ascii) {
            std::size_t n = 0;
            for (; n < f->size(); ++n) {
                const char16_t c = (*f)[n];
                if (c >= 0x80 || c == u'&')
                    break;
                ascii[n] = static_cast<char>(c);
            }
            if (n == f->size()) {
                checkHr(texts->PutNodeTextUtf8(node, property, ascii, static_cast<LONG>(n)));
                return;
            }
        }
        checkHr((data->*put)(node, fieldText(*f)));
    };
    using ColorGet = HRESULT (arbrix::IArDataStandard::*)(NodeId, OLE_COLOR*);
    using ColorPut = HRESULT (arbrix::IArDataStandard::*)(NodeId, OLE_COLOR);
    auto colorField = [&](std::size_t i, ColorGet get, ColorPut put) {
        const std::u16string_view* f = field(i);
        const std::optional<std::size_t> c =
            f == nullptr || f->empty() ? std::nullopt : m_reader.colorIndex(*f);
        if (!c)
            return;
        if (existing) {
            OLE_COLOR old = 0;
            checkHr((data->*get)(node, &old));
            undo.emplace_back([data, node, put, old] { (data->*put)(node, old); });
            releaseColor(old);
        }
        checkHr((data->*put)(node, m_reader.m_colors[*c]));
        useColor(*c, !existing && !m_reader.m_keptIds);
    };
    using ImageGet = HRESULT (arbrix::IArDataStandard::*)(NodeId, Variant*);
    using ImagePut = HRESULT (arbrix::IArDataStandard::*)(NodeId, const Variant&);
    auto keyOf = [](const Variant& v) {
        return v.vt == VT_BSTR ? std::u16string(v.bstrVal.view()) : std::u16string();
    };
    auto image = [&](std::size_t i, ImageGet get, ImagePut put) {
        const std::u16string_view* f = field(i);
        if (f == nullptr || f->empty())
            return;
        if (existing) {
            Variant old;
            checkHr((data->*get)(node, &old));
            undo.emplace_back([data, node, put, old] { (data->*put)(node, old); });
            if (!keyOf(old).empty())
                releaseImage(keyOf(old));
        }
        const std::u16string key = useImage(arv::unescapeField(*f));
        checkHr((data->*put)(node, Variant(Bstr(key))));
    };
    text(arv::kNodeText, &arbrix::IArDataStandard::get_Text, &arbrix::IArDataStandard::put_Text,
         arbrix::dispidDataText);
    text(arv::kNodeToolTip, &arbrix::IArDataStandard::get_ToolTipText,
         &arbrix::IArDataStandard::put_ToolTipText, arbrix::dispidDataToolTipText);
    text(arv::kNodeTag, &arbrix::IArDataStandard::get_Tag, &arbrix::IArDataStandard::put_Tag,
         arbrix::dispidDataTag);
    colorField(arv::kNodeFillColor, &arbrix::IArDataStandard::get_FillColor,
               &arbrix::IArDataStandard::put_FillColor);
    if (const std::u16string_view* f = field(arv::kNodeQuantity); f != nullptr && !f->empty()) {
        if (existing) {
            double old = 0;
            checkHr(data->get_QuantityValue(node, &old));
            undo.emplace_back([data, node, old] { data->put_QuantityValue(node, old); });
        }
        checkHr(data->put_QuantityValue(node, parseAscii(*f, [](std::string_view s) {
                                            return plat::text::parseDouble(s).value;
                                        })));
    }
    image(arv::kNodeThumbnail, &arbrix::IArDataStandard::get_Thumbnail,
          &arbrix::IArDataStandard::put_Thumbnail);
    image(arv::kNodeIcon, &arbrix::IArDataStandard::get_Icon, &arbrix::IArDataStandard::put_Icon);
    colorField(arv::kNodeTextColor, &arbrix::IArDataStandard::get_TextColor,
               &arbrix::IArDataStandard::put_TextColor);
    colorField(arv::kNodeQuantityColor, &arbrix::IArDataStandard::get_QuantityColor,
               &arbrix::IArDataStandard::put_QuantityColor);
    text(arv::kNodeText2, &arbrix::IArDataStandard::get_Text2, &arbrix::IArDataStandard::put_Text2,
         arbrix::dispidDataText2);
    if (const std::u16string_view* f = field(arv::kNodeClientData); f != nullptr && !f->empty()) {
        if (existing) {
            Variant old;
            checkHr(data->get_ClientNodeData(node, &old));
            undo.emplace_back([data, node, old] { data->put_ClientNodeData(node, old); });
        }
        checkHr(data->put_ClientNodeData(node, Variant(fieldText(*f))));
    }
}

bool CArvReader::Apply::newNodeFields(NodeId node, const NodeFields& record)
{
    arbrix::IArDataBulk* bulk = m_reader.m_bulk.get();
    if (bulk == nullptr || m_reader.m_texts.get() == nullptr)
        return false;
    auto field = [&](std::size_t i) -> const std::u16string_view* {
        return i < record.size() ? &record[i] : nullptr;
    };
    auto given = [&](std::size_t i) {
        const std::u16string_view* f = field(i);
        return f != nullptr && !f->empty();
    };
    if (given(arv::kNodeThumbnail) || given(arv::kNodeIcon) || given(arv::kNodeClientData))
        return false;
    arbrix::ArNodePuts puts;
    // The texts as the UTF-8 they already are; any other goes one by one, unescaped.
    char ascii[4][128];
    auto text = [&](std::size_t i, arbrix::ArNodeValues::TextField to) {
        const std::u16string_view* f = field(i);
        if (f == nullptr)
            return true;
        if (f->size() > sizeof ascii[to])
            return false;
        for (std::size_t n = 0; n < f->size(); ++n) {
            const char16_t c = (*f)[n];
            if (c >= 0x80 || c == u'&')
                return false;
            ascii[to][n] = static_cast<char>(c);
        }
        puts.putText(to, std::string_view(ascii[to], f->size()));
        return true;
    };
    using T = arbrix::ArNodeValues;
    if (!text(arv::kNodeText, T::Text) || !text(arv::kNodeToolTip, T::ToolTip) ||
        !text(arv::kNodeTag, T::Tag) || !text(arv::kNodeText2, T::Text2))
        return false;
    std::optional<std::size_t> colors[3];
    auto color = [&](std::size_t i, OLE_COLOR& to, unsigned bit) -> std::optional<std::size_t> {
        const std::optional<std::size_t> c =
            given(i) ? m_reader.colorIndex(record[i]) : std::nullopt;
        if (c) {
            to = m_reader.m_colors[*c];
            puts.put |= bit;
        }
        return c;
    };
    colors[0] = color(arv::kNodeFillColor, puts.fill, arbrix::ArNodePuts::Fill);
    colors[1] = color(arv::kNodeTextColor, puts.textColour, arbrix::ArNodePuts::TextColour);
    colors[2] =
        color(arv::kNodeQuantityColor, puts.quantityColour, arbrix::ArNodePuts::QuantityColour);
    if (given(arv::kNodeQuantity)) {
        puts.quantity = parseAscii(record[arv::kNodeQuantity], [](std::string_view s) {
            return plat::text::parseDouble(s).value;
        });
        puts.put |= arbrix::ArNodePuts::Quantity;
    }
    if (FAILED(bulk->PutNode(node, puts)))
        return false;
    // The uses in the order the puts one by one take them.
    for (const std::optional<std::size_t>& c : colors)
        if (c)
            useColor(*c, !m_reader.m_keptIds);
    return true;
}

void CArvReader::Apply::links()
{
    for (std::size_t i = 0; i < m_snapshot.links.size(); ++i)
        link(i);
}

void CArvReader::Apply::link(std::size_t index)
{
    const Fields<arv::kLinkFieldCount> record(m_snapshot.links[index]);
    arbrix::IArX* arx = m_reader.m_arx.get();
    arbrix::IArGraph2* graph = m_graph;
    const auto [parent, child] = ends(index);
    // Expanding a node under its new parent collapses it under the others: a failure expands
    // it again where it was, once the new link is gone.
    std::vector<NodeId> expandedUnder;
    NodeId other = 0;
    for (HRESULT h = graph->get_FirstParent(child, &other); SUCCEEDED(h) && other != 0;
         h = graph->get_NextParent(child, other, &other)) {
        VARIANT_BOOL expanded = VARIANT_FALSE;
        if (other != m_holder &&
            SUCCEEDED(arx->get_Expanded(child, Variant(static_cast<LONG>(other)), &expanded)) &&
            expanded != VARIANT_FALSE)
            expandedUnder.push_back(other);
    }
    arbrix::LinkId link = 0;
    const HRESULT hr = graph->AddLink(parent, child, &link);
    // A link the graph already holds is read once.
    if ((static_cast<std::uint32_t>(hr) & 0xFFFFu) == 8196)
        return;
    if (FAILED(hr))
        fail(SnapshotFault::UnknownKeptLinkEnd);
    if (!expandedUnder.empty())
        m_undo.emplace_back([arx, node = child, expandedUnder] {
            for (NodeId p : expandedUnder)
                arx->put_Expanded(node, Variant(static_cast<LONG>(p)), VARIANT_TRUE);
        });
    m_undo.linkMade(index);
    // A link that closes a cycle cannot be shown expanded: it stays folded.
    if (const HRESULT shown =
            arx->put_Expanded(child, Variant(static_cast<LONG>(parent)), VARIANT_TRUE);
        (static_cast<std::uint32_t>(shown) & 0xFFFFu) == arbrix::arCircularDependency) {
        plat::com::ErrorRecord ignored;
        plat::com::takeErrorInfo(ignored);
    } else {
        checkHr(shown);
    }
    std::optional<std::size_t> color;
    if (record.size() > arv::kLinkColor && !record[arv::kLinkColor].empty())
        color = m_reader.colorIndex(record[arv::kLinkColor]);
    std::optional<std::int32_t> thickness;
    if (record.size() > arv::kLinkThickness && !record[arv::kLinkThickness].empty())
        thickness = toLong(record[arv::kLinkThickness]);
    // In one call where the node data takes it so; where that fails, the puts one by one fail
    // as it did, and a colour is used only once its put has passed.
    arbrix::ArLinkPuts puts;
    if (color) {
        puts.colour = m_reader.m_colors[*color];
        puts.put |= arbrix::ArLinkPuts::Colour;
    }
    if (thickness) {
        puts.style = *thickness == 0 ? arbrix::arDotted : arbrix::arSolid;
        puts.thickness = *thickness;
        puts.put |= arbrix::ArLinkPuts::Style;
        if (*thickness != 0)
            puts.put |= arbrix::ArLinkPuts::Thickness;
    }
    if (m_reader.m_bulk && SUCCEEDED(m_reader.m_bulk->PutLink(link, puts))) {
        if (color)
            useColor(*color, !m_reader.m_keptIds);
    } else {
        if (color) {
            checkHr(m_data->put_LinkColor(link, m_reader.m_colors[*color]));
            useColor(*color, !m_reader.m_keptIds);
        }
        if (thickness) {
            if (*thickness == 0) {
                checkHr(m_data->put_LinkStyle(link, arbrix::arDotted));
            } else {
                checkHr(m_data->put_LinkStyle(link, arbrix::arSolid));
                checkHr(m_data->put_LinkThickness(link, *thickness));
            }
        }
    }
    if (record.size() > arv::kLinkClientData && !record[arv::kLinkClientData].empty())
        checkHr(
            m_data->put_ClientLinkData(link, Variant(fieldText(record[arv::kLinkClientData]))));
}

std::pair<NodeId, NodeId> CArvReader::Apply::ends(std::size_t index) const
{
    if (!m_reader.m_keptIds)
        return {m_nodeOfRecord[m_reader.m_linkEnds[index].first],
                m_nodeOfRecord[m_reader.m_linkEnds[index].second]};
    const Fields<arv::kLinkChild + 1> record(m_snapshot.links[index]);
    return {static_cast<NodeId>(toLong(record[arv::kLinkParent])),
            static_cast<NodeId>(toLong(record[arv::kLinkChild]))};
}

void CArvReader::Apply::externals()
{
    arbrix::IArSurrogateNodes* surrogates = m_reader.m_surrogates.get();
    for (const auto& record : m_snapshot.externals) {
        const NodeId node = nodeOf(record[arv::kExternalId]);
        const std::u16string url = record.size() > arv::kExternalUrl
                                       ? arv::unescapeField(record[arv::kExternalUrl])
                                       : std::u16string();
        const LONG flags =
            record.size() > arv::kExternalFlags ? toLong(record[arv::kExternalFlags]) : 0;
        // A standing leaf that already stands for an external tree (a node a kept read finds in
        // place) takes the address and flags where its entry is, so a failure can give it back
        // the ones it had.
        VARIANT_BOOL member = VARIANT_FALSE;
        LONG childCount = 0;
        checkHr(surrogates->get_IsItem(node, &member));
        if (member)
            checkHr(m_graph->get_ChildCount(node, &childCount));
        if (member && childCount == 0) {
            Bstr oldUrl;
            LONG oldFlags = 0;
            checkHr(surrogates->get_ExternalURL(node, &oldUrl));
            checkHr(surrogates->get_ExternalFlags(node, &oldFlags));
            m_undo.emplace_back([surrogates, node, oldUrl, oldFlags] {
                surrogates->put_ExternalURL(node, oldUrl);
                surrogates->put_ExternalFlags(node, oldFlags);
            });
            checkHr(surrogates->put_ExternalURL(node, Bstr(url)));
            checkHr(surrogates->put_ExternalFlags(node, flags));
            continue;
        }
        checkHr(surrogates->Add(node, Bstr(url), flags, Variant()));
        // The collection takes numbers as positions: the new entry is found from the end, where
        // it was put.
        m_undo.emplace_back([surrogates, node] {
            LONG count = 0;
            surrogates->get_Count(&count);
            for (LONG pos = count - 1; pos >= 0; --pos) {
                NodeId at = 0;
                if (SUCCEEDED(surrogates->get_Item(Variant(pos), &at)) && at == node) {
                    surrogates->Remove(Variant(pos));
                    break;
                }
            }
        });
    }
}

void CArvReader::Apply::dropHolder()
{
    if (m_holder == 0)
        return;
    m_doc.arvUnadviseGraph();
    // The holder goes before the one commit: its links, still new, go at once, and the commit
    // lays the tree out once, without it. The last record's link to it goes first, then the
    // holder with the rest: the records under it that no link reached go as orphans after it,
    // in the order they were read.
    NodeId child = 0;
    if (SUCCEEDED(m_graph->get_LastChild(m_holder, &child)) && child != 0 && child == m_lastNode) {
        arbrix::LinkId link = 0;
        if (SUCCEEDED(m_graph->GetLinkBetween(m_holder, child, &link)) && link != 0)
            m_graph->RemoveLink(link);
    }
    const HRESULT hr = m_graph->RemoveNode(m_holder);
    m_doc.arvAdviseGraph();
    checkHr(hr);
}

void CArvReader::Apply::rollback()
{
    m_doc.arvUnadviseGraph();
    // The records made with no parent hang under the holder first, as every record once did:
    // taking the links back then leaves no orphan behind, and each node goes as it always went.
    for (NodeId node : m_loose) {
        arbrix::LinkId link = 0;
        m_graph->AddLink(m_holder, node, &link);
    }
    m_undo.run(m_doc, [this](std::size_t index) {
        const auto [parent, child] = ends(index);
        arbrix::LinkId link = 0;
        if (SUCCEEDED(m_graph->GetLinkBetween(parent, child, &link)))
            m_graph->RemoveLink(link);
    });
    for (auto it = m_created.rbegin(); it != m_created.rend(); ++it)
        m_graph->RemoveNode(*it);
    m_graph->CommitEdits();
    m_doc.arvAdviseGraph();
}

void CArvReader::ReleaseNodeIds(IStream* stream)
{
    if (stream == nullptr || m_document == nullptr)
        fail(SnapshotFault::NoSource);
    const Snapshot snapshot = parse(stream);
    bind();
    for (const auto& record : snapshot.nodes)
        checkHr(m_graph->ReleaseNodeId(static_cast<NodeId>(toLong(record[arv::kNodeId]))));
}

namespace {
ComPtr<IStream> streamOn(HGLOBAL block)
{
    ComPtr<IStream> stream;
    if (block == nullptr || FAILED(CreateStreamOnHGlobal(block, FALSE, stream.put())))
        fail(SnapshotFault::NoSource);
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
