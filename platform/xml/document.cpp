// SPDX-License-Identifier: MIT
#include "platform/xml/document.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "platform/text/ascii.h"
#include "platform/text/utf.h"
#include "platform/text/windows1252.h"
#include "platform/xml/libxml_p.h"

namespace plat::xml {

namespace {

// Refuses every external resource: a DTD named by a DOCTYPE, an external entity, an XInclude.
// The parse options already leave them unloaded; this loader makes sure no later option or
// document can make the parser open a file or a URL behind the caller's back.
xmlParserInputPtr refuseExternal(const char*, const char*, xmlParserCtxtPtr)
{
    return nullptr;
}

const xmlChar* asXml(const char* s)
{
    return reinterpret_cast<const xmlChar*>(s);
}

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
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
        if (plat::text::equalsIgnoringAsciiCase(encoding, name))
            return true;
    return false;
}

bool isAscii(std::string_view bytes)
{
    return plat::text::asciiPrefix(bytes) == bytes.size();
}

std::string utf16ToUtf8Bytes(std::string_view bytes, bool bigEndian)
{
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto a = static_cast<unsigned char>(bytes[2 * i]);
        const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
        units[i] = static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    }
    return plat::text::utf16ToUtf8(units);
}

} // namespace

namespace internal {

void initialise()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(&refuseExternal);
    });
}

int parseOptions(bool utf8)
{
    int options = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    if (utf8)
        options |= XML_PARSE_IGNORE_ENC;
    return options;
}

void keepError(LoadResult& result, const xmlError* error)
{
    if (!error || error->level < XML_ERR_ERROR || result.status != Status::Ok)
        return;
    result.status = error->code == XML_ERR_NO_MEMORY ? Status::OutOfMemory : Status::NotWellFormed;
    result.message = error->message ? error->message : "";
    while (!result.message.empty() && isXmlSpace(result.message.back()))
        result.message.pop_back();
    result.line = error->line;
    result.column = error->int2;
}

namespace {

// Ten times the document, and a mebibyte whatever its size.
constexpr std::size_t kExpansionFactor = 10;
constexpr std::size_t kExpansionAllowance = std::size_t(1) << 20;

} // namespace

std::size_t expansionBudget(std::size_t documentBytes)
{
    return documentBytes * kExpansionFactor + kExpansionAllowance;
}

std::size_t expansionCost(const xmlEntity* entity)
{
    return (entity && entity->length > 0 ? static_cast<std::size_t>(entity->length) : 0) + 1;
}

namespace {

// Where the text `end` closes, from `at` on: just past it, or the end of `text`.
std::size_t skipPast(std::string_view text, std::size_t at, std::string_view end)
{
    const std::size_t found = text.find(end, at);
    return found == std::string_view::npos ? text.size() : found + end.size();
}

// An entity's literal text with its character references replaced, as its declaration replaces
// them: a reference may spell the markup the entity brings where it is used. Characters beyond
// ASCII play no part in the markup and stand as a letter.
std::string replaceCharacterReferences(std::string_view literal)
{
    std::string out;
    out.reserve(literal.size());
    for (std::size_t i = 0; i < literal.size();) {
        const std::size_t semicolon =
            literal.compare(i, 2, "&#") == 0 ? literal.find(';', i) : std::string_view::npos;
        if (semicolon == std::string_view::npos) {
            out.push_back(literal[i++]);
            continue;
        }
        const bool hex = i + 2 < literal.size() && literal[i + 2] == 'x';
        unsigned long value = 0;
        for (std::size_t k = i + (hex ? 3 : 2); k < semicolon && value < 0x80; ++k) {
            const auto d = static_cast<unsigned char>(literal[k]);
            const unsigned long digit = std::isdigit(d)             ? d - '0'
                                        : hex && std::isxdigit(d) ? std::tolower(d) - 'a' + 10
                                                                    : 0x80;
            value = value * (hex ? 16 : 10) + digit;
        }
        out.push_back(value < 0x80 ? static_cast<char>(value) : 'x');
        i = semicolon + 1;
    }
    return out;
}

class AttributeCount {
public:
    explicit AttributeCount(std::size_t limit)
        : m_limit(limit)
    {}

    // Whether a start tag of `text` (a document, or an entity's text `nesting` entities deep)
    // holds more attributes than the limit: the '=' signs outside quoted values, one for each
    // attribute of a well-formed tag. Comments, character data sections, processing
    // instructions and end tags are passed over.
    bool exceeded(std::string_view text, int nesting)
    {
        for (std::size_t i = text.find('<'); i < text.size(); i = text.find('<', i)) {
            ++i;
            if (text.compare(i, 3, "!--") == 0) {
                i = skipPast(text, i + 3, "-->");
            } else if (text.compare(i, 8, "![CDATA[") == 0) {
                i = skipPast(text, i + 8, "]]>");
            } else if (text.compare(i, 1, "?") == 0) {
                i = skipPast(text, i + 1, "?>");
            } else if (text.compare(i, 1, "/") == 0) {
                i = skipPast(text, i, ">");
            } else if (text.compare(i, 1, "!") == 0) {
                if (declarationsExceed(text, i, nesting))
                    return true;
            } else {
                if (nesting == 0)
                    m_at = i - 1;
                std::size_t count = 0;
                for (char quote = 0; i < text.size() && (quote || text[i] != '>'); ++i) {
                    const char c = text[i];
                    if (quote)
                        quote = c == quote ? 0 : quote;
                    else if (c == '"' || c == '\'')
                        quote = c;
                    else if (c == '=' && ++count > m_limit)
                        return true;
                }
            }
        }
        return false;
    }

private:
    // The document type declaration from `i` on, which `i` passes: each entity's text is
    // scanned as the markup it becomes, and the attributes that lists declare with a default
    // (the parser adds those to elements) count against the limit together.
    bool declarationsExceed(std::string_view text, std::size_t& i, int nesting)
    {
        bool inList = false;
        int brackets = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '"' || c == '\'') {
                const std::size_t close = text.find(c, i + 1);
                if (close == std::string_view::npos) {
                    i = text.size();
                    return false;
                }
                if (nesting == 0)
                    m_at = i;
                if (inList && ++m_defaults > m_limit)
                    return true;
                const std::string_view literal = text.substr(i + 1, close - i - 1);
                if (nesting < kNesting &&
                    exceeded(literal.find('&') == std::string_view::npos
                                 ? std::string(literal)
                                 : replaceCharacterReferences(literal),
                             nesting + 1))
                    return true;
                i = close;
            } else if (text.compare(i, 4, "<!--") == 0) {
                i = skipPast(text, i + 4, "-->") - 1;
            } else if (text.compare(i, 2, "<?") == 0) {
                i = skipPast(text, i + 2, "?>") - 1;
            } else if (c == '<') {
                inList = text.compare(i, 9, "<!ATTLIST") == 0;
            } else if (c == '#') {
                if (nesting == 0)
                    m_at = i;
                if (inList && ++m_defaults > m_limit)
                    return true;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                --brackets;
            } else if (c == '>') {
                inList = false;
                if (brackets <= 0) {
                    ++i;
                    return false;
                }
            }
        }
        return false;
    }

public:
    // Where in the document the last element or declaration looked at begins.
    std::size_t at() const { return m_at; }

private:
    // Entities declared inside an entity's text are not declarations: no deeper look is needed.
    static constexpr int kNesting = 2;
    std::size_t m_limit;
    std::size_t m_defaults = 0;
    std::size_t m_at = 0;
};

} // namespace

namespace {

// The text the parser reads when it decodes the document itself: it takes the declared
// encoding from just after the name's closing quote, so an ASCII declaration can be followed by
// text in which no byte reads as markup in ASCII. Decoded as far as it decodes (the parser stops
// where it cannot decode either); empty when there is nothing to decode.
std::string parserDecodedText(std::string_view bytes, std::size_t& from)
{
    const std::string_view encoding = declaredEncoding(bytes);
    if (encoding.empty())
        return {};
    const std::string name(encoding);
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(name.c_str());
    if (!handler)
        return {};
    from = static_cast<std::size_t>(encoding.data() - bytes.data()) + encoding.size() + 1;
    std::string text;
    xmlBufferPtr in = xmlBufferCreate();
    xmlBufferPtr out = xmlBufferCreate();
    constexpr std::size_t kChunk = 1 << 16;
    for (std::size_t at = from; in && out && at < bytes.size(); at += kChunk) {
        const std::string_view chunk = bytes.substr(at, kChunk);
        if (xmlBufferAdd(in, reinterpret_cast<const xmlChar*>(chunk.data()),
                         static_cast<int>(chunk.size())) != 0)
            break;
        // A call converts what its output has room for and leaves the rest, and a character
        // cut at the chunk's end, for the next.
        int written = 0;
        for (int left = xmlBufferLength(in); left > 0;) {
            written = xmlCharEncInFunc(handler, out, in);
            text.append(reinterpret_cast<const char*>(xmlBufferContent(out)),
                        static_cast<std::size_t>(xmlBufferLength(out)));
            xmlBufferEmpty(out);
            const int now = xmlBufferLength(in);
            if (written < 0 || now >= left)
                break;
            left = now;
        }
        if (written < 0 && written != -3)
            break;
    }
    if (in)
        xmlBufferFree(in);
    if (out)
        xmlBufferFree(out);
    xmlCharEncCloseFunc(handler);
    return text;
}

void reportAttributes(std::string_view head, std::string_view before, LoadResult& result)
{
    const std::size_t lineStart = before.rfind('\n');
    const std::size_t headLineStart = head.rfind('\n');
    result.status = Status::NotWellFormed;
    result.message = kTooManyAttributes;
    result.line = static_cast<int>(std::count(head.begin(), head.end(), '\n') +
                                   std::count(before.begin(), before.end(), '\n') + 1);
    result.column = static_cast<int>(
        lineStart != std::string_view::npos
            ? before.size() - lineStart
            : head.size() - (headLineStart == std::string_view::npos ? 0 : headLineStart + 1) +
                  before.size() + 1);
}

} // namespace

bool tooManyAttributes(std::string_view bytes, bool utf8, LoadResult& result)
{
    AttributeCount count(kMaxAttributes);
    if (count.exceeded(bytes, 0)) {
        reportAttributes({}, bytes.substr(0, count.at()), result);
        return true;
    }
    if (utf8)
        return false;
    std::size_t from = 0;
    const std::string text = parserDecodedText(bytes, from);
    AttributeCount decoded(kMaxAttributes);
    if (text.empty() || !decoded.exceeded(text, 0))
        return false;
    reportAttributes(bytes.substr(0, from), std::string_view(text).substr(0, decoded.at()), result);
    return true;
}

} // namespace internal

namespace {

enum class Decoding { Keep, FromAnsi, FromUtf16LE, FromUtf16BE };

// How `bytes` are to be read: the decoding, whether the result is UTF-8, and how many bytes of
// a byte-order mark to skip.
struct Plan {
    Decoding decoding = Decoding::Keep;
    bool utf8 = false;
    std::size_t skip = 0;
};

// Whether the parser can decode text in `encoding`.
bool knownEncoding(std::string_view encoding)
{
    const std::string name(encoding);
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(name.c_str());
    if (!handler)
        return false;
    xmlCharEncCloseFunc(handler);
    return true;
}

Plan planFor(std::string_view bytes)
{
    if (bytes.starts_with("\xFF\xFE"))
        return {Decoding::FromUtf16LE, true, 2};
    if (bytes.starts_with("\xFE\xFF"))
        return {Decoding::FromUtf16BE, true, 2};
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return {plat::text::isValidUtf8(bytes.substr(3)) ? Decoding::Keep : Decoding::FromAnsi,
                true, 3};
    const std::string_view encoding = declaredEncoding(bytes);
    if (readsAsWindows1252(encoding))
        return {isAscii(bytes) ? Decoding::Keep : Decoding::FromAnsi, true, 0};
    if (encoding.empty() || plat::text::equalsIgnoringAsciiCase(encoding, "utf-8") ||
        plat::text::equalsIgnoringAsciiCase(encoding, "utf8"))
        // ANSI bytes that are not valid UTF-8 are read the way the writers meant them.
        return {plat::text::isValidUtf8(bytes) ? Decoding::Keep : Decoding::FromAnsi, true, 0};
    if (!knownEncoding(encoding))
        // The tree file's writers put any name they are given into the declaration and write
        // ANSI bytes all the same.
        return {isAscii(bytes) ? Decoding::Keep : Decoding::FromAnsi, true, 0};
    return {};
}

std::string decoded(std::string_view bytes, Decoding how)
{
    switch (how) {
    case Decoding::FromAnsi:
        return plat::text::ansiToUtf8(bytes);
    case Decoding::FromUtf16LE:
        return utf16ToUtf8Bytes(bytes, false);
    case Decoding::FromUtf16BE:
        return utf16ToUtf8Bytes(bytes, true);
    case Decoding::Keep:
        break;
    }
    return std::string(bytes);
}

} // namespace

DocumentBytes decodeDocument(std::string bytes)
{
    const Plan plan = planFor(bytes);
    DocumentBytes out;
    out.m_utf8 = plan.utf8;
    if (plan.decoding == Decoding::Keep) {
        bytes.erase(0, plan.skip);
        out.m_owned = std::move(bytes);
    } else {
        out.m_owned = decoded(std::string_view(bytes).substr(plan.skip), plan.decoding);
    }
    return out;
}

DocumentBytes borrowDocument(std::string_view bytes)
{
    const Plan plan = planFor(bytes);
    DocumentBytes out;
    out.m_utf8 = plan.utf8;
    if (plan.decoding == Decoding::Keep) {
        out.m_view = bytes.substr(plan.skip);
        out.m_borrowed = true;
    } else {
        out.m_owned = decoded(bytes.substr(plan.skip), plan.decoding);
    }
    return out;
}

DocumentBytes utf8Document(std::string bytes)
{
    DocumentBytes out;
    out.m_utf8 = true;
    out.m_owned = std::move(bytes);
    return out;
}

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

Document Document::adopt(void* doc)
{
    Document out;
    out.m_impl->doc = static_cast<xmlDocPtr>(doc);
    return out;
}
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

namespace {

// The text the entity references of `doc` stand for, counted until it passes `budget`. The
// document keeps its references as they are and expands them only when a text is read, which
// reads them again each time: this is what such reads of the whole document would make. Each
// entity's own expansion is counted once and remembered, so the count is linear in the tree.
class ReferenceCount {
public:
    explicit ReferenceCount(std::size_t budget)
        : m_budget(budget)
    {}

    // True when the references of the whole document stay within the budget.
    bool fits(xmlDocPtr doc) { return addList(doc->children); }

private:
    bool add(std::size_t n)
    {
        m_total += n;
        return m_total <= m_budget;
    }

    // A node list and everything below it, attributes included.
    bool addList(xmlNodePtr first)
    {
        for (xmlNodePtr n = first; n; n = n->next) {
            if (n->type == XML_ENTITY_REF_NODE) {
                if (!add(entitySize(reinterpret_cast<xmlEntityPtr>(n->children))))
                    return false;
                continue;
            }
            if (n->type == XML_ELEMENT_NODE)
                for (xmlAttrPtr a = n->properties; a; a = a->next)
                    if (!addList(a->children))
                        return false;
            if (n->type != XML_ENTITY_DECL && n->type != XML_DTD_NODE && !addList(n->children))
                return false;
        }
        return true;
    }

    // What one reference to `entity` expands to (its text when the parser kept no nodes of it).
    std::size_t entitySize(xmlEntityPtr entity)
    {
        if (!entity || entity->type != XML_ENTITY_DECL)
            return 1;
        if (const auto known = m_sizes.find(entity); known != m_sizes.end())
            return known->second;
        // An entity met again while its size is being counted is a loop the parser has refused
        // already; it counts as its text.
        m_sizes[entity] = internal::expansionCost(entity);
        std::size_t size = 1;
        for (xmlNodePtr n = entity->children; n && size <= m_budget; n = n->next)
            size += nodeSize(n);
        if (!entity->children)
            size = internal::expansionCost(entity);
        m_sizes[entity] = size;
        return size;
    }

    std::size_t nodeSize(xmlNodePtr node)
    {
        if (node->type == XML_ENTITY_REF_NODE)
            return entitySize(reinterpret_cast<xmlEntityPtr>(node->children));
        std::size_t size = node->content ? std::strlen(reinterpret_cast<const char*>(node->content))
                                         : 0;
        if (node->type == XML_ELEMENT_NODE)
            for (xmlNodePtr c = node->children; c && size <= m_budget; c = c->next)
                size += nodeSize(c);
        return size;
    }

    std::size_t m_budget;
    std::size_t m_total = 0;
    std::unordered_map<xmlEntityPtr, std::size_t> m_sizes;
};

// The DOM builder needs the context as its user data, so the result rides in `_private`.
void keepFirstError(void* data, xmlErrorPtr error)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(data);
    if (auto* result = ctxt ? static_cast<LoadResult*>(ctxt->_private) : nullptr)
        internal::keepError(*result, error);
}

} // namespace

LoadResult Document::loadBytes(std::string_view bytes)
{
    internal::initialise();
    m_impl->reset();
    LoadResult result;

    const DocumentBytes decoded = borrowDocument(bytes);
    if (decoded.bytes().size() > static_cast<std::size_t>(INT_MAX)) {
        result.status = Status::OutOfMemory;
        result.message = "document too large";
        return result;
    }

    if (internal::tooManyAttributes(decoded.bytes(), decoded.utf8(), result))
        return result;

    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        result.status = Status::OutOfMemory;
        result.message = "out of memory";
        return result;
    }
    ctxt->sax->serror = &keepFirstError;
    ctxt->_private = &result;
    xmlDocPtr doc = xmlCtxtReadMemory(
        ctxt, decoded.bytes().data(), static_cast<int>(decoded.bytes().size()), nullptr,
        decoded.utf8() ? "UTF-8" : nullptr, internal::parseOptions(decoded.utf8()));
    const bool wellFormed = doc && ctxt->wellFormed;
    xmlFreeParserCtxt(ctxt);
    if (wellFormed && result.status == Status::Ok &&
        !ReferenceCount(internal::expansionBudget(decoded.bytes().size())).fits(doc)) {
        result.status = Status::NotWellFormed;
        result.message = internal::kExpansionRefused;
    }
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

std::vector<std::pair<std::string, std::string>> Element::attributes() const
{
    std::vector<std::pair<std::string, std::string>> out;
    if (!m_node)
        return out;
    for (xmlAttrPtr a = nodeOf(m_node)->properties; a; a = a->next) {
        std::string name = a->name ? reinterpret_cast<const char*>(a->name) : "";
        if (a->ns && a->ns->prefix)
            name = std::string(reinterpret_cast<const char*>(a->ns->prefix)) + ":" + name;
        out.emplace_back(std::move(name), takeString(xmlNodeListGetString(a->doc, a->children, 1)));
    }
    return out;
}

Element Element::parent() const
{
    if (!m_node)
        return Element();
    const xmlNodePtr p = nodeOf(m_node)->parent;
    return p && p->type == XML_ELEMENT_NODE ? Element(p) : Element();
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
