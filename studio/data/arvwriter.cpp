// SPDX-License-Identifier: MIT
#include "studio/data/arvwriter.h"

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

// A variant as text: empty when it cannot be converted.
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

bool needsUtf16(std::u16string_view text)
{
    for (char16_t c : text) {
        // ASCII and U+00A0..U+00FF are their own Windows-1252 bytes.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
            continue;
        if (plat::text::utf16ToAnsiByte(c) < 0)
            return true;
    }
    return false;
}

} // namespace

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

std::vector<NodeId> CArvWriter::children(NodeId node)
{
    std::vector<NodeId> out;
    NodeId child = 0;
    checkWalk(m_graph->get_FirstChild(node, &child));
    while (child != 0) {
        out.push_back(child);
        NodeId next = 0;
        checkWalk(m_graph->get_NextChild(node, child, &next));
        child = next;
    }
    return out;
}

void CArvWriter::registerNode(NodeId node)
{
    OLE_COLOR color = 0;
    check(m_data->get_FillColor(node, &color));
    colorIndex(color);
    check(m_data->get_TextColor(node, &color));
    colorIndex(color);
    check(m_data->get_QuantityColor(node, &color));
    colorIndex(color);
}

void CArvWriter::collectColors(SnapshotDocument& document)
{
    auto handKeys = [&](NodeId node) {
        Variant value;
        check(m_data->get_Icon(node, &value));
        if (std::u16string key = variantText(value); !key.empty())
            document.AddImageForKey(key);
        value = Variant();
        check(m_data->get_Thumbnail(node, &value));
        if (std::u16string key = variantText(value); !key.empty())
            document.AddImageForKey(key);
    };
    // Breadth first: the order the node records are written in.
    m_order.assign(1, m_root);
    std::unordered_set<NodeId> visited{m_root};
    registerNode(m_root);
    handKeys(m_root);
    for (std::size_t next = 0; next < m_order.size(); ++next) {
        const NodeId node = m_order[next];
        for (NodeId child : children(node)) {
            if (visited.insert(child).second)
                m_order.push_back(child);
            registerNode(child);
            arbrix::LinkId link = 0;
            check(m_graph->GetLinkBetween(node, child, &link));
            OLE_COLOR color = 0;
            check(m_data->get_LinkColor(link, &color));
            colorIndex(color);
            handKeys(child);
        }
    }
}

void CArvWriter::number(std::string_view value)
{
    for (char c : value)
        m_out += static_cast<char16_t>(static_cast<unsigned char>(c));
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

void CArvWriter::writeNode(NodeId node)
{
    if (m_reserve)
        check(m_graph->ReserveNodeId(node));
    number(plat::text::formatLong(node));
    m_written.push_back(node);

    Bstr value;
    check(m_data->get_Text(node, &value));
    text(value.view());
    value = Bstr();
    check(m_data->get_ToolTipText(node, &value));
    text(value.view());
    value = Bstr();
    check(m_data->get_Tag(node, &value));
    text(value.view());

    auto colorField = [&](HRESULT (arbrix::IArDataStandard::*get)(NodeId, OLE_COLOR*)) {
        OLE_COLOR color = 0;
        check((m_data.get()->*get)(node, &color));
        m_out += arv::kFieldSeparator;
        number(std::to_string(colorIndex(color)));
    };
    colorField(&arbrix::IArDataStandard::get_FillColor);

    double quantity = 0;
    check(m_data->get_QuantityValue(node, &quantity));
    m_out += arv::kFieldSeparator;
    if (quantity > 0)
        number(plat::text::formatFixed(quantity, 2));

    Variant image;
    check(m_data->get_Thumbnail(node, &image));
    text(variantText(image));
    image = Variant();
    check(m_data->get_Icon(node, &image));
    text(variantText(image));

    colorField(&arbrix::IArDataStandard::get_TextColor);
    colorField(&arbrix::IArDataStandard::get_QuantityColor);

    value = Bstr();
    check(m_data->get_Text2(node, &value));
    text(value.view());

    Variant data;
    check(m_data->get_ClientNodeData(node, &data));
    text(variantText(data));
    m_out += m_lineEnd;
}

void CArvWriter::writeLink(NodeId parent, NodeId child)
{
    arbrix::LinkId link = 0;
    check(m_graph->GetLinkBetween(parent, child, &link));
    number(plat::text::formatLong(parent));
    m_out += arv::kFieldSeparator;
    number(plat::text::formatLong(child));
    OLE_COLOR color = 0;
    check(m_data->get_LinkColor(link, &color));
    m_out += arv::kFieldSeparator;
    number(std::to_string(colorIndex(color)));
    LONG style = arbrix::arSolid;
    check(m_data->get_LinkStyle(link, &style));
    LONG thickness = 0;
    if (style != arbrix::arDotted)
        check(m_data->get_LinkThickness(link, &thickness));
    m_out += arv::kFieldSeparator;
    number(plat::text::formatLong(thickness));
    Variant data;
    check(m_data->get_ClientLinkData(link, &data));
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
        throw CQMMemException(2);
    MemoryTextStream out(stream);
    if (FAILED(out.OpenWrite()))
        throw CQMMemException(2);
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

    collectColors(document);
    if (!m_colorOrder.empty()) {
        m_out += arv::kColorMapKey;
        m_out += arv::kKeyValueSeparator;
        for (std::size_t i = 0; i < m_colorOrder.size(); ++i) {
            if (i > 0)
                m_out += arv::kFieldSeparator;
            number(std::to_string(m_colorOrder[i]));
        }
        m_out += m_lineEnd;
    }

    m_out += arv::kNodesSection;
    m_out += m_lineEnd;
    for (NodeId node : m_order)
        writeNode(node);
    m_order.clear();

    m_out += arv::kLinksSection;
    m_out += m_lineEnd;
    for (NodeId node : m_written) {
        for (NodeId child : children(node))
            writeLink(node, child);
    }

    m_out += arv::kExternalNodesSection;
    m_out += m_lineEnd;
    writeExternalNodes();

    // Windows-1252 unless a character needs UTF-16; then the whole text is UTF-16, so that
    // nothing is replaced.
    const bool utf16 =
        plat::text::equalsIgnoringAsciiCase(m_encoding, arv::kUtf16Encoding) || needsUtf16(m_out);
    HRESULT hr = S_OK;
    if (utf16)
        hr = out.Write(plat::text::kUtf16leBom.data(), 1, plat::text::kUtf16leBom.size());
    if (SUCCEEDED(hr))
        hr = out.writeText(m_out, utf16);
    m_out.clear();
    if (FAILED(hr))
        throw CQMMemException(2);
}

HGLOBAL WriteArvSnapshot(SnapshotDocument& document, NodeId node, bool reserve)
{
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, FALSE, stream.put())))
        throw CQMMemException(2);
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
        throw CQMMemException(2);
    return block;
}

} // namespace qm::studio
