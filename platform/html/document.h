// SPDX-License-Identifier: MIT
// HTML documents as the paste and drop code reads them: every element in document order, the
// first BASE element's href, the anchors (href resolved against the base, title, inner text) and
// the title. Any bytes read as HTML: malformed markup is repaired as browsers repair it, invalid
// UTF-8 reads as U+FFFD. Only markup nested deeper than kMaxNesting is refused, since the tree
// builder's work grows with the square of the nesting.
//
//   const plat::html::Document doc = plat::html::Document::parse(bytes);
//   if (!doc.result().ok())
//       return fail(doc.result().message());
//   for (const plat::html::Anchor& a : doc.anchors())
//       add(a.text.isEmpty() ? a.title : a.text, a.href);
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include <QString>
#include <QStringView>

namespace plat::html {

// How deep elements may nest (an upper bound the reader estimates from the markup).
inline constexpr int kMaxNesting = 512;

enum class ParseStatus {
    Ok,      // the text was read
    TooDeep, // elements nest deeper than kMaxNesting: the document is empty
};

// The outcome of a parse: its status, the byte offset of the start tag that went too deep (0
// when read), and the status's fixed text.
struct ParseResult {
    ParseStatus status = ParseStatus::Ok;
    std::size_t offset = 0;
    bool ok() const { return status == ParseStatus::Ok; }
    const char* message() const;
};

struct Attribute {
    QString name; // lower case
    QString value;
};

struct Element {
    // The tag name in lower case ("a", "base", an unknown tag as written, lower-cased).
    QString name;
    // Whether the element is SVG or MathML rather than HTML.
    bool foreign = false;
    // In source order; a repeated attribute keeps its first value.
    std::vector<Attribute> attributes;

    // The value of attribute `name` (lower case); nullopt when the element has none.
    std::optional<QString> attribute(QStringView name) const;
};

// An HTML A element.
struct Anchor {
    // Its index in Document::elements().
    std::size_t element = 0;
    // The href attribute resolved against the document's base (fully encoded); as written, less
    // its outer white space, when there is no absolute base and the href is relative; empty
    // when the anchor has no href.
    QString href;
    // The title attribute; empty when none.
    QString title;
    // The text inside it, runs of white space made one space, trimmed; scripts and styles left
    // out.
    QString text;
};

class Document {
public:
    Document();
    // Reads `utf8`; the document is empty when the result is not ok.
    static Document parse(std::string_view utf8);

    const ParseResult& result() const { return m_result; }
    // Every element, in document order (the implied html, head and body included).
    const std::vector<Element>& elements() const { return m_elements; }
    // The HTML A elements, in document order.
    const std::vector<Anchor>& anchors() const { return m_anchors; }
    // The href attribute of the first BASE element, as written; empty when there is no BASE or
    // it has no href.
    const QString& baseHref() const { return m_baseHref; }
    // The URL hrefs are resolved against: the href of the first BASE that has one, when it is
    // an absolute URL; empty otherwise.
    const QString& baseUrl() const { return m_baseUrl; }
    // The text of the first TITLE element, white space collapsed; empty when none.
    const QString& title() const { return m_title; }

private:
    ParseResult m_result;
    std::vector<Element> m_elements;
    std::vector<Anchor> m_anchors;
    QString m_baseHref;
    QString m_baseUrl;
    QString m_title;
};

// Runs of ASCII white space (space, tab, CR, LF, form feed) in `text` made one space, and none
// at either end.
QString collapseWhiteSpace(QStringView text);

namespace internal {
// The offset of the first start tag that takes the estimated nesting of `text` beyond `limit`;
// nullopt when it stays within. The estimate never falls below what the tree builder makes of
// ordinary markup: implicitly closed elements (p, li, td, ...) do not add up, but everything in
// SVG or MathML does, and so do formatting elements left open.
std::optional<std::size_t> findExcessNesting(std::string_view text, int limit);
} // namespace internal

} // namespace plat::html
