// SPDX-License-Identifier: MIT
#include "studio/data/arvwriter.h"

#include <algorithm>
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
        const std::size_t start = m_bytes.size();
        m_bytes.resize(start + text.size());
        char* to = m_bytes.data() + start;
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
        m_bytes.resize(start + i);
        if (i == text.size())
            return *this;
        widen();
    }
    m_utf16.append(text.substr(i));
    return *this;
}

void CArvWriter::Text::widen()
{
    m_utf16.reserve(m_bytes.capacity());
    m_utf16.resize(m_bytes.size());
    for (std::size_t i = 0; i < m_bytes.size(); ++i)
        m_utf16[i] = plat::text::ansiByteToUtf16(static_cast<unsigned char>(m_bytes[i]));
    m_bytes = std::string();
    m_wide = true;
}

void CArvWriter::Text::clear()
{
    m_wide = false;
    m_bytes = std::string();
    m_utf16 = std::u16string();
}

void CArvWriter::Text::reserve(std::size_t characters)
{
    if (m_wide)
        m_utf16.reserve(characters);
    else
        m_bytes.reserve(characters);
}

std::string CArvWriter::Text::encoded(bool utf16) const
{
    if (!m_wide && !utf16)
        return m_bytes;
    const std::size_t n = m_wide ? m_utf16.size() : m_bytes.size();
    std::string out(2 * n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c =
            m_wide ? m_utf16[i] : plat::text::ansiByteToUtf16(static_cast<unsigned char>(m_bytes[i]));
        out[2 * i] = static_cast<char>(c & 0xFF);
        out[2 * i + 1] = static_cast<char>(c >> 8);
    }
    return out;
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

void CArvWriter::children(NodeId node, std::vector<NodeId>& out)
{
    out.clear();
    NodeId child = 0;
    checkWalk(m_graph->get_FirstChild(node, &child));
    while (child != 0) {
        out.push_back(child);
        NodeId next = 0;
        checkWalk(m_graph->get_NextChild(node, child, &next));
        child = next;
    }
}

void CArvWriter::registerNode(NodeId node, NodeFacts& facts)
{
    if (m_bulk) {
        arbrix::ArNodeValues v;
        check(m_bulk->ReadNode(node, &v));
        facts.fill = v.fill;
        facts.text = v.textColour;
        facts.quantity = v.quantityColour;
        facts.extras = v.hasExtras;
        colorIndex(facts.fill);
        colorIndex(facts.text);
        colorIndex(facts.quantity);
        return;
    }
    check(m_data->get_FillColor(node, &facts.fill));
    colorIndex(facts.fill);
    check(m_data->get_TextColor(node, &facts.text));
    colorIndex(facts.text);
    check(m_data->get_QuantityColor(node, &facts.quantity));
    colorIndex(facts.quantity);
}

void CArvWriter::collect(SnapshotDocument& document)
{
    // Hands the node's image keys to the document each time a link reaches it.
    auto key = [&](const Variant& value) -> std::uint32_t {
        std::u16string text = variantText(value);
        if (text.empty())
            return 0;
        document.AddImageForKey(text);
        m_keys.push_back(std::move(text));
        return static_cast<std::uint32_t>(m_keys.size() - 1);
    };
    auto handKeys = [&](NodeId node, NodeFacts& facts) {
        // A node without images hands no key over.
        if (!facts.extras)
            return;
        Variant value;
        check(m_data->get_Icon(node, &value));
        facts.icon = key(value);
        value = Variant();
        check(m_data->get_Thumbnail(node, &value));
        facts.thumbnail = key(value);
    };
    // A whole tree: room for every node of the graph at once, so that a large tree's lists are
    // made once rather than copied as they grow.
    NodeId graphRoot = 0;
    ComPtr<arbrix::IArGraphNodes> all;
    LONG count = 0;
    if (SUCCEEDED(m_graph->get_Root(&graphRoot)) && graphRoot == m_root &&
        SUCCEEDED(m_graph->get_Nodes(all.put())) && all && SUCCEEDED(all->get_Count(&count)) &&
        count > 0) {
        const auto n = static_cast<std::size_t>(count);
        m_order.reserve(n);
        m_facts.reserve(n);
        m_links.reserve(n);
        m_linkStart.reserve(n + 1);
    }
    // Breadth first: the order the node records are written in. A node met again through a
    // further parent has its colours in the table already.
    m_order.assign(1, m_root);
    m_facts.assign(1, NodeFacts());
    m_keys.assign(1, std::u16string());
    m_links.clear();
    m_linkStart.clear();
    NodeSet visited;
    visited.insert(m_root);
    registerNode(m_root, m_facts[0]);
    handKeys(m_root, m_facts[0]);
    std::vector<NodeId> kids;
    NodeFacts again;
    for (std::size_t next = 0; next < m_order.size(); ++next) {
        const NodeId node = m_order[next];
        m_linkStart.push_back(m_links.size());
        children(node, kids);
        for (NodeId child : kids) {
            NodeFacts* facts = &again;
            if (visited.insert(child)) {
                m_order.push_back(child);
                m_facts.emplace_back();
                facts = &m_facts.back();
                registerNode(child, *facts);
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
            m_links.push_back(link);
            handKeys(child, *facts);
        }
    }
    m_linkStart.push_back(m_links.size());
}

void CArvWriter::number(std::string_view value)
{
    for (char c : value)
        m_out += static_cast<char16_t>(static_cast<unsigned char>(c));
}

void CArvWriter::number(std::uint32_t value)
{
    char16_t digits[10];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        m_out += digits[--n];
}

void CArvWriter::number(std::int32_t value)
{
    if (value < 0) {
        m_out += u'-';
        number(static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(value)));
        return;
    }
    number(static_cast<std::uint32_t>(value));
}

void CArvWriter::text(std::u16string_view value)
{
    m_out += arv::kFieldSeparator;
    // Most texts have nothing to escape.
    if (value.find_first_of(u",\r") == std::u16string_view::npos)
        m_out += value;
    else
        m_out += arv::escapeField(value);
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
    m_out += arv::kFieldSeparator;
    for (const char c : value)
        m_out += static_cast<char16_t>(c);
}

void CArvWriter::writeNode(NodeId node, const NodeFacts& facts)
{
    if (m_reserve)
        check(m_graph->ReserveNodeId(node));
    number(static_cast<std::int32_t>(node));
    m_written.push_back(node);

    // With the bulk reads the node's record is read once for its texts and quantity; client
    // data, which few nodes have, still comes through its get.
    arbrix::ArNodeValues values;
    if (m_bulk)
        check(m_bulk->ReadNode(node, &values));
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
        m_out += arv::kFieldSeparator;
        number(colorIndex(color));
    };
    colorField(facts.fill);

    double quantity = values.quantity;
    if (!m_bulk)
        check(m_data->get_QuantityValue(node, &quantity));
    m_out += arv::kFieldSeparator;
    if (quantity > 0)
        number(plat::text::formatFixed(quantity, 2));

    text(m_keys[facts.thumbnail]);
    text(m_keys[facts.icon]);

    colorField(facts.text);
    colorField(facts.quantity);

    textField(F::Text2, &arbrix::IArDataStandard::get_Text2);

    Variant data;
    if (facts.extras)
        check(m_data->get_ClientNodeData(node, &data));
    text(variantText(data));
    m_out += m_lineEnd;
}

void CArvWriter::writeLink(NodeId parent, const LinkFacts& link)
{
    number(static_cast<std::int32_t>(parent));
    m_out += arv::kFieldSeparator;
    number(static_cast<std::int32_t>(link.child));
    m_out += arv::kFieldSeparator;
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
    m_out += arv::kFieldSeparator;
    number(static_cast<std::int32_t>(thickness));
    Variant data;
    if (link.clientData)
        check(m_data->get_ClientLinkData(link.link, &data));
    text(variantText(data));
    m_out += m_lineEnd;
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
        m_out += arv::kFieldSeparator;
        number(plat::text::formatLong(flags));
        m_out += m_lineEnd;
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

    m_out.clear();
    m_out += arv::kHeader;
    m_out += m_lineEnd;
    m_colors.clear();
    m_colorOrder.clear();
    m_written.clear();

    collect(document);
    // A record's usual length, so that the text grows once or twice at most.
    m_out.reserve(64 + 12 * m_colorOrder.size() + 48 * m_order.size() + 24 * m_links.size());
    if (!m_colorOrder.empty()) {
        m_out += arv::kColorMapKey;
        m_out += arv::kKeyValueSeparator;
        for (std::size_t i = 0; i < m_colorOrder.size(); ++i) {
            if (i > 0)
                m_out += arv::kFieldSeparator;
            number(static_cast<std::uint32_t>(m_colorOrder[i]));
        }
        m_out += m_lineEnd;
    }

    m_out += arv::kNodesSection;
    m_out += m_lineEnd;
    for (std::size_t i = 0; i < m_order.size(); ++i)
        writeNode(m_order[i], m_facts[i]);

    m_out += arv::kLinksSection;
    m_out += m_lineEnd;
    for (std::size_t i = 0; i < m_order.size(); ++i) {
        for (std::size_t k = m_linkStart[i]; k < m_linkStart[i + 1]; ++k)
            writeLink(m_order[i], m_links[k]);
    }
    m_order.clear();
    m_facts.clear();
    m_keys.clear();
    m_links.clear();
    m_linkStart.clear();

    m_out += arv::kExternalNodesSection;
    m_out += m_lineEnd;
    writeExternalNodes();

    // Windows-1252 unless a character needs UTF-16; then the whole text is UTF-16, so that
    // nothing is replaced.
    const bool utf16 =
        plat::text::equalsIgnoringAsciiCase(m_encoding, arv::kUtf16Encoding) || m_out.wide();
    HRESULT hr = S_OK;
    if (utf16)
        hr = out.Write(plat::text::kUtf16leBom.data(), 1, plat::text::kUtf16leBom.size());
    if (SUCCEEDED(hr) && !utf16) {
        // Written as they stand: a copy of a large text would cost as much as the writing.
        const std::string_view bytes = m_out.narrow();
        hr = out.Write(bytes.data(), 1, bytes.size());
    } else if (SUCCEEDED(hr)) {
        const std::string bytes = m_out.encoded(utf16);
        m_out.clear();
        hr = out.Write(bytes.data(), 1, bytes.size());
    }
    m_out.clear();
    if (FAILED(hr))
        throw CQMMemException(SnapshotFault::NoSource);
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
