// SPDX-License-Identifier: MIT
#include "platform/xml/streamreader.h"

#include <libxml/tree.h>
#include <libxml/xmlreader.h>

#include <climits>
#include <deque>
#include <string>
#include <vector>

#include "platform/xml/libxml_p.h"

namespace plat::xml {

namespace {

std::string_view view(const xmlChar* s)
{
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

void keepReaderError(void* data, xmlErrorPtr error)
{
    internal::keepError(*static_cast<LoadResult*>(data), error);
}

} // namespace

struct StreamReader::Impl {
    const DocumentBytes& bytes;
    xmlTextReaderPtr reader = nullptr;
    LoadResult error;
    bool finished = false;
    Token finishedToken = Token::Done;
    // An empty element is reported as Start then End; the End is owed.
    bool pendingEnd = false;
    xmlNodePtr element = nullptr; // the current element at Start
    std::string_view name;
    int depth = 0;
    bool attributesRead = false;
    std::vector<Attribute> attributes;
    // Values that are not one text node of the parser's (an entity reference inside, a prefixed
    // name): kept here until the next step. A deque keeps earlier views valid while it grows.
    std::deque<std::string> owned;

    explicit Impl(const DocumentBytes& b)
        : bytes(b)
    {}
    ~Impl() { close(); }

    void close()
    {
        if (reader)
            xmlFreeTextReader(reader);
        reader = nullptr;
    }

    void open()
    {
        internal::initialise();
        close();
        error = LoadResult();
        finished = false;
        pendingEnd = false;
        element = nullptr;
        name = {};
        depth = 0;
        clearAttributes();
        const std::string_view b = bytes.bytes();
        if (b.size() > static_cast<std::size_t>(INT_MAX)) {
            fail(Status::OutOfMemory, "document too large");
            return;
        }
        reader = xmlReaderForMemory(b.data(), static_cast<int>(b.size()), nullptr,
                                    bytes.utf8() ? "UTF-8" : nullptr,
                                    internal::parseOptions(bytes.utf8()));
        if (!reader) {
            fail(Status::OutOfMemory, "out of memory");
            return;
        }
        xmlTextReaderSetStructuredErrorHandler(reader, &keepReaderError, &error);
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
        owned.clear();
    }

    void readAttributes()
    {
        attributesRead = true;
        if (!element)
            return;
        for (xmlAttrPtr a = element->properties; a; a = a->next) {
            Attribute out;
            out.name = view(a->name);
            if (a->ns && a->ns->prefix)
                out.name = owned.emplace_back(std::string(view(a->ns->prefix)) + ":" +
                                              std::string(view(a->name)));
            const xmlNodePtr c = a->children;
            if (!c)
                out.value = {};
            else if (c->type == XML_TEXT_NODE && !c->next)
                out.value = view(c->content);
            else {
                xmlChar* s = xmlNodeListGetString(a->doc, c, 1);
                out.value = owned.emplace_back(s ? reinterpret_cast<const char*>(s) : "");
                xmlFree(s);
            }
            attributes.push_back(out);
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
    d.element = nullptr;
    if (d.pendingEnd) {
        d.pendingEnd = false;
        return Token::End;
    }
    const int r = xmlTextReaderRead(d.reader);
    if (r == 1 && d.error.status == Status::Ok) {
        switch (xmlTextReaderNodeType(d.reader)) {
        case XML_READER_TYPE_ELEMENT:
            d.element = xmlTextReaderCurrentNode(d.reader);
            d.name = view(d.element ? d.element->name : nullptr);
            d.depth = xmlTextReaderDepth(d.reader);
            d.pendingEnd = xmlTextReaderIsEmptyElement(d.reader) == 1;
            return Token::Start;
        case XML_READER_TYPE_END_ELEMENT:
            d.name = view(xmlTextReaderConstLocalName(d.reader));
            d.depth = xmlTextReaderDepth(d.reader);
            return Token::End;
        default:
            return Token::Other;
        }
    }
    if (r == 0 && d.error.status == Status::Ok) {
        d.finished = true;
        d.finishedToken = Token::Done;
        return Token::Done;
    }
    d.fail(Status::NotWellFormed, "not a well-formed document");
    return Token::Error;
}

std::string_view StreamReader::name() const
{
    return m_impl->name;
}

int StreamReader::depth() const
{
    return m_impl->depth;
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
    if (!d.element || d.finished)
        return Document();
    // Expanding parses ahead to the element's end and may free the attributes read so far.
    d.clearAttributes();
    xmlNodePtr node = xmlTextReaderExpand(d.reader);
    if (!node || d.error.status != Status::Ok)
        return Document();
    d.element = node;
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    if (!doc)
        return Document();
    xmlNodePtr copy = xmlDocCopyNode(node, doc, 1);
    if (!copy) {
        xmlFreeDoc(doc);
        return Document();
    }
    xmlDocSetRootElement(doc, copy);
    return Document::adopt(doc);
}

const LoadResult& StreamReader::error() const
{
    return m_impl->error;
}

} // namespace plat::xml
