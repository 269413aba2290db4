// SPDX-License-Identifier: MIT
#include "platform/html/document.h"

#include <gumbo.h>

#include <cstring>
#include <memory>

#include <QUrl>

namespace plat::html {

namespace {

// Turns HTML bytes into flat lists in document order, using Gumbo to build the tree.
// Document::parse first has the nesting estimated and stops there if it is too deep; otherwise it
// walks the tree once with an explicit stack, recording elements, BASE data, the title and
// anchors. textBelow runs a second, nested walk for the title and for HTML anchors. Hrefs are
// resolved only after the main walk, because a BASE may follow the anchors it affects. The strings
// are copied into QString, so the result outlives the Gumbo tree, which this deleter frees.
struct OutputDeleter {
    void operator()(GumboOutput* output) const
    {
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
};

QString fromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text, qsizetype(std::strlen(text))) : QString();
}

// Gumbo gives HTML templates a node type of their own, yet both types keep their data in
// v.element.
bool isElement(const GumboNode* node)
{
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

// The node must be a document or an element: v is a union, and a text node has no child vector in
// it.
const GumboVector& childrenOf(const GumboNode* node)
{
    return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

QString tagName(const GumboElement& element)
{
    // Gumbo has no name for an unknown tag, so it is cut from the source: original_tag spans the
    // whole tag, and gumbo_tag_from_original_text narrows the piece to the name. For example, <Foo
    // x=1> gives "foo".
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return fromUtf8(gumbo_normalized_tagname(element.tag));
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);
    return QString::fromUtf8(piece.data, qsizetype(piece.length)).toLower();
}

// The namespace matters because SVG has its own a, title, script and style elements, which carry
// the same tag values.
bool isHtml(const GumboNode* node, GumboTag tag)
{
    return isElement(node) && node->v.element.tag == tag &&
           node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

// The text below `node`, scripts, styles and templates left out, a BR counting as white space.
// The walk keeps its own stack: documents may nest deeply.
QString textBelow(const GumboNode* node)
{
    QString text;
    // Each entry pairs a node with the index of its next child to visit, so a parent resumes where
    // it left off once a child's entry is popped.
    std::vector<std::pair<const GumboNode*, unsigned>> stack{{node, 0}};
    while (!stack.empty()) {
        auto& [parent, next] = stack.back();
        const GumboVector& children = parent->v.element.children;
        if (next >= children.length) {
            stack.pop_back();
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(children.data[next++]);
        switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            text += fromUtf8(child->v.text.text);
            break;
        case GUMBO_NODE_ELEMENT:
            if (isHtml(child, GUMBO_TAG_BR))
                text += QLatin1Char(' ');
            else if (!isHtml(child, GUMBO_TAG_SCRIPT) && !isHtml(child, GUMBO_TAG_STYLE))
                stack.emplace_back(child, 0);
            break;
        // Comments and template nodes end up here, and their content is not entered.
        default:
            break;
        }
    }
    return text;
}

// `href` resolved against `base` (an absolute URL or nothing).
QString resolveHref(const QUrl& base, const QString& href)
{
    const QString trimmed = href.trimmed();
    // An empty href refers to the base itself, without its fragment.
    if (trimmed.isEmpty())
        return base.isValid() ? base.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded)
                              : trimmed;
    QUrl url(trimmed, QUrl::TolerantMode);
    if (!url.isValid())
        return trimmed;
    if (base.isValid())
        url = base.resolved(url);
    // Still relative means there was no valid base to complete it.
    if (url.isRelative())
        return trimmed;
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

const char* ParseResult::message() const
{
    switch (status) {
    case ParseStatus::Ok:
        return "No error";
    case ParseStatus::TooDeep:
        return "Elements nest too deeply";
    }
    return "";
}

std::optional<QString> Element::attribute(QStringView name) const
{
    // The comparison is case-sensitive, so name must be given in lower case.
    for (const Attribute& a : attributes)
        if (a.name == name)
            return a.value;
    return std::nullopt;
}

Document::Document() = default;

Document Document::parse(std::string_view utf8)
{
    Document doc;
    if (const auto deep = internal::findExcessNesting(utf8, kMaxNesting)) {
        doc.m_result = {ParseStatus::TooDeep, *deep};
        return doc;
    }
    GumboOptions options = kGumboDefaultOptions;
    // The parser keeps a copy of the open elements with every error it records: costly and
    // of no use here.
    options.max_errors = 0;
    const std::unique_ptr<GumboOutput, OutputDeleter> output(
        gumbo_parse_with_options(&options, utf8.data(), utf8.size()));
    if (!output)
        return doc;

    // The two flags can settle on different elements. With a BASE that has only a target, followed
    // by one with an absolute href, m_baseHref stays empty while m_baseUrl comes from the second.
    bool sawBase = false;  // the first BASE was met
    bool haveBase = false; // the first BASE with an href was met
    bool haveTitle = false;
    QUrl base;
    std::vector<std::pair<const GumboNode*, unsigned>> stack{{output->document, 0}};
    while (!stack.empty()) {
        // These are references into the stack, so next++ updates the stored entry. The
        // emplace_back at the end of the loop may reallocate and leave them dangling; neither may
        // be used after it.
        auto& [parent, next] = stack.back();
        const GumboVector& children = childrenOf(parent);
        if (next >= children.length) {
            stack.pop_back();
            continue;
        }
        const auto* node = static_cast<const GumboNode*>(children.data[next++]);
        if (!isElement(node))
            continue;
        const GumboElement& e = node->v.element;
        Element element;
        element.name = tagName(e);
        element.foreign = e.tag_namespace != GUMBO_NAMESPACE_HTML;
        for (unsigned i = 0; i < e.attributes.length; ++i) {
            const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
            element.attributes.push_back({fromUtf8(a->name), fromUtf8(a->value)});
        }
        // Taken before the push_back below, so it is the position this element will get.
        const std::size_t index = doc.m_elements.size();
        if (isHtml(node, GUMBO_TAG_BASE)) {
            const std::optional<QString> href = element.attribute(u"href");
            if (!sawBase) {
                sawBase = true;
                doc.m_baseHref = href.value_or(QString());
            }
            if (href && !haveBase) {
                // Set even when the href turns out relative or invalid: a later BASE is then not
                // consulted, and hrefs stay without a base.
                haveBase = true;
                const QUrl url(href->trimmed(), QUrl::TolerantMode);
                if (url.isValid() && !url.isRelative()) {
                    base = url;
                    doc.m_baseUrl = url.toString(QUrl::FullyEncoded);
                }
            }
        } else if (isHtml(node, GUMBO_TAG_TITLE) && !haveTitle) {
            haveTitle = true;
            doc.m_title = collapseWhiteSpace(textBelow(node));
        } else if (isHtml(node, GUMBO_TAG_A)) {
            Anchor anchor;
            anchor.element = index;
            anchor.title = element.attribute(u"title").value_or(QString());
            anchor.text = collapseWhiteSpace(textBelow(node));
            if (const std::optional<QString> href = element.attribute(u"href"))
                anchor.href = *href; // resolved below, once the base is known
            doc.m_anchors.push_back(std::move(anchor));
        }
        doc.m_elements.push_back(std::move(element));
        stack.emplace_back(node, 0);
    }
    // A BASE anywhere in the document applies to every anchor, as in a browser.
    for (Anchor& anchor : doc.m_anchors)
        if (doc.m_elements[anchor.element].attribute(u"href"))
            anchor.href = resolveHref(base, anchor.href);
    return doc;
}

QString collapseWhiteSpace(QStringView text)
{
    QString out;
    out.reserve(text.size());
    bool space = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f') {
            // A run only marks a pending space, written before the next other character. Leading
            // runs mark nothing and a trailing one is never written, so "  a \n b " becomes "a b".
            space = !out.isEmpty();
            continue;
        }
        if (space)
            out += QLatin1Char(' ');
        space = false;
        out += c;
    }
    return out;
}

} // namespace plat::html
