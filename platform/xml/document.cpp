// SPDX-License-Identifier: MIT
#include "platform/xml/document.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "platform/text/windows1252.h"

namespace plat::xml {

namespace {

// Refuses every external resource: a DTD named by a DOCTYPE, an external entity, an XInclude.
// The parse options already leave them unloaded; this loader makes sure no later option or
// document can make the parser open a file or a URL behind the caller's back.
xmlParserInputPtr refuseExternal(const char*, const char*, xmlParserCtxtPtr)
{
    return nullptr;
}

void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(&refuseExternal);
    });
}

const xmlChar* asXml(const char* s)
{
    return reinterpret_cast<const xmlChar*>(s);
}

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The encoding named by the XML declaration at the very start of `bytes` (no byte-order mark),
// or an empty view.
std::string_view declaredEncoding(std::string_view bytes)
{
    if (bytes.substr(0, 5) != "<?xml")
        return {};
    const std::size_t end = bytes.find("?>");
    const std::string_view decl = bytes.substr(0, end == std::string_view::npos ? 0 : end);
    std::size_t at = decl.find("encoding");
    if (at == std::string_view::npos)
        return {};
    at += 8;
    while (at < decl.size() && isXmlSpace(decl[at]))
        ++at;
    if (at >= decl.size() || decl[at] != '=')
        return {};
    ++at;
    while (at < decl.size() && isXmlSpace(decl[at]))
        ++at;
    if (at >= decl.size() || (decl[at] != '"' && decl[at] != '\''))
        return {};
    const char quote = decl[at++];
    const std::size_t close = decl.find(quote, at);
    if (close == std::string_view::npos)
        return {};
    return decl.substr(at, close - at);
}

// Files of the original platform say "iso-8859-1" but were written in its ANSI code page, whose
// printable characters in 0x80-0x9F (the euro sign, curly quotes, dashes) Latin-1 lacks.
bool readsAsWindows1252(std::string_view encoding)
{
    for (std::string_view name : {"iso-8859-1", "iso_8859-1", "iso8859-1", "latin1", "latin-1",
                                  "l1", "windows-1252", "cp1252"})
        if (equalsIgnoringCase(encoding, name))
            return true;
    return false;
}

// Keeps the first error the parser reports; libxml2 would otherwise print it to stderr.
// The DOM builder needs the context as its user data, so the result rides in `_private`.
void keepFirstError(void* data, xmlErrorPtr error)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(data);
    auto* result = ctxt ? static_cast<LoadResult*>(ctxt->_private) : nullptr;
    if (!result || !error || error->level < XML_ERR_ERROR || result->status != Status::Ok)
        return;
    result->status = error->code == XML_ERR_NO_MEMORY ? Status::OutOfMemory : Status::NotWellFormed;
    result->message = error->message ? error->message : "";
    while (!result->message.empty() && isXmlSpace(result->message.back()))
        result->message.pop_back();
    result->line = error->line;
    result->column = error->int2;
}

} // namespace

struct Document::Impl {
    xmlDocPtr doc = nullptr;
    ~Impl() { reset(); }
    void reset()
    {
        if (doc)
            xmlFreeDoc(doc);
        doc = nullptr;
    }
};

Document::Document()
    : m_impl(std::make_unique<Impl>())
{}
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

LoadResult Document::loadFile(const std::string& path)
{
    m_impl->reset();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int err = errno;
        LoadResult r;
        r.status = Status::FileNotFound;
        r.message = "cannot open " + path + ": " + std::strerror(err ? err : ENOENT);
        return r;
    }
    return loadStream(in);
}

LoadResult Document::loadStream(std::istream& in)
{
    m_impl->reset();
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        LoadResult r;
        r.status = Status::FileNotFound;
        r.message = "the stream failed before its end";
        return r;
    }
    return loadBytes(bytes);
}

LoadResult Document::loadBytes(std::string_view bytes)
{
    initialiseOnce();
    m_impl->reset();
    LoadResult result;

    std::string converted;
    const char* encoding = nullptr;
    int options = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    if (readsAsWindows1252(declaredEncoding(bytes))) {
        converted = plat::text::ansiToUtf8(bytes);
        bytes = converted;
        encoding = "UTF-8";
        options |= XML_PARSE_IGNORE_ENC;
    }
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        result.status = Status::OutOfMemory;
        result.message = "document too large";
        return result;
    }

    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        result.status = Status::OutOfMemory;
        result.message = "out of memory";
        return result;
    }
    ctxt->sax->serror = &keepFirstError;
    ctxt->_private = &result;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                      encoding, options);
    const bool wellFormed = doc && ctxt->wellFormed;
    xmlFreeParserCtxt(ctxt);
    if (!wellFormed || result.status != Status::Ok) {
        if (doc)
            xmlFreeDoc(doc);
        if (result.status == Status::Ok) {
            result.status = Status::NotWellFormed;
            result.message = "not a well-formed document";
        }
        return result;
    }
    m_impl->doc = doc;
    return result;
}

Element Document::root() const
{
    if (!m_impl->doc)
        return Element();
    return Element(xmlDocGetRootElement(m_impl->doc));
}

// --- Element -------------------------------------------------------------------------------

namespace {

xmlNodePtr nodeOf(void* p)
{
    return static_cast<xmlNodePtr>(p);
}

bool named(xmlNodePtr n, std::string_view name)
{
    return n->type == XML_ELEMENT_NODE && n->name &&
           std::string_view(reinterpret_cast<const char*>(n->name)) == name;
}

void collect(xmlNodePtr parent, std::string_view name, std::vector<Element>& out,
             Element (*wrap)(xmlNodePtr))
{
    for (xmlNodePtr n = parent->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (named(n, name))
            out.push_back(wrap(n));
        collect(n, name, out, wrap);
    }
}

std::string takeString(xmlChar* s)
{
    if (!s)
        return {};
    std::string out(reinterpret_cast<const char*>(s));
    xmlFree(s);
    return out;
}

} // namespace

std::string Element::name() const
{
    if (!m_node)
        return {};
    const xmlNodePtr n = nodeOf(m_node);
    return n->name ? std::string(reinterpret_cast<const char*>(n->name)) : std::string();
}

std::optional<std::string> Element::attribute(std::string_view name) const
{
    if (!m_node)
        return std::nullopt;
    const std::string key(name);
    xmlAttrPtr attr = xmlHasNsProp(nodeOf(m_node), asXml(key.c_str()), nullptr);
    if (!attr || attr->type != XML_ATTRIBUTE_NODE)
        return std::nullopt;
    return takeString(xmlNodeListGetString(attr->doc, attr->children, 1));
}

std::string Element::text() const
{
    if (!m_node)
        return {};
    std::string all = takeString(xmlNodeGetContent(nodeOf(m_node)));
    std::size_t begin = 0, end = all.size();
    while (begin < end && isXmlSpace(all[begin]))
        ++begin;
    while (end > begin && isXmlSpace(all[end - 1]))
        --end;
    return all.substr(begin, end - begin);
}

std::vector<Element> Element::children() const
{
    std::vector<Element> out;
    if (!m_node)
        return out;
    for (xmlNodePtr n = nodeOf(m_node)->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE)
            out.push_back(Element(n));
    return out;
}

Element Element::child(std::string_view name) const
{
    if (!m_node)
        return Element();
    for (xmlNodePtr n = nodeOf(m_node)->children; n; n = n->next)
        if (named(n, name))
            return Element(n);
    return Element();
}

std::vector<Element> Element::descendants(std::string_view name) const
{
    std::vector<Element> out;
    if (m_node)
        collect(nodeOf(m_node), name, out, [](xmlNodePtr n) { return Element(n); });
    return out;
}

int Element::line() const
{
    return m_node ? static_cast<int>(xmlGetLineNo(nodeOf(m_node))) : 0;
}

} // namespace plat::xml
