// SPDX-License-Identifier: MIT
#include "platform/xml/streamreader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using plat::xml::decodeDocument;
using plat::xml::Document;
using plat::xml::DocumentBytes;
using plat::xml::Element;
using plat::xml::LoadResult;
using plat::xml::Status;
using plat::xml::StreamReader;
using plat::xml::Token;

namespace {

// One pass as text: "+name@depth[a=v,...]" for a start, "-name@depth" for an end. Ends with
// "done" or "error L:C".
std::string pass(StreamReader& r)
{
    std::string out;
    // The loop ends only through the returns for Done and Error, so a reader that gave neither
    // would hang the test.
    for (;;) {
        switch (r.next()) {
        case Token::Start:
            out += "+" + std::string(r.name()) + "@" + std::to_string(r.depth());
            // The check keeps elements without attributes free of brackets and guards the
            // overwrite below. The last comma becomes the closing bracket, so x=1 and y=2 give
            // [x=1,y=2]; with an empty list the opening bracket itself would be overwritten.
            if (!r.attributes().empty()) {
                out += "[";
                for (const auto& a : r.attributes())
                    out += std::string(a.name) + "=" + std::string(a.value) + ",";
                out.back() = ']';
            }
            out += " ";
            break;
        case Token::End:
            out += "-" + std::string(r.name()) + "@" + std::to_string(r.depth()) + " ";
            break;
        case Token::Done:
            return out + "done";
        // The steps read before the error stay in front of it, so the text also shows how far the
        // pass came.
        case Token::Error:
            return out + "error " + std::to_string(r.error().line) + ":" +
                   std::to_string(r.error().column);
        }
    }
}

TEST(XmlStreamReader, ElementsAttributesAndPasses)
{
    const DocumentBytes bytes = decodeDocument("<?xml version=\"1.0\"?>\r\n"
                                               "<a x=\"1\">\r\n"
                                               "  <b id = \"_1\" t=\"x&amp;y&#9;&#x20AC;\" "
                                               "xml:link=\"simple\" e=\"\"/>\r\n"
                                               "  <c>text<d/></c>\r\n"
                                               "</a>\r\n");
    StreamReader r(bytes);
    // In t the references become their characters: an ampersand, a real tab (a tab typed into the
    // value would become a blank) and U+20AC as the three bytes E2 82 AC. The prefix of xml:link
    // stays in the name, and the empty e is listed with nothing after its equals sign. The text in
    // c and the blanks between tags produce no steps.
    const std::string expected = "+a@0[x=1] +b@1[id=_1,t=x&y\t\xE2\x82\xAC,xml:link=simple,e=] "
                                 "-b@1 +c@1 +d@2 -d@2 -c@1 -a@0 done";
    EXPECT_EQ(pass(r), expected);
    // A finished pass stays finished; a new pass reads the same again.
    EXPECT_EQ(r.next(), Token::Done);
    r.restart();
    EXPECT_EQ(pass(r), expected);

    // Two starts after the restart bring the reader to b, whose attributes the lookups below then
    // see.
    r.restart();
    ASSERT_EQ(r.next(), Token::Start);
    ASSERT_EQ(r.next(), Token::Start);
    EXPECT_EQ(r.attribute("id"), std::optional<std::string_view>("_1"));
    EXPECT_EQ(r.attribute("ID"), std::nullopt) << "names match exactly";
    EXPECT_EQ(r.attribute("link"), std::nullopt) << "a prefixed name is not its local part";
}

TEST(XmlStreamReader, CopyElementLeavesThePassInside)
{
    const DocumentBytes bytes = decodeDocument(
        "<a><h><title>\r\n  T &amp; U \r\n</title><n id=\"1\"/></h><n id=\"2\"/></a>");
    StreamReader r(bytes);
    ASSERT_EQ(r.next(), Token::Start);
    ASSERT_EQ(r.next(), Token::Start);
    ASSERT_EQ(r.name(), "h");
    // The copy is taken while the reader stands on the start of h, before its contents have been
    // handed out as steps.
    const Document h = r.copyElement();
    ASSERT_FALSE(h.root().isNull());
    EXPECT_EQ(h.root().name(), "h");
    // The line breaks and blanks around the title are trimmed by text(), and the blanks inside it
    // stay.
    EXPECT_EQ(h.root().child("title").text(), "T & U");
    // One n, not two: the second n follows the end of h and must not slip into the copy.
    EXPECT_EQ(h.root().descendants("n").size(), 1u);
    // The pass goes on with the copied element's contents, then after it.
    EXPECT_EQ(pass(r), "+title@2 -title@2 +n@2[id=1] -n@2 -h@1 +n@1[id=2] -n@1 -a@0 done");
    // The pass has run to its end by now, so this also checks that the copy outlives the reader's
    // position.
    EXPECT_EQ(h.root().child("n").attribute("id"), std::optional<std::string>("1"));
}

// The reader stops where the document parser stops. (Its reason can be worded otherwise at the
// end of the data, where the incremental parser sees the input end.)
TEST(XmlStreamReader, ErrorsMatchTheDocumentParser)
{
    const std::string cases[] = {
        "",
        "<a>\n  <b>\n  </c>\n</a>",
        "<a><b>text",
        "<a t=\"x & y\"/>",
        "<a t=\"<\"/>",
        "<a/>\n<b/>",
        "<?xml version=\"1.0\" rmd=\"none\"?><a/>",
        "<a>\n<b x=\"1\" x=\"2\"/></a>",
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes);
        // The document parser sets the expected position, so no line or column is written down
        // here. The assertion below makes sure that the input really fails there, since otherwise
        // there would be no error position to compare.
        Document doc;
        const LoadResult expected = doc.loadBytes(bytes);
        ASSERT_FALSE(expected);
        const DocumentBytes decoded = decodeDocument(bytes);
        StreamReader r(decoded);
        // The pass has to run first, because r.error() is filled by the step that fails.
        const std::string text = pass(r);
        EXPECT_NE(text.find("error"), std::string::npos) << text;
        EXPECT_EQ(r.error().status, Status::NotWellFormed);
        EXPECT_EQ(r.error().line, expected.line);
        EXPECT_EQ(r.error().column, expected.column);
        EXPECT_FALSE(r.error().message.empty());
        // An error is final: asking for another step repeats it, and a copy asked for afterwards
        // is a null element.
        EXPECT_EQ(r.next(), Token::Error);
        EXPECT_TRUE(r.copyElement().root().isNull());
    }
}

// Documents of several hundred kilobytes reach the parser in pieces: elements, texts and copies
// must not notice where one piece ends.
TEST(XmlStreamReader, LargeDocumentsReadAcrossPieces)
{
    std::string doc = "<a>\n";
    int lines = 1;
    for (int i = 0; i < 20000; ++i, ++lines)
        doc += "  <n id=\"_" + std::to_string(i) + "\" text=\"node &amp; " + std::to_string(i) +
               "\"/>\n";
    // A part whose text and children straddle the pieces.
    doc += "  <part>";
    for (int i = 0; i < 30000; ++i)
        doc += "<c>" + std::to_string(i) + "</c>";
    doc += "</part>\n</a>\n";
    // Guards the premise of the test: a shorter document might not be cut into several pieces.
    ASSERT_GT(doc.size(), 600000u);
    const DocumentBytes bytes = decodeDocument(doc);
    StreamReader r(bytes);
    int nodes = 0, children = 0;
    Document part;
    // Done is the loop's normal end. The assertion inside is needed as well, because an error
    // repeats for ever and would keep the loop running.
    for (Token t = r.next(); t != Token::Done; t = r.next()) {
        ASSERT_NE(t, Token::Error) << r.error().message;
        if (t != Token::Start)
            continue;
        if (r.name() == "n") {
            // Before it is raised, nodes equals the index written into this element's text, so a
            // lost, repeated or reordered element shows up at once.
            EXPECT_EQ(r.attribute("text"),
                      std::optional<std::string_view>("node & " + std::to_string(nodes)));
            ++nodes;
        } else if (r.name() == "part") {
            // Copying does not skip the contents: the pass goes on into the part, which is why the
            // c elements are counted below as well as found in the copy.
            part = r.copyElement();
        } else if (r.name() == "c") {
            ++children;
        }
    }
    EXPECT_EQ(nodes, 20000);
    EXPECT_EQ(children, 30000);
    ASSERT_FALSE(part.root().isNull());
    const std::vector<Element> copied = part.root().descendants("c");
    ASSERT_EQ(copied.size(), 30000u);
    // The numbers run from 0, so the last of 30000 children holds 29999.
    EXPECT_EQ(copied[29999].text(), "29999");

    // An error far into the document is placed as the document parser places it.
    const std::string bad = doc.substr(0, doc.size() - 5) + "</b>\n";
    Document dom;
    const LoadResult expected = dom.loadBytes(bad);
    const DocumentBytes badBytes = decodeDocument(bad);
    StreamReader b(badBytes);
    EXPECT_NE(pass(b).find("error"), std::string::npos);
    EXPECT_EQ(b.error().line, expected.line);
    // The last five bytes, the root's end tag and its line break, were replaced by a wrong end
    // tag. With lines at 20001, the part is on 20002 and the wrong tag on 20003.
    EXPECT_EQ(b.error().line, lines + 2); // after the part's line
    EXPECT_EQ(b.error().column, expected.column);
}

TEST(XmlStreamReader, EncodingsAsTheDocumentReadsThem)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* value; // UTF-8
    };
    // The expected values are the UTF-8 form of the decoded character: byte 80 read as the code
    // page is U+20AC, hence E2 82 AC, while B1 in ISO-8859-2 is U+0105, hence C4 85. The UTF-16
    // inputs contain zero bytes, so their length is given: two for the byte order mark and twenty
    // for ten characters.
    const Case cases[] = {
        {"declared latin-1 is the ANSI code page",
         "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a v=\"\x80\xE9\"/>",
         "\xE2\x82\xAC\xC3\xA9"},
        {"undeclared, not UTF-8", "<a v=\"\x93q\x94\"/>", "\xE2\x80\x9Cq\xE2\x80\x9D"},
        {"declared utf-8, not UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a v=\"\xE9\"/>",
         "\xC3\xA9"},
        {"undeclared UTF-8", "<a v=\"\xC3\xA9\"/>", "\xC3\xA9"},
        {"an encoding the parser does not know",
         "<?xml version=\"1.0\" encoding=\"UTF-V8\"?><a v=\"\x80\"/>", "\xE2\x82\xAC"},
        {"another declared encoding",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><a v=\"\xB1\"/>", "\xC4\x85"},
        {"UTF-16LE", std::string("\xFF\xFE<\0a\0 \0v\0=\0'\0\xAC\x20'\0/\0>\0", 22),
         "\xE2\x82\xAC"},
        {"UTF-16BE", std::string("\xFE\xFF\0<\0a\0 \0v\0=\0'\x20\xAC\0'\0/\0>", 22),
         "\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentBytes decoded = decodeDocument(c.bytes);
        StreamReader r(decoded);
        ASSERT_EQ(r.next(), Token::Start) << r.error().message;
        EXPECT_EQ(r.attribute("v"), std::optional<std::string_view>(c.value));
        // The same raw bytes go through the document parser too, so a change to the decoding must
        // keep both ways of reading in agreement.
        Document doc;
        ASSERT_TRUE(doc.loadBytes(c.bytes));
        EXPECT_EQ(doc.root().attribute("v"), std::optional<std::string>(c.value));
    }
}

TEST(XmlStreamReader, ExternalResourcesAndExpansionBounds)
{
    // An external entity is never read; an internal one resolves in attributes.
    const DocumentBytes external =
        decodeDocument("<!DOCTYPE a [<!ENTITY x SYSTEM \"/etc/hostname\"><!ENTITY i \"in\">]>"
                       "<a v=\"[&i;]\">[&x;]</a>");
    StreamReader r(external);
    ASSERT_EQ(r.next(), Token::Start);
    EXPECT_EQ(r.attribute("v"), std::optional<std::string_view>("[in]"));
    // The external entity adds nothing between the brackets, and the reference to it is not an
    // error.
    EXPECT_EQ(r.copyElement().root().text(), "[]");

    std::string bomb = "<!DOCTYPE a [<!ENTITY e0 \"0123456789\">";
    // Each entity refers ten times to the one before. From the 10 characters of e0, e1 grows to
    // 100 and e12 to 10 to the power of 13, so the pass can end only if the parser refuses the
    // expansion.
    for (int i = 1; i <= 12; ++i) {
        bomb += "<!ENTITY e" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            bomb += "&e" + std::to_string(i - 1) + ";";
        bomb += "\">";
    }
    bomb += "]><a v=\"&e12;\">&e12;</a>";
    const DocumentBytes decoded = decodeDocument(bomb);
    StreamReader b(decoded);
    const std::string text = pass(b);
    EXPECT_NE(text.find("error"), std::string::npos) << text.substr(0, 200);
}

// A thousand references to one entity of 100 KB expand a document of 100 KB to 100 MB: each
// pass stops with the parser's error, in text and in attributes, where the expansion passes ten
// times the document's size; a document within that reads, pass after pass.
TEST(XmlStreamReader, ADocumentMayNotExpandFarBeyondItsSize)
{
    // The empty b after the references is a marker: its steps appear only if the reader got past
    // the expansion.
    const auto tree = [](std::size_t entityBytes, int references, bool inAttribute) {
        std::string refs;
        for (int i = 0; i < references; ++i)
            refs += "&big;";
        return "<!DOCTYPE a [<!ENTITY big \"" + std::string(entityBytes, 'x') + "\">]>" +
               (inAttribute ? "<a t=\"" + refs + "\"><b/></a>" : "<a>" + refs + "<b/></a>");
    };
    for (bool inAttribute : {false, true}) {
        const DocumentBytes bomb = decodeDocument(tree(100000, 1000, inAttribute));
        StreamReader r(bomb);
        // The second round checks that restart() clears the error and that the limit holds again
        // on a new pass.
        for (int round = 0; round < 2; ++round) {
            const std::string text = pass(r);
            EXPECT_NE(text.find("error"), std::string::npos) << text.substr(0, 200);
            EXPECT_EQ(r.error().status, Status::NotWellFormed);
            EXPECT_GT(r.error().line, 0);
            r.restart();
        }
        // About 3.5 KB of document expands to 500,000 characters here and must still be read, so a
        // change to the limit has to leave room for small documents like this one.
        const DocumentBytes fine = decodeDocument(tree(1000, 500, inAttribute));
        StreamReader f(fine);
        // If the expansion of the first pass were carried over into the second, this round could
        // fail where the first did not.
        for (int round = 0; round < 2; ++round) {
            const std::string text = pass(f);
            EXPECT_NE(text.find("+b@1 -b@1"), std::string::npos) << text.substr(0, 200);
            EXPECT_EQ(text.find("error"), std::string::npos) << text.substr(0, 200);
            f.restart();
        }
    }
}

// The stream reads an element of a thousand attributes and refuses one of more before the
// parser spends the square of their number on it.
TEST(XmlStreamReader, AnElementMayNotHaveMoreThanAThousandAttributes)
{
    // The two counts sit on either side of the limit: 1000 is still read, 1001 is refused.
    for (int n : {1000, 1001}) {
        std::string text = "<a><b";
        // The names are numbered so that they differ; a repeated name would be an error of its own
        // and hide the limit.
        for (int i = 0; i < n; ++i)
            text += " a" + std::to_string(i) + "='v'";
        const DocumentBytes bytes = decodeDocument(text + "/></a>");
        StreamReader r(bytes);
        const std::string read = pass(r);
        if (n == 1000) {
            EXPECT_TRUE(read.ends_with("-b@1 -a@0 done")) << read.substr(read.size() - 80);
        } else {
            // The whole text is compared: not even the start of a is reported before the error.
            // The start tag of a fills columns 1 to 3, so column 4 is where the tag of b begins.
            EXPECT_EQ(read, "error 1:4");
            EXPECT_EQ(r.error().status, Status::NotWellFormed);
        }
    }
}

} // namespace
