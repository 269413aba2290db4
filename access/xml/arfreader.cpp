// SPDX-License-Identifier: MIT
// ReadURL of ArfArx: the XML tree file or design template into the bound control.
//
// A tree file of a million nodes would cost several times the tree's own memory as a DOM, so the
// file's bytes are held once and read in passes: the first checks that the whole document is
// well-formed before the control is touched and notes what the lookups need (how many elements of
// each name there are, and copies of the sections: header, globalprops, root, colorscheme);
// the next reads the nodes (and the links, when they all follow the last node); further passes
// read the links and then the external nodes, each in document order. The handlers of the
// sections are in arfsections.cpp, those of nodes, links and external nodes in arfnodes.cpp.
#include "access/xml/arfreader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "access/frame/localfile.h"
#include "access/xml/arfreaderimpl.h"
#include "araccess/typelib.h"
#include "platform/com/errorinfo.h"
#include "platform/net/urlstream.h"
#include "platform/text/numbers.h"
#include "platform/text/utf.h"
#include "platform/text/windows1252.h"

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
    // Only the XML declaration names the encoding: a node's text or another instruction that
    // happens to hold "encoding=" does not. Its value stands in either kind of quotes.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    if (!text.starts_with("<?xml") || text.size() < 6 || !blank(text[5]))
        return std::nullopt;
    text.resize(std::min(text.size(), text.find("?>")));
    std::size_t at = text.find("encoding");
    if (at == std::string::npos)
        return std::nullopt;
    at += 8;
    while (at < text.size() && blank(text[at]))
        ++at;
    if (at >= text.size() || text[at] != '=')
        return std::nullopt;
    ++at;
    while (at < text.size() && blank(text[at]))
        ++at;
    if (at >= text.size() || (text[at] != '"' && text[at] != '\''))
        return std::nullopt;
    const std::size_t close = text.find(text[at], at + 1);
    if (close == std::string::npos)
        return std::nullopt;
    return text.substr(at + 1, close - at - 1);
}

bool declaresAnsiText(std::string_view bytes)
{
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
        bytes.starts_with("\xEF\xBB\xBF"))
        return false;
    const std::optional<std::string> name = declaredEncodingName(bytes.substr(0, 512));
    if (!name || name->empty())
        return false;
    // UTF-8 and UTF-16 are the parser's; the ANSI code page's own names it reads as such.
    const std::string_view n = *name;
    for (std::string_view prefix : {"utf-8", "utf-16"})
        if (equalsIgnoringAsciiCase(n.substr(0, prefix.size()), prefix))
            return false;
    for (std::string_view own : {"utf8", "utf16", "iso-8859-1", "latin1", "l1", "windows-1252",
                                 "cp1252", "us-ascii", "ascii"})
        if (equalsIgnoringAsciiCase(n, own))
            return false;
    return true;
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

using arbrix::IArDataStandard;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;
using plat::xml::Token;

// ---- small helpers

std::u16string arfText(LONG id, std::initializer_list<std::string_view> args)
{
    return arfMessage(id, args);
}

Bstr textOf(std::string_view value)
{
    if (value.find("&crlf") == std::string_view::npos)
        return Bstr::fromUtf8(value);
    return Bstr::fromUtf8(internal::restoreLineBreaks(value));
}

LONG vocabulary(std::string_view value, std::initializer_list<std::string_view> words)
{
    LONG i = 0;
    for (std::string_view w : words) {
        if (equalsIgnoringAsciiCase(value, w))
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

bool parseWord(std::string_view text, LONG& value)
{
    const auto p = plat::text::parseUnsignedLong(text, 0);
    value = static_cast<LONG>(p.value);
    return p.end != 0;
}

bool parseReal(std::string_view text, double& value)
{
    const auto p = plat::text::parseDouble(text);
    value = p.value;
    return p.end != 0;
}

std::optional<bool> parseFlag(std::string_view text)
{
    if (equalsIgnoringAsciiCase(text, "true"))
        return true;
    if (equalsIgnoringAsciiCase(text, "false"))
        return false;
    return std::nullopt;
}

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
        if (equalsIgnoringAsciiCase(parent, r.parent))
            for (std::string_view e : r.elements)
                if (equalsIgnoringAsciiCase(element, e))
                    return true;
    return false;
}

// ---- the passes, lookups and reports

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
            for (std::size_t i = 0; i < kSectionNames.size(); ++i) {
                if (name != kSectionNames[i])
                    continue;
                Section& p = m_sections[i];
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

HRESULT ArfReader::findSection(SectionName which, bool required, Element& found)
{
    const Section& p = m_sections[static_cast<std::size_t>(which)];
    const std::string_view name = kSectionNames[static_cast<std::size_t>(which)];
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
    if (HRESULT h = findSection(SectionName::GlobalProps, true, e); FAILED(h))
        return h;
    if (!e.isNull())
        if (HRESULT h = readGlobalProps(e); FAILED(h))
            return h;
    if (HRESULT h = findSection(SectionName::ColorScheme, true, e); FAILED(h))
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

    // The sections before the nodes stop the read at their first failure.
    Element e;
    if (HRESULT h = findSection(SectionName::Header, true, e); FAILED(h))
        return h;
    if (!e.isNull())
        if (HRESULT h = readHeader(e); FAILED(h))
            return h;
    if (!(m_flags & arfKeepGlobals)) {
        if (HRESULT h = findSection(SectionName::GlobalProps, true, e); FAILED(h))
            return h;
        if (!e.isNull())
            if (HRESULT h = readGlobalProps(e); FAILED(h))
                return h;
    }
    if (HRESULT h = findSection(SectionName::Root, true, e); FAILED(h))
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

    if (HRESULT h = findSection(SectionName::ColorScheme, false, e); FAILED(h))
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
    if (!m_holder) {
        if (HRESULT h = m_c.graph->CommitEdits(); FAILED(h))
            return h;
    } else {
        const NodeId holder = m_holder;
        m_holder = 0;
        // Nodes only the holder reached go with it: they are the orphans. The holder's links,
        // still new, go at once with the same reports as at a commit, so the one commit after
        // lays the tree out once, without the holder.
        if (HRESULT h = m_c.graph->RemoveNode(holder); FAILED(h))
            return h;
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

} // namespace internal

namespace {

using plat::com::Bstr;
using plat::com::ComPtr;

// ---- the source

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
    // The writers of this format write 8-bit ANSI text under every encoding name but UTF-8 and
    // UTF-16, so a file declaring another one ("UTF-7", "iso-8859-2") is read the way it was
    // written rather than the way its declaration says.
    if (internal::declaresAnsiText(source.bytes()))
        document = plat::xml::utf8Document(plat::text::ansiToUtf8(source.bytes()));
    // Older writers left a raw "&" in an href; such a file still reads.
    if (document.utf8())
        if (std::optional<std::string> mended = internal::mendStrayAmpersands(document.bytes()))
            document = plat::xml::utf8Document(std::move(*mended));

    internal::ArfReader reader(s, document);
    if (HRESULT h = reader.scan(); FAILED(h))
        return h;
    const bool isTemplate = (flags & arfReadTemplate) != 0;
    const std::string_view expected = isTemplate ? "designtemplate" : "arbrix";
    if (!internal::equalsIgnoringAsciiCase(reader.rootName(), expected)) {
        return reportArfFailure(moduleError(arfRequiredElementNotFound), msgArfRootElement,
                                frame.progId(), {expected, reader.rootName()});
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
