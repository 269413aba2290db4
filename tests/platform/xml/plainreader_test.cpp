// SPDX-License-Identifier: MIT
// The plain reader against the stream reader: whatever it reads to the end, it reads to the same
// steps, values and texts; whatever it is unsure of, it leaves to the stream reader.
#include "platform/xml/plainreader.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/xml/streamreader.h"

using plat::xml::decodeDocument;
using plat::xml::DocumentBytes;
using plat::xml::PlainReader;
using plat::xml::PlainToken;
using plat::xml::StreamReader;
using plat::xml::Token;

namespace {

// A pass as text: "+name@depth[a=v,...]" for a start (with "{text}" for an element named "t"),
// "-name@depth" for an end; then "done", "error" or "give way".
std::string attributes(std::span<const plat::xml::Attribute> list)
{
    std::string out;
    if (list.empty())
        return out;
    out += "[";
    for (const auto& a : list)
        out += std::string(a.name) + "=" + std::string(a.value) + ",";
    out.back() = ']';
    return out;
}

std::string streamPass(const DocumentBytes& bytes)
{
    StreamReader r(bytes);
    std::string out;
    for (;;) {
        switch (r.next()) {
        case Token::Start:
            out += "+" + std::string(r.name()) + "@" + std::to_string(r.depth()) +
                   attributes(r.attributes());
            if (r.name() == "t") {
                const auto copy = r.copyElement();
                if (!copy.root().isNull())
                    out += "{" + copy.root().text() + "}";
            }
            out += " ";
            break;
        case Token::End:
            out += "-" + std::string(r.name()) + "@" + std::to_string(r.depth()) + " ";
            break;
        case Token::Done:
            return out + "done";
        case Token::Error:
            return out + "error";
        }
    }
}

std::string pass(PlainReader& r)
{
    std::string out;
    for (;;) {
        switch (r.next()) {
        case PlainToken::Start:
            out += "+" + std::string(r.name()) + "@" + std::to_string(r.depth()) +
                   attributes(r.attributes());
            if (r.name() == "t") {
                std::string text;
                if (r.elementText(&text))
                    out += "{" + text + "}";
            }
            out += " ";
            break;
        case PlainToken::End:
            out += "-" + std::string(r.name()) + "@" + std::to_string(r.depth()) + " ";
            break;
        case PlainToken::Done:
            return out + "done";
        case PlainToken::GiveWay:
            return "give way";
        }
    }
}

std::string plainPass(const DocumentBytes& bytes)
{
    PlainReader r(bytes);
    return pass(r);
}

// A document handed out a few bytes at a time, never more than asked for.
class Pieces final : public plat::xml::PlainSource {
public:
    Pieces(std::string_view bytes, std::size_t piece)
        : m_bytes(bytes)
        , m_piece(piece)
    {}
    std::size_t read(char* to, std::size_t room) override
    {
        const std::size_t n = std::min({room, m_piece, m_bytes.size() - m_at});
        std::copy_n(m_bytes.data() + m_at, n, to);
        m_at += n;
        return n;
    }

private:
    std::string_view m_bytes;
    std::size_t m_piece;
    std::size_t m_at = 0;
};

// The pass of a reader over `bytes` that gets them `piece` bytes at a time and asks for `window`
// at a time.
std::string piecesPass(const DocumentBytes& bytes, std::size_t piece, std::size_t window)
{
    Pieces source(bytes.bytes(), piece);
    PlainReader r(source, window);
    return pass(r);
}

// The pass in pieces of every size that cuts the document's steps apart (1, 2 and 3 bytes
// split every name, reference and multi-byte character) and in one piece: each as the whole's.
void expectTheSamePassInPieces(const DocumentBytes& bytes, const std::string& whole)
{
    for (const auto& [piece, window] : {std::pair<std::size_t, std::size_t>{1, 1},
                                        {2, 5},
                                        {3, 2},
                                        {7, 64},
                                        {1u << 20, 1u << 20}}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece) + ", window " + std::to_string(window));
        ASSERT_EQ(piecesPass(bytes, piece, window), whole);
    }
}

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>";

// What machine-written files hold, every piece of it read by the plain reader exactly as by the
// stream reader.
TEST(XmlPlainReader, ReadsPlainDocumentsAsTheStreamReaderDoes)
{
    const std::string cases[] = {
        std::string(kDeclaration) +
            "\r\n<!DOCTYPE data SYSTEM \"ar.dtd\">\r\n<data>\r\n<node\r\n\tID=\"_1\" T='it\"s'"
            " >\r\n\t<l R=\"p\"/>\r\n\t<t>\r\n\t\t a &amp; b\r\nc&#13;&#x20AC;]&gt;\r\n\t</t>\r\n"
            "</node>\r\n</data>",
        // Values: references, tab, LF, CR LF and lone CR made blanks, '>' kept, both quotes.
        "<?xml version=\"1.0\"?><a v=\"&lt;&#9;&#x41;&quot;&apos;&amp;\" w=\"a\tb\nc\r\nd\re\""
        " x='>\"' y=\"\"/>",
        // Bytes above ASCII as the decoded document holds them (code-page bytes decoded).
        std::string(kDeclaration) + "<a v=\"caf\xE9 \x80\"><t>\xE9t\xE9</t></a>\r\n\r\n",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><a v=\"\xCE\xA9\xF0\x9F\x98\x80\"><t/>"
        "<t></t><t> &#32; </t><t>x]]y</t></a>",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE a>\n<a\n>t<b\n/>u</a\n>",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        const DocumentBytes bytes = decodeDocument(text);
        const std::string plain = plainPass(bytes);
        EXPECT_EQ(plain, streamPass(bytes));
        EXPECT_TRUE(plain.ends_with("done"));
        expectTheSamePassInPieces(bytes, plain);
    }
}

// What the plain reader leaves to the stream reader, well-formed or not.
TEST(XmlPlainReader, GivesWayOnWhatItDoesNotHandle)
{
    std::string nested;
    for (int i = 0; i < 120; ++i)
        nested += "<e>";
    for (int i = 0; i < 120; ++i)
        nested += "</e>";
    std::string many = "<a";
    for (int i = 0; i < 80; ++i)
        many += " a" + std::to_string(i) + "=\"\"";
    many += "/>";
    const std::string cases[] = {
        "<a><!-- note --></a>",
        "<a><?pi x?></a>",
        "<a><![CDATA[x]]></a>",
        "<a xml:lang=\"en\"/>",
        "<a xmlns=\"urn:x\"/>",
        "<p:a xmlns:p=\"urn:x\"/>",
        "<!DOCTYPE a [<!ENTITY e \"x\">]><a v=\"&e;\"/>",
        "<a>&e;</a>",
        "<a>x]]>y</a>",
        "<a v=\"x\x01y\"/>",
        "<a>&#0;</a>",
        "<a><t>x<b/>y</t></a>",
        "<a b=\"1\"c=\"2\"/>",
        "<a b=\"1\" b=\"2\"/>",
        "<a></b>",
        "<a>",
        "<a/><b/>",
        "<a/>x",
        nested,
        many,
        "<a v=\"" + std::string(2u << 20, 'v') + "\"/>",
    };
    for (const std::string& body : cases) {
        SCOPED_TRACE(body.substr(0, 80));
        const DocumentBytes bytes = decodeDocument("<?xml version=\"1.0\"?>" + body);
        EXPECT_EQ(plainPass(bytes), "give way");
        if (bytes.bytes().size() < 4096)
            expectTheSamePassInPieces(bytes, "give way");
    }
}

// Every cut, deletion and replacement of a byte of a plain document: what the plain reader reads
// to the end, the stream reader reads to the same steps. (Most of them the plain reader gives
// way on; those it reads show where the two could part.)
TEST(XmlPlainReader, NoChangeOfAPlainDocumentMakesTheReadersPart)
{
    const std::string base = std::string(kDeclaration) +
                             "\r\n<!DOCTYPE d SYSTEM \"d.dtd\">\r\n<d>\r\n<n\r\n\tI=\"_1\" "
                             "T='a&amp;b&#9;c'>\r\n\t<l R=\"p\" X=\"_2\"/>\r\n\t<t> x &lt; "
                             "y\r\n</t>\r\n</n>\r\n</d>";
    ASSERT_TRUE(plainPass(decodeDocument(base)).ends_with("done"));
    const char replacements[] = {'<', '>', '&', '"', '\'', '/', '=', ' ',  '\r', '\n',   ']',
                                 ':', 'x', '#', ';', '!',  '?', '-', '\0', '\t', '\x7F', '\xE9'};
    int read = 0;
    const auto check = [&](const std::string& text) {
        const DocumentBytes bytes = decodeDocument(text);
        const std::string plain = plainPass(bytes);
        // Read in pieces, the change gives the same pass or the same refusal: the end of a
        // piece never makes a step read otherwise. (A source gives decoded bytes only.)
        if (bytes.utf8()) {
            ASSERT_EQ(piecesPass(bytes, 1, 1), plain) << text;
            ASSERT_EQ(piecesPass(bytes, 3, 2), plain) << text;
        }
        if (plain == "give way")
            return;
        ++read;
        ASSERT_EQ(plain, streamPass(bytes)) << text;
    };
    for (std::size_t i = 0; i < base.size(); ++i) {
        check(base.substr(0, i));
        check(base.substr(0, i) + base.substr(i + 1));
        for (char c : replacements) {
            std::string text = base;
            text[i] = c;
            check(text);
        }
    }
    EXPECT_GT(read, 100);
}

// Start tags laid out as one read before are read from that layout: whatever such a tag reads
// to, it reads to what the stream reader reads, also where one byte of it differs, where the
// document ends inside it, and where a piece ends inside it.
TEST(XmlPlainReader, ATagLaidOutAsOneBeforeReadsAsTheStreamReaderDoes)
{
    // A document with a tag, then its twin with other values, then a third one as given.
    const auto twins = [](const std::string& first, const std::string& second,
                          const std::string& third) {
        return std::string(kDeclaration) + "\r\n<d>\r\n" + first + "\r\n" + second + "\r\n" +
               third + "\r\n</d>";
    };
    const auto tag = [](const std::string& name, const std::string& value) {
        return "<e\r\n\tA=\"1\" " + name + "=\"" + value + "\" Z='z'/>";
    };
    std::vector<std::string> documents;
    // Names and values ending at every offset of a 16-byte word and just past it.
    for (const std::size_t size :
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 31, 32, 33}) {
        const std::string name(size, 'n');
        documents.push_back(twins(tag(name, std::string(size - 1, 'v')),
                                  tag(name, std::string(size, 'w')), tag(name, "")));
        ASSERT_TRUE(plainPass(decodeDocument(documents.back())).ends_with("done"));
    }
    // The twin unlike the first in one way each.
    const std::string first = "<node ID=\"_1\" T=\"a b\"/>";
    for (const std::string& other : {
             "<node ID=\"_2\" T=\"a b\" U=\"u\"/>", // one more attribute
             "<node ID=\"_2\"/>",                   // one fewer
             "<node ID=\"_2\" T=\"a&amp;b\"/>",     // a value that is not its bytes
             "<node ID=\"_2\" T=\"a\tb\"/>",
             "<node ID='_2' T=\"a b\"/>", // the other quote
             "<node ID=\"_2\" T=\"a'b\"/>",
             "<node ID=\"_2\"  T=\"a b\"/>",      // another blank
             "<node ID=\"_2\" T=\"a b\"></node>", // not empty
             "<node ID=\"_2\" T=\"a b\" ></node>", "<node ID=\"_2\" T=\"a b\" />",
             "<node ID=\"_2\" ID=\"b\"/>",       // a name twice
             "<nodes ID=\"_2\" T=\"a b\"/>",     // a longer name
             "<node ID=\"_2\" T=\"\xC3\xA9\"/>", // a value above ASCII
         })
        documents.push_back(twins(first, other, first));
    // More layouts than are kept, each twice.
    std::string layouts;
    for (int round = 0; round < 2; ++round)
        for (int kind = 0; kind < 6; ++kind)
            layouts += "<k" + std::to_string(kind) + " a=\"" + std::to_string(round) + "\"" +
                       std::string(std::size_t(kind), ' ') + " b=\"x\"/>";
    documents.push_back(std::string(kDeclaration) + "<d>" + layouts + "</d>");

    const char replacements[] = {'<', '>', '&', '"', '\'', '/', '=', ' ', '\n', 'x', ':', '\0'};
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        const DocumentBytes whole = decodeDocument(document);
        const std::string plain = plainPass(whole);
        if (plain != "give way")
            ASSERT_EQ(plain, streamPass(whole));
        expectTheSamePassInPieces(whole, plain);
        // Every byte after the first tag changed, taken out, or the end of the document.
        const std::size_t from = document.find("<", document.find("<d>") + 3) + 1;
        const auto check = [&](const std::string& text) {
            const DocumentBytes bytes = decodeDocument(text);
            const std::string changed = plainPass(bytes);
            if (bytes.utf8()) {
                ASSERT_EQ(piecesPass(bytes, 1, 1), changed) << text;
                ASSERT_EQ(piecesPass(bytes, 3, 2), changed) << text;
            }
            if (changed != "give way")
                ASSERT_EQ(changed, streamPass(bytes)) << text;
        };
        for (std::size_t i = from; i < document.size(); ++i) {
            check(document.substr(0, i));
            check(document.substr(0, i) + document.substr(i + 1));
            for (char c : replacements) {
                std::string text = document;
                text[i] = c;
                check(text);
            }
        }
    }
}

// The pass over a part of a document handed out `piece` bytes at a time.
std::string partPass(std::string_view bytes, const plat::xml::PlainPart& part, std::size_t piece)
{
    Pieces source(bytes, piece);
    PlainReader r(source, piece, part);
    return pass(r);
}

// A document split before tags directly inside its element reads in parts, one after another,
// to the whole's steps; a part that does not end as the whole would read on gives way.
TEST(XmlPlainReader, PartsReadOneAfterAnotherGiveTheStepsOfTheWhole)
{
    const std::string document = "<?xml version=\"1.0\"?>"
                                 "<r a=\"1\">\r\n<e x=\"&amp;\"/>\r\n  <e><t> caf\xC3\xA9 &#233; ]"
                                 "</t></e>\n&lt;]\t\r\n<f/>\r\n</r>\r\n";
    const std::string whole = plainPass(decodeDocument(document));
    ASSERT_TRUE(whole.ends_with("done"));
    const auto without = [](std::string pass) { return pass.substr(0, pass.size() - 4); };
    plat::xml::PlainPart head, middle, tail;
    head.endsInside = middle.endsInside = true;
    head.openAtEnd = middle.openAtEnd = middle.openAtStart = tail.openAtStart = {"r"};
    std::vector<std::size_t> splits;
    for (const char* tag : {"<e x", "<e>", "<f/>", "</r>"})
        splits.push_back(document.find(tag));
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{1} << 16}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        // Each split alone, and all of them.
        for (std::size_t s : splits)
            EXPECT_EQ(without(partPass(std::string_view(document).substr(0, s), head, piece)) +
                          partPass(std::string_view(document).substr(s), tail, piece),
                      whole);
        std::string parts = without(partPass(document.substr(0, splits[0]), head, piece));
        for (std::size_t i = 1; i < splits.size(); ++i)
            parts += without(
                partPass(document.substr(splits[i - 1], splits[i] - splits[i - 1]), middle, piece));
        EXPECT_EQ(parts + partPass(document.substr(splits.back()), tail, piece), whole);
    }
    plat::xml::PlainPart other = middle;
    other.openAtEnd = {"q"};
    const struct {
        std::string bytes;
        const plat::xml::PlainPart& part;
        const char* pass;
    } ends[] = {
        {"<e/>\r\n \t", middle, "+e@1 -e@1 done"},
        {"<e/>", middle, "+e@1 -e@1 done"},
        {"", middle, "done"},
        {"<e>", middle, "give way"},     // another depth
        {"<e/>", other, "give way"},     // other elements open
        {"<e/>]]>", middle, "give way"}, // what character data may not hold
        {"<e/>&bad;", middle, "give way"},
        {"<e/>&amp", middle, "give way"},
        {"<e/>\x01", middle, "give way"},
        {"<e/>\xC3", middle, "give way"},
        {"<e/><", middle, "give way"},
        {"<e/></r>", middle, "give way"}, // the document's element ended
        {"<e/>", tail, "give way"},       // the document's end is not here
    };
    for (const auto& k : ends) {
        SCOPED_TRACE(k.bytes);
        for (std::size_t piece : {1u, 3u, 64u})
            EXPECT_EQ(partPass(k.bytes, k.part, piece), k.pass);
    }
}

} // namespace
