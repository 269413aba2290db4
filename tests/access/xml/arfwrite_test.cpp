// SPDX-License-Identifier: MIT
// Writing XML tree files and design templates through ArfArx: the exact bytes of small documents,
// the escaping of texts, which attributes each node and link carries, the dirty lists, and saves
// that fail without touching the previous file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "access/xml/arfarx.h"
#include "araccess/arf.h"
#include "platform/com/errorinfo.h"
#include "platform/ole/font.h"
#include "platform/text/numbers.h"
#include "platform/text/utf16le.h"
#include "platform/text/windows1252.h"
#include "tests/access/arvfixture.h"
#include "tests/platform/scratch.h"
#include "tools/support/controlfactory.h"

namespace araccess::test {
namespace {

// The tests build a small graph through the control's own interfaces, write it with an ArfArx
// bound to that control, and compare the file in the scratch folder with text assembled by hand.
// ArfWrite holds the binding, the helpers that write and cut up a file, and pairs of functions
// where one sets properties and the other gives the element they should produce. ArfSave adds a
// branch of leaves, so that a failed or finished save can be judged by the file, the folder's
// entries and the branch's child count together. Control and ArfArx are made anew for each test,
// but writes within one test share the ArfArx, which keeps the encoding, version and dirty lists
// from one write to the next.
constexpr std::string_view kCrLf = "\r\n";

// The 16 colours every table of a new scheme starts with, as the file writes them.
const char* const kDefaultScheme[16] = {
    "0x000000", "0xffffff", "0xff0000", "0x00ff00", "0x0000ff", "0xffff00", "0xff00ff", "0x00ffff",
    "0x808080", "0xc0c0c0", "0x800000", "0x008000", "0x000080", "0x808000", "0x800080", "0x008080",
};

// `text` with every byte followed by a zero byte: ASCII as UTF-16LE.
std::string widen(std::string_view text)
{
    // The result holds correct UTF-16LE for ASCII input alone: a byte from 0x80 up would need its
    // code page looked up, not a zero byte put after it.
    std::string out;
    for (char c : text) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

// Fixture that binds a new ArfArx to the test's control. A helper that sets properties has a
// partner giving the expected text, so a value changed in setGlobals or setScheme must be changed
// in globalsBlock or schemeBlock too.
class ArfWrite : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the next lines would use a control that may not exist.
        if (HasFatalFailure())
            return;
        m_arf = plat::com::makeObject<ArfArx>();
        ASSERT_EQ(m_arf->putref_Ar(m_control->dispatch()), S_OK);
    }
    void TearDown() override
    {
        // The ArfArx was given the control's dispatch pointer in SetUp, so it is released before
        // the control goes.
        m_arf = nullptr;
        m_control.reset();
    }

    HRESULT write(const std::string& path, LONG root = 0, LONG flags = 0)
    {
        // A root of 0 stands for the whole tree, and flags of 0 write a plain tree file.
        return m_arf->WriteFile(Bstr::fromUtf8(path), root, flags);
    }
    // Writes the tree (or the subtree of `root`) and answers the file's bytes.
    std::string written(LONG root = 0, LONG flags = 0)
    {
        // Each call writes over t.qmf, so a test that compares two writes must keep the first
        // string. A failed write is reported but doesn't stop the test, and the bytes returned may
        // then be those of an earlier write.
        EXPECT_EQ(write(file("t.qmf"), root, flags), S_OK);
        return contents("t.qmf");
    }
    LinkId linkBetween(NodeId parent, NodeId child) const
    {
        // The call's result is not checked; the answer stays 0 unless the graph stores a link id.
        LinkId l = 0;
        m_control->graph->GetLinkBetween(parent, child, &l);
        return l;
    }
    // Every global property set to a value of its own; `caption` is the painter's caption.
    void setGlobals(const char16_t* caption)
    {
        // Layout settings go to arx and the drawing settings, fonts and caption to painter, which
        // matches the split between layoutprops and the other elements in globalsBlock.
        arbrix::IArX* x = m_control->arx.get();
        arbrix::IArPainterStandard* p = m_control->painter.get();
        x->put_LayoutStyle(arbrix::arClientDefined);
        x->put_LayoutFraction(0.25);
        x->put_LayoutOrientation(30.5);
        x->put_StretchFactor(1.5);
        x->put_LayoutFirstToLast(VARIANT_FALSE);
        // Colours are put with red in the lowest byte but written with red first, so 0xF0E0D0
        // comes out as "0xd0e0f0". Bytes that differ within a colour make a missing swap show up.
        p->put_BackColor(0xF0E0D0);
        p->put_CaptionColor(0x445566);
        p->put_HighlightColor(0x778899);
        p->put_SpotlightColor(0xAABBCC);
        p->put_RootMarkerColor(0x112233);
        p->put_Style(4095);
        p->put_LinkShape(1);
        p->put_QuantityStyle(1);
        p->put_NodeArrangement(1);
        p->put_TextSizeMode(arbrix::arExactlyNChars);
        p->put_ShowNodeArea(VARIANT_TRUE);
        p->put_TextToDisplay(1);
        p->put_NChars(17);
        p->put_MaxChars(40);
        p->put_FillColor(0x010203);
        p->put_ForeColor(0x040506);
        p->put_QuantityColor(0x0A0B0C);
        p->put_LinkColor(0x070809);
        p->put_LinkThickness(3);
        p->put_LinkStyle(arbrix::arDotted);
        p->put_Caption(Bstr(caption));
        // CY counts ten-thousandths, so 90000 is 9 points and is written as "9.0". The numbers
        // after it are weight and charset, then the italic, underline and strikethrough flags.
        FONTDESC textDesc{u"DejaVu Serif", CY{90000}, 400, 0, TRUE, FALSE, FALSE};
        ComPtr<IFontDisp> textFont;
        plat::ole::OleCreateFontIndirect(textDesc, IFontDisp::iid, textFont.putVoid());
        p->putref_Font(textFont.get());
        // 82500 is 8.25 points, which has to come out as "8.3": one decimal, with the half rounded
        // up. The weight of 700 is what gives bold="true", as no separate bold flag is put, and
        // the quotes in the name test escaping inside an attribute.
        FONTDESC captionDesc{u"Liberation \"Sans\"", CY{82500}, 700, 2, FALSE, TRUE, TRUE};
        ComPtr<IFontDisp> captionFont;
        plat::ole::OleCreateFontIndirect(captionDesc, IFontDisp::iid, captionFont.putVoid());
        p->putref_CaptionFont(captionFont.get());
    }
    // The globalprops element setGlobals leaves, indented by `in`; `captionLines` is what stands
    // between the caption's opening and closing tags.
    static std::string globalsBlock(const std::string& in, const std::string& captionLines)
    {
        // Line ends and indentation are part of the comparison. `captionLines` must bring the
        // indentation of the closing caption tag with it, because that tag is added directly after
        // it. Fractions carry six decimals, and the style 4095 appears in hex as 0xfff.
        return in + "<globalprops>\r\n" + in +
               "  <layoutprops style=\"custom\" fraction=\"0.250000\" orientation=\"30.500000\" "
               "stretchfactor=\"1.500000\" firsttolast=\"false\" />\r\n" +
               in +
               "  <paintprops background=\"0xd0e0f0\" captioncolor=\"0x665544\" "
               "highlightcolor=\"0x998877\" spotlightcolor=\"0xccbbaa\" "
               "rootmarkercolor=\"0x332211\" style=\"0xfff\" linkshape=\"alwayslines\" "
               "quantitystyle=\"wafer\" nodearrangement=\"bottom\" textsizemode=\"exactlynchars\" "
               "shownodearea=\"true\" displaytext=\"text2\" nchars=\"17\" maxchars=\"40\" >\r\n" +
               in + "    <textfont>\r\n" + in +
               "      <font name=\"DejaVu Serif\" bold=\"false\" italic=\"true\" "
               "underline=\"false\" strikethrough=\"false\" weight=\"400\" charset=\"0\" "
               "size = \"9.0\" />\r\n" +
               in + "    </textfont>\r\n" + in + "    <captionfont>\r\n" + in +
               "      <font name=\"Liberation &quot;Sans&quot;\" bold=\"true\" italic=\"false\" "
               "underline=\"true\" strikethrough=\"true\" weight=\"700\" charset=\"2\" "
               "size = \"8.3\" />\r\n" +
               in + "    </captionfont>\r\n" + in + "  </paintprops>\r\n" + in +
               "  <defaultprops nodecolor=\"0x030201\" textcolor=\"0x060504\" "
               "quantitycolor=\"0x0c0b0a\" linkcolor=\"0x090807\" linkthickness=\"3\" "
               "linkstyle=\"dotted\" />\r\n" +
               in + "  <caption>\r\n" + captionLines + "</caption>\r\n" + in + "</globalprops>\r\n";
    }
    // Two colours of the scheme put: a system colour and a palette-relative one.
    void setScheme()
    {
        auto scheme = m_arf.as<IArfColorScheme>();
        ASSERT_TRUE(scheme);
        // A system colour is an index with the top bit set, so the writer has to resolve it to
        // real red, green and blue: 10, 36, 106 is 0x0a246a.
        scheme->put_NodeColor(0, 0x80000002); // the active caption's colour, RGB(10, 36, 106)
        // The high byte 0x02 marks the colour as palette-relative and must not reach the file.
        // What remains, 0x123456, is written with its bytes swapped as 0x563412.
        scheme->put_QuantityColor(15, 0x02123456);
    }
    // The colorscheme element setScheme leaves, at `in`.
    static std::string schemeBlock(const std::string& in)
    {
        std::string out = in + "<colorscheme>\r\n";
        // All four tables start from the same 16 defaults, so just the two entries put by
        // setScheme differ: the first node colour and the last quantity colour.
        for (const char* table : {"nodecolors", "linkcolors", "textcolors", "quantitycolors"}) {
            out += in + "  <" + table + ">\r\n";
            for (int i = 0; i < 16; ++i) {
                std::string value = kDefaultScheme[i];
                if (std::string_view(table) == "nodecolors" && i == 0)
                    value = "0x0a246a";
                if (std::string_view(table) == "quantitycolors" && i == 15)
                    value = "0x563412";
                // The closing tag stands on the same line as the value, after the indentation, so
                // the file has spaces between the colour and </color> but no line break.
                out += in + "    <color>" + value + in + "    </color>\r\n";
            }
            out += in + "  </" + table + ">\r\n";
        }
        return out + in + "</colorscheme>\r\n";
    }
    // The value of the first attribute `name` in `text`, or nullopt.
    static std::optional<std::string> attribute(const std::string& text, const std::string& name)
    {
        // The leading space and the "=" keep a search for text from matching tooltiptext, text2 or
        // textcolor.
        const std::string open = " " + name + "=\"";
        const std::size_t at = text.find(open);
        if (at == std::string::npos)
            return std::nullopt;
        const std::size_t from = at + open.size();
        // The value ends at a quote followed by a space. A quote inside a value is written as
        // &quot;, so it can't end the value early, but the attribute must have a space after it,
        // as the writer leaves before "/>".
        return text.substr(from, text.find("\" ", from) - from);
    }
    // The lines of `text` that hold `what`, without their line ends.
    static std::vector<std::string> linesWith(const std::string& text, std::string_view what)
    {
        std::vector<std::string> out;
        std::size_t from = 0;
        while (from < text.size()) {
            // A last line without CR LF still counts: end becomes the text's size, and the step
            // below then moves past it and ends the loop.
            std::size_t end = text.find(kCrLf, from);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(from, end - from);
            if (line.find(what) != std::string::npos)
                out.push_back(line);
            from = end + kCrLf.size();
        }
        return out;
    }
    // The quotes belong to the result. Searching for a node by this string therefore can't hit a
    // longer id, as "_2" without its closing quote would also match "_21".
    static std::string id(NodeId n) { return "\"_" + plat::text::formatLong(n) + "\""; }

    ComPtr<ArfArx> m_arf;
};

// A one-node tree with every header text, global property and node attribute set.
TEST_F(ArfWrite, WritesAOneNodeTreeByteForByte)
{
    setGlobals(u"Hello");
    setScheme();
    m_arf->put_Title(Bstr(u"T & T"));
    m_arf->put_Description(Bstr(u""));
    m_arf->put_Author(Bstr(u"Ann"));
    m_arf->put_Date(Bstr(u"2026-12-12"));
    m_arf->put_BaseContentURL(Bstr(u"http://h/?a=1&b=2"));
    m_arf->put_BaseImageURL(Bstr(u""));
    // The header shows this number as it stood before the write, which is why the expected text
    // has ndirtyelements="7" although no node here was marked by client data of that value.
    m_arf->put_DirtyElementsCount(7);
    ComPtr<arbrix::IArImages> images;
    m_control->data->get_Images(images.put());
    for (const char16_t* key : {u"folder", u"photo"})
        images->Add(Variant(picture().get()), Variant(key));
    arbrix::IArDataStandard* d = m_control->data.get();
    const NodeId r = root();
    // The node's values are chosen so that each leaves its own trace: the text and the tag need
    // escaping, the colours show the byte swap, and the icon and thumbnail must come out as the
    // image keys added above. The tag is written as contenturl.
    d->put_Text(r, Bstr(u"Root <1>"));
    d->put_FillColor(r, 0x00FF00);
    d->put_TextColor(r, 0x0000FF);
    d->put_ToolTipText(r, Bstr(u"tip"));
    d->put_QuantityValue(r, 0.625);
    d->put_QuantityColor(r, 0xFF0000);
    d->put_Text2(r, Bstr(u"second"));
    d->put_Tag(r, Bstr(u"http://h/p?x=1&y=2"));
    d->put_Icon(r, Variant(u"folder"));
    d->put_Thumbnail(r, Variant(u"photo"));
    d->put_ClientNodeData(r, Variant(LONG(16)));

    // Spaces follow the declaration before its line end. The empty base image URL keeps its tags,
    // with the indentation of the text (6) and of the closing tag (4) making 10 spaces, while the
    // empty description gives no element at all.
    const std::string expected =
        std::string("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>         \r\n") +
        "<arbrix>\r\n"
        "  <header>\r\n"
        "    <title>\r\n      T &amp; T\r\n    </title>\r\n"
        "    <author>\r\n      Ann\r\n    </author>\r\n"
        "    <version>\r\n      2.1\r\n    </version>\r\n"
        "    <date>\r\n      2026-12-12\r\n    </date>\r\n"
        "    <basecontenturl>\r\n      http://h/?a=1&amp;b=2\r\n    </basecontenturl>\r\n"
        "    <baseimageurl>\r\n          </baseimageurl>\r\n"
        "    <summary>\r\n"
        "      <structureinfo nodecount=\"1\" linkcount=\"0\" ndirtyelements=\"7\" />\r\n"
        "    </summary>\r\n"
        "  </header>\r\n" +
        globalsBlock("  ", "      Hello\r\n    ") + "  <root>\r\n    <node id = " + id(r) +
        " text=\"Root &lt;1&gt;\" nodecolor=\"0x00ff00\" textcolor=\"0xff0000\" "
        "tooltiptext=\"tip\" quantity=\"0.625000\" quantitycolor=\"0x0000ff\" "
        "text2=\"second\" contenturl=\"http://h/p?x=1&amp;y=2\" icon=\"folder\" "
        "thumbnail=\"photo\" clientnodedata=\"16\" />\r\n"
        "  </root>\r\n" +
        schemeBlock("  ") + "</arbrix>\r\n";
    const std::string text = written();
    EXPECT_EQ(text, expected);
    // The declaration has 43 characters and 9 spaces follow, so the first line end is at offset
    // 52.
    EXPECT_EQ(text.find(kCrLf), 52u);
    // When the comparison above fails, this count tells whether lines are missing or added, or
    // whether the difference lies within a line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              std::count(expected.begin(), expected.end(), '\n'));

    // The test put neither of these, so the values read here are the ones the write itself filled
    // in.
    Bstr version, encoding;
    m_arf->get_Version(&version);
    m_arf->get_CharEncoding(&encoding);
    EXPECT_EQ(version.toUtf8(), "2.1");
    EXPECT_EQ(encoding.toUtf8(), "iso-8859-1");
}

// The title and the child node are set so that the exact comparison proves a template leaves out
// the header, the nodes and the links, and holds just the global properties and the colour scheme.
TEST_F(ArfWrite, WritesADesignTemplateByteForByte)
{
    setGlobals(u"");
    setScheme();
    m_arf->put_Title(Bstr(u"not in a template"));
    addChild(root(), u"nor a node");
    // The empty caption becomes 10 spaces, 6 for its text line and 4 before the closing tag, with
    // no line break between them.
    const std::string expected = "<?xml version=\"1.0\"?>" + std::string(35, ' ') + "\r\n" +
                                 "<designtemplate>\r\n" + globalsBlock("  ", std::string(10, ' ')) +
                                 schemeBlock("  ") + "</designtemplate>\r\n";
    const std::string text = written(0, arfWriteTemplate);
    EXPECT_EQ(text, expected);
    // The declaration without an encoding has 21 characters, and 35 spaces bring the line end to
    // offset 56.
    EXPECT_EQ(text.find(kCrLf), 56u);
    Bstr version;
    m_arf->get_Version(&version);
    EXPECT_EQ(version.toUtf8(), "") << "only a tree write fills in the version";
}

// An external node is an element wrapped around the ordinary node element. The test checks its
// place and depth below the root and as the write root, then which attributes its flags produce.
TEST_F(ArfWrite, WritesExternalNodesAroundTheirNode)
{
    const NodeId r = root();
    m_control->data->put_Text(r, Bstr(u"Top"));
    ComPtr<arbrix::IArSurrogateNodes> surrogates;
    m_control->arx->get_SurrogateNodes(surrogates.put());
    const NodeId leaf = addChild(r, u"Leaf");
    // The URL is escaped like any other text.
    ASSERT_EQ(surrogates->Add(leaf, Bstr(u"http://h/a?x=1&y=\"2\""), 0x12, Variant::missing()),
              S_OK);
    const std::string node = "<node id = " + id(leaf) + " text=\"Leaf\" quantity=\"0.000000\" />";
    // The flags 0x12 split into 0x02, which gives show="embed", and 0x10, which gives
    // actuate="manual".
    const std::string element =
        "<externalnode xml:link=\"simple\" href=\"http://h/a?x=1&amp;y=&quot;2&quot;\" "
        "show=\"embed\" actuate=\"manual\" >\r\n";
    std::string text = written();
    // Matching one string across several lines also proves the order: the wrapper closes before
    // the link from the parent, and the link is the last thing before the colour scheme.
    EXPECT_NE(text.find("  " + element + "    " + node +
                        "\r\n  </externalnode>\r\n  <link parentref = " + id(r) +
                        " childref = " + id(leaf) + " />\r\n  <colorscheme>"),
              std::string::npos)
        << text;
    // The write root wraps it in the root container, one level deeper.
    text = written(leaf);
    // No link stands between the root container and the colour scheme, since the leaf has no
    // children and the link from its parent lies outside the written subtree.
    EXPECT_NE(text.find("  <root>\r\n    " + element + "      " + node +
                        "\r\n    </externalnode>\r\n  </root>\r\n  <colorscheme>"),
              std::string::npos)
        << text;

    // Which flag names the show and actuate values when several are set.
    struct Case {
        // The show values come from the low bits, where 0x02 wins over 0x04 and 0x04 over 0x01:
        // 0x05 gives replace and 0x07 gives embed. For actuate, 0x10 wins over 0x20, so 0x31 gives
        // new and manual. With no bit set in a group, its attribute is left out.
        LONG flags;
        const char* attributes;
    } cases[] = {
        {0x00, ""},
        {0x01, "show=\"new\" "},
        {0x05, "show=\"replace\" "},
        {0x07, "show=\"embed\" "},
        {0x20, "actuate=\"auto\" "},
        {0x31, "show=\"new\" actuate=\"manual\" "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        surrogates->put_ExternalFlags(leaf, c.flags);
        EXPECT_EQ(linesWith(written(), "<externalnode"),
                  std::vector<std::string>{"  <externalnode xml:link=\"simple\" "
                                           "href=\"http://h/a?x=1&amp;y=&quot;2&quot;\" " +
                                           std::string(c.attributes) + ">"});
    }
}

// A line break turns into the text "&crlf", whose ampersand is then escaped like any other, giving
// "&amp;crlf". CR LF counts as one break, and a lone CR or LF as one each, so CR CR LF gives two.
TEST_F(ArfWrite, EscapesTextsForEachCharset)
{
    struct Case {
        const char* name;
        const char16_t* encoding;
        std::u16string text;
        // The expected bytes depend on the charset. With no name put, characters of Windows-1252
        // are single bytes, others become decimal references, and a surrogate pair makes one
        // reference (U+1F600 is 128512). Control characters other than tab and line breaks become
        // "?", as do U+FFFE and U+FFFF. UTF-8 holds the characters themselves.
        std::string written;
    } cases[] = {
        {"CR LF", nullptr, u"a\r\nb", "a&amp;crlfb"},
        {"markup characters", nullptr, u"\"<&'>", "&quot;&lt;&amp;&apos;&gt;"},
        {"lone LF", nullptr, u"a\nb", "a&amp;crlfb"},
        {"lone CR keeps the next character", nullptr, u"a\rb\r", "a&amp;crlfb&amp;crlf"},
        {"CR CR LF", nullptr, u"a\r\r\nb", "a&amp;crlf&amp;crlfb"},
        {"controls", nullptr, u"x\x01y\tz\x1f", "x?y&#9;z?"},
        {"Windows-1252", nullptr, u"\u00e9\u20ac\u0152", "\xE9\x80\x8C"},
        {"outside Windows-1252", nullptr, u"\u03a9\U0001F600", "&#937;&#128512;"},
        {"C1 controls", nullptr, u"\u0081", "&#129;"},
        {"not characters in XML", nullptr, u"a\uFFFEb\uFFFF", "a?b?"},
        {"UTF-8", u"UTF-8", u"\u00e9\u20ac\U0001F600&",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80&amp;"},
    };
    const NodeId r = root();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The encoding is put anew for each case, because a write leaves the name it used in the
        // ArfArx. A null string asks for the default.
        m_arf->put_CharEncoding(c.encoding ? Bstr(c.encoding) : Bstr());
        m_control->data->put_Text(r, Bstr(c.text));
        EXPECT_EQ(attribute(written(), "text"), c.written);
    }
    // A template declares no encoding, so it stays plain ASCII.
    m_arf->put_CharEncoding(Bstr(u"iso-8859-1"));
    // The tree file writes é as the single byte 0xE9, but the template must use the reference
    // &#233; even with the same encoding name put.
    m_control->painter->put_Caption(Bstr(u"caf\u00e9 \u03a9"));
    EXPECT_NE(written(0, arfWriteTemplate).find("      caf&#233; &#937;\r\n    </caption>"),
              std::string::npos);
}

// The whole file is checked by turning a second, 8-bit write of the same tree into the text that
// UTF-16 should hold, so the two writers can't drift apart in layout.
TEST_F(ArfWrite, WritesUtf16WithAByteOrderMark)
{
    const NodeId r = root();
    m_control->data->put_Text(r, Bstr(u"Root \u03a9\U0001F600"));
    addChild(r, u"caf\u00e9");
    m_arf->put_CharEncoding(Bstr(u"utf-16"));
    const std::string wide = written();
    ASSERT_TRUE(wide.starts_with(
        "\xFF\xFE" +
        widen("<?xml version=\"1.0\" encoding=\"utf-16\"?>         \r\n<arbrix>\r\n")));
    Bstr encoding;
    m_arf->get_CharEncoding(&encoding);
    EXPECT_EQ(encoding.toUtf8(), "utf-16");

    // The same document as 8-bit text, but for the declaration and the characters the code page
    // lacks, which UTF-16 holds as they are.
    m_arf->put_CharEncoding(Bstr(u"iso-8859-1"));
    // The 8-bit bytes are decoded as Windows-1252, which brings é back as one character. Ω and the
    // emoji are still references at this point and are replaced below.
    std::u16string narrow = plat::text::ansiToUtf16(written());
    auto replace = [&](std::u16string_view from, std::u16string_view to) {
        const std::size_t at = narrow.find(from);
        // The assertion leaves the lambda, not the test, so a missing piece also shows up in the
        // final comparison. Just the first match is replaced, which is enough as each piece occurs
        // once.
        ASSERT_NE(at, std::u16string::npos);
        narrow.replace(at, from.size(), to);
    };
    replace(u"iso-8859-1", u"utf-16");
    replace(u"&#937;&#128512;", u"\u03a9\U0001F600");
    const plat::text::Utf16leText decoded = plat::text::decodeUtf16le(wide);
    EXPECT_TRUE(decoded.hadBom);
    EXPECT_EQ(decoded.text, narrow);
}

// A node's own colours and a link's own colour, style and thickness are written; what follows
// the global default is left out, but the quantity always stands.
TEST_F(ArfWrite, LeavesOutWhatFollowsTheGlobals)
{
    arbrix::IArDataStandard* d = m_control->data.get();
    const NodeId r = root();
    m_control->data->put_Text(r, Bstr(u"R"));
    const NodeId global = addChild(r, u"G");
    const NodeId own = addChild(r, u"O");
    d->put_FillColor(own, 0x0000FF);
    d->put_TextColor(own, 0x00FF00);
    d->put_QuantityColor(own, 0xFF0000);
    // The link's own values are put on the link to `own`, so the link to `global` shows what a
    // link without any looks like: the two ids and nothing more.
    const LinkId ownLink = linkBetween(r, own);
    d->put_LinkColor(ownLink, 0x0000FF);
    d->put_LinkStyle(ownLink, arbrix::arDotted);
    d->put_LinkThickness(ownLink, 5);
    const std::string text = written();
    // The quantity was never put on this node, yet it is written as 0.000000.
    EXPECT_EQ(linesWith(text, "<node id = " + id(global)),
              std::vector<std::string>{"  <node id = " + id(global) +
                                       " text=\"G\" quantity=\"0.000000\" />"});
    EXPECT_EQ(linesWith(text, "<node id = " + id(own)),
              std::vector<std::string>{"  <node id = " + id(own) +
                                       " text=\"O\" nodecolor=\"0xff0000\" textcolor=\"0x00ff00\" "
                                       "quantity=\"0.000000\" quantitycolor=\"0x0000ff\" />"});
    EXPECT_EQ(linesWith(text, "<link "),
              (std::vector<std::string>{
                  "  <link parentref = " + id(r) + " childref = " + id(global) + " />",
                  "  <link parentref = " + id(r) + " childref = " + id(own) +
                      " linkcolor=\"0xff0000\" linkstyle=\"dotted\" linkthickness=\"5\" />"}));
}

// Breadth first, each node once, each link from each parent in child order; only the write
// root's subtree.
TEST_F(ArfWrite, WritesANodeWithTwoParentsOnce)
{
    // The graph is a diamond with a tail: r leads to a and b, both lead to shared, and shared
    // leads to under. That makes 5 nodes and 5 links, one link more than a tree of 5 nodes has.
    const NodeId r = root();
    const NodeId a = addChild(r, u"a");
    const NodeId b = addChild(r, u"b");
    const NodeId shared = addChild(a, u"s");
    LinkId second = 0;
    ASSERT_EQ(m_control->graph->AddLink(b, shared, &second), S_OK);
    const NodeId under = addChild(shared, u"u");
    // Cuts from the first quote up to the next space, so each entry keeps both quotes and can be
    // compared with id().
    auto nodeIds = [&](const std::string& text) {
        std::vector<std::string> ids;
        for (const std::string& line : linesWith(text, "<node id = "))
            ids.push_back(
                line.substr(line.find('"'), line.find(' ', line.find('"')) - line.find('"')));
        return ids;
    };
    auto link = [&](NodeId parent, NodeId child) {
        return "  <link parentref = " + id(parent) + " childref = " + id(child) + " />";
    };
    // Nodes and links are collected separately, so the order is checked within each kind and not
    // how the two are interleaved.
    std::string text = written();
    EXPECT_EQ(nodeIds(text),
              (std::vector<std::string>{id(r), id(a), id(b), id(shared), id(under)}));
    EXPECT_EQ(linesWith(text, "<link "),
              (std::vector<std::string>{link(r, a), link(r, b), link(a, shared), link(b, shared),
                                        link(shared, under)}));
    EXPECT_NE(text.find("<structureinfo nodecount=\"5\" linkcount=\"5\" "), std::string::npos);

    // From b, the node shared is still reached, but the link from a is left out because a is not
    // in the subtree.
    text = written(b);
    EXPECT_EQ(nodeIds(text), (std::vector<std::string>{id(b), id(shared), id(under)}));
    EXPECT_EQ(linesWith(text, "<link "),
              (std::vector<std::string>{link(b, shared), link(shared, under)}));
    EXPECT_NE(text.find("<structureinfo nodecount=\"5\" linkcount=\"5\" "), std::string::npos)
        << "the counts are the whole graph's";
}

// A tree write reads the client data of nodes and links and keeps the ids it finds dirty. Here 1
// and the string "3" mark a node and 2 marks a link, while 16 does not, nor does a node without
// data.
TEST_F(ArfWrite, FillsTheDirtyListsFromClientData)
{
    arbrix::IArDataStandard* d = m_control->data.get();
    const NodeId r = root();
    const NodeId one = addChild(r, u"1");
    const NodeId three = addChild(r, u"3");
    const NodeId sixteen = addChild(r, u"16");
    d->put_ClientNodeData(one, Variant(LONG(1)));
    d->put_ClientNodeData(three, Variant(u"3"));
    d->put_ClientNodeData(sixteen, Variant(LONG(16)));
    const LinkId two = linkBetween(r, sixteen);
    d->put_ClientLinkData(two, Variant(LONG(2)));
    // The counts asked of the ArfArx are those of the dirty lists, not of the graph, which has 4
    // nodes and 3 links here. The total of 3 is 2 nodes plus 1 link.
    auto expectDirty = [&] {
        LONG nodes = 0, links = 0, count = 0;
        m_arf->get_NodeCount(&nodes);
        m_arf->get_LinkCount(&links);
        m_arf->get_DirtyElementsCount(&count);
        EXPECT_EQ(nodes, 2);
        EXPECT_EQ(links, 1);
        EXPECT_EQ(count, 3);
        EXPECT_EQ(m_arf->state().dirtyNodes, (std::vector<NodeId>{one, three}));
        EXPECT_EQ(m_arf->state().dirtyLinks, std::vector<LinkId>{two});
    };
    // The header still says 0, since the count written is the one from before this write's own
    // lists were filled.
    const std::string first = written();
    EXPECT_NE(first.find("ndirtyelements=\"0\""), std::string::npos);
    EXPECT_EQ(attribute(first, "clientlinkdata"), "2");
    expectDirty();
    // A template write must leave the lists of the last tree write as they are.
    written(0, arfWriteTemplate);
    expectDirty();
    // The next tree file carries the count of the write before it.
    EXPECT_NE(written().find("ndirtyelements=\"3\""), std::string::npos);
    expectDirty();
}

// Adds a branch with 30 leaves to the tree, so a test can tell from its child count whether
// arfRemoveSubtree took effect.
class ArfSave : public ArfWrite {
protected:
    void SetUp() override
    {
        ArfWrite::SetUp();
        m_branch = addBranchOfLeaves(30);
    }
    LONG branchChildren() const { return childCount(m_branch); }

    NodeId m_branch = 0;
};

TEST_F(ArfSave, FailuresKeepThePreviousFileAndTheTree)
{
    const std::string previous = "previous contents\r\n";
    qmtest::ScratchDir::write(m_scratch.path() / "t.qmf", previous);
    std::filesystem::create_directory(file("folder"));
    // Taken once the old file and the folder are in place, so a leftover temporary file would show
    // as an extra entry.
    const std::set<std::string> before = qmtest::ScratchDir::entries(m_scratch.path());
    NodeId child = 0;
    // The graph's own error for an unknown node is recorded here, as the write is expected to hand
    // back that same code.
    const HRESULT missingNode = m_control->graph->get_FirstChild(99999, &child);
    ASSERT_TRUE(FAILED(missingNode));
    // Each case asks for the subtree's removal, so the child count below proves that a failed save
    // removes nothing. An empty description means that the error text is not checked.
    struct Case {
        const char* name;
        std::string path;
        NodeId root;
        bool bound;
        std::optional<rlim_t> sizeLimit;
        HRESULT result;
        std::string description;
        const char16_t* encoding = nullptr;
    } cases[] = {
        {"missing folder",
         file("missing/t.qmf"),
         m_branch,
         true,
         {},
         HRESULT(0x80070002),
         "No such file or directory"},
        {"a folder as target",
         file("folder"),
         m_branch,
         true,
         {},
         HRESULT(0x8007001F),
         "Is a directory"},
        {"a write that fails", file("t.qmf"), m_branch, true, rlim_t(200), HRESULT(0x8007001F),
         "File too large"},
        {"a failing call of the control", file("t.qmf"), 99999, true, {}, missingNode, ""},
        {"empty path", "", m_branch, true, {}, E_INVALIDARG, ""},
        {"an encoding name no reader takes",
         file("t.qmf"),
         m_branch,
         true,
         {},
         E_INVALIDARG,
         "",
         u"utf-8\"?><x"},
        {"no control",
         file("t.qmf"),
         m_branch,
         false,
         {},
         HRESULT(0x80040080),
         "Arbrix is not set."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new ArfArx per case keeps an encoding or a binding from one case out of the next, and
        // lets the last case run with no control set.
        ComPtr<ArfArx> arf = plat::com::makeObject<ArfArx>();
        if (c.bound)
            arf->putref_Ar(m_control->dispatch());
        if (c.encoding)
            arf->put_CharEncoding(Bstr(c.encoding));
        HRESULT h;
        {
            // The limit lives in this inner block, so it covers the write alone and is gone before
            // the checks and the next case. The 200 bytes are less than the header and properties
            // need.
            std::optional<qmtest::FileSizeLimit> limit;
            if (c.sizeLimit)
                limit.emplace(*c.sizeLimit);
            h = arf->WriteFile(Bstr::fromUtf8(c.path), c.root, arfRemoveSubtree);
        }
        EXPECT_EQ(h, c.result);
        // The error is taken even when the case names no description, so that it can't be mistaken
        // for the next case's.
        RaisedError e = takeError();
        if (!c.description.empty()) {
            EXPECT_EQ(e.description, c.description);
            EXPECT_EQ(e.source, "ArAccessArx.ArfArx.1");
        }
        EXPECT_EQ(contents("t.qmf"), previous);
        EXPECT_EQ(qmtest::ScratchDir::entries(m_scratch.path()), before);
        EXPECT_EQ(branchChildren(), 30);
    }
}

// A tree larger than the pieces the file is written in stops at the first failed write.
TEST_F(ArfSave, AWriteFailingHalfWayKeepsThePreviousFile)
{
    // The leaf text has 48 characters, so 12000 leaves need 576000 bytes for their texts alone.
    // That is more than the 524288 of the limit below, and the failure comes after much of the
    // file has been written.
    for (int i = 0; i < 12000; ++i)
        addChild(m_branch, u"A leaf with a text long enough to need some room");
    const std::string previous = "previous contents\r\n";
    qmtest::ScratchDir::write(m_scratch.path() / "t.qmf", previous);
    const std::set<std::string> before = qmtest::ScratchDir::entries(m_scratch.path());
    HRESULT h;
    {
        qmtest::FileSizeLimit limit(512 * 1024);
        h = write(file("t.qmf"), m_branch, arfRemoveSubtree);
    }
    EXPECT_EQ(h, HRESULT(0x8007001F));
    EXPECT_EQ(takeError().description, "File too large");
    EXPECT_EQ(contents("t.qmf"), previous);
    EXPECT_EQ(qmtest::ScratchDir::entries(m_scratch.path()), before);
    // The 30 leaves of the fixture and the 12000 added here are all still there, as removal must
    // wait for a complete file.
    EXPECT_EQ(branchChildren(), 12030);
}

// The two writes that must remove nothing come first, because the last one empties the branch and
// no later check could tell the difference.
TEST_F(ArfSave, RemovesTheSubtreeOnlyOnceTheFileIsInPlace)
{
    ASSERT_EQ(write(file("whole.qmf"), 0, arfRemoveSubtree), S_OK);
    EXPECT_EQ(branchChildren(), 30) << "the whole tree is never emptied";
    ASSERT_EQ(write(file("template.qmf"), m_branch, arfRemoveSubtree | arfWriteTemplate), S_OK);
    EXPECT_EQ(branchChildren(), 30) << "a template holds no nodes to remove";

    ASSERT_EQ(write(file("branch.qmf"), m_branch, arfRemoveSubtree), S_OK);
    EXPECT_EQ(branchChildren(), 0);
    const std::string text = contents("branch.qmf");
    // The branch node and its 30 leaves make 31 nodes. The 30 links are those to the leaves; the
    // link from the branch's own parent is not written.
    EXPECT_EQ(linesWith(text, "<node id = ").size(), 31u);
    EXPECT_EQ(linesWith(text, "<link ").size(), 30u);
}

} // namespace
} // namespace araccess::test
