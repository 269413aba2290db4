// SPDX-License-Identifier: MIT
// The reader runs libxml2's push parser over the bytes a large block at a time and queues what
// its callbacks report; next() hands the queue out one step at a time. A block's queue is far
// cheaper than the tree a pull reader builds and frees for every element, and it is what lets
// copyElement() build a small tree of events already parsed and of those that follow.
#include "platform/xml/streamreader.h"

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/xml/libxml_p.h"

namespace plat::xml {

namespace {

// The bytes handed to the parser at a time.
constexpr std::size_t kBlock = 256 * 1024;

std::string_view view(const xmlChar* s)
{
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

enum class Kind { Start, End, Text };

struct Event {
    Kind kind;
    const xmlChar* name; // Start, End: the parser's interned local name
    int depth;           // Start, End
    std::size_t first;   // Start: the first attribute; Text: the arena offset
    std::size_t count;   // Start: how many attributes; Text: the length
};

struct AttributeRecord {
    const xmlChar* prefix; // interned, or null
    const xmlChar* name;   // interned
    std::size_t value;     // arena offset
    std::size_t length;
};

} // namespace

struct StreamReader::Impl {
    const DocumentBytes& bytes;
    xmlSAXHandler sax{};
    xmlParserCtxtPtr ctxt = nullptr;
    std::size_t fed = 0;
    bool parsed = false; // the last block went in
    LoadResult error;
    int level = 0;
    // What the entity references of this pass have expanded to so far, against the budget.
    std::size_t expanded = 0;
    std::size_t budget = 0;

    std::vector<Event> events;
    std::vector<AttributeRecord> records;
    std::string arena;
    std::size_t pos = 0; // the next event to hand out

    // The current step.
    const Event* current = nullptr;
    bool finished = false;
    Token finishedToken = Token::Done;
    bool attributesRead = false;
    std::vector<Attribute> attributes;
    std::vector<std::string> prefixed; // "prefix:name" of the current element's attributes

    explicit Impl(const DocumentBytes& b)
        : bytes(b)
    {
        xmlSAXVersion(&sax, 2);
        // The defaults stay for the document type (entities and their expansion); elements and
        // character data come here instead of into a tree.
        sax.startElement = nullptr;
        sax.endElement = nullptr;
        sax.startElementNs = &onStart;
        sax.endElementNs = &onEnd;
        sax.characters = &onText;
        sax.ignorableWhitespace = &onText;
        sax.cdataBlock = &onText;
        sax.comment = nullptr;
        sax.processingInstruction = nullptr;
        sax.reference = nullptr;
        sax.getEntity = &onGetEntity;
        sax.serror = &onError;
        sax.error = nullptr;
        sax.warning = nullptr;
    }
    ~Impl() { close(); }

    static Impl* self(void* ctx)
    {
        return static_cast<Impl*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
    }

    static void onStart(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar*, int,
                        const xmlChar**, int nbAttributes, int, const xmlChar** attrs)
    {
        Impl* d = self(ctx);
        Event e{Kind::Start, localname, d->level++, d->records.size(),
                static_cast<std::size_t>(nbAttributes)};
        for (int i = 0; i < nbAttributes; ++i) {
            const xmlChar* const* a = attrs + 5 * i;
            const auto length = static_cast<std::size_t>(a[4] - a[3]);
            d->records.push_back({a[1], a[0], d->arena.size(), length});
            d->arena.append(reinterpret_cast<const char*>(a[3]), length);
        }
        d->events.push_back(e);
    }

    static void onEnd(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar*)
    {
        Impl* d = self(ctx);
        d->events.push_back({Kind::End, localname, --d->level, 0, 0});
    }

    static void onText(void* ctx, const xmlChar* text, int length)
    {
        Impl* d = self(ctx);
        const auto n = static_cast<std::size_t>(length);
        Event* last = d->events.empty() ? nullptr : &d->events.back();
        // Adjacent pieces (the parser reports a text in several) make one text.
        if (last && last->kind == Kind::Text && last->first + last->count == d->arena.size())
            last->count += n;
        else
            d->events.push_back({Kind::Text, nullptr, d->level, d->arena.size(), n});
        d->arena.append(reinterpret_cast<const char*>(text), n);
    }

    static void onError(void* ctx, xmlErrorPtr e) { internal::keepError(self(ctx)->error, e); }

    // Every reference the parser expands asks for its entity here first, the references inside
    // an entity's text again each time that text is expanded: the sum of what they cost is the
    // text the document expands to. Past the budget the parse stops before the text is made.
    static xmlEntityPtr onGetEntity(void* ctx, const xmlChar* name)
    {
        auto* parser = static_cast<xmlParserCtxtPtr>(ctx);
        Impl* d = self(ctx);
        if (d->error.status != Status::Ok)
            return nullptr;
        xmlEntityPtr entity = xmlSAX2GetEntity(ctx, name);
        if (!entity || entity->etype == XML_INTERNAL_PREDEFINED_ENTITY)
            return entity;
        d->expanded += internal::expansionCost(entity);
        if (d->expanded <= d->budget)
            return entity;
        d->error.status = Status::NotWellFormed;
        d->error.message = internal::kExpansionRefused;
        d->error.line = xmlSAX2GetLineNumber(d->ctxt);
        d->error.column = xmlSAX2GetColumnNumber(d->ctxt);
        xmlStopParser(parser);
        if (parser != d->ctxt)
            xmlStopParser(d->ctxt);
        return nullptr;
    }

    void close()
    {
        if (ctxt) {
            if (ctxt->myDoc)
                xmlFreeDoc(ctxt->myDoc);
            ctxt->myDoc = nullptr;
            xmlFreeParserCtxt(ctxt);
        }
        ctxt = nullptr;
    }

    void open()
    {
        internal::initialise();
        close();
        error = LoadResult();
        fed = 0;
        parsed = false;
        level = 0;
        expanded = 0;
        budget = internal::expansionBudget(bytes.bytes().size());
        events.clear();
        records.clear();
        arena.clear();
        pos = 0;
        current = nullptr;
        finished = false;
        clearAttributes();
        if (bytes.bytes().size() > static_cast<std::size_t>(INT_MAX)) {
            fail(Status::OutOfMemory, "document too large");
            return;
        }
        if (internal::tooManyAttributes(bytes.bytes(), bytes.utf8(), error)) {
            finished = true;
            finishedToken = Token::Error;
            return;
        }
        ctxt = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
        if (!ctxt) {
            fail(Status::OutOfMemory, "out of memory");
            return;
        }
        ctxt->_private = this;
        // NOENT expands the internal entities; the process's loader refuses every external one.
        xmlCtxtUseOptions(ctxt, internal::parseOptions(bytes.utf8()) | XML_PARSE_NOENT);
        if (bytes.utf8())
            xmlSwitchEncoding(ctxt, XML_CHAR_ENCODING_UTF8);
    }

    void fail(Status status, const char* message)
    {
        if (error.status == Status::Ok) {
            error.status = status;
            error.message = message;
        }
        finished = true;
        finishedToken = Token::Error;
    }

    void clearAttributes()
    {
        attributesRead = false;
        attributes.clear();
        prefixed.clear();
    }

    // Parses the next block. With `keep`, the events not yet handed out stay where they are (and
    // so do the offsets into the arena); else the queue starts afresh.
    bool refill(bool keep)
    {
        if (parsed || !ctxt || error.status != Status::Ok)
            return false;
        if (!keep) {
            events.clear();
            records.clear();
            arena.clear();
            pos = 0;
        }
        const std::string_view all = bytes.bytes();
        const std::size_t n = std::min(kBlock, all.size() - fed);
        const bool last = fed + n == all.size();
        xmlParseChunk(ctxt, all.data() + fed, static_cast<int>(n), last ? 1 : 0);
        fed += n;
        parsed = last;
        if (parsed && error.status == Status::Ok && !ctxt->wellFormed) {
            error.status = Status::NotWellFormed;
            error.message = "not a well-formed document";
        }
        return true;
    }

    void readAttributes()
    {
        attributesRead = true;
        if (!current || current->kind != Kind::Start)
            return;
        attributes.reserve(current->count);
        prefixed.reserve(current->count);
        for (std::size_t i = 0; i < current->count; ++i) {
            const AttributeRecord& r = records[current->first + i];
            Attribute a{view(r.name), std::string_view(arena).substr(r.value, r.length)};
            if (r.prefix)
                a.name = prefixed.emplace_back(std::string(view(r.prefix)) + ":" +
                                               std::string(view(r.name)));
            attributes.push_back(a);
        }
    }
};

StreamReader::StreamReader(const DocumentBytes& bytes)
    : m_impl(std::make_unique<Impl>(bytes))
{
    m_impl->open();
}

StreamReader::~StreamReader() = default;

void StreamReader::restart()
{
    m_impl->open();
}

Token StreamReader::next()
{
    Impl& d = *m_impl;
    if (d.finished)
        return d.finishedToken;
    if (d.attributesRead)
        d.clearAttributes();
    d.current = nullptr;
    for (;;) {
        while (d.pos == d.events.size()) {
            if (!d.refill(false)) {
                if (d.error.status != Status::Ok)
                    d.fail(d.error.status, "");
                else {
                    d.finished = true;
                    d.finishedToken = Token::Done;
                }
                return d.finishedToken;
            }
        }
        const Event& e = d.events[d.pos++];
        if (e.kind == Kind::Text)
            continue;
        d.current = &e;
        return e.kind == Kind::Start ? Token::Start : Token::End;
    }
}

std::string_view StreamReader::name() const
{
    return m_impl->current ? view(m_impl->current->name) : std::string_view();
}

int StreamReader::depth() const
{
    return m_impl->current ? m_impl->current->depth : 0;
}

std::span<const Attribute> StreamReader::attributes()
{
    if (!m_impl->attributesRead)
        m_impl->readAttributes();
    return m_impl->attributes;
}

std::optional<std::string_view> StreamReader::attribute(std::string_view name)
{
    for (const Attribute& a : attributes())
        if (a.name == name)
            return a.value;
    return std::nullopt;
}

Document StreamReader::copyElement()
{
    Impl& d = *m_impl;
    if (!d.current || d.current->kind != Kind::Start || d.finished)
        return Document();
    d.clearAttributes();
    // Reading ahead may move the queue; the current event is found again by its index.
    const std::size_t start = d.pos - 1;
    const int depth = d.current->depth;

    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    if (!doc)
        return Document();
    std::vector<xmlNodePtr> open;
    std::string value;
    for (std::size_t i = start;; ++i) {
        while (i == d.events.size()) {
            if (!d.refill(true) || d.error.status != Status::Ok) {
                xmlFreeDoc(doc);
                d.current = &d.events[d.pos - 1];
                return Document();
            }
        }
        const Event e = d.events[i];
        if (e.kind == Kind::Start) {
            xmlNodePtr node = xmlNewDocNode(doc, nullptr, e.name, nullptr);
            for (std::size_t k = 0; k < e.count; ++k) {
                const AttributeRecord& r = d.records[e.first + k];
                std::string name(view(r.name));
                if (r.prefix)
                    name = std::string(view(r.prefix)) + ":" + name;
                value.assign(d.arena, r.value, r.length);
                xmlNewProp(node, reinterpret_cast<const xmlChar*>(name.c_str()),
                           reinterpret_cast<const xmlChar*>(value.c_str()));
            }
            if (open.empty())
                xmlDocSetRootElement(doc, node);
            else
                xmlAddChild(open.back(), node);
            open.push_back(node);
        } else if (e.kind == Kind::End) {
            open.pop_back();
            if (e.depth == depth)
                break;
        } else if (!open.empty()) {
            xmlAddChild(open.back(),
                        xmlNewDocTextLen(doc,
                                         reinterpret_cast<const xmlChar*>(d.arena.data() + e.first),
                                         static_cast<int>(e.count)));
        }
    }
    d.current = &d.events[d.pos - 1];
    return Document::adopt(doc);
}

const LoadResult& StreamReader::error() const
{
    return m_impl->error;
}

} // namespace plat::xml
