// SPDX-License-Identifier: MIT
// WriteFile of ArfArx: the tree (or one subtree) of the bound control, or its design template, as
// an arbrix XML document. The document is formatted by hand, byte for byte, and handed in pieces
// to a temporary file that replaces the target only once it is complete, so a failure anywhere
// leaves the previous file as it was.
#include "access/xml/arfwriter.h"

#include "access/module/errors.h"
#include "access/xml/arfstate.h"
#include "araccess/typelib.h"
#include "platform/com/errorinfo.h"
#include "platform/fs/atomicfile.h"
#include "platform/fs/systemerror.h"
#include "platform/gdi/color.h"
#include "platform/ole/font.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "platform/text/utf.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace araccess {

using internal::ArfCharset;
using internal::ArfText;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

// Names of enumerated values; a value outside the table has no name.
constexpr std::string_view kLayoutStyles[] = {"radial", "top", "left", "right", "bottom", "custom"};
constexpr std::string_view kLinkShapes[] = {"alwayscurves", "alwayslines", "linesinmotion"};
constexpr std::string_view kQuantityStyles[] = {"thermometer", "wafer"};
constexpr std::string_view kArrangements[] = {"top", "bottom"};
constexpr std::string_view kTextSizeModes[] = {"uptomaxchars", "exactlynchars", "fittonodearea",
                                               "fittothumbnail"};
constexpr std::string_view kDisplayTexts[] = {"text", "text2"};
constexpr std::string_view kLinkStyles[] = {"solid", "dotted"};

// The nodes met so far: a bit per id for the usual small ids, a set for the rest.
class VisitedNodes {
public:
    // True when `node` was not met before.
    bool insert(NodeId node)
    {
        if (node < 0 || node >= kDenseLimit)
            return m_sparse.insert(node).second;
        const auto index = static_cast<std::size_t>(node);
        if (index >= m_dense.size())
            m_dense.resize(std::max(index + 1, m_dense.size() * 2));
        if (m_dense[index])
            return false;
        m_dense[index] = true;
        return true;
    }

private:
    static constexpr NodeId kDenseLimit = NodeId(1) << 26;
    std::vector<bool> m_dense;
    std::unordered_set<NodeId> m_sparse;
};

class ArfWriter {
public:
    // The document goes to `file` piece by piece.
    ArfWriter(ArfState& s, ArfCharset charset, plat::fs::AtomicFile& file)
        : m_s(s)
        , m_c(s.frame.binding())
        , m_doc(charset)
        , m_file(file)
    {
        m_doc.reserve(kChunk + 64 * 1024);
    }

    std::string& bytes() { return m_doc.bytes(); }
    // Writes what is left of the document; 0 or the errno of the first failed write.
    int finish() { return write(); }
    // The errno of the write that stopped the document, 0 while none failed.
    int writeError() const { return m_writeError; }
    // The walk's edges whose parent is the write root, in child order.
    std::vector<NodeId> rootChildren() const;

    HRESULT writeTemplate();
    HRESULT writeTree(NodeId root);

    std::vector<NodeId> dirtyNodes;
    std::vector<LinkId> dirtyLinks;

private:
    void attribute(std::string_view name, std::string_view value)
    {
        m_doc.markup(name);
        m_doc.markup("=\"");
        m_doc.markup(value);
        m_doc.markup("\" ");
    }
    void textAttribute(std::string_view name, const Bstr& value)
    {
        if (value.isNull())
            return;
        m_doc.markup(name);
        m_doc.markup("=\"");
        m_doc.escaped(value.view());
        m_doc.markup("\" ");
    }
    // `name = "_id" `, the form node references take.
    void idAttribute(std::string_view name, NodeId id)
    {
        m_doc.markup(name);
        m_doc.markup(" = \"_");
        m_doc.markup(plat::text::formatLong(id));
        m_doc.markup("\" ");
    }
    void colourAttribute(std::string_view name, OLE_COLOR colour)
    {
        char value[8];
        attribute(name, colourText(colour, value));
    }
    void boolAttribute(std::string_view name, bool value)
    {
        attribute(name, value ? "true" : "false");
    }
    void longAttribute(std::string_view name, LONG value)
    {
        attribute(name, plat::text::formatLong(value));
    }
    void realAttribute(std::string_view name, double value)
    {
        attribute(name, plat::text::formatFixed(value, 6));
    }
    template <std::size_t N>
    void nameAttribute(std::string_view name, const std::string_view (&names)[N], LONG value)
    {
        if (value >= 0 && static_cast<std::size_t>(value) < N)
            attribute(name, names[value]);
    }
    // A value written as text when it converts to a non-empty string; answers that string (null
    // when it does not convert).
    Bstr variantAttribute(std::string_view name, const Variant& value)
    {
        // Nothing set, the usual case, is an empty string.
        if (value.vt == VT_EMPTY)
            return {};
        Variant text;
        if (FAILED(plat::com::VariantChangeType(&text, value, 0, VT_BSTR)))
            return {};
        if (!text.bstrVal.empty())
            textAttribute(name, text.bstrVal);
        return std::move(text.bstrVal);
    }

    static std::string_view colourText(OLE_COLOR colour, char (&out)[8]);

    // The document is handed to the file in pieces of about this size, so a large tree never
    // needs its whole text in memory.
    static constexpr std::size_t kChunk = 1 << 20;
    int write()
    {
        m_writeError = m_file.write(m_doc.bytes().data(), m_doc.bytes().size());
        m_doc.bytes().clear();
        return m_writeError;
    }
    // Writes a full piece; E_FAIL once a write failed (see writeError()), else S_OK.
    HRESULT spill() { return m_doc.bytes().size() < kChunk || write() == 0 ? S_OK : E_FAIL; }

    void open(int level, std::string_view tag);
    void close(int level, std::string_view tag);
    void textElement(int level, std::string_view tag, const Bstr& text);
    void declaration(bool isTemplate);

    HRESULT writeHeader(int level);
    HRESULT writeGlobals(int level);
    HRESULT writeFont(int level, std::string_view container,
                      HRESULT (arbrix::IArPainterStandard::*get)(IFontDisp**));
    void writeColourScheme(int level);
    HRESULT walk(NodeId root);
    HRESULT writeNode(int level, NodeId node);
    HRESULT writeNodeElement(int level, NodeId node);
    HRESULT writeLink(int level, NodeId parent, NodeId child);

    ArfState& m_s;
    const ControlBinding& m_c;
    ArfText m_doc;
    plat::fs::AtomicFile& m_file;
    int m_writeError = 0;
    // The subtree breadth first, each node once, and every (parent, child) pair met on the way,
    // in walk and child order.
    std::vector<NodeId> m_nodes;
    std::vector<std::pair<NodeId, NodeId>> m_edges;
};

std::string_view ArfWriter::colourText(OLE_COLOR colour, char (&out)[8])
{
    COLORREF c = 0;
    if (FAILED(plat::gdi::OleTranslateColor(colour, 0, &c)))
        c = colour;
    static constexpr char kDigits[] = "0123456789abcdef";
    out[0] = '0';
    out[1] = 'x';
    const unsigned parts[3] = {c & 0xFFu, (c >> 8) & 0xFFu, (c >> 16) & 0xFFu};
    for (int i = 0; i < 3; ++i) {
        out[2 + 2 * i] = kDigits[parts[i] >> 4];
        out[3 + 2 * i] = kDigits[parts[i] & 0xF];
    }
    return {out, 8};
}

void ArfWriter::open(int level, std::string_view tag)
{
    m_doc.indent(level);
    m_doc.markup('<');
    m_doc.markup(tag);
    m_doc.markup(">\r\n");
}

void ArfWriter::close(int level, std::string_view tag)
{
    m_doc.indent(level);
    m_doc.markup("</");
    m_doc.markup(tag);
    m_doc.markup(">\r\n");
}

void ArfWriter::textElement(int level, std::string_view tag, const Bstr& text)
{
    open(level, tag);
    m_doc.indent(level + 1);
    // An empty text leaves its indent on the line of the closing tag.
    if (!text.empty()) {
        m_doc.escaped(text.view());
        m_doc.lineEnd();
    }
    close(level, tag);
}

void ArfWriter::declaration(bool isTemplate)
{
    if (isTemplate) {
        m_doc.markup("<?xml version=\"1.0\"?>                                   \r\n");
        return;
    }
    m_doc.markup("<?xml version=\"1.0\" encoding=\"");
    m_doc.escaped(m_s.frame.text(AccessText::CharEncoding).view());
    m_doc.markup("\"?>         \r\n");
}

HRESULT ArfWriter::writeTemplate()
{
    declaration(true);
    open(0, "designtemplate");
    if (HRESULT h = writeGlobals(1); FAILED(h))
        return h;
    writeColourScheme(1);
    close(0, "designtemplate");
    return S_OK;
}

HRESULT ArfWriter::writeTree(NodeId root)
{
    if (HRESULT h = walk(root); FAILED(h))
        return h;
    declaration(false);
    open(0, "arbrix");
    if (HRESULT h = writeHeader(1); FAILED(h))
        return h;
    if (HRESULT h = writeGlobals(1); FAILED(h))
        return h;
    open(1, "root");
    if (HRESULT h = writeNode(2, m_nodes.front()); FAILED(h))
        return h;
    close(1, "root");
    for (std::size_t i = 1; i < m_nodes.size(); ++i) {
        if (HRESULT h = writeNode(1, m_nodes[i]); FAILED(h))
            return h;
        if (HRESULT h = spill(); FAILED(h))
            return h;
    }
    for (const auto& [parent, child] : m_edges) {
        if (HRESULT h = writeLink(1, parent, child); FAILED(h))
            return h;
        if (HRESULT h = spill(); FAILED(h))
            return h;
    }
    writeColourScheme(1);
    close(0, "arbrix");
    return S_OK;
}

HRESULT ArfWriter::walk(NodeId root)
{
    VisitedNodes visited;
    m_nodes.push_back(root);
    visited.insert(root);
    for (std::size_t head = 0; head < m_nodes.size(); ++head) {
        const NodeId parent = m_nodes[head];
        NodeId child = 0;
        if (HRESULT h = m_c.graph->get_FirstChild(parent, &child); FAILED(h))
            return h;
        while (child) {
            m_edges.emplace_back(parent, child);
            if (visited.insert(child))
                m_nodes.push_back(child);
            if (HRESULT h = m_c.graph->get_NextChild(parent, child, &child); FAILED(h))
                return h;
        }
    }
    return S_OK;
}

std::vector<NodeId> ArfWriter::rootChildren() const
{
    std::vector<NodeId> children;
    const NodeId root = m_nodes.empty() ? 0 : m_nodes.front();
    for (const auto& [parent, child] : m_edges) {
        if (parent != root)
            break;
        children.push_back(child);
    }
    return children;
}

HRESULT ArfWriter::writeHeader(int level)
{
    static constexpr std::pair<std::string_view, AccessText> kTexts[] = {
        {"title", AccessText::Title},   {"description", AccessText::Description},
        {"author", AccessText::Author}, {"version", AccessText::Version},
        {"date", AccessText::Date},     {"basecontenturl", AccessText::BaseContentURL},
    };
    open(level, "header");
    for (const auto& [tag, field] : kTexts)
        if (const Bstr& text = m_s.frame.text(field); !text.empty())
            textElement(level + 1, tag, text);
    // A base image URL counts once it was set, even to an empty one.
    if (const Bstr& images = m_s.frame.text(AccessText::BaseImageURL); !images.isNull())
        textElement(level + 1, "baseimageurl", images);

    ComPtr<arbrix::IArGraphNodes> nodes;
    ComPtr<arbrix::IArGraphLinks> links;
    LONG nodeCount = 0, linkCount = 0;
    HRESULT h = m_c.graph->get_Nodes(nodes.put());
    if (SUCCEEDED(h))
        h = nodes->get_Count(&nodeCount);
    if (SUCCEEDED(h))
        h = m_c.graph->get_Links(links.put());
    if (SUCCEEDED(h))
        h = links->get_Count(&linkCount);
    if (FAILED(h))
        return h;
    open(level + 1, "summary");
    m_doc.indent(level + 2);
    m_doc.markup("<structureinfo ");
    longAttribute("nodecount", nodeCount);
    // The link collection counts the root's own entry too.
    longAttribute("linkcount", linkCount - 1);
    longAttribute("ndirtyelements", m_s.dirtyElementsCount);
    m_doc.markup("/>\r\n");
    close(level + 1, "summary");
    close(level, "header");
    return S_OK;
}

HRESULT ArfWriter::writeGlobals(int level)
{
    arbrix::IArX* x = m_c.control.get();
    arbrix::IArPainterStandard* p = m_c.painter.get();
    open(level, "globalprops");

    // A single value whose get fails is written as the get left it.
    LONG layoutStyle = -1;
    double fraction = 0, orientation = 0, stretch = 0;
    VARIANT_BOOL firstToLast = VARIANT_FALSE;
    x->get_LayoutStyle(&layoutStyle);
    x->get_LayoutFraction(&fraction);
    x->get_LayoutOrientation(&orientation);
    x->get_StretchFactor(&stretch);
    x->get_LayoutFirstToLast(&firstToLast);
    m_doc.indent(level + 1);
    m_doc.markup("<layoutprops ");
    nameAttribute("style", kLayoutStyles, layoutStyle);
    realAttribute("fraction", fraction);
    realAttribute("orientation", orientation);
    realAttribute("stretchfactor", stretch);
    boolAttribute("firsttolast", firstToLast != 0);
    m_doc.markup("/>\r\n");

    OLE_COLOR back = 0, caption = 0, highlight = 0, spotlight = 0, rootMarker = 0;
    LONG style = 0, linkShape = -1, quantityStyle = -1, arrangement = -1, sizeMode = -1,
         display = -1, nChars = 0, maxChars = 0;
    VARIANT_BOOL showArea = VARIANT_FALSE;
    p->get_BackColor(&back);
    p->get_CaptionColor(&caption);
    p->get_HighlightColor(&highlight);
    p->get_SpotlightColor(&spotlight);
    p->get_RootMarkerColor(&rootMarker);
    p->get_Style(&style);
    p->get_LinkShape(&linkShape);
    p->get_QuantityStyle(&quantityStyle);
    p->get_NodeArrangement(&arrangement);
    p->get_TextSizeMode(&sizeMode);
    p->get_ShowNodeArea(&showArea);
    p->get_TextToDisplay(&display);
    p->get_NChars(&nChars);
    p->get_MaxChars(&maxChars);
    m_doc.indent(level + 1);
    m_doc.markup("<paintprops ");
    colourAttribute("background", back);
    colourAttribute("captioncolor", caption);
    colourAttribute("highlightcolor", highlight);
    colourAttribute("spotlightcolor", spotlight);
    colourAttribute("rootmarkercolor", rootMarker);
    attribute("style", "0x" + plat::text::formatHex(style));
    nameAttribute("linkshape", kLinkShapes, linkShape);
    nameAttribute("quantitystyle", kQuantityStyles, quantityStyle);
    nameAttribute("nodearrangement", kArrangements, arrangement);
    nameAttribute("textsizemode", kTextSizeModes, sizeMode);
    boolAttribute("shownodearea", showArea != 0);
    nameAttribute("displaytext", kDisplayTexts, display);
    longAttribute("nchars", nChars);
    longAttribute("maxchars", maxChars);
    m_doc.markup(">\r\n");
    if (HRESULT h = writeFont(level + 2, "textfont", &arbrix::IArPainterStandard::get_Font);
        FAILED(h))
        return h;
    if (HRESULT h =
            writeFont(level + 2, "captionfont", &arbrix::IArPainterStandard::get_CaptionFont);
        FAILED(h))
        return h;
    close(level + 1, "paintprops");

    OLE_COLOR fill = 0, fore = 0, quantity = 0, link = 0;
    LONG thickness = 0, linkStyle = -1;
    p->get_FillColor(&fill);
    p->get_ForeColor(&fore);
    p->get_QuantityColor(&quantity);
    p->get_LinkColor(&link);
    p->get_LinkThickness(&thickness);
    p->get_LinkStyle(&linkStyle);
    m_doc.indent(level + 1);
    m_doc.markup("<defaultprops ");
    colourAttribute("nodecolor", fill);
    colourAttribute("textcolor", fore);
    colourAttribute("quantitycolor", quantity);
    colourAttribute("linkcolor", link);
    longAttribute("linkthickness", thickness);
    nameAttribute("linkstyle", kLinkStyles, linkStyle);
    m_doc.markup("/>\r\n");

    // An empty caption is written; only a missing one is not.
    Bstr captionText;
    if (SUCCEEDED(p->get_Caption(&captionText)) && !captionText.isNull())
        textElement(level + 1, "caption", captionText);
    close(level, "globalprops");
    return S_OK;
}

HRESULT ArfWriter::writeFont(int level, std::string_view container,
                             HRESULT (arbrix::IArPainterStandard::*get)(IFontDisp**))
{
    ComPtr<IFontDisp> disp;
    if (HRESULT h = (m_c.painter.get()->*get)(disp.put()); FAILED(h))
        return h;
    ComPtr<IFont> font = disp ? disp.as<IFont>() : ComPtr<IFont>();
    // A painter without a font of the standard kind has no font container.
    if (!font)
        return S_OK;
    Bstr name;
    CY size{};
    BOOL bold = FALSE, italic = FALSE, underline = FALSE, strike = FALSE;
    SHORT weight = 0, charset = 0;
    font->get_Name(&name);
    font->get_Size(&size);
    font->get_Bold(&bold);
    font->get_Italic(&italic);
    font->get_Underline(&underline);
    font->get_Strikethrough(&strike);
    font->get_Weight(&weight);
    font->get_Charset(&charset);
    open(level, container);
    m_doc.indent(level + 1);
    m_doc.markup("<font ");
    textAttribute("name", name);
    boolAttribute("bold", bold != 0);
    boolAttribute("italic", italic != 0);
    boolAttribute("underline", underline != 0);
    boolAttribute("strikethrough", strike != 0);
    longAttribute("weight", weight);
    longAttribute("charset", charset);
    m_doc.markup("size = \"");
    m_doc.markup(plat::text::formatFixed(static_cast<double>(size.int64) / 10000.0, 1));
    m_doc.markup("\" />\r\n");
    close(level, container);
    return S_OK;
}

void ArfWriter::writeColourScheme(int level)
{
    using Get = HRESULT (IArfColorScheme::*)(LONG, OLE_COLOR*);
    static constexpr std::pair<std::string_view, Get> kTables[] = {
        {"nodecolors", &IArfColorScheme::get_NodeColor},
        {"linkcolors", &IArfColorScheme::get_LinkColor},
        {"textcolors", &IArfColorScheme::get_TextColor},
        {"quantitycolors", &IArfColorScheme::get_QuantityColor},
    };
    open(level, "colorscheme");
    for (const auto& [tag, get] : kTables) {
        open(level + 1, tag);
        OLE_COLOR colour = 0;
        for (LONG i = 0; m_s.scheme && (m_s.scheme->*get)(i, &colour) == S_OK; ++i) {
            char value[8];
            m_doc.indent(level + 2);
            m_doc.markup("<color>");
            m_doc.markup(colourText(colour, value));
            // The blanks before the closing tag are part of the element's text.
            m_doc.indent(level + 2);
            m_doc.markup("</color>\r\n");
        }
        close(level + 1, tag);
    }
    close(level, "colorscheme");
}

HRESULT ArfWriter::writeNode(int level, NodeId node)
{
    VARIANT_BOOL external = VARIANT_FALSE;
    if (HRESULT h = m_c.surrogates->get_IsItem(node, &external); FAILED(h))
        return h;
    if (!external)
        return writeNodeElement(level, node);
    Bstr url;
    LONG flags = 0;
    if (HRESULT h = m_c.surrogates->get_ExternalURL(node, &url); FAILED(h))
        return h;
    if (HRESULT h = m_c.surrogates->get_ExternalFlags(node, &flags); FAILED(h))
        return h;
    m_doc.indent(level);
    m_doc.markup("<externalnode xml:link=\"simple\" ");
    // The URL is escaped like every other text: a raw "&" or quote would make the file
    // unreadable.
    textAttribute("href", url);
    if (flags & 0x2)
        attribute("show", "embed");
    else if (flags & 0x4)
        attribute("show", "replace");
    else if (flags & 0x1)
        attribute("show", "new");
    if (flags & 0x10)
        attribute("actuate", "manual");
    else if (flags & 0x20)
        attribute("actuate", "auto");
    m_doc.markup(">\r\n");
    if (HRESULT h = writeNodeElement(level + 1, node); FAILED(h))
        return h;
    close(level, "externalnode");
    return S_OK;
}

HRESULT ArfWriter::writeNodeElement(int level, NodeId node)
{
    arbrix::IArDataStandard* d = m_c.data.get();
    LONG globals = 0;
    if (HRESULT h = d->get_UseGlobals(node, 0, &globals); FAILED(h))
        return h;
    m_doc.indent(level);
    m_doc.markup("<node ");
    idAttribute("id", node);
    Bstr text;
    d->get_Text(node, &text);
    textAttribute("text", text);
    OLE_COLOR colour = 0;
    if (!(globals & arbrix::arUseGlobalFillColor)) {
        d->get_FillColor(node, &colour);
        colourAttribute("nodecolor", colour);
    }
    if (!(globals & arbrix::arUseGlobalTextColor)) {
        colour = 0;
        d->get_TextColor(node, &colour);
        colourAttribute("textcolor", colour);
    }
    text.clear();
    d->get_ToolTipText(node, &text);
    textAttribute("tooltiptext", text);
    double quantity = 0;
    d->get_QuantityValue(node, &quantity);
    realAttribute("quantity", quantity);
    if (!(globals & arbrix::arUseGlobalQuantityColor)) {
        colour = 0;
        d->get_QuantityColor(node, &colour);
        colourAttribute("quantitycolor", colour);
    }
    text.clear();
    d->get_Text2(node, &text);
    textAttribute("text2", text);
    text.clear();
    d->get_Tag(node, &text);
    textAttribute("contenturl", text);
    Variant value;
    d->get_Icon(node, &value);
    variantAttribute("icon", value);
    value = Variant();
    d->get_Thumbnail(node, &value);
    variantAttribute("thumbnail", value);
    value = Variant();
    d->get_ClientNodeData(node, &value);
    const Bstr client = variantAttribute("clientnodedata", value);
    m_doc.markup("/>\r\n");
    if (isDirtyClientData(client.view()))
        dirtyNodes.push_back(node);
    return S_OK;
}

HRESULT ArfWriter::writeLink(int level, NodeId parent, NodeId child)
{
    arbrix::IArDataStandard* d = m_c.data.get();
    LinkId link = 0;
    NodeId from = 0, to = 0;
    LONG globals = 0;
    if (HRESULT h = m_c.graph->GetLinkBetween(parent, child, &link); FAILED(h))
        return h;
    if (HRESULT h = m_c.graph->GetParentChild(link, &from, &to); FAILED(h))
        return h;
    if (HRESULT h = d->get_UseGlobals(child, parent, &globals); FAILED(h))
        return h;
    m_doc.indent(level);
    m_doc.markup("<link ");
    idAttribute("parentref", from);
    idAttribute("childref", to);
    if (!(globals & arbrix::arUseGlobalLinkColor)) {
        OLE_COLOR colour = 0;
        d->get_LinkColor(link, &colour);
        colourAttribute("linkcolor", colour);
    }
    if (!(globals & arbrix::arUseGlobalLinkStyle)) {
        LONG style = -1;
        d->get_LinkStyle(link, &style);
        nameAttribute("linkstyle", kLinkStyles, style);
    }
    if (!(globals & arbrix::arUseGlobalLinkThickness)) {
        LONG thickness = 0;
        d->get_LinkThickness(link, &thickness);
        longAttribute("linkthickness", thickness);
    }
    Variant value;
    d->get_ClientLinkData(link, &value);
    const Bstr client = variantAttribute("clientlinkdata", value);
    m_doc.markup("/>\r\n");
    if (isDirtyClientData(client.view()))
        dirtyLinks.push_back(link);
    return S_OK;
}

// An XML encoding name: a letter, then letters, digits, ".", "_" or "-".
bool isEncodingName(std::u16string_view name)
{
    auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    if (name.empty() || !letter(name[0]))
        return false;
    for (char16_t c : name)
        if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'.' && c != u'_' && c != u'-')
            return false;
    return true;
}

// A file the system refused: 0x80070000 plus the system error code, with the system's text.
HRESULT reportFileError(const ArfState& s, int err)
{
    const auto code = static_cast<HRESULT>(0x80070000u + plat::fs::systemErrorCode(err));
    return reportAccessFailure(code, plat::text::utf8ToUtf16(plat::fs::systemErrorText(err)),
                               s.frame.progId());
}

} // namespace

HRESULT writeArfFile(ArfState& s, const Bstr& filePath, NodeId externalRoot, LONG flags)
{
    AccessFrame& frame = s.frame;
    plat::com::clearErrorInfo();
    if (!frame.isBound())
        return frame.reportError(msgArbrixNotSet);
    if (HRESULT h = frame.checkCall(filePath, externalRoot, flags); FAILED(h))
        return h;
    if (frame.text(AccessText::CharEncoding).empty())
        frame.setText(AccessText::CharEncoding, Bstr(u"iso-8859-1"));
    const std::u16string_view encoding = frame.text(AccessText::CharEncoding).view();
    // The name goes into the declaration as it stands: one that is not an encoding name would
    // make a file no reader accepts.
    if (!isEncodingName(encoding))
        return E_INVALIDARG;
    // The file goes to a temporary file beside the target, which replaces it only once the whole
    // document was written: any failure on the way leaves the previous file as it was.
    plat::fs::AtomicFile file;
    if (int err = file.open(filePath.toUtf8()))
        return reportFileError(s, err);

    const bool isTemplate = (flags & arfWriteTemplate) != 0;
    ArfCharset charset = ArfCharset::ansi;
    if (plat::text::equalsIgnoringAsciiCase(encoding, "utf-16"))
        charset = ArfCharset::utf16;
    else if (isTemplate)
        charset = ArfCharset::ascii;
    else if (plat::text::equalsIgnoringAsciiCase(encoding, "utf-8"))
        charset = ArfCharset::utf8;

    NodeId root = externalRoot;
    bool remove = (flags & arfRemoveSubtree) != 0;
    if (root == 0) {
        // The whole tree is never emptied.
        if (HRESULT h = frame.binding().graph->get_Root(&root); FAILED(h))
            return h;
        remove = false;
    }

    ArfWriter writer(s, charset, file);
    if (charset == ArfCharset::utf16)
        writer.bytes().assign("\xFF\xFE", 2);
    HRESULT h = S_OK;
    if (isTemplate) {
        h = writer.writeTemplate();
    } else {
        if (frame.text(AccessText::Version).empty()) {
            const std::string_view version = accessString(msgDefaultVersion).value_or("2.1");
            frame.setText(AccessText::Version, Bstr::fromUtf8(version));
        }
        h = writer.writeTree(root);
    }
    // A failing call of the control is answered as it failed, a failed write with its system
    // error; the temporary file goes with `file` either way.
    if (FAILED(h))
        return writer.writeError() ? reportFileError(s, writer.writeError()) : h;
    int err = writer.finish();
    if (!err)
        err = file.commit();
    if (err)
        return reportFileError(s, err);

    if (!isTemplate) {
        s.dirtyNodes = std::move(writer.dirtyNodes);
        s.dirtyLinks = std::move(writer.dirtyLinks);
        s.dirtyElementsCount = static_cast<LONG>(s.dirtyNodes.size() + s.dirtyLinks.size());
    }
    if (isTemplate || !remove)
        return S_OK;
    // Only a file in place lets the written subtree go. The children are listed before any goes.
    const std::vector<NodeId> children = writer.rootChildren();
    if (children.empty())
        return S_OK;
    arbrix::IArGraph* graph = frame.binding().graph.get();
    for (NodeId child : children)
        if (HRESULT r = graph->RemoveDescendents(child); FAILED(r))
            return r;
    return graph->CommitEdits();
}

} // namespace araccess
