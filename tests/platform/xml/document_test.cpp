// SPDX-License-Identifier: MIT
#include "platform/xml/document.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/platform/scratch.h"

using plat::xml::Document;
using plat::xml::Element;
using plat::xml::LoadResult;
using plat::xml::Status;

namespace {

std::vector<std::string> names(const std::vector<Element>& elements)
{
    std::vector<std::string> out;
    for (const Element& e : elements)
        out.push_back(e.name() + (e.attribute("n") ? ":" + *e.attribute("n") : ""));
    return out;
}

TEST(XmlDocument, ElementsAttributesAndTrimmedText)
{
    Document doc;
    ASSERT_TRUE(doc.loadBytes("<?xml version=\"1.0\"?>\r\n"
                              "<data>\r\n"
                              "  <node n=\"1\" empty=\"\" ref=\"a&amp;b&#9;&#x20AC;\">\r\n"
                              "    <data>\r\n\t\t two  words \r\n\t</data>\r\n"
                              "    <locator n=\"2\"><node n=\"3\"/></locator>\r\n"
                              "  </node>\r\n"
                              "  <node n=\"4\"> <![CDATA[ <raw> ]]> </node>\r\n"
                              "</data>"));
    const Element root = doc.root();
    EXPECT_EQ(root.name(), "data");
    EXPECT_EQ(root.line(), 2);
    // Descendants in document order, at any depth, not the element itself.
    EXPECT_EQ(names(root.descendants("node")),
              (std::vector<std::string>{"node:1", "node:3", "node:4"}));
    EXPECT_EQ(names(root.descendants("data")), (std::vector<std::string>{"data"}));
    EXPECT_EQ(names(root.children()), (std::vector<std::string>{"node:1", "node:4"}));

    const Element first = root.child("node");
    EXPECT_EQ(first.line(), 3);
    EXPECT_EQ(first.attribute("empty"), std::optional<std::string>(""));
    EXPECT_EQ(first.attribute("missing"), std::nullopt);
    EXPECT_EQ(first.attribute("REF"), std::nullopt) << "names match exactly";
    EXPECT_EQ(first.attribute("ref"), std::optional<std::string>("a&b\t\xE2\x82\xAC"));
    // Inner white space stays; only the ends are trimmed.
    EXPECT_EQ(first.child("data").text(), "two  words");
    EXPECT_EQ(root.descendants("node")[2].text(), "<raw>");
    EXPECT_TRUE(first.child("header").isNull());
    EXPECT_EQ(first.attributes(), (std::vector<std::pair<std::string, std::string>>{
                                      {"n", "1"}, {"empty", ""}, {"ref", "a&b\t\xE2\x82\xAC"}}));
    EXPECT_EQ(first.child("data").parent().attribute("n"), std::optional<std::string>("1"));
    EXPECT_TRUE(root.parent().isNull());

    // The null element answers empty results.
    const Element none;
    EXPECT_EQ(none.name(), "");
    EXPECT_EQ(none.attribute("n"), std::nullopt);
    EXPECT_EQ(none.text(), "");
    EXPECT_TRUE(none.children().empty());
    EXPECT_TRUE(none.attributes().empty());
    EXPECT_TRUE(none.parent().isNull());
    EXPECT_TRUE(none.descendants("node").empty());
    EXPECT_EQ(none.line(), 0);
}

TEST(XmlDocument, ParseErrorsCarryReasonAndPosition)
{
    struct Case {
        const char* name;
        std::string bytes;
        int line;
        int column;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", "", 1, 1, "Document is empty"},
        {"mismatched tag", "<a>\n  <b>\n  </c>\n</a>", 3, 7, "Opening and ending tag mismatch"},
        {"truncated", "<a><b>text", 1, 11, "Premature end of data"},
        {"bad declaration", "<?xml version=\"1.0\" rmd=\"none\"?><a/>", 1, 21,
         "parsing XML declaration: '?>' expected"},
        {"raw ampersand", "<a t=\"x & y\"/>", 1, 10, "xmlParseEntityRef: no name"},
        {"lt in attribute", "<a t=\"<\"/>", 1, 7, "Unescaped '<' not allowed in attributes values"},
        {"two roots", "<a/>\n<b/>", 2, 1, "Extra content at the end of the document"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc;
        const LoadResult r = doc.loadBytes(c.bytes);
        EXPECT_FALSE(r);
        EXPECT_EQ(r.status, Status::NotWellFormed);
        EXPECT_EQ(r.line, c.line);
        EXPECT_EQ(r.column, c.column);
        EXPECT_NE(r.message.find(c.reason), std::string::npos) << r.message;
        EXPECT_NE(r.message.back(), '\n');
        EXPECT_TRUE(doc.root().isNull());
    }
}

TEST(XmlDocument, AFailedLoadDropsTheEarlierDocument)
{
    Document doc;
    ASSERT_TRUE(doc.loadBytes("<a/>"));
    EXPECT_FALSE(doc.loadBytes("<a>"));
    EXPECT_TRUE(doc.root().isNull());
}

TEST(XmlDocument, Encodings)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* text; // UTF-8
    };
    const Case cases[] = {
        // Declared Latin-1 reads as the ANSI code page: 0x80 is the euro sign, 0x93/0x94 quotes.
        {"iso-8859-1", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>\x80\x93\xE9\x94</a>",
         "\xE2\x82\xAC\xE2\x80\x9C\xC3\xA9\xE2\x80\x9D"},
        {"ISO-8859-1 upper case", "<?xml version='1.0' encoding = 'ISO-8859-1'?><a>\x80</a>",
         "\xE2\x82\xAC"},
        {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x85</a>",
         "\xE2\x80\xA6"},
        {"undeclared is UTF-8", "<a>\xE2\x82\xAC</a>", "\xE2\x82\xAC"},
        // Not UTF-8 although undeclared or declared so: the ANSI bytes of an older writer.
        {"undeclared, not UTF-8", "<a>\xC3</a>", "\xC3\x83"},
        {"utf-8, not UTF-8", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a>\x80</a>",
         "\xE2\x82\xAC"},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF<a>\xC3\xA9</a>", "\xC3\xA9"},
        {"UTF-16LE with byte-order mark", std::string("\xFF\xFE<\0a\0>\0\xAC\x20<\0/\0a\0>\0", 18),
         "\xE2\x82\xAC"},
        {"character reference", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>&#x1F600;</a>",
         "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc;
        const LoadResult r = doc.loadBytes(c.bytes);
        ASSERT_TRUE(r) << r.message;
        EXPECT_EQ(doc.root().text(), c.text);
    }
}

TEST(XmlDocument, ExternalResourcesAreNeverLoaded)
{
    qmtest::ScratchDir dir;
    const auto secret = dir.path() / "secret.txt";
    qmtest::ScratchDir::write(secret, "SECRET");
    const auto dtd = dir.path() / "ar.dtd";
    qmtest::ScratchDir::write(dtd, "<!ATTLIST a t CDATA \"from-dtd\">\n<!ENTITY e \"from-dtd\">");

    // An external general entity: declared, referenced, not read.
    Document doc;
    ASSERT_TRUE(
        doc.loadBytes("<!DOCTYPE a [<!ENTITY x SYSTEM \"" + secret.string() + "\">]><a>[&x;]</a>"));
    EXPECT_EQ(doc.root().text(), "[]");

    // An external DTD: its attribute defaults do not appear.
    ASSERT_TRUE(doc.loadBytes("<!DOCTYPE a SYSTEM \"" + dtd.string() + "\"><a/>"));
    EXPECT_EQ(doc.root().attribute("t"), std::nullopt);

    // An external parameter entity pulled into the internal subset.
    ASSERT_TRUE(
        doc.loadBytes("<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + dtd.string() + "\"> %p;]><a/>"));
    EXPECT_EQ(doc.root().attribute("t"), std::nullopt);

    // An external entity inside an attribute is refused outright.
    EXPECT_FALSE(doc.loadBytes("<!DOCTYPE a [<!ENTITY x SYSTEM \"" + secret.string() +
                               "\">]><a t=\"&x;\"/>"));

    // Internal entities still expand, within the parser's bounds.
    ASSERT_TRUE(doc.loadBytes("<!DOCTYPE a [<!ENTITY i \"inner\">]><a>&i;</a>"));
    EXPECT_EQ(doc.root().text(), "inner");
}

TEST(XmlDocument, EntityExpansionIsBounded)
{
    // Each entity holds ten of the one before: fully expanded, e12 would be 10^13 bytes.
    std::string bomb = "<!DOCTYPE a [<!ENTITY e0 \"0123456789\">";
    for (int i = 1; i <= 12; ++i) {
        bomb += "<!ENTITY e" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            bomb += "&e" + std::to_string(i - 1) + ";";
        bomb += "\">";
    }
    bomb += "]><a>&e12;</a>";
    Document doc;
    const LoadResult r = doc.loadBytes(bomb);
    EXPECT_FALSE(r);
    EXPECT_TRUE(doc.root().isNull());
}

// Many references to one large entity: each is within the parser's own bounds, but the
// document would expand a thousandfold. A document may expand to ten times its size (and a
// mebibyte); past that it is refused as ill-formed, in text and in attributes. Entities used as
// real documents use them still expand, and the predefined ones and character references are
// no expansion at all.
TEST(XmlDocument, ADocumentMayNotExpandFarBeyondItsSize)
{
    const auto tree = [](std::size_t entityBytes, int references, bool inAttribute) {
        std::string refs;
        for (int i = 0; i < references; ++i)
            refs += "&big;";
        return "<!DOCTYPE a [<!ENTITY big \"" + std::string(entityBytes, 'x') + "\">]>" +
               (inAttribute ? "<a t=\"" + refs + "\"/>" : "<a>" + refs + "</a>");
    };
    for (bool inAttribute : {false, true}) {
        Document doc;
        const LoadResult r = doc.loadBytes(tree(100000, 1000, inAttribute));
        EXPECT_EQ(r.status, Status::NotWellFormed) << inAttribute;
        EXPECT_TRUE(doc.root().isNull());

        ASSERT_TRUE(doc.loadBytes(tree(1000, 500, inAttribute))) << inAttribute;
        const std::string text =
            inAttribute ? doc.root().attribute("t").value_or("") : doc.root().text();
        EXPECT_EQ(text.size(), 500000u);
    }
    std::string plain = "<a t=\"&amp;&#65;\">";
    for (int i = 0; i < 100000; ++i)
        plain += "&lt;&#x42;";
    Document doc;
    ASSERT_TRUE(doc.loadBytes(plain + "</a>"));
    EXPECT_EQ(doc.root().text().size(), 200000u);
    EXPECT_EQ(doc.root().attribute("t"), std::optional<std::string>("&A"));
}

// An element's attributes are bounded before the parser sees them (its check for repeated
// names costs the square of their number): a thousand load, one more is refused as ill-formed,
// whether written in the element, brought by an entity spelled with character references, or
// declared with defaults. Signs inside values, comments and other markup count for nothing.
TEST(XmlDocument, AnElementMayNotHaveMoreThanAThousandAttributes)
{
    const auto attributes = [](int n, const std::string& quote) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += " a" + std::to_string(i) + "=" + quote + "=" + quote;
        return out;
    };
    const auto defaults = [](int n) {
        std::string out = "<!ATTLIST a";
        for (int i = 0; i < n; ++i)
            out += " d" + std::to_string(i) + " CDATA #IMPLIED";
        return out + ">";
    };
    const std::string noise = "<!-- = = = --><?pi a=b c=d?><![CDATA[<x a=1 b=2>]]>";
    struct Case {
        int attributes;
        std::string text;
    };
    const Case cases[] = {
        {1000, "<a" + attributes(1000, "\"") + ">" + noise + "</a>"},
        {1001, "<a" + attributes(1001, "'") + "/>"},
        {1000, "<!DOCTYPE a [<!ENTITY e '&#60;b" + attributes(1000, "\"") + "/>'>]><a>&e;</a>"},
        {1001, "<!DOCTYPE a [<!ENTITY e '&#x3C;b" + attributes(1001, "\"") + "/>'>]><a>&e;</a>"},
        {1000, "<!DOCTYPE a [" + defaults(1000) + "]><a/>"},
        {1001, "<!DOCTYPE a [" + defaults(1001) + "]><a/>"},
    };
    for (const Case& c : cases) {
        Document doc;
        const LoadResult r = doc.loadBytes(c.text);
        EXPECT_EQ(r.status, c.attributes > 1000 ? Status::NotWellFormed : Status::Ok)
            << c.text.substr(0, 80) << " " << r.message;
        EXPECT_EQ(doc.root().isNull(), c.attributes > 1000);
        if (c.attributes > 1000)
            EXPECT_GT(r.line, 0);
    }
}

// The count is made in the text the parser reads: a declaration in ASCII may name an encoding
// (here an EBCDIC code page) in which no byte of the markup after it reads as ASCII. Bytes that
// read "?>" in ASCII follow the element, so that the declaration is found.
TEST(XmlDocument, AttributesAreCountedInTheEncodingTheDocumentDeclares)
{
    const auto ebcdic = [](const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c >= 'a' && c <= 'i')
                out += static_cast<char>(0x81 + (c - 'a'));
            else if (c >= '0' && c <= '9')
                out += static_cast<char>(0xF0 + (c - '0'));
            else
                out += c == '<'   ? '\x4C'
                       : c == '>' ? '\x6E'
                       : c == '=' ? '\x7E'
                       : c == '"' ? '\x7F'
                       : c == '/' ? '\x61'
                       : c == '?' ? '\x6F'
                                  : '\x40';
        }
        return out;
    };
    for (int n : {1000, 1001}) {
        std::string element = "?><a";
        for (int i = 0; i < n; ++i)
            element += " a" + std::to_string(i) + "=\"b\"";
        const std::string text =
            "<?xml version=\"1.0\" encoding=\"IBM037\"" + ebcdic(element + "/>") + "?>";
        Document doc;
        const LoadResult r = doc.loadBytes(text);
        EXPECT_EQ(r.status, Status::NotWellFormed);
        EXPECT_EQ(r.message.find("more attributes") != std::string::npos, n > 1000)
            << n << " " << r.message;
    }
}

TEST(XmlDocument, FilesAndStreams)
{
    qmtest::ScratchDir dir;
    const auto file = dir.path() / "t.xml";
    qmtest::ScratchDir::write(file, "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>\xE9</a>");
    Document doc;
    ASSERT_TRUE(doc.loadFile(file.string()));
    EXPECT_EQ(doc.root().text(), "\xC3\xA9");

    const LoadResult missing = doc.loadFile((dir.path() / "missing.xml").string());
    EXPECT_EQ(missing.status, Status::FileNotFound);
    EXPECT_NE(missing.message.find("missing.xml"), std::string::npos);
    EXPECT_TRUE(doc.root().isNull());

    std::istringstream in("<a>\n<b/>\n</a>");
    ASSERT_TRUE(doc.loadStream(in));
    EXPECT_EQ(doc.root().child("b").line(), 2);
}

} // namespace
