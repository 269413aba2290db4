// SPDX-License-Identifier: MIT
#include "access/arv/arvwriter.h"

#include <vector>

#include <algorithm>
#include <charconv>

#include "access/arv/arvformat.h"
#include "araccess/typelib.h"
#include "platform/com/enumvariant.h"
#include "platform/mem/prefault.h"
#include "platform/ole/font.h"
#include "platform/text/numbers.h"
#include "platform/text/utf.h"
#include "platform/text/utf16le.h"
#include "platform/text/windows1252.h"

namespace araccess {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;
using plat::text::formatFixed;
using plat::text::formatHex;
using plat::text::formatLong;

namespace {

void appendText(std::string& out, const Bstr& text)
{
    const std::u16string_view view = text.view();
    if (view.empty())
        return;
    // Nearly every text is plain ASCII with nothing to escape: its characters are its bytes.
    // Any other goes through UTF-8 and the escapes.
    const std::size_t start = out.size();
    out.resize(start + view.size());
    char* to = out.data() + start;
    for (const char16_t c : view) {
        if (c >= 0x80 || c == u',' || c == u'\r' || c == u'\n') {
            out.resize(start);
            arv::appendEscaped(out, text.toUtf8());
            return;
        }
        *to++ = static_cast<char>(c);
    }
}

// A text the node data hands over as UTF-8. An ASCII text is written as it stands; any other
// goes through UTF-16 first, as the text gets hand it over, so that bytes that are no UTF-8 come
// out as the gets would give them.
void appendText(std::string& out, std::string_view utf8)
{
    if (utf8.empty())
        return;
    const std::size_t start = out.size();
    out.resize(start + utf8.size());
    char* to = out.data() + start;
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == ',' || c == '\r' || c == '\n') {
            out.resize(start);
            arv::appendEscaped(out, plat::text::utf16ToUtf8(plat::text::utf8ToUtf16(utf8)));
            return;
        }
        *to++ = c;
    }
}

// A value as text: an image key or position, or client data. A value that does not convert is
// an empty field.
void appendValue(std::string& out, const Variant& value)
{
    if (value.vt == VT_EMPTY)
        return;
    Variant text;
    if (FAILED(plat::com::VariantChangeType(&text, value, 0, VT_BSTR)))
        return;
    appendText(out, text.bstrVal);
}

// "%.02lf" of a real that only counts above 0.
void appendPositive(std::string& out, double value)
{
    if (value > 0)
        out += formatFixed(value, 2);
}

// formatLong's digits, written straight into the text: the per-record numbers of a large tree
// then make no string of their own.
void appendLong(std::string& out, LONG value)
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void appendFlag(std::string& out, bool value)
{
    out.push_back(value ? '1' : '0');
}

// Collects the first failure of a run of gets, so a line reads as one expression.
struct Gets {
    HRESULT result = S_OK;
    template <class T, class R>
    T get(R* object, HRESULT (R::*getter)(T*))
    {
        T value{};
        if (SUCCEEDED(result))
            result = (object->*getter)(&value);
        return value;
    }
};

} // namespace

void ArvWriter::NodeIndex::clear()
{
    m_table.clear();
    m_others.clear();
}

void ArvWriter::NodeIndex::reserve(std::size_t ids)
{
    if (m_table.size() >= ids)
        return;
    // A large tree's table is fresh memory, filled end to end at once: its pages come in one
    // call rather than a fault each.
    m_table.reserve(ids);
    plat::mem::prefault(m_table.data() + m_table.size(), (ids - m_table.size()) * sizeof(LONG));
    m_table.resize(ids, -1);
}

bool ArvWriter::NodeIndex::add(NodeId id, LONG position)
{
    // The table grows to an id near what it covers; one far beyond goes to the map, so a
    // stray large id never makes a large table.
    const auto size = m_table.size();
    if (id > 0 && static_cast<std::size_t>(id) >= size &&
        static_cast<std::size_t>(id) <= 2 * size + 65536) {
        m_table.resize(std::max<std::size_t>(static_cast<std::size_t>(id) + 1, size * 3 / 2), -1);
        // The ids the map took while the table was short move into it: an id the table covers
        // is looked up there alone, so one left in the map would be lost to the links and met
        // as new again.
        for (auto it = m_others.begin(); it != m_others.end();) {
            if (it->first > 0 && static_cast<std::size_t>(it->first) < m_table.size()) {
                m_table[static_cast<std::size_t>(it->first)] = it->second;
                it = m_others.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (id > 0 && static_cast<std::size_t>(id) < m_table.size()) {
        LONG& slot = m_table[static_cast<std::size_t>(id)];
        if (slot >= 0)
            return false;
        slot = position;
        return true;
    }
    return m_others.emplace(id, position).second;
}

LONG ArvWriter::NodeIndex::find(NodeId id) const
{
    if (id > 0 && static_cast<std::size_t>(id) < m_table.size())
        return m_table[static_cast<std::size_t>(id)];
    auto it = m_others.find(id);
    return it == m_others.end() ? -1 : it->second;
}

ArvWriter::ArvWriter(const AccessFrame& frame)
    : m_frame(frame)
    , m_c(frame.binding())
{}

HRESULT ArvWriter::prepare(NodeId externalRoot, LONG flags)
{
    m_nodes.clear();
    m_index.clear();
    m_colours.clear();
    m_colourIndex.clear();
    m_root = externalRoot;
    m_remove = (flags & arvRemoveSubtree) != 0;
    m_bulk = m_c.data.as<arbrix::IArDataBulk>();
    if (externalRoot == 0) {
        if (HRESULT h = m_c.graph->get_Root(&m_root); FAILED(h))
            return h;
        m_remove = false;
    }
    // A whole tree: room for every node of the graph at once, so that a large tree's lists are
    // made once rather than copied as they grow. The ids a graph hands out run from 1 to about
    // its node count.
    ComPtr<arbrix::IArGraphNodes> all;
    LONG count = 0;
    if (externalRoot == 0 && SUCCEEDED(m_c.graph->get_Nodes(all.put())) && all &&
        SUCCEEDED(all->get_Count(&count)) && count > 0) {
        // The list of a whole tree is filled to its end: its pages come in one call.
        m_nodes.reserve(static_cast<std::size_t>(count));
        plat::mem::prefault(m_nodes.data(), m_nodes.capacity() * sizeof(NodeId));
        m_index.reserve(static_cast<std::size_t>(count) + 1);
    }
    m_nodes.push_back(m_root);
    m_index.add(m_root, 0);
    gatherColours(m_root, 0);
    for (std::size_t head = 0; head < m_nodes.size(); ++head) {
        const NodeId parent = m_nodes[head];
        NodeId child = 0;
        if (HRESULT h = m_c.graph->get_FirstChild(parent, &child); FAILED(h))
            return h;
        while (child) {
            // Every link contributes its colour, also the links to a node met before.
            gatherColours(child, parent);
            if (m_index.add(child, static_cast<LONG>(m_nodes.size())))
                m_nodes.push_back(child);
            if (HRESULT h = m_c.graph->get_NextChild(parent, child, &child); FAILED(h))
                return h;
        }
    }
    return S_OK;
}

void ArvWriter::gatherColours(NodeId node, NodeId parent)
{
    if (m_bulk) {
        gatherColoursBulk(node, parent);
        return;
    }
    arbrix::IArDataStandard* d = m_c.data.get();
    LONG globals = 0;
    OLE_COLOR colour = 0;
    if (FAILED(d->get_UseGlobals(node, parent, &globals)))
        return;
    if (!(globals & arbrix::arUseGlobalFillColor)) {
        if (FAILED(d->get_FillColor(node, &colour)))
            return;
        addColour(colour);
    }
    if (!(globals & arbrix::arUseGlobalTextColor)) {
        if (FAILED(d->get_TextColor(node, &colour)))
            return;
        addColour(colour);
    }
    if (!(globals & arbrix::arUseGlobalQuantityColor)) {
        if (FAILED(d->get_QuantityColor(node, &colour)))
            return;
        addColour(colour);
    }
    // The write root has no link of its own in the text.
    if (parent == 0 || (globals & arbrix::arUseGlobalLinkColor))
        return;
    LinkId link = 0;
    if (FAILED(m_c.graph->GetLinkBetween(parent, node, &link)) ||
        FAILED(d->get_LinkColor(link, &colour)))
        return;
    addColour(colour);
}

// The same colours in the same order, each record found once. A failure stops the node's
// colours where the gets would have stopped them.
void ArvWriter::gatherColoursBulk(NodeId node, NodeId parent)
{
    arbrix::ArColourValues v;
    if (FAILED(m_bulk->ReadColours(parent, node, &v)))
        return;
    if (!(v.globals & arbrix::arUseGlobalFillColor))
        addColour(v.fill);
    if (!(v.globals & arbrix::arUseGlobalTextColor))
        addColour(v.textColour);
    if (!(v.globals & arbrix::arUseGlobalQuantityColor))
        addColour(v.quantityColour);
    if (parent != 0 && !(v.globals & arbrix::arUseGlobalLinkColor))
        addColour(v.linkColour);
}

void ArvWriter::addColour(OLE_COLOR colour)
{
    if (m_colourIndex.emplace(colour, static_cast<LONG>(m_colours.size())).second)
        m_colours.push_back(colour);
}

void ArvWriter::appendColourIndex(std::string& out, OLE_COLOR colour) const
{
    auto it = m_colourIndex.find(colour);
    if (it != m_colourIndex.end())
        appendLong(out, it->second);
}

void ArvWriter::afterLine(std::string& out)
{
    if (m_flush && out.size() >= m_piece) {
        (*m_flush)(out);
        out.clear();
    }
}

HRESULT ArvWriter::writeText(std::string& out, const TextSink& flush, std::size_t piece)
{
    m_flush = &flush;
    m_piece = piece;
    const HRESULT h = writeText(out);
    m_flush = nullptr;
    return h;
}

HRESULT ArvWriter::writeText(std::string& out)
{
    out.append(arv::kHeader).append(arv::kLineEnd);
    if (HRESULT h = writeGlobals(out); FAILED(h))
        return h;
    out.append(arv::kNodesSection).append(arv::kLineEnd);
    for (NodeId node : m_nodes) {
        if (HRESULT h = writeNode(out, node); FAILED(h))
            return h;
        afterLine(out);
    }
    out.append(arv::kLinksSection).append(arv::kLineEnd);
    if (HRESULT h = writeLinks(out); FAILED(h))
        return h;
    out.append(arv::kExternalNodesSection).append(arv::kLineEnd);
    return writeExternalNodes(out);
}

HRESULT ArvWriter::writeGlobals(std::string& out)
{
    arbrix::IArX* x = m_c.control.get();
    arbrix::IArPainterStandard* p = m_c.painter.get();
    using X = arbrix::IArX;
    using P = arbrix::IArPainterStandard;
    Gets g;

    const double stretch = g.get(x, &X::get_StretchFactor);
    const VARIANT_BOOL firstToLast = g.get(x, &X::get_LayoutFirstToLast);
    const LONG layoutStyle = g.get(x, &X::get_LayoutStyle);
    const double fraction = g.get(x, &X::get_LayoutFraction);
    const double orientation = g.get(x, &X::get_LayoutOrientation);
    if (FAILED(g.result))
        return g.result;
    out += "layoutprops=";
    appendPositive(out, stretch);
    out += ',';
    appendFlag(out, firstToLast != 0);
    out += ',' + formatHex(layoutStyle) + ',';
    appendPositive(out, fraction);
    out += ',';
    appendPositive(out, orientation);
    out += arv::kLineEnd;

    const LONG style = g.get(p, &P::get_Style);
    const OLE_COLOR back = g.get(p, &P::get_BackColor);
    const LONG quantityStyle = g.get(p, &P::get_QuantityStyle);
    const LONG linkShape = g.get(p, &P::get_LinkShape);
    const LONG arrangement = g.get(p, &P::get_NodeArrangement);
    const VARIANT_BOOL showArea = g.get(p, &P::get_ShowNodeArea);
    const LONG textToDisplay = g.get(p, &P::get_TextToDisplay);
    const LONG sizeMode = g.get(p, &P::get_TextSizeMode);
    const LONG nChars = g.get(p, &P::get_NChars);
    const LONG maxChars = g.get(p, &P::get_MaxChars);
    const OLE_COLOR rootMarker = g.get(p, &P::get_RootMarkerColor);
    const OLE_COLOR captionColour = g.get(p, &P::get_CaptionColor);
    const OLE_COLOR highlight = g.get(p, &P::get_HighlightColor);
    const OLE_COLOR spotlight = g.get(p, &P::get_SpotlightColor);
    if (FAILED(g.result))
        return g.result;
    out += "paintprops=" + formatHex(style) + ',';
    arv::appendColour(out, back);
    out += ',' + formatHex(quantityStyle) + ',' + formatHex(linkShape) + ',' +
           formatHex(arrangement) + ',';
    appendFlag(out, showArea != 0);
    out += ',' + formatHex(textToDisplay) + ',' + formatLong(sizeMode) + ',';
    if (sizeMode == arbrix::arExactlyNChars)
        out += formatLong(nChars);
    else if (sizeMode == arbrix::arUpToMaxChars)
        out += formatLong(maxChars);
    for (OLE_COLOR c : {rootMarker, captionColour, highlight, spotlight}) {
        out += ',';
        arv::appendColour(out, c);
    }
    out += arv::kLineEnd;

    const OLE_COLOR fill = g.get(p, &P::get_FillColor);
    const OLE_COLOR fore = g.get(p, &P::get_ForeColor);
    const OLE_COLOR linkColour = g.get(p, &P::get_LinkColor);
    const LONG linkStyle = g.get(p, &P::get_LinkStyle);
    const LONG thickness = g.get(p, &P::get_LinkThickness);
    const OLE_COLOR quantity = g.get(p, &P::get_QuantityColor);
    if (FAILED(g.result))
        return g.result;
    out += "defaultprops=";
    for (OLE_COLOR c : {fill, fore, linkColour}) {
        arv::appendColour(out, c);
        out += ',';
    }
    out += linkStyle == arbrix::arDotted ? std::string("0") : formatLong(thickness);
    out += ',';
    arv::appendColour(out, quantity);
    out += arv::kLineEnd;

    Bstr caption;
    if (HRESULT h = x->get_Caption(&caption); FAILED(h))
        return h;
    if (!caption.empty()) {
        out += "caption=";
        appendText(out, caption);
        out += arv::kLineEnd;
        ComPtr<IFontDisp> font;
        if (HRESULT h = p->get_CaptionFont(font.put()); FAILED(h))
            return h;
        if (HRESULT h = writeFont(out, "captionfont=", font.get()); FAILED(h))
            return h;
    }
    ComPtr<IFontDisp> textFont;
    if (HRESULT h = p->get_Font(textFont.put()); FAILED(h))
        return h;
    if (HRESULT h = writeFont(out, "textfont=", textFont.get()); FAILED(h))
        return h;

    const Bstr& base = m_frame.text(AccessText::BaseContentURL);
    if (!base.isNull()) {
        // The URL is written as it is but for line breaks, which would end the line.
        out += "basecontenturl=";
        const std::string url = base.toUtf8();
        for (std::size_t i = 0; i < url.size(); ++i) {
            if (url[i] == '\r' || url[i] == '\n') {
                out += "&crlf";
                if (url[i] == '\r' && i + 1 < url.size() && url[i + 1] == '\n')
                    ++i;
            } else {
                out.push_back(url[i]);
            }
        }
        out += arv::kLineEnd;
    }
    if (!m_colours.empty()) {
        out += "colormap=";
        for (std::size_t i = 0; i < m_colours.size(); ++i) {
            if (i)
                out += ',';
            arv::appendColour(out, m_colours[i]);
        }
        out += arv::kLineEnd;
    }
    return S_OK;
}

HRESULT ArvWriter::writeFont(std::string& out, std::string_view key, IFontDisp* disp)
{
    ComPtr<IFont> font = ComPtr<IFontDisp>(disp).as<IFont>();
    if (!font)
        return S_OK;
    Gets g;
    Bstr name = g.get(font.get(), &IFont::get_Name);
    const CY size = g.get(font.get(), &IFont::get_Size);
    const BOOL bold = g.get(font.get(), &IFont::get_Bold);
    const BOOL italic = g.get(font.get(), &IFont::get_Italic);
    const BOOL underline = g.get(font.get(), &IFont::get_Underline);
    const BOOL strike = g.get(font.get(), &IFont::get_Strikethrough);
    const SHORT weight = g.get(font.get(), &IFont::get_Weight);
    const SHORT charset = g.get(font.get(), &IFont::get_Charset);
    if (FAILED(g.result))
        return g.result;
    out += key;
    appendText(out, name);
    // The size's low 32 bits, as the format has always taken it.
    out += ',' + formatFixed(static_cast<std::int32_t>(size.int64) * 0.0001, 1) + ',';
    for (BOOL flag : {bold, italic, underline, strike}) {
        appendFlag(out, flag != 0);
        out += ',';
    }
    out += formatLong(weight) + ',' + formatLong(charset);
    out += arv::kLineEnd;
    return S_OK;
}

HRESULT ArvWriter::writeNode(std::string& out, NodeId node)
{
    if (m_bulk)
        return writeNodeBulk(out, node);
    arbrix::IArDataStandard* d = m_c.data.get();
    LONG globals = 0;
    Bstr text, tip, tag, text2;
    OLE_COLOR fill = 0, fore = 0, quantityColour = 0;
    double quantity = 0;
    // Image keys come back as the key they were put with, positions as numbers, nothing as
    // VT_EMPTY (never as the number -1).
    Variant thumbnail, icon, client;
    HRESULT h = d->get_UseGlobals(node, 0, &globals);
    if (SUCCEEDED(h))
        h = d->get_Text(node, &text);
    if (SUCCEEDED(h))
        h = d->get_ToolTipText(node, &tip);
    if (SUCCEEDED(h))
        h = d->get_Tag(node, &tag);
    if (SUCCEEDED(h) && !(globals & arbrix::arUseGlobalFillColor))
        h = d->get_FillColor(node, &fill);
    if (SUCCEEDED(h))
        h = d->get_QuantityValue(node, &quantity);
    if (SUCCEEDED(h))
        h = d->get_Thumbnail(node, &thumbnail);
    if (SUCCEEDED(h))
        h = d->get_Icon(node, &icon);
    if (SUCCEEDED(h) && !(globals & arbrix::arUseGlobalTextColor))
        h = d->get_TextColor(node, &fore);
    if (SUCCEEDED(h) && !(globals & arbrix::arUseGlobalQuantityColor))
        h = d->get_QuantityColor(node, &quantityColour);
    if (SUCCEEDED(h))
        h = d->get_Text2(node, &text2);
    if (SUCCEEDED(h))
        h = d->get_ClientNodeData(node, &client);
    if (FAILED(h))
        return h;
    appendText(out, text);
    out += ',';
    appendText(out, tip);
    out += ',';
    appendText(out, tag);
    out += ',';
    if (!(globals & arbrix::arUseGlobalFillColor))
        appendColourIndex(out, fill);
    out += ',';
    appendPositive(out, quantity);
    out += ',';
    appendValue(out, thumbnail);
    out += ',';
    appendValue(out, icon);
    out += ',';
    if (!(globals & arbrix::arUseGlobalTextColor))
        appendColourIndex(out, fore);
    out += ',';
    if (!(globals & arbrix::arUseGlobalQuantityColor))
        appendColourIndex(out, quantityColour);
    out += ',';
    appendText(out, text2);
    out += ',';
    appendValue(out, client);
    out += arv::kLineEnd;
    return S_OK;
}

// The same line as writeNode, from one read of the node's record; images and client data, which
// few nodes have, still come through their gets.
HRESULT ArvWriter::writeNodeBulk(std::string& out, NodeId node)
{
    arbrix::IArDataStandard* d = m_c.data.get();
    arbrix::ArNodeValues v;
    if (HRESULT h = m_bulk->ReadNode(node, &v); FAILED(h))
        return h;
    Variant thumbnail, icon, client;
    if (v.hasExtras) {
        HRESULT h = d->get_Thumbnail(node, &thumbnail);
        if (SUCCEEDED(h))
            h = d->get_Icon(node, &icon);
        if (SUCCEEDED(h))
            h = d->get_ClientNodeData(node, &client);
        if (FAILED(h))
            return h;
    }
    using F = arbrix::ArNodeValues;
    appendText(out, v.text(F::Text));
    out += ',';
    appendText(out, v.text(F::ToolTip));
    out += ',';
    appendText(out, v.text(F::Tag));
    out += ',';
    if (!(v.globals & arbrix::arUseGlobalFillColor))
        appendColourIndex(out, v.fill);
    out += ',';
    appendPositive(out, v.quantity);
    out += ',';
    appendValue(out, thumbnail);
    out += ',';
    appendValue(out, icon);
    out += ',';
    if (!(v.globals & arbrix::arUseGlobalTextColor))
        appendColourIndex(out, v.textColour);
    out += ',';
    if (!(v.globals & arbrix::arUseGlobalQuantityColor))
        appendColourIndex(out, v.quantityColour);
    out += ',';
    appendText(out, v.text(F::Text2));
    out += ',';
    appendValue(out, client);
    out += arv::kLineEnd;
    return S_OK;
}

HRESULT ArvWriter::writeLinks(std::string& out)
{
    arbrix::IArDataStandard* d = m_c.data.get();
    std::vector<NodeId> byId = m_nodes;
    std::sort(byId.begin(), byId.end());
    for (NodeId parent : byId) {
        const LONG parentIndex = m_index.find(parent);
        NodeId child = 0;
        if (HRESULT h = m_c.graph->get_FirstChild(parent, &child); FAILED(h))
            return h;
        while (child) {
            LinkId link = 0;
            LONG globals = 0;
            OLE_COLOR colour = 0;
            LONG style = 0, thickness = 0;
            Variant client;
            HRESULT h = S_OK;
            if (m_bulk) {
                arbrix::ArLinkValues v;
                h = m_bulk->ReadLink(parent, child, &v);
                link = v.link;
                globals = v.globals;
                colour = v.colour;
                style = v.style;
                thickness = v.thickness;
                if (SUCCEEDED(h) && v.hasClientData)
                    h = d->get_ClientLinkData(link, &client);
            } else {
                h = m_c.graph->GetLinkBetween(parent, child, &link);
                if (SUCCEEDED(h))
                    h = d->get_UseGlobals(child, parent, &globals);
                if (SUCCEEDED(h) && !(globals & arbrix::arUseGlobalLinkColor))
                    h = d->get_LinkColor(link, &colour);
                if (SUCCEEDED(h) && !(globals & arbrix::arUseGlobalLinkStyle))
                    h = d->get_LinkStyle(link, &style);
                if (SUCCEEDED(h) && !(globals & arbrix::arUseGlobalLinkStyle) &&
                    style != arbrix::arDotted)
                    h = d->get_LinkThickness(link, &thickness);
                if (SUCCEEDED(h))
                    h = d->get_ClientLinkData(link, &client);
            }
            if (FAILED(h))
                return h;
            const LONG childIndex = m_index.find(child);
            appendLong(out, parentIndex);
            out += ',';
            if (childIndex >= 0)
                appendLong(out, childIndex);
            out += ',';
            if (!(globals & arbrix::arUseGlobalLinkColor))
                appendColourIndex(out, colour);
            out += ',';
            if (!(globals & arbrix::arUseGlobalLinkStyle))
                appendLong(out, style == arbrix::arDotted ? 0 : thickness);
            out += ',';
            appendValue(out, client);
            out += arv::kLineEnd;
            afterLine(out);
            if (HRESULT h2 = m_c.graph->get_NextChild(parent, child, &child); FAILED(h2))
                return h2;
        }
    }
    return S_OK;
}

HRESULT ArvWriter::writeExternalNodes(std::string& out)
{
    LONG count = 0;
    if (HRESULT h = m_c.surrogates->get_Count(&count); FAILED(h))
        return h;
    if (count <= 0)
        return S_OK;
    ComPtr<IUnknown> unknown;
    if (HRESULT h = m_c.surrogates->get__NewEnum(unknown.put()); FAILED(h))
        return h;
    ComPtr<IEnumVARIANT> items = unknown.as<IEnumVARIANT>();
    if (!items)
        return E_NOINTERFACE;
    Variant item;
    ULONG fetched = 0;
    while (items->Next(1, &item, &fetched) == S_OK && fetched == 1) {
        Variant id;
        if (FAILED(plat::com::VariantChangeType(&id, item, 0, VT_I4)))
            continue;
        // Surrogate nodes outside the written subtree stay out of the text.
        const LONG index = m_index.find(id.lVal);
        if (index < 0)
            continue;
        Bstr url;
        LONG flags = 0;
        HRESULT h = m_c.surrogates->get_ExternalURL(id.lVal, &url);
        if (SUCCEEDED(h))
            h = m_c.surrogates->get_ExternalFlags(id.lVal, &flags);
        if (FAILED(h))
            return h;
        out += formatLong(index);
        out += ',';
        appendText(out, url);
        out += ',' + formatLong(flags);
        out += arv::kLineEnd;
    }
    return S_OK;
}

HRESULT ArvWriter::removeSubtree()
{
    if (!m_remove)
        return S_OK;
    // The children are listed before any goes: a removed child is no longer a child, so walking
    // on from it would fail half-way through.
    std::vector<NodeId> children;
    NodeId child = 0;
    HRESULT h = m_c.graph->get_FirstChild(m_root, &child);
    for (; SUCCEEDED(h) && h != S_FALSE && child;
         h = m_c.graph->get_NextChild(m_root, child, &child))
        children.push_back(child);
    if (FAILED(h))
        return h;
    for (NodeId c : children)
        if (HRESULT r = m_c.graph->RemoveDescendents(c); FAILED(r))
            return r;
    return m_c.graph->CommitEdits();
}

bool isUnicodeEncoding(const Bstr& charEncoding)
{
    std::u16string_view v = charEncoding.view();
    constexpr std::u16string_view kName = u"utf-16";
    if (v.size() != kName.size())
        return false;
    for (std::size_t i = 0; i < v.size(); ++i) {
        char16_t c = v[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != kName[i])
            return false;
    }
    return true;
}

std::string encodeAnsi(std::string_view utf8, std::size_t& lost)
{
    // Runs of ASCII, nearly all of a tree's text, are copied as they are; only the rest goes
    // through the code page's conversion.
    lost = 0;
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t ascii = i;
        while (ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80)
            ++ascii;
        out.append(utf8.substr(i, ascii - i));
        std::size_t other = ascii;
        while (other < utf8.size() && static_cast<unsigned char>(utf8[other]) >= 0x80)
            ++other;
        if (other > ascii) {
            std::size_t runLost = 0;
            out += plat::text::utf8ToAnsi(utf8.substr(ascii, other - ascii), runLost);
            lost += runLost;
        }
        i = other;
    }
    return out;
}

std::string encodeUnicode(std::string_view utf8)
{
    return plat::text::encodeUtf16le(plat::text::utf8ToUtf16(utf8), true);
}

} // namespace araccess
