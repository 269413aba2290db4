// SPDX-License-Identifier: MIT
#include "platform/html/document.h"

#include <gtest/gtest.h>

#include <vector>
#include <string>

#include <QStringList>

#include <ostream>

// Failures show texts as text.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using plat::html::Anchor;
using plat::html::Document;
using plat::html::ParseStatus;

namespace {

// Follows the order of elements(), so a comparison checks the order as well as the names.
QStringList names(const Document& doc)
{
    QStringList out;
    for (const plat::html::Element& e : doc.elements())
        out << e.name;
    return out;
}

// "text|title|href" per anchor.
QStringList anchors(const Document& doc)
{
    QStringList out;
    for (const Anchor& a : doc.anchors())
        out << a.text + u'|' + a.title + u'|' + a.href;
    return out;
}

// Expected texts are read as UTF-8, which lets the tables spell characters such as U+FFFD in plain
// string literals.
QStringList list(const std::vector<const char*>& texts)
{
    QStringList out;
    for (const char* t : texts)
        out << QString::fromUtf8(t);
    return out;
}

// Reserves the full length first, so the 100,000-fold inputs are built without reallocating. times
// must not be negative.
std::string repeat(const std::string& piece, int times)
{
    std::string out;
    out.reserve(piece.size() * std::size_t(times));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

TEST(HtmlDocument, ElementsInOrderWithTheirAttributes)
{
    // The markup has no html, head or body tag. The parser adds them, and they take up places in
    // the element list.
    const Document doc = Document::parse(
        "<title>T</title><p class=x id=\"y\" class=z>a<a href=u>b</a><my-tag>c</my-tag>"
        "<svg><circle r=1 /></svg>");
    ASSERT_TRUE(doc.result().ok());
    EXPECT_EQ(names(doc),
              list({"html", "head", "title", "body", "p", "a", "my-tag", "svg", "circle"}));
    // Counting the added elements, html is 0, head 1, title 2, body 3 and p 4.
    const plat::html::Element& p = doc.elements()[4];
    ASSERT_EQ(p.attributes.size(), 2u); // a repeated attribute keeps its first value
    EXPECT_EQ(p.attribute(u"class"), QStringLiteral("x"));
    EXPECT_EQ(p.attribute(u"id"), QStringLiteral("y"));
    EXPECT_FALSE(p.attribute(u"href"));
    EXPECT_FALSE(p.foreign);
    EXPECT_TRUE(doc.elements()[8].foreign);
    ASSERT_EQ(doc.anchors().size(), 1u);
    // An anchor refers to its element by index in elements(): 5 is the a right after p.
    EXPECT_EQ(doc.anchors()[0].element, 5u);
}

TEST(HtmlDocument, AnchorsResolvedAgainstTheBase)
{
    struct Case {
        const char* name;
        const char* html;
        const char* baseHref;
        std::vector<const char*> anchors;
    } cases[] = {
        {"relative, absolute and empty hrefs against a folder",
         "<base href='http://h/d/'><a href=x.html>X</a><a href='/top?q=1#f'>T</a>"
         "<a href='https://o/p'>O</a><a href=''>self</a><a href='../up'>U</a>",
         "http://h/d/",
         {"X||http://h/d/x.html", "T||http://h/top?q=1#f", "O||https://o/p", "self||http://h/d/",
          "U||http://h/up"}},
        {"a base after the anchors applies too",
         "<a href=a>A</a><base href='http://h/d/p'>",
         "http://h/d/p",
         {"A||http://h/d/a"}},
        {"the first BASE is the probe's even without href; the first with one resolves",
         "<base target=_top><base href='ftp://f/x/'><base href='http://no/'><a href=y>Y</a>",
         "",
         {"Y||ftp://f/x/y"}},
        {"a relative base resolves nothing",
         "<base href='d/'><a href=' x.html '>X</a>",
         "d/",
         {"X||x.html"}},
        {"without a base a relative href stays as written",
         "<a href='p q.html'>P</a>",
         "",
         {"P||p q.html"}},
        {"spaces and non-ASCII are encoded once resolved",
         "<base href='http://h/'><a href='a b/\xc3\xa9.html'>E</a>",
         "http://h/",
         {"E||http://h/a%20b/%C3%A9.html"}},
        {"an anchor without href has an empty one", "<a name=n title='Tip'></a>", "", {"|Tip|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Document doc = Document::parse(c.html);
        EXPECT_EQ(doc.baseHref(), QString::fromUtf8(c.baseHref));
        EXPECT_EQ(anchors(doc), list(c.anchors));
    }
}

TEST(HtmlDocument, InnerTextAndTitlesCollapseWhiteSpace)
{
    // In the first anchor the line break and the br each become one space, script and style text
    // is left out, and the no-break space stays because it doesn't count as white space. The title
    // inside the SVG and the second title must not replace the page's own.
    const Document doc = Document::parse(
        "<head><title>\n  My\t\tPage  </title></head><body>"
        "<a href=1>  one\n<b>two</b><br>three&nbsp;<script>no()</script><style>p{}</style></a>"
        "<a href=2><img alt=pic></a><svg><title>not the page's</title></svg>"
        "<title>second</title>");
    EXPECT_EQ(doc.title(), QStringLiteral("My Page"));
    ASSERT_EQ(doc.anchors().size(), 2u);
    EXPECT_EQ(doc.anchors()[0].text, QStringLiteral("one two three\u00a0"));
    // An image's alt text is no part of the anchor's text.
    EXPECT_TRUE(doc.anchors()[1].text.isEmpty());
    EXPECT_EQ(plat::html::collapseWhiteSpace(u" \r\n a \f b\t"), QStringLiteral("a b"));
}

TEST(HtmlDocument, MalformedMarkupIsRepaired)
{
    // html is a std::string so that it can hold NUL bytes. That case passes its length of 21, as a
    // plain literal would end at the first NUL. A NUL is dropped from text but becomes U+FFFD in
    // an attribute value. In the invalid UTF-8 case each of the three bytes becomes one U+FFFD.
    // The title quote that never closes swallows the rest of the input, so its tag never completes
    // and gives no anchor.
    struct Case {
        const char* name;
        std::string html;
        std::vector<const char*> anchors;
    } cases[] = {
        {"unclosed anchors close at the next one", "<a href=a>A<a href=b>B", {"A||a", "B||b"}},
        {"unclosed everything", "<html><body><div><a href=a title='t>A<p", {}},
        {"a stray end tag", "</div></a><a href=a>A</b></a>", {"A||a"}},
        {"NUL bytes", std::string("<a href='a\0b'>x\0y</a>", 21), {"xy||a\ufffdb"}},
        {"invalid UTF-8", "<a href=a>\xff\xfe\xc3</a>", {"\ufffd\ufffd\ufffd||a"}},
        {"only a tag opener", "<", {}},
        {"an unterminated comment", "<a href=a>A</a><!-- <a href=b>B</a>", {"A||a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Document doc = Document::parse(c.html);
        // Repaired markup isn't an error: the status stays ok even where no anchor is found.
        EXPECT_TRUE(doc.result().ok());
        EXPECT_EQ(anchors(doc), list(c.anchors));
    }
}

TEST(HtmlDocument, DeepNestingIsRefusedQuickly)
{
    // Apart from the plain divs, the cases hold markup that could mislead a count of open
    // elements. The slash in <div/> closes nothing in HTML, and a comment or CDATA lookalike that
    // ends early leaves the tags after it live. The last case is refused for being just past the
    // limit, not for its size.
    struct Case {
        const char* name;
        std::string html;
    } cases[] = {
        {"divs", repeat("<div>", 100000)},
        {"formatting elements", repeat("<b><i>", 50000) + repeat("x", 1000)},
        {"self-closed divs stay open", repeat("<div/>", 100000)},
        {"table cells nest inside SVG", "<svg>" + repeat("<td>", 100000)},
        {"a select hides no raw text", "<select><title></select>" + repeat("<div>", 100000)},
        {"an abruptly closed comment", "<!--->" + repeat("<div>", 100000)},
        {"a CDATA lookalike ends at its first '>'", "<![CDATA[>" + repeat("<span>", 100000)},
        {"just past the limit", repeat("<div>", plat::html::kMaxNesting + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Document doc = Document::parse(c.html);
        EXPECT_EQ(doc.result().status, ParseStatus::TooDeep);
        EXPECT_STREQ(doc.result().message(), "Elements nest too deeply");
        // A refused document exposes no elements, not even those read before the limit was hit.
        EXPECT_TRUE(doc.elements().empty());
    }
    // Three divs below the limit still parse, since elements the parser adds itself also take up
    // depth.
    const Document limit = Document::parse(repeat("<div>", plat::html::kMaxNesting - 3));
    EXPECT_TRUE(limit.result().ok());
    // The offset is in bytes and points at the tag that went too deep: 3 for <p> plus 512 divs of
    // 5 bytes is 2563, where the 513th div starts.
    EXPECT_EQ(Document::parse("<p>" + repeat("<div>", 600)).result().offset, 3u + 512u * 5u);
}

TEST(HtmlDocument, LongFlatDocumentsAreRead)
{
    // A bookmark list: unclosed DT and P elements by the thousand, raw text with tags in it,
    // and closed elements: none of it nests.
    std::string html = "<DL><p>";
    // Each round leaves its DT, li and option without end tags, and the numbered href tells the
    // anchors apart.
    for (int i = 0; i < 3000; ++i)
        html += "<DT><A HREF=\"http://h/" + std::to_string(i) + "\">n</A><li><td><option>";
    // The 10,000 div tags inside the scripts are text. Counted as open elements, they would get
    // the document refused.
    html += repeat("<script>" + repeat("<div>", 10) + "</script><span></span>", 1000);
    // Inside SVG the slash in <path/> does close the element, unlike on a div.
    html += repeat("<b>x</b><div><svg><path d=1/></svg></div>", 1000);
    const Document doc = Document::parse(html);
    ASSERT_TRUE(doc.result().ok());
    ASSERT_EQ(doc.anchors().size(), 3000u);
    // Numbering starts at 0, so the last of the 3000 anchors is 2999.
    EXPECT_EQ(doc.anchors().back().href, QStringLiteral("http://h/2999"));
}

TEST(HtmlDocument, EveryPrefixOfAPageReads)
{
    const std::string page =
        "<!DOCTYPE html><html><head><title>Page</title><base href=\"http://h/d/\"></head>"
        "<body><!-- c --><p>a <a href=\"x.html\" title='t'>X &amp; Y</a><script>if(a<b)</script>"
        "<svg><a href=s>s</a></svg><table><tr><td><a href=t>T</a></table></body></html>";
    // Both ends are included, so the empty input and the whole page are read too. The cuts in
    // between fall inside tags, quotes, the comment, the entity and the script.
    for (std::size_t n = 0; n <= page.size(); ++n) {
        const Document doc = Document::parse(std::string_view(page).substr(0, n));
        ASSERT_TRUE(doc.result().ok()) << n;
        // A cut must not leave an anchor pointing past the end of the element list.
        for (const Anchor& a : doc.anchors())
            ASSERT_LT(a.element, doc.elements().size());
    }
    const Document whole = Document::parse(page);
    // The link inside the SVG isn't listed, so two of the three remain. &amp; comes out as a plain
    // &, and both hrefs resolve against the base.
    EXPECT_EQ(anchors(whole), list({"X & Y|t|http://h/d/x.html", "T||http://h/d/t"}));
}
