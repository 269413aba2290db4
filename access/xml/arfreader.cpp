// SPDX-License-Identifier: MIT
// ReadURL of ArfArx: the XML tree file or design template into the bound control.
//
// A tree file of a million nodes would cost several times the tree's own memory as a DOM, so the
// file's bytes are held once and read in passes: the first checks that the whole document is
// well-formed before the control is touched and notes what the lookups need (how many elements of
// each name there are, and copies of the small parts: header, globalprops, root, colorscheme);
// the next reads the nodes (and the links, when they all follow the last node); further passes
// read the links and then the external nodes, each in document order.
#include "access/xml/arfreader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <span>
#include <unordered_map>
#include <vector>

#include "access/module/errors.h"
#include "access/xml/arfstate.h"
#include "araccess/typelib.h"
#include "platform/com/errorinfo.h"
#include "platform/net/urlstream.h"
#include "platform/ole/font.h"
#include "platform/text/numbers.h"
#include "platform/text/utf.h"
#include "platform/text/windows1252.h"
#include "platform/xml/streamreader.h"

namespace araccess {

// ---- the parts that stand alone

namespace internal {

namespace {

bool isNameStart(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool isNameChar(unsigned char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The length of the reference starting at `at` (an "&"), or 0 when none starts there.
std::size_t referenceLength(std::string_view s, std::size_t at)
{
    std::size_t i = at + 1;
    if (i < s.size() && s[i] == '#') {
        ++i;
        const bool hex = i < s.size() && s[i] == 'x';
        if (hex)
            ++i;
        const std::size_t digits = i;
        while (i < s.size() && (hex ? std::isxdigit(static_cast<unsigned char>(s[i]))
                                    : std::isdigit(static_cast<unsigned char>(s[i]))))
            ++i;
        return i > digits && i < s.size() && s[i] == ';' ? i + 1 - at : 0;
    }
    if (i >= s.size() || !isNameStart(static_cast<unsigned char>(s[i])))
        return 0;
    while (i < s.size() && isNameChar(static_cast<unsigned char>(s[i])))
        ++i;
    return i < s.size() && s[i] == ';' ? i + 1 - at : 0;
}

} // namespace

std::optional<std::string> mendStrayAmpersands(std::string_view bytes)
{
    std::size_t at = bytes.find('&');
    while (at != std::string_view::npos && referenceLength(bytes, at) > 0)
        at = bytes.find('&', at + 1);
    if (at == std::string_view::npos)
        return std::nullopt;
    // Copied only when a stray one exists, so a sound file costs one scan.
    std::string out;
    out.reserve(bytes.size() + 64);
    std::size_t from = 0;
    while (at != std::string_view::npos) {
        const std::size_t length = referenceLength(bytes, at);
        if (length == 0) {
            out.append(bytes.substr(from, at - from));
            out.append("&amp;");
            from = at + 1;
        }
        at = bytes.find('&', at + (length ? length : 1));
    }
    out.append(bytes.substr(from));
    return out;
}

std::optional<std::string> declaredEncodingName(std::string_view fileStart)
{
    fileStart = fileStart.substr(0, 512);
    std::string text;
    const bool littleEndian = fileStart.starts_with("\xFF\xFE");
    if (littleEndian || fileStart.starts_with("\xFE\xFF")) {
        std::u16string units;
        for (std::size_t i = 2; i + 1 < fileStart.size(); i += 2) {
            const auto a = static_cast<unsigned char>(fileStart[i]);
            const auto b = static_cast<unsigned char>(fileStart[i + 1]);
            units.push_back(static_cast<char16_t>(littleEndian ? (b << 8) | a : (a << 8) | b));
        }
        text = plat::text::utf16ToUtf8(units);
    } else {
        text = plat::text::ansiToUtf8(fileStart);
    }
    const std::size_t at = text.find("encoding=");
    if (at == std::string::npos)
        return std::nullopt;
    const std::size_t open = text.find('"', at);
    const std::size_t close = open == std::string::npos ? open : text.find('"', open + 1);
    if (close == std::string::npos)
        return std::nullopt;
    return text.substr(open + 1, close - open - 1);
}

std::string restoreLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find("&crlf"); at != std::string_view::npos;
         at = text.find("&crlf", from)) {
        out.append(text.substr(from, at - from));
        out.append("\r\n");
        from = at + 5;
    }
    out.append(text.substr(from));
    return out;
}

} // namespace internal

namespace {

using arbrix::IArDataStandard;
using arbrix::IArPainterStandard;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;
using plat::xml::Element;
using plat::xml::Token;

constexpr LONG kNodeColourGlobals =
    arbrix::arUseGlobalFillColor | arbrix::arUseGlobalTextColor | arbrix::arUseGlobalQuantityColor;
constexpr LONG kLinkGlobals =
    arbrix::arUseGlobalLinkColor | arbrix::arUseGlobalLinkStyle | arbrix::arUseGlobalLinkThickness;

// ---- messages

// The text of the reader's message `id` (the satellite's when one is installed).
std::u16string arfText(LONG id, std::initializer_list<std::string_view> args)
{
    return arfMessage(id, args);
}

// ---- small helpers

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// A text of the file as the control keeps it: line breaks written as "&crlf" come back.
Bstr textOf(std::string_view value)
{
    if (value.find("&crlf") == std::string_view::npos)
        return Bstr::fromUtf8(value);
    return Bstr::fromUtf8(internal::restoreLineBreaks(value));
}

// The index of `value` in `words` (letter case ignored), or -1.
LONG vocabulary(std::string_view value, std::initializer_list<std::string_view> words)
{
    LONG i = 0;
    for (std::string_view w : words) {
        if (same(value, w))
            return i;
        ++i;
    }
    return -1;
}

bool parseColour(std::string_view text, OLE_COLOR& colour)
{
    const auto p = plat::text::parseLong(text, 16);
    if (p.end == 0)
        return false;
    const auto v = static_cast<std::uint32_t>(p.value);
    // Written red, green, blue; the control keeps red in the low byte.
    colour = ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
    return true;
}

bool parseWhole(std::string_view text, LONG& value)
{
    const auto p = plat::text::parseLong(text, 0);
    value = p.value;
    return p.end != 0;
}

bool parseReal(std::string_view text, double& value)
{
    const auto p = plat::text::parseDouble(text);
    value = p.value;
    return p.end != 0;
}

// "true" and "false" (any case); nullopt for any other text.
std::optional<bool> parseFlag(std::string_view text)
{
    if (same(text, "true"))
        return true;
    if (same(text, "false"))
        return false;
    return std::nullopt;
}

// The values of the attributes named in `names`, by position; views into `attributes`.
template <std::size_t N>
std::array<std::optional<std::string_view>, N>
pick(std::span<const plat::xml::Attribute> attributes, const std::array<std::string_view, N>& names)
{
    std::array<std::optional<std::string_view>, N> out;
    for (const plat::xml::Attribute& a : attributes)
        for (std::size_t i = 0; i < N; ++i)
            if (!out[i] && a.name == names[i]) {
                out[i] = a.value;
                break;
            }
    return out;
}

// The attributes of an element of a copied part, as views for the handlers.
struct OwnedAttributes {
    explicit OwnedAttributes(const Element& e)
        : owned(e.attributes())
    {
        for (const auto& [name, value] : owned)
            views.push_back({name, value});
    }
    std::vector<std::pair<std::string, std::string>> owned;
    std::vector<plat::xml::Attribute> views;
};

// The pairs (parent, element) a handler exists for, letter case ignored.
bool dispatchable(std::string_view parent, std::string_view element)
{
    struct Row {
        std::string_view parent;
        std::initializer_list<std::string_view> elements;
    };
    static const Row rows[] = {
        {"arbrix", {"header", "globalprops", "root", "colorscheme"}},
        {"header",
         {"title", "description", "author", "version", "date", "basecontenturl", "baseimageurl",
          "summary"}},
        {"globalprops", {"layoutprops", "paintprops", "defaultprops", "caption"}},
        {"root", {"node", "externalnode"}},
        {"paintprops", {"textfont", "captionfont"}},
        {"textfont", {"font"}},
        {"captionfont", {"font"}},
        {"colorscheme", {"nodecolors", "linkcolors", "textcolors", "quantitycolors"}},
        {"summary", {"structureinfo", "imagelist", "externalurllist"}},
        {"externalnode", {"node"}},
        {"designtemplate", {"globalprops", "colorscheme"}},
    };
    for (const Row& r : rows)
        if (same(parent, r.parent))
            for (std::string_view e : r.elements)
                if (same(element, e))
                    return true;
    return false;
}

// Node ids as the file writes them ("_12") map through a table of numbers; any other id text
// through a table of texts.
class IdMap {
public:
    static std::optional<std::int32_t> number(std::string_view id)
    {
        if (id.size() < 2 || id.size() > 11 || id[0] != '_' || (id[1] == '0' && id.size() > 2))
            return std::nullopt;
        std::int64_t v = 0;
        for (char c : id.substr(1)) {
            if (c < '0' || c > '9')
                return std::nullopt;
            v = v * 10 + (c - '0');
        }
        if (v > INT32_MAX)
            return std::nullopt;
        return static_cast<std::int32_t>(v);
    }

    // `count` ids are expected, the numbered ones up to `largest`.
    void prepare(std::size_t count, std::int32_t largest)
    {
        clear();
        if (largest >= 0 && static_cast<std::size_t>(largest) <= 2 * count + 1024)
            m_dense.assign(static_cast<std::size_t>(largest) + 1, 0);
        else
            m_sparse.reserve(count);
    }

    NodeId find(std::string_view id) const
    {
        if (const auto n = number(id)) {
            const auto i = static_cast<std::size_t>(*n);
            if (i < m_dense.size())
                return m_dense[i];
            const auto it = m_sparse.find(*n);
            return it == m_sparse.end() ? 0 : it->second;
        }
        const auto it = m_texts.find(std::string(id));
        return it == m_texts.end() ? 0 : it->second;
    }

    void insert(std::string_view id, NodeId node)
    {
        if (const auto n = number(id)) {
            const auto i = static_cast<std::size_t>(*n);
            if (i < m_dense.size())
                m_dense[i] = node;
            else
                m_sparse.emplace(*n, node);
            return;
        }
        m_texts.emplace(std::string(id), node);
    }

    void clear()
    {
        m_dense = {};
        m_sparse = {};
        m_texts = {};
    }

private:
    std::vector<NodeId> m_dense;
    std::unordered_map<std::int32_t, NodeId> m_sparse;
    std::unordered_map<std::string, NodeId> m_texts;
};

// What the first pass found of an element looked up by name below the document element.
struct Part {
    int count = 0;
    std::string parent;       // the tag of the element the first one stands in
    plat::xml::Document copy; // the first one
};

enum class PartName { Header, GlobalProps, Root, ColorScheme, Count };
constexpr std::array<std::string_view, 4> kPartNames{"header", "globalprops", "root",
                                                     "colorscheme"};

enum class Role { Root, Plain, External };

class ArfReader {
public:
    ArfReader(ArfState& s, const plat::xml::DocumentBytes& bytes)
        : m_s(s)
        , m_frame(s.frame)
        , m_c(s.frame.binding())
        , m_stream(bytes)
    {}

    HRESULT scan();
    const std::string& rootName() const { return m_rootName; }
    HRESULT readTree(NodeId externalRoot, LONG flags);
    HRESULT readTemplate();

private:
    // Error reporting
    HRESULT raise(LONG code, const std::u16string& text) const
    {
        return reportAccessFailure(moduleError(static_cast<std::uint32_t>(code)), text,
                                   m_frame.progId());
    }
    HRESULT report(LONG code, std::string_view element, const std::u16string& text);
    HRESULT invalid(std::string_view attribute, std::string_view label, std::string_view element)
    {
        return report(arfAttrInvalid, element, arfText(arfAttrInvalid, {attribute, label, ""}));
    }
    HRESULT controlFailed(HRESULT h)
    {
        if (SUCCEEDED(m_failure))
            m_failure = h;
        return h;
    }
    HRESULT parseError() const;

    // Lookups
    HRESULT findPart(PartName part, bool required, Element& found);
    HRESULT find(const Element& scope, std::string_view name, bool required, Element& found);
    HRESULT dispatch(std::string_view parent, std::string_view element, bool& handled);

    // Handlers
    HRESULT prelude();
    HRESULT body();
    HRESULT epilogue(bool succeeded);
    HRESULT readHeader(const Element& e);
    HRESULT readSummary(const Element& e);
    HRESULT readStructureInfo(const Element& e);
    HRESULT readGlobalProps(const Element& e);
    HRESULT readLayout(const Element& e);
    HRESULT readPaint(const Element& e);
    HRESULT readFontContainer(const Element& e, bool caption);
    HRESULT readFont(const Element& e, IFont* font);
    HRESULT readDefaults(const Element& e);
    HRESULT readColourScheme(const Element& e);
    HRESULT readRoot(const Element& e);
    HRESULT readNode(std::span<const plat::xml::Attribute> attributes, Role role, NodeId& node);
    HRESULT readLink(std::span<const plat::xml::Attribute> attributes);
    HRESULT readExternalNode(const Element& e);
    void applyImage(NodeId node, std::string_view key, bool thumbnail);
    HRESULT streamPass(std::string_view name, bool alsoLinks);

    ArfState& m_s;
    AccessFrame& m_frame;
    const ControlBinding& m_c;
    plat::xml::StreamReader m_stream;

    // The first pass
    std::string m_rootName;
    bool m_hasChildElements = false;
    std::array<Part, 4> m_parts;
    std::size_t m_nodeElements = 0;
    std::size_t m_linkElements = 0;
    std::size_t m_externalElements = 0;
    std::int32_t m_largestId = -1;
    std::size_t m_lastNodeAt = 0;
    std::size_t m_firstLinkAt = 0;

    // The read
    NodeId m_readRoot = 0;
    LONG m_flags = 0;
    NodeId m_holder = 0;
    std::string m_rootId;
    IdMap m_ids;
    std::vector<NodeId> m_created; // the nodes made below the holder
    HRESULT m_failure = S_OK;      // the first failing call of the control
};

HRESULT ArfReader::report(LONG code, std::string_view element, const std::u16string& text)
{
    // Above level 1 nothing is reported, and at level 1 invalid attributes are not; the read goes
    // on as if the host had said so.
    const LONG level = m_frame.warningLevel();
    if (level > 1 || (code == arfAttrInvalid && level != 0))
        return S_OK;
    Variant data;
    if (m_frame.fireErrorReading(code, Bstr::fromUtf8(element), Bstr(text), data, VARIANT_FALSE))
        return S_OK;
    return raise(code, text);
}

HRESULT ArfReader::parseError() const
{
    const plat::xml::LoadResult& e = m_stream.error();
    if (e.line <= 0)
        return reportArfError(msgXmlErrorInfo, m_frame.progId());
    const std::string line = plat::text::formatLong(e.line);
    const std::string column = plat::text::formatLong(e.column);
    return reportArfFailure(DISP_E_EXCEPTION, msgXmlSyntaxError, m_frame.progId(), {line, column});
}

HRESULT ArfReader::scan()
{
    std::vector<std::string_view> path; // the open elements' names, by depth
    std::size_t ordinal = 0;
    for (;;) {
        const Token t = m_stream.next();
        if (t == Token::Done)
            break;
        if (t == Token::Error)
            return parseError();
        if (t != Token::Start)
            continue;
        const std::string_view name = m_stream.name();
        const auto depth = static_cast<std::size_t>(m_stream.depth());
        path.resize(depth);
        path.push_back(name);
        if (depth == 0) {
            m_rootName = name;
            continue;
        }
        m_hasChildElements = true;
        ++ordinal;
        if (name == "node") {
            ++m_nodeElements;
            m_lastNodeAt = ordinal;
            if (const auto id = m_stream.attribute("id"))
                if (const auto n = IdMap::number(*id))
                    m_largestId = std::max(m_largestId, *n);
        } else if (name == "link") {
            ++m_linkElements;
            if (!m_firstLinkAt)
                m_firstLinkAt = ordinal;
        } else if (name == "externalnode") {
            ++m_externalElements;
        } else {
            for (std::size_t i = 0; i < kPartNames.size(); ++i) {
                if (name != kPartNames[i])
                    continue;
                Part& p = m_parts[i];
                if (p.count++ == 0) {
                    p.parent = path[depth - 1];
                    p.copy = m_stream.copyElement();
                }
            }
        }
    }
    return S_OK;
}

HRESULT ArfReader::dispatch(std::string_view parent, std::string_view element, bool& handled)
{
    handled = dispatchable(parent, element);
    if (handled)
        return S_OK;
    return report(arfInvalidElement, element, arfText(arfInvalidElement, {element, parent}));
}

HRESULT ArfReader::findPart(PartName which, bool required, Element& found)
{
    const Part& p = m_parts[static_cast<std::size_t>(which)];
    const std::string_view name = kPartNames[static_cast<std::size_t>(which)];
    found = Element();
    if (p.count == 0)
        return required
                   ? raise(arfRequiredElementNotFound, arfText(arfRequiredElementNotFound, {name}))
                   : S_FALSE;
    if (p.count > 1)
        return raise(arfTooManyElementsFound, arfText(arfTooManyElementsFound, {name}));
    bool handled = false;
    if (HRESULT h = dispatch(p.parent, name, handled); FAILED(h) || !handled)
        return FAILED(h) ? h : S_FALSE;
    found = p.copy.root();
    return S_OK;
}

HRESULT ArfReader::find(const Element& scope, std::string_view name, bool required, Element& found)
{
    found = Element();
    const std::vector<Element> all = scope.descendants(name);
    if (all.empty())
        return required
                   ? raise(arfRequiredElementNotFound, arfText(arfRequiredElementNotFound, {name}))
                   : S_FALSE;
    if (all.size() > 1)
        return raise(arfTooManyElementsFound, arfText(arfTooManyElementsFound, {name}));
    bool handled = false;
    if (HRESULT h = dispatch(all[0].parent().name(), name, handled); FAILED(h) || !handled)
        return FAILED(h) ? h : S_FALSE;
    found = all[0];
    return S_OK;
}

// ---- tree and template

HRESULT ArfReader::readTree(NodeId externalRoot, LONG flags)
{
    m_readRoot = externalRoot;
    m_flags = flags;
    if (m_readRoot == 0) {
        m_flags &= ~LONG(arfKeepGlobalsAddSubtree);
        if (HRESULT h = m_c.graph->Clear(); FAILED(h))
            return h;
        if (HRESULT h = m_c.graph->get_Root(&m_readRoot); FAILED(h))
            return h;
    }
    if (HRESULT h = prelude(); FAILED(h))
        return h;
    const HRESULT result = body();
    // The body's failure keeps its error information through the clean-up.
    plat::com::ErrorRecord error;
    const bool hasError = FAILED(result) && plat::com::takeErrorInfo(error);
    if (HRESULT h = epilogue(SUCCEEDED(result)); FAILED(h))
        return h;
    if (hasError)
        plat::com::setErrorInfo(error);
    return result;
}

HRESULT ArfReader::readTemplate()
{
    if (!m_hasChildElements)
        return raise(arfRequiredElementNotFound,
                     arfText(arfRequiredElementNotFound, {"globalprops"}));
    Element e;
    if (HRESULT h = findPart(PartName::GlobalProps, true, e); FAILED(h))
        return h;
    if (!e.isNull())
        if (HRESULT h = readGlobalProps(e); FAILED(h))
            return h;
    if (HRESULT h = findPart(PartName::ColorScheme, true, e); FAILED(h))
        return h;
    if (!e.isNull())
        if (HRESULT h = readColourScheme(e); FAILED(h))
            return h;
    return S_OK;
}

HRESULT ArfReader::prelude()
{
    for (AccessText t : {AccessText::Title, AccessText::Description, AccessText::Author,
                         AccessText::Version, AccessText::Date})
        m_frame.setText(t, Bstr());
    if (!(m_flags & arfReplaceGlobalsAddSubtree))
        return S_OK;

    // The file's tree hangs from a new child of ExternalRoot.
    const NodeId old = m_readRoot;
    if (HRESULT h = m_c.graph->AddChild(old, Variant(), &m_readRoot); FAILED(h))
        return h;
    LinkId link = 0;
    if (HRESULT h = m_c.graph->GetLinkBetween(old, m_readRoot, &link); FAILED(h))
        return h;
    NodeId root = 0;
    m_c.graph->get_Root(&root);
    IArDataStandard* d = m_c.data.get();
    if (old == root) {
        d->put_UseGlobals(m_readRoot, old, kLinkGlobals);
        return S_OK;
    }
    NodeId parent = 0;
    LinkId upper = 0;
    LONG upperGlobals = 0;
    m_c.graph->get_FirstParent(old, &parent);
    if (FAILED(m_c.graph->GetLinkBetween(parent, old, &upper)) ||
        FAILED(d->get_UseGlobals(old, parent, &upperGlobals)))
        return S_OK;
    upperGlobals &= kLinkGlobals;
    d->put_UseGlobals(m_readRoot, old, upperGlobals);
    // A put of UseGlobals only adds bits: what the upper link has of its own is copied, which
    // takes the new link off the defaults for it.
    if (!(upperGlobals & arbrix::arUseGlobalLinkColor)) {
        OLE_COLOR c = 0;
        if (SUCCEEDED(d->get_LinkColor(upper, &c)))
            d->put_LinkColor(link, c);
    }
    if (!(upperGlobals & arbrix::arUseGlobalLinkStyle)) {
        LONG style = 0;
        if (SUCCEEDED(d->get_LinkStyle(upper, &style)))
            d->put_LinkStyle(link, style);
    }
    if (!(upperGlobals & arbrix::arUseGlobalLinkThickness)) {
        LONG thickness = 0;
        if (SUCCEEDED(d->get_LinkThickness(upper, &thickness)))
            d->put_LinkThickness(link, thickness);
    }
    return S_OK;
}

HRESULT ArfReader::body()
{
    if (!m_hasChildElements)
        return raise(arfRequiredElementNotFound, arfText(arfRequiredElementNotFound, {"root"}));
    m_ids.prepare(m_nodeElements, m_largestId);
    m_created.reserve(m_nodeElements);

    // The parts before the nodes stop the read at their first failure.
    Element e;
    if (HRESULT h = findPart(PartName::Header, true, e); FAILED(h))
        return h;
    if (!e.isNull())
        if (HRESULT h = readHeader(e); FAILED(h))
            return h;
    if (!(m_flags & arfKeepGlobals)) {
        if (HRESULT h = findPart(PartName::GlobalProps, true, e); FAILED(h))
            return h;
        if (!e.isNull())
            if (HRESULT h = readGlobalProps(e); FAILED(h))
                return h;
    }
    if (HRESULT h = findPart(PartName::Root, true, e); FAILED(h))
        return h;
    if (!e.isNull())
        if (HRESULT h = readRoot(e); FAILED(h))
            return h;

    // Nodes, links and external nodes: a faulty element is left out and the next one read.
    const bool linksFollowNodes = m_linkElements == 0 || m_lastNodeAt < m_firstLinkAt;
    if (HRESULT h = streamPass("node", linksFollowNodes); FAILED(h))
        return h;
    if (!linksFollowNodes)
        if (HRESULT h = streamPass("link", false); FAILED(h))
            return h;
    if (m_externalElements > 0)
        if (HRESULT h = streamPass("externalnode", false); FAILED(h))
            return h;

    if (HRESULT h = findPart(PartName::ColorScheme, false, e); FAILED(h))
        return h;
    if (!e.isNull())
        if (HRESULT h = readColourScheme(e); FAILED(h))
            return h;
    return S_OK;
}

HRESULT ArfReader::streamPass(std::string_view name, bool alsoLinks)
{
    m_stream.restart();
    for (;;) {
        const Token t = m_stream.next();
        if (t == Token::Done)
            return S_OK;
        if (t == Token::Error)
            return parseError();
        if (t != Token::Start || m_stream.depth() == 0)
            continue;
        const std::string_view element = m_stream.name();
        if (element == name) {
            if (name == "node") {
                NodeId node = 0;
                readNode(m_stream.attributes(), Role::Plain, node);
            } else if (name == "link") {
                readLink(m_stream.attributes());
            } else {
                const plat::xml::Document copy = m_stream.copyElement();
                readExternalNode(copy.root());
            }
        } else if (alsoLinks && element == "link") {
            readLink(m_stream.attributes());
        }
        if (FAILED(m_failure))
            return m_failure;
    }
}

HRESULT ArfReader::epilogue(bool succeeded)
{
    if (HRESULT h = m_c.graph->CommitEdits(); FAILED(h))
        return h;
    if (m_holder) {
        const NodeId holder = m_holder;
        m_holder = 0;
        if (HRESULT h = m_c.graph->RemoveNode(holder); FAILED(h))
            return h;
        // Nodes only the holder reached go at this commit: they are the orphans.
        if (HRESULT h = m_c.graph->CommitEdits(); FAILED(h))
            return h;
        if (succeeded) {
            ComPtr<arbrix::IArGraphNodes> nodes;
            if (HRESULT h = m_c.graph->get_Nodes(nodes.put()); FAILED(h))
                return h;
            LONG orphans = 0;
            for (NodeId node : m_created) {
                VARIANT_BOOL alive = VARIANT_FALSE;
                if (FAILED(nodes->get_IsItem(node, &alive)) || !alive)
                    ++orphans;
            }
            if (orphans > 0) {
                const std::u16string text =
                    arfText(arfOrphanNodesFound, {plat::text::formatLong(orphans)});
                report(arfOrphanNodesFound, {}, text);
                plat::com::clearErrorInfo();
            }
        }
    }
    m_s.dirtyElementsCount = static_cast<LONG>(m_s.dirtyLinks.size() + m_s.dirtyNodes.size());
    m_ids.clear();
    m_created = {};
    return S_OK;
}

// ---- header, summary

HRESULT ArfReader::readHeader(const Element& header)
{
    for (const Element& child : header.children()) {
        const std::string name = child.name();
        bool handled = false;
        if (HRESULT h = dispatch(header.name(), name, handled); FAILED(h))
            return h;
        if (!handled)
            continue;
        static const std::pair<std::string_view, AccessText> texts[] = {
            {"title", AccessText::Title},
            {"description", AccessText::Description},
            {"author", AccessText::Author},
            {"version", AccessText::Version},
            {"date", AccessText::Date},
            {"basecontenturl", AccessText::BaseContentURL},
            {"baseimageurl", AccessText::BaseImageURL},
        };
        bool text = false;
        for (const auto& [tag, field] : texts)
            if (same(name, tag)) {
                m_frame.setText(field, textOf(child.text()));
                text = true;
            }
        if (!text)
            if (HRESULT h = readSummary(child); FAILED(h))
                return h;
    }
    return S_OK;
}

HRESULT ArfReader::readSummary(const Element& summary)
{
    for (const Element& child : summary.children()) {
        const std::string name = child.name();
        bool handled = false;
        if (HRESULT h = dispatch(summary.name(), name, handled); FAILED(h))
            return h;
        if (!handled)
            continue;
        if (same(name, "structureinfo")) {
            if (HRESULT h = readStructureInfo(child); FAILED(h))
                return h;
        } else if (same(name, "imagelist")) {
            for (const Element& image : child.descendants("image"))
                m_s.imageNames.push_back(image.text());
        } else {
            for (const Element& url : child.descendants("externalurl"))
                m_s.externalUrls.push_back(url.text());
        }
    }
    return S_OK;
}

HRESULT ArfReader::readStructureInfo(const Element& e)
{
    const OwnedAttributes a(e);
    static constexpr std::array<std::string_view, 3> names{"nodecount", "linkcount",
                                                           "ndirtyelements"};
    const auto values = pick(a.views, names);
    LONG* targets[] = {&m_s.numberOfNodes, &m_s.numberOfLinks, &m_s.numberOfDirtyElements};
    const std::string name = e.name();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!values[i])
            continue;
        LONG v = 0;
        if (!parseWhole(*values[i], v))
            return invalid(names[i], name, name);
        *targets[i] = v;
    }
    return S_OK;
}

// ---- global properties

HRESULT ArfReader::readGlobalProps(const Element& props)
{
    for (const Element& child : props.children()) {
        const std::string name = child.name();
        bool handled = false;
        if (HRESULT h = dispatch(props.name(), name, handled); FAILED(h))
            return h;
        if (!handled)
            continue;
        HRESULT h = S_OK;
        if (same(name, "layoutprops"))
            h = readLayout(child);
        else if (same(name, "paintprops"))
            h = readPaint(child);
        else if (same(name, "defaultprops"))
            h = readDefaults(child);
        else
            m_c.painter->put_Caption(textOf(child.text()));
        if (FAILED(h))
            return h;
    }
    return S_OK;
}

HRESULT ArfReader::readLayout(const Element& e)
{
    const OwnedAttributes a(e);
    static constexpr std::array<std::string_view, 5> names{"style", "fraction", "orientation",
                                                           "stretchfactor", "firsttolast"};
    const auto v = pick(a.views, names);
    const std::string name = e.name();
    arbrix::IArX* x = m_c.control.get();
    LONG style = 0;
    if (v[0]) {
        style = vocabulary(*v[0], {"radial", "top", "left", "right", "bottom", "custom"});
        if (style < 0)
            return invalid(names[0], name, name);
    }
    x->put_LayoutStyle(style);
    double real = 0;
    HRESULT(arbrix::IArX::*reals[])
    (double) = {&arbrix::IArX::put_LayoutFraction, &arbrix::IArX::put_LayoutOrientation,
                &arbrix::IArX::put_StretchFactor};
    for (std::size_t i = 1; i <= 3; ++i) {
        if (!v[i])
            continue;
        if (!parseReal(*v[i], real))
            return invalid(names[i], name, name);
        (x->*reals[i - 1])(real);
    }
    const std::optional<bool> firstToLast = v[4] ? parseFlag(*v[4]) : std::optional<bool>(true);
    if (firstToLast)
        x->put_LayoutFirstToLast(*firstToLast ? VARIANT_TRUE : VARIANT_FALSE);
    return S_OK;
}

HRESULT ArfReader::readPaint(const Element& e)
{
    for (const Element& child : e.children()) {
        const std::string name = child.name();
        bool handled = false;
        if (HRESULT h = dispatch(e.name(), name, handled); FAILED(h))
            return h;
        if (handled)
            if (HRESULT h = readFontContainer(child, same(name, "captionfont")); FAILED(h))
                return h;
    }

    const OwnedAttributes a(e);
    static constexpr std::array<std::string_view, 14> names{
        "background",   "captioncolor", "highlightcolor", "spotlightcolor",  "rootmarkercolor",
        "style",        "linkshape",    "quantitystyle",  "nodearrangement", "textsizemode",
        "shownodearea", "displaytext",  "nchars",         "maxchars"};
    const auto v = pick(a.views, names);
    const std::string name = e.name();
    IArPainterStandard* p = m_c.painter.get();
    HRESULT(IArPainterStandard::*colours[])
    (OLE_COLOR) = {&IArPainterStandard::put_BackColor, &IArPainterStandard::put_CaptionColor,
                   &IArPainterStandard::put_HighlightColor, &IArPainterStandard::put_SpotlightColor,
                   &IArPainterStandard::put_RootMarkerColor};
    for (std::size_t i = 0; i < 5; ++i) {
        OLE_COLOR c = 0;
        if (!v[i])
            continue;
        if (!parseColour(*v[i], c))
            return invalid(names[i], name, name);
        (p->*colours[i])(c);
    }
    LONG number = 0;
    if (v[5]) {
        if (!parseWhole(*v[5], number))
            return invalid(names[5], name, name);
        p->put_Style(number);
    }
    // Vocabulary values; a missing one puts its default.
    struct Word {
        std::size_t slot;
        std::initializer_list<std::string_view> words;
        LONG fallback;
        HRESULT (IArPainterStandard::*put)(LONG);
    };
    const Word words[] = {
        {6,
         {"alwayscurves", "alwayslines", "linesinmotion"},
         2,
         &IArPainterStandard::put_LinkShape},
        {7, {"thermometer", "wafer"}, 1, &IArPainterStandard::put_QuantityStyle},
        {8, {"top", "bottom"}, 0, &IArPainterStandard::put_NodeArrangement},
        {9,
         {"uptomaxchars", "exactlynchars", "fittonodearea", "fittothumbnail"},
         2,
         &IArPainterStandard::put_TextSizeMode},
    };
    for (const Word& w : words) {
        LONG value = w.fallback;
        if (v[w.slot]) {
            value = vocabulary(*v[w.slot], w.words);
            if (value < 0)
                return invalid(names[w.slot], name, name);
        }
        (p->*w.put)(value);
    }
    bool show = false;
    if (v[10]) {
        const std::optional<bool> flag = parseFlag(*v[10]);
        if (!flag)
            return invalid(names[10], name, name);
        show = *flag;
    }
    p->put_ShowNodeArea(show ? VARIANT_TRUE : VARIANT_FALSE);
    LONG display = 0;
    if (v[11]) {
        display = vocabulary(*v[11], {"text", "text2"});
        if (display < 0)
            return invalid(names[11], name, name);
    }
    p->put_TextToDisplay(display);
    if (v[12]) {
        if (!parseWhole(*v[12], number))
            return invalid(names[12], name, name);
        p->put_NChars(number);
    }
    if (v[13]) {
        if (!parseWhole(*v[13], number))
            return invalid(names[13], name, name);
        p->put_MaxChars(number);
    }
    return S_OK;
}

HRESULT ArfReader::readFontContainer(const Element& e, bool caption)
{
    Element fontElement;
    if (HRESULT h = find(e, "font", true, fontElement); FAILED(h) || fontElement.isNull())
        return FAILED(h) ? h : S_OK;
    // The getters may hand out copies, so the changed font is put back.
    ComPtr<IFontDisp> disp;
    if (caption)
        m_c.painter->get_CaptionFont(disp.put());
    else
        m_c.painter->get_Font(disp.put());
    ComPtr<IFont> original = disp.as<IFont>();
    ComPtr<IFont> font;
    if (original ? FAILED(original->Clone(font.put()))
                 : FAILED(plat::ole::OleCreateFontIndirect(FONTDESC{}, IFont::iid, font.putVoid())))
        return S_OK;
    if (!font)
        return S_OK;
    const HRESULT h = readFont(fontElement, font.get());
    ComPtr<IFontDisp> changed = font.as<IFontDisp>();
    if (changed) {
        if (caption)
            m_c.painter->putref_CaptionFont(changed.get());
        else
            m_c.painter->putref_Font(changed.get());
    }
    return h;
}

HRESULT ArfReader::readFont(const Element& e, IFont* font)
{
    const OwnedAttributes a(e);
    static constexpr std::array<std::string_view, 8> names{
        "name", "bold", "italic", "underline", "strikethrough", "weight", "charset", "size"};
    const auto v = pick(a.views, names);
    const std::string name = e.name();
    if (v[0])
        font->put_Name(textOf(*v[0]));
    HRESULT(IFont::*flags[])
    (BOOL) = {&IFont::put_Bold, &IFont::put_Italic, &IFont::put_Underline,
              &IFont::put_Strikethrough};
    for (std::size_t i = 1; i <= 4; ++i) {
        const std::optional<bool> flag = v[i] ? parseFlag(*v[i]) : std::optional<bool>(false);
        if (flag)
            (font->*flags[i - 1])(*flag ? TRUE : FALSE);
    }
    LONG number = 0;
    if (v[5]) {
        if (!parseWhole(*v[5], number))
            return invalid(names[5], name, name);
        font->put_Weight(static_cast<SHORT>(number));
    }
    if (v[6]) {
        if (!parseWhole(*v[6], number))
            return invalid(names[6], name, name);
        font->put_Charset(static_cast<SHORT>(number));
    }
    if (v[7]) {
        double points = 0;
        if (!parseReal(*v[7], points))
            return invalid(names[7], name, name);
        font->put_Size(CY{std::llround(points * 10000.0)});
    }
    return S_OK;
}

HRESULT ArfReader::readDefaults(const Element& e)
{
    const OwnedAttributes a(e);
    static constexpr std::array<std::string_view, 6> names{
        "nodecolor", "textcolor", "quantitycolor", "linkcolor", "linkthickness", "linkstyle"};
    const auto v = pick(a.views, names);
    const std::string name = e.name();
    IArPainterStandard* p = m_c.painter.get();
    HRESULT(IArPainterStandard::*colours[])
    (OLE_COLOR) = {&IArPainterStandard::put_FillColor, &IArPainterStandard::put_ForeColor,
                   &IArPainterStandard::put_QuantityColor, &IArPainterStandard::put_LinkColor};
    for (std::size_t i = 0; i < 4; ++i) {
        OLE_COLOR c = 0;
        if (!v[i])
            continue;
        if (!parseColour(*v[i], c))
            return invalid(names[i], name, name);
        (p->*colours[i])(c);
    }
    LONG number = 0;
    if (v[4]) {
        if (!parseWhole(*v[4], number))
            return invalid(names[4], name, name);
        p->put_LinkThickness(number);
    }
    if (v[5]) {
        const LONG style = vocabulary(*v[5], {"solid", "dotted"});
        if (style < 0)
            return invalid(names[5], name, name);
        p->put_LinkStyle(style);
    }
    return S_OK;
}

// ---- colour scheme

HRESULT ArfReader::readColourScheme(const Element& scheme)
{
    using Put = HRESULT (IArfColorScheme::*)(LONG, OLE_COLOR);
    const std::pair<std::string_view, Put> tables[] = {
        {"nodecolors", &IArfColorScheme::put_NodeColor},
        {"linkcolors", &IArfColorScheme::put_LinkColor},
        {"textcolors", &IArfColorScheme::put_TextColor},
        {"quantitycolors", &IArfColorScheme::put_QuantityColor},
    };
    for (const auto& [tag, put] : tables) {
        Element table;
        if (HRESULT h = find(scheme, tag, true, table); FAILED(h))
            return h;
        if (table.isNull() || !m_s.scheme)
            continue;
        LONG index = 0;
        for (const Element& c : table.descendants("color")) {
            OLE_COLOR colour = 0;
            // A text that is no colour uses up no index; the scheme refuses indexes past 15.
            if (parseColour(c.text(), colour))
                (m_s.scheme->*put)(index++, colour);
        }
    }
    return S_OK;
}

// ---- root, nodes, links, external nodes

HRESULT ArfReader::readRoot(const Element& root)
{
    Element node;
    if (HRESULT h = find(root, "node", true, node); FAILED(h))
        return h;
    if (!node.isNull()) {
        const OwnedAttributes a(node);
        NodeId id = 0;
        if (HRESULT h = readNode(a.views, Role::Root, id); FAILED(h))
            return h;
    }
    Element external;
    if (HRESULT h = find(root, "externalnode", false, external); FAILED(h))
        return h;
    if (!external.isNull())
        return readExternalNode(external);
    return S_OK;
}

void ArfReader::applyImage(NodeId node, std::string_view key, bool thumbnail)
{
    const Variant k(Bstr::fromUtf8(key));
    Variant picture;
    // The host may add the image when asked; only then can the node name it.
    bool present = SUCCEEDED(m_c.images->get_Item(k, &picture));
    if (!present)
        present = m_frame.fireLoadArImage(k.bstrVal);
    if (!present)
        return;
    if (thumbnail)
        m_c.data->put_Thumbnail(node, k);
    else
        m_c.data->put_Icon(node, k);
}

HRESULT ArfReader::readNode(std::span<const plat::xml::Attribute> attributes, Role role,
                            NodeId& node)
{
    static constexpr std::array<std::string_view, 12> names{
        "id",       "text",  "nodecolor",  "textcolor",      "quantitycolor", "tooltiptext",
        "quantity", "text2", "contenturl", "clientnodedata", "icon",          "thumbnail"};
    const auto v = pick(attributes, names);
    node = 0;
    if (!v[0])
        return report(arfRequiredAttributeMissing, "node",
                      arfText(arfRequiredAttributeMissing, {"ID", "node"}));
    const std::string_view id = *v[0];
    if (const NodeId known = m_ids.find(id)) {
        if (role == Role::External) {
            node = known;
            return S_OK;
        }
        // The root's node is met again among all the nodes.
        if (role == Role::Plain && id == m_rootId)
            return S_OK;
        return report(arfDuplicateNodeId, "node", arfText(arfDuplicateNodeId, {id, "node"}));
    }
    IArDataStandard* d = m_c.data.get();
    if (role == Role::Root) {
        node = m_readRoot;
        m_rootId = id;
        // Its node colours follow the globals unless the file gives them.
        d->put_UseGlobals(node, 0, kNodeColourGlobals);
    } else {
        if (!m_holder)
            if (HRESULT h = m_c.graph->AddChild(m_readRoot, Variant(), &m_holder); FAILED(h))
                return controlFailed(h);
        if (HRESULT h = m_c.graph->AddChild(m_holder, Variant(), &node); FAILED(h))
            return controlFailed(h);
        m_created.push_back(node);
    }
    m_ids.insert(id, node);

    auto bad = [&](std::size_t slot) {
        const std::string label = "node (" + std::string(id) + ")";
        return invalid(names[slot], label, "node");
    };
    if (v[1])
        d->put_Text(node, textOf(*v[1]));
    HRESULT(IArDataStandard::*colours[])
    (NodeId, OLE_COLOR) = {&IArDataStandard::put_FillColor, &IArDataStandard::put_TextColor,
                           &IArDataStandard::put_QuantityColor};
    for (std::size_t i = 2; i <= 4; ++i) {
        OLE_COLOR c = 0;
        if (!v[i])
            continue;
        if (!parseColour(*v[i], c))
            return bad(i);
        (d->*colours[i - 2])(node, c);
    }
    if (v[5])
        d->put_ToolTipText(node, textOf(*v[5]));
    if (v[6]) {
        double q = 0;
        if (!parseReal(*v[6], q))
            return bad(6);
        d->put_QuantityValue(node, q);
    }
    if (v[7])
        d->put_Text2(node, textOf(*v[7]));
    if (v[8])
        d->put_Tag(node, textOf(*v[8]));
    if (v[9]) {
        Bstr data = textOf(*v[9]);
        const bool dirty = isDirtyClientData(data.view());
        d->put_ClientNodeData(node, Variant(std::move(data)));
        if (dirty)
            m_s.dirtyNodes.push_back(node);
    }
    if (v[10])
        applyImage(node, *v[10], false);
    if (v[11])
        applyImage(node, *v[11], true);
    return S_OK;
}

HRESULT ArfReader::readLink(std::span<const plat::xml::Attribute> attributes)
{
    static constexpr std::array<std::string_view, 6> names{
        "parentref", "childref", "linkcolor", "linkstyle", "linkthickness", "clientlinkdata"};
    const auto v = pick(attributes, names);
    if (!v[0] || !v[1])
        return report(
            arfRequiredAttributeMissing, "link",
            arfText(arfRequiredAttributeMissing, {v[0] ? "CHILDREF" : "PARENTREF", "link"}));
    const NodeId parent = m_ids.find(*v[0]);
    const NodeId child = m_ids.find(*v[1]);
    if (!parent || !child)
        return report(arfInvalidLink, "link", arfText(arfInvalidLink, {*v[0], *v[1]}));
    LinkId link = 0;
    if (FAILED(m_c.graph->AddLink(parent, child, &link)))
        return report(arfArxError, "link", arfText(arfArxError, {*v[0], *v[1]}));
    m_c.control->put_Expanded(child, Variant(LONG(parent)), VARIANT_TRUE);

    IArDataStandard* d = m_c.data.get();
    auto bad = [&](std::size_t slot) {
        const std::string label = "link <" + std::string(*v[0]) + ", " + std::string(*v[1]) + ">";
        return invalid(names[slot], label, "link");
    };
    if (v[2]) {
        OLE_COLOR c = 0;
        if (!parseColour(*v[2], c))
            return bad(2);
        d->put_LinkColor(link, c);
    }
    if (v[3]) {
        const LONG style = vocabulary(*v[3], {"solid", "dotted"});
        if (style < 0)
            return bad(3);
        d->put_LinkStyle(link, style);
    }
    if (v[4]) {
        LONG thickness = 0;
        if (!parseWhole(*v[4], thickness))
            return bad(4);
        d->put_LinkThickness(link, thickness);
    }
    if (v[5]) {
        Bstr data = textOf(*v[5]);
        const bool dirty = isDirtyClientData(data.view());
        d->put_ClientLinkData(link, Variant(std::move(data)));
        if (dirty)
            m_s.dirtyLinks.push_back(link);
    }
    return S_OK;
}

HRESULT ArfReader::readExternalNode(const Element& e)
{
    if (e.isNull())
        return S_OK;
    Element nodeElement;
    if (HRESULT h = find(e, "node", true, nodeElement); FAILED(h) || nodeElement.isNull())
        return FAILED(h) ? h : S_OK;
    NodeId node = 0;
    {
        const OwnedAttributes a(nodeElement);
        if (HRESULT h = readNode(a.views, Role::External, node); FAILED(h) || !node)
            return FAILED(h) ? h : S_OK;
    }
    const OwnedAttributes a(e);
    static constexpr std::array<std::string_view, 3> names{"href", "show", "actuate"};
    const auto v = pick(a.views, names);
    if (!v[0] || v[0]->empty())
        return report(arfRequiredAttributeMissing, "externalnode",
                      arfText(arfRequiredAttributeMissing, {"External URL", "externalnode"}));
    LONG show = 2;
    if (v[1]) {
        static constexpr LONG values[] = {2, 4, 1};
        const LONG i = vocabulary(*v[1], {"embed", "replace", "new"});
        if (i < 0)
            return invalid(names[1], "externalnode", "externalnode");
        show = values[i];
    }
    LONG actuate = 0x10;
    if (v[2]) {
        const LONG i = vocabulary(*v[2], {"manual", "auto"});
        if (i < 0)
            return invalid(names[2], "externalnode", "externalnode");
        actuate = i == 0 ? 0x10 : 0x20;
    }
    return m_c.surrogates->Add(node, Bstr::fromUtf8(*v[0]), show | actuate,
                               Variant(Bstr::fromUtf8(plat::text::formatLong(node))));
}

// ---- the source

bool isLocalFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The bytes of the document: a local file mapped read-only (a large one is then neither copied
// nor held twice), or a URL's body.
class Source {
public:
    Source() = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source()
    {
        if (m_map)
            ::munmap(m_map, m_size);
    }

    HRESULT load(const AccessFrame& frame, const std::string& path)
    {
        if (isLocalFile(path))
            return loadFile(frame, path);
        ComPtr<IStream> body;
        if (HRESULT h = plat::net::openUrlStream(path, body.put()); FAILED(h))
            return frame.reportInetError(h);
        STATSTG st;
        if (SUCCEEDED(body->Stat(&st, STATFLAG_NONAME)))
            m_bytes.reserve(static_cast<std::size_t>(st.cbSize.QuadPart));
        char buffer[1 << 16];
        ULONG got = 0;
        while (SUCCEEDED(body->Read(buffer, sizeof buffer, &got)) && got > 0)
            m_bytes.append(buffer, got);
        return S_OK;
    }

    std::string_view bytes() const
    {
        return m_map ? std::string_view(static_cast<const char*>(m_map), m_size) : m_bytes;
    }

private:
    HRESULT loadFile(const AccessFrame& frame, const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return frame.reportSystemError(errno);
        struct stat st;
        if (::fstat(fd, &st) == 0 && st.st_size > 0) {
            void* map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ,
                               MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (map != MAP_FAILED) {
                m_map = map;
                m_size = static_cast<std::size_t>(st.st_size);
                ::close(fd);
                return S_OK;
            }
        }
        // Not mappable (empty, or a file system without mappings): read it.
        char buffer[1 << 16];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                const int err = errno;
                ::close(fd);
                return frame.reportSystemError(err);
            }
            if (got == 0)
                break;
            m_bytes.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(fd);
        return S_OK;
    }

    void* m_map = nullptr;
    std::size_t m_size = 0;
    std::string m_bytes;
};

} // namespace

HRESULT readArfUrl(ArfState& s, const Bstr& url, NodeId externalRoot, LONG flags)
{
    AccessFrame& frame = s.frame;
    plat::com::clearErrorInfo();
    if (!frame.isBound())
        return frame.reportError(msgArbrixNotSet);
    if (url.empty())
        return E_INVALIDARG;
    s.dirtyNodes.clear();
    s.dirtyLinks.clear();

    Source source;
    if (HRESULT h = source.load(frame, url.toUtf8()); FAILED(h))
        return h;
    plat::xml::DocumentBytes document = plat::xml::borrowDocument(source.bytes());
    // Older writers left a raw "&" in an href; such a file still reads.
    if (document.utf8())
        if (std::optional<std::string> mended = internal::mendStrayAmpersands(document.bytes()))
            document = plat::xml::utf8Document(std::move(*mended));

    ArfReader reader(s, document);
    if (HRESULT h = reader.scan(); FAILED(h))
        return h;
    const bool isTemplate = (flags & arfReadTemplate) != 0;
    const std::string_view expected = isTemplate ? "designtemplate" : "arbrix";
    if (!same(reader.rootName(), expected)) {
        return reportAccessFailure(moduleError(arfRequiredElementNotFound),
                                   arfText(msgArfRootElement, {expected, reader.rootName()}),
                                   frame.progId());
    }
    if (isTemplate)
        return reader.readTemplate();
    const HRESULT h = reader.readTree(externalRoot, flags);
    if (SUCCEEDED(h)) {
        const std::optional<std::string> encoding =
            internal::declaredEncodingName(source.bytes().substr(0, 512));
        frame.setText(AccessText::CharEncoding, encoding ? Bstr::fromUtf8(*encoding) : Bstr());
        plat::com::clearErrorInfo();
    }
    return h;
}

} // namespace araccess
