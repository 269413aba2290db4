// SPDX-License-Identifier: MIT
#include "studio/data/arvwriter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_set>

#include "arbrix/typelib.h"
#include "platform/appfw/exceptions.h"
#include "platform/com/enumvariant.h"
#include "platform/com/variant.h"
#include "platform/ole/globalstream.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "platform/text/utf16le.h"
#include "platform/text/windows1252.h"
#include "platform/mem/prefault.h"
#include "studio/data/textstream.h"

namespace qm::studio {

using arbrix::NodeId;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

void check(HRESULT hr)
{
    if (FAILED(hr))
        plat::appfw::checkHr(hr);
}

// A failed walk of the graph: the low 16 bits of its HRESULT.
void checkWalk(HRESULT hr)
{
    if (FAILED(hr))
        throw CQMMemException(static_cast<std::uint32_t>(hr) & 0xFFFFu);
}

// The nodes a walk has met: a table by id for the ids a graph hands out, which run from 1 without
// large gaps, and a set for any other.
class NodeSet {
public:
    // False when `id` was met before.
    bool insert(NodeId id)
    {
        const auto size = m_table.size();
        if (id > 0 && static_cast<std::size_t>(id) >= size &&
            static_cast<std::size_t>(id) <= 2 * size + 65536)
            m_table.resize(std::max<std::size_t>(static_cast<std::size_t>(id) + 1, size * 3 / 2));
        if (id > 0 && static_cast<std::size_t>(id) < m_table.size()) {
            if (m_table[static_cast<std::size_t>(id)])
                return false;
            m_table[static_cast<std::size_t>(id)] = true;
            return true;
        }
        return m_others.insert(id).second;
    }

private:
    std::vector<bool> m_table;
    std::unordered_set<NodeId> m_others;
};

} // namespace

std::u16string variantText(const Variant& value)
{
    if (value.vt == VT_EMPTY || value.vt == VT_NULL)
        return {};
    if (value.vt == VT_BSTR)
        return std::u16string(value.bstrVal.view());
    Variant text;
    if (FAILED(plat::com::VariantChangeType(&text, value, 0, VT_BSTR)) || text.vt != VT_BSTR)
        return {};
    return std::u16string(text.bstrVal.view());
}

CArvWriter::Text& CArvWriter::Text::operator+=(std::u16string_view text)
{
    std::size_t i = 0;
    if (!m_wide) {
        if (m_capacity - m_size < text.size())
            grow(text.size());
        char* to = m_bytes.get() + m_size;
        for (; i < text.size(); ++i) {
            const char16_t c = text[i];
            // ASCII and U+00A0..U+00FF are their own Windows-1252 bytes.
            int b = c;
            if (c >= 0x80 && (c < 0xA0 || c > 0xFF))
                b = plat::text::utf16ToAnsiByte(c);
            if (b < 0)
                break;
            *to++ = static_cast<char>(b);
        }
        m_size += i;
        if (i == text.size())
            return *this;
        widen();
    }
    m_utf16.append(text.substr(i));
    return *this;
}

void CArvWriter::Text::grow(std::size_t more)
{
    // Pages are mapped in a stretch at a time ahead of the writing, rather than one fault each.
    constexpr std::size_t kStretch = std::size_t(1) << 20;
    if (m_capacity - m_size >= more) {
        const std::size_t ready = std::min(m_capacity, std::max(m_size + more, m_ready + kStretch));
        plat::mem::prefault(m_bytes.get() + m_ready, ready - m_ready);
        m_ready = ready;
        return;
    }
    const std::size_t capacity = std::max(m_size + more, m_capacity + m_capacity / 2 + 256);
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    if (m_size > 0)
        std::memcpy(bytes.get(), m_bytes.get(), m_size);
    m_bytes = std::move(bytes);
    m_capacity = capacity;
    m_ready = m_size;
    grow(more);
}

void CArvWriter::Text::widen()
{
    m_utf16.reserve(m_capacity);
    m_utf16.resize(m_size);
    for (std::size_t i = 0; i < m_size; ++i)
        m_utf16[i] = plat::text::ansiByteToUtf16(static_cast<unsigned char>(m_bytes[i]));
    m_bytes.reset();
    m_size = 0;
    m_ready = 0;
    m_capacity = 0;
    m_wide = true;
}

void CArvWriter::Text::clear()
{
    m_wide = false;
    m_bytes.reset();
    m_size = 0;
    m_ready = 0;
    m_capacity = 0;
    m_utf16 = std::u16string();
}

void CArvWriter::Text::reserve(std::size_t characters)
{
    if (m_wide)
        m_utf16.reserve(characters);
    else if (characters > m_capacity)
        grow(characters - m_size);
}

void CArvWriter::Text::appendEncoded(std::string& out, bool utf16) const
{
    if (!m_wide && !utf16) {
        out.append(m_bytes.get(), m_size);
        return;
    }
    const std::size_t n = m_wide ? m_utf16.size() : m_size;
    const std::size_t start = out.size();
    out.resize(start + 2 * n);
    char* to = out.data() + start;
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c =
            m_wide ? m_utf16[i]
                   : plat::text::ansiByteToUtf16(static_cast<unsigned char>(m_bytes[i]));
        to[2 * i] = static_cast<char>(c & 0xFF);
        to[2 * i + 1] = static_cast<char>(c >> 8);
    }
}

CArvWriter::~CArvWriter() = default;

void CArvWriter::bind(SnapshotDocument& document)
{
    m_arx = document.SnapshotControl();
    if (!m_arx)
        throw plat::appfw::ComError(E_POINTER);
    check(m_arx->get_Data(m_data.put()));
    check(m_arx->get_Painter(m_painter.put()));
    ComPtr<arbrix::IArGraph> graph;
    check(m_arx->get_Graph(graph.put()));
    m_graph = graph.as<arbrix::IArGraph2>();
    check(m_arx->get_SurrogateNodes(m_surrogates.put()));
    check(m_data->get_Images(m_images.put()));
    m_bulk = m_data.as<arbrix::IArDataBulk>();
    if (!m_data || !m_painter || !m_graph || !m_surrogates || !m_images)
        throw plat::appfw::ComError(E_NOINTERFACE);
}

std::uint32_t CArvWriter::colorIndex(OLE_COLOR color)
{
    auto [at, added] = m_colors.try_emplace(color, static_cast<std::uint32_t>(m_colorOrder.size()));
    if (added)
        m_colorOrder.push_back(color);
    return at->second;
}

void CArvWriter::registerNode(NodeId node, NodeFacts& facts)
{
    if (m_bulk) {
        check(m_bulk->ReadNode(node, &facts.values));
        facts.fill = facts.values.fill;
        facts.text = facts.values.textColour;
        facts.quantity = facts.values.quantityColour;
        facts.extras = facts.values.hasExtras;
    } else {
        check(m_data->get_FillColor(node, &facts.fill));
        check(m_data->get_TextColor(node, &facts.text));
        check(m_data->get_QuantityColor(node, &facts.quantity));
        facts.extras = true;
    }
    colorIndex(facts.fill);
    colorIndex(facts.text);
    colorIndex(facts.quantity);
}

// Hands the node's image keys to the document; each link that reaches the node hands them again.
void CArvWriter::handKeys(SnapshotDocument& document, NodeId node, NodeFacts& facts)
{
    facts.icon.clear();
    facts.thumbnail.clear();
    // A node without images hands no key over.
    if (!facts.extras)
        return;
    Variant value;
    check(m_data->get_Icon(node, &value));
    facts.icon = variantText(value);
    if (!facts.icon.empty())
        document.AddImageForKey(facts.icon);
    value = Variant();
    check(m_data->get_Thumbnail(node, &value));
    facts.thumbnail = variantText(value);
    if (!facts.thumbnail.empty())
        document.AddImageForKey(facts.thumbnail);
}

void CArvWriter::walk(SnapshotDocument& document)
{
    // A whole tree: room for every node of the graph at once, so that a large tree's text and
    // list are made once rather than copied as they grow.
    NodeId graphRoot = 0;
    ComPtr<arbrix::IArGraphNodes> all;
    LONG count = 0;
    if (SUCCEEDED(m_graph->get_Root(&graphRoot)) && graphRoot == m_root &&
        SUCCEEDED(m_graph->get_Nodes(all.put())) && all && SUCCEEDED(all->get_Count(&count)) &&
        count > 0) {
        const auto n = static_cast<std::size_t>(count);
        m_written.reserve(n);
        // A record's usual length, so that the text grows once or twice at most.
        m_nodes.reserve(48 * n);
        m_links.reserve(24 * n);
    }
    m_links += arv::kLinksSection;
    m_links += m_lineEnd;

    // Breadth first: the order the node records are written in. A node met again through a
    // further parent has its record and its colours in the table already.
    NodeSet visited;
    NodeFacts fresh;
    NodeFacts again;
    visited.insert(m_root);
    m_written.assign(1, m_root);
    registerNode(m_root, fresh);
    handKeys(document, m_root, fresh);
    writeNode(m_root, fresh);
    for (std::size_t next = 0; next < m_written.size(); ++next) {
        const NodeId node = m_written[next];
        NodeId child = 0;
        checkWalk(m_graph->get_FirstChild(node, &child));
        while (child != 0) {
            NodeFacts* facts = &again;
            const bool first = visited.insert(child);
            if (first) {
                m_written.push_back(child);
                facts = &fresh;
                registerNode(child, fresh);
            } else if (m_bulk) {
                arbrix::ArNodeValues v;
                check(m_bulk->ReadNode(child, &v));
                again.extras = v.hasExtras;
            }
            LinkFacts link;
            link.child = child;
            if (m_bulk) {
                arbrix::ArLinkValues v;
                check(m_bulk->ReadLink(node, child, &v));
                link.link = v.link;
                link.color = v.colour;
                link.style = v.style;
                link.thickness = v.thickness;
                link.clientData = v.hasClientData;
            } else {
                check(m_graph->GetLinkBetween(node, child, &link.link));
                check(m_data->get_LinkColor(link.link, &link.color));
            }
            colorIndex(link.color);
            handKeys(document, child, *facts);
            if (first) {
                m_out = &m_nodes;
                writeNode(child, fresh);
            }
            m_out = &m_links;
            writeLink(node, link);
            NodeId sibling = 0;
            checkWalk(m_graph->get_NextChild(node, child, &sibling));
            child = sibling;
        }
    }
}

void CArvWriter::number(std::string_view value)
{
    m_out->appendAscii(value.data(), value.size());
}

void CArvWriter::number(std::uint32_t value)
{
    char digits[10];
    std::size_t n = sizeof digits;
    do {
        digits[--n] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    m_out->appendAscii(digits + n, sizeof digits - n);
}

void CArvWriter::number(std::int32_t value)
{
    if (value < 0) {
        *m_out += u'-';
        number(static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(value)));
        return;
    }
    number(static_cast<std::uint32_t>(value));
}

void CArvWriter::text(std::u16string_view value)
{
    Text& out = *m_out;
    out += arv::kFieldSeparator;
    // Most texts have nothing to escape.
    if (value.find_first_of(u",\r") == std::u16string_view::npos)
        out += value;
    else
        out += arv::escapeField(value);
}

void CArvWriter::textUtf8(std::string_view value)
{
    // Plain ASCII with nothing to escape, nearly every text, goes in as it stands; any other
    // goes through UTF-16, as the text gets would hand it over.
    for (const char c : value) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == ',' || c == '\r') {
            text(Bstr::fromUtf8(value).view());
            return;
        }
    }
    *m_out += arv::kFieldSeparator;
    m_out->appendAscii(value.data(), value.size());
}

void CArvWriter::writeNode(NodeId node, const NodeFacts& facts)
{
    if (m_reserve)
        check(m_graph->ReserveNodeId(node));
    number(static_cast<std::int32_t>(node));

    // With the bulk reads the walk read the node once, for its texts and quantity too; client
    // data, which few nodes have, still comes through its get.
    const arbrix::ArNodeValues& values = facts.values;
    using F = arbrix::ArNodeValues;
    Bstr value;
    auto textField = [&](F::TextField field,
                         HRESULT (arbrix::IArDataStandard::*get)(NodeId, Bstr*)) {
        if (m_bulk) {
            textUtf8(values.text(field));
            return;
        }
        value = Bstr();
        check((m_data.get()->*get)(node, &value));
        text(value.view());
    };
    textField(F::Text, &arbrix::IArDataStandard::get_Text);
    textField(F::ToolTip, &arbrix::IArDataStandard::get_ToolTipText);
    textField(F::Tag, &arbrix::IArDataStandard::get_Tag);

    auto colorField = [&](OLE_COLOR color) {
        *m_out += arv::kFieldSeparator;
        number(colorIndex(color));
    };
    colorField(facts.fill);

    double quantity = values.quantity;
    if (!m_bulk)
        check(m_data->get_QuantityValue(node, &quantity));
    *m_out += arv::kFieldSeparator;
    if (quantity > 0)
        number(plat::text::formatFixed(quantity, 2));

    text(facts.thumbnail);
    text(facts.icon);

    colorField(facts.text);
    colorField(facts.quantity);

    textField(F::Text2, &arbrix::IArDataStandard::get_Text2);

    Variant data;
    if (facts.extras)
        check(m_data->get_ClientNodeData(node, &data));
    text(variantText(data));
    *m_out += m_lineEnd;
}

void CArvWriter::writeLink(NodeId parent, const LinkFacts& link)
{
    number(static_cast<std::int32_t>(parent));
    *m_out += arv::kFieldSeparator;
    number(static_cast<std::int32_t>(link.child));
    *m_out += arv::kFieldSeparator;
    number(colorIndex(link.color));
    LONG style = link.style;
    LONG thickness = link.thickness;
    if (!m_bulk) {
        style = arbrix::arSolid;
        check(m_data->get_LinkStyle(link.link, &style));
        thickness = 0;
        if (style != arbrix::arDotted)
            check(m_data->get_LinkThickness(link.link, &thickness));
    }
    if (style == arbrix::arDotted)
        thickness = 0;
    *m_out += arv::kFieldSeparator;
    number(static_cast<std::int32_t>(thickness));
    Variant data;
    if (link.clientData)
        check(m_data->get_ClientLinkData(link.link, &data));
    text(variantText(data));
    *m_out += m_lineEnd;
}

void CArvWriter::writeExternalNodes()
{
    LONG count = 0;
    check(m_surrogates->get_Count(&count));
    if (count <= 0)
        return;
    ComPtr<IUnknown> unknown;
    check(m_surrogates->get__NewEnum(unknown.put()));
    ComPtr<IEnumVARIANT> items = unknown.as<IEnumVARIANT>();
    if (!items)
        throw plat::appfw::ComError(E_NOINTERFACE);
    // Only the surrogates among the written nodes: a reader of the text would not know the others.
    const std::set<NodeId> written(m_written.begin(), m_written.end());
    Variant item;
    ULONG fetched = 0;
    while (items->Next(1, &item, &fetched) == S_OK && fetched == 1) {
        Variant id;
        check(plat::com::VariantChangeType(&id, item, 0, VT_I4));
        item = Variant();
        if (!written.contains(id.lVal))
            continue;
        Bstr url;
        check(m_surrogates->get_ExternalURL(id.lVal, &url));
        LONG flags = 0;
        check(m_surrogates->get_ExternalFlags(id.lVal, &flags));
        number(plat::text::formatLong(id.lVal));
        text(url.view());
        *m_out += arv::kFieldSeparator;
        number(plat::text::formatLong(flags));
        *m_out += m_lineEnd;
    }
}

void CArvWriter::WriteToStream(IStream* stream, SnapshotDocument& document, NodeId subtreeRoot)
{
    if (!stream)
        throw CQMMemException(SnapshotFault::NoSource);
    MemoryTextStream out(stream);
    if (FAILED(out.OpenWrite()))
        throw CQMMemException(SnapshotFault::NoSource);
    bind(document);
    m_root = subtreeRoot;
    if (m_root == 0)
        checkWalk(m_graph->get_Root(&m_root));

    m_head.clear();
    m_nodes.clear();
    m_links.clear();
    m_colors.clear();
    m_colorOrder.clear();
    m_written.clear();

    m_out = &m_nodes;
    walk(document);
    m_out = &m_links;
    *m_out += arv::kExternalNodesSection;
    *m_out += m_lineEnd;
    writeExternalNodes();

    // The colour table is complete only now; the node records follow it.
    m_out = &m_head;
    *m_out += arv::kHeader;
    *m_out += m_lineEnd;
    if (!m_colorOrder.empty()) {
        *m_out += arv::kColorMapKey;
        *m_out += arv::kKeyValueSeparator;
        for (std::size_t i = 0; i < m_colorOrder.size(); ++i) {
            if (i > 0)
                *m_out += arv::kFieldSeparator;
            number(static_cast<std::uint32_t>(m_colorOrder[i]));
        }
        *m_out += m_lineEnd;
    }
    *m_out += arv::kNodesSection;
    *m_out += m_lineEnd;
    m_out = &m_nodes;

    const HRESULT hr = flush(stream, out);
    m_head.clear();
    m_nodes.clear();
    m_links.clear();
    if (FAILED(hr))
        throw CQMMemException(SnapshotFault::NoSource);
}

HRESULT CArvWriter::flush(IStream* stream, TextStream& out)
{
    // Windows-1252 unless a character needs UTF-16; then the whole text is UTF-16, so that
    // nothing is replaced.
    const bool utf16 = plat::text::equalsIgnoringAsciiCase(m_encoding, arv::kUtf16Encoding) ||
                       m_head.wide() || m_nodes.wide() || m_links.wide();
    std::string wide;
    std::string_view parts[3];
    if (utf16) {
        wide.assign(plat::text::kUtf16leBom.begin(), plat::text::kUtf16leBom.end());
        m_head.appendEncoded(wide, true);
        m_nodes.appendEncoded(wide, true);
        m_links.appendEncoded(wide, true);
        parts[0] = wide;
    } else {
        // Written as they stand: a copy of a large text would cost as much as the writing.
        parts[0] = m_head.narrow();
        parts[1] = m_nodes.narrow();
        parts[2] = m_links.narrow();
    }
    // A stream that has to grow grows once, to the text's end: a block made for the text is
    // then just its size, as one write would leave it, and the parts are copied in once.
    ULONGLONG total = 0;
    for (const std::string_view part : parts)
        total += part.size();
    ULARGE_INTEGER at{};
    STATSTG stat{};
    if (SUCCEEDED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &at)) &&
        SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) &&
        stat.cbSize.QuadPart < at.QuadPart + total) {
        ULARGE_INTEGER size{};
        size.QuadPart = at.QuadPart + total;
        if (HRESULT hr = stream->SetSize(size); FAILED(hr))
            return hr;
        // A block made for the text: its pages are about to be filled from end to end.
        HGLOBAL block = nullptr;
        if (SUCCEEDED(GetHGlobalFromStream(stream, &block)) && GlobalSize(block) >= size.QuadPart) {
            plat::mem::prefault(static_cast<char*>(GlobalLock(block)) + at.QuadPart, total);
            GlobalUnlock(block);
        }
    }
    for (const std::string_view part : parts) {
        if (part.empty())
            continue;
        if (HRESULT hr = out.Write(part.data(), 1, part.size()); FAILED(hr))
            return hr;
    }
    return S_OK;
}

HGLOBAL WriteArvSnapshot(SnapshotDocument& document, NodeId node, bool reserve)
{
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, FALSE, stream.put())))
        throw CQMMemException(SnapshotFault::NoSource);
    CArvWriter writer;
    writer.m_reserve = reserve ? TRUE : FALSE;
    HGLOBAL block = nullptr;
    try {
        writer.WriteToStream(stream.get(), document, node);
    } catch (...) {
        if (GetHGlobalFromStream(stream.get(), &block) == S_OK)
            GlobalFree(block);
        throw;
    }
    if (FAILED(GetHGlobalFromStream(stream.get(), &block)))
        throw CQMMemException(SnapshotFault::NoSource);
    return block;
}

} // namespace qm::studio
