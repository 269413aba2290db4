// SPDX-License-Identifier: MIT
// Reading XML tree files and design templates into a real control: what a bad file reports and
// leaves behind, and the parts of a good file a round trip does not reach.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/xml/arfarx.h"
#include "access/xml/arfreader.h"
#include "tests/access/arvfixture.h"

namespace araccess::test {
namespace {

// Writes XML text to a scratch file, has an ArfArx object read it into a real control, and
// compares the result, the error object, the events raised and the resulting tree. SetUp binds the
// object to the control and connects an event sink that turns each error or image event into a
// line of m_events and answers as m_continue and m_loadImages say. Tests set these switches before
// calling readBytes. Colours in a file are written red, green, blue, while the control keeps red
// in the low byte, so expected colour values look reversed.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>         \r\n";

// A tree file around `body` (the nodes, links and external nodes), with a header and globals.
std::string treeFile(const std::string& body, const std::string& header = "<title>T</title>",
                     const std::string& globals = "<caption>From file</caption>")
{
    // The root node is written twice with the same id, once inside <root> and once among the
    // nodes, and the reader does not report that as a duplicate. Bodies can link to it as _1. The
    // default caption "From file" lets a test see whether the globals were applied.
    return std::string(kDeclaration) + "<arbrix>\r\n<header>" + header + "</header>\r\n" +
           "<globalprops>" + globals + "</globalprops>\r\n" +
           "<root><node id = \"_1\" text=\"R\" /></root>\r\n<node id = \"_1\" text=\"R\" />\r\n" +
           body + "</arbrix>\r\n";
}

// Holds one control and one reader object for a test. BadInput also calls TearDown and SetUp by
// hand, so both have to work repeatedly on the same fixture.
class ArfReadTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Needed for the repeated SetUp calls within one test, where the vector would otherwise
        // still hold the events of the previous case.
        m_events.clear();
        m_control.emplace();
        ASSERT_TRUE(m_control->ok());
        m_access = plat::com::makeObject<ArfArx>();
        // Binds the reader to the control; without this ReadURL fails with "Arbrix is not set."
        ASSERT_EQ(m_access->putref_Ar(m_control->dispatch()), S_OK);
        m_sink = plat::com::makeObject<plat::com::EventSink>(
            kArfArxEventsTable,
            [this](const plat::com::DispEntry& e, std::span<Variant* const> args) {
                if (e.dispid == dispidErrorReading) {
                    // Recorded as the number in hexadecimal, the element's name and the text,
                    // joined by bars, for example "2009|x|Invalid child element 'x'  found under
                    // 'header'".
                    m_events.push_back(plat::text::formatHex(args[0]->lVal) + "|" +
                                       args[1]->bstrVal.toUtf8() + "|" + args[2]->bstrVal.toUtf8());
                    // The argument is passed by reference, so it carries the preset value in and
                    // the host's answer out. The preset has to be looked at before the answer
                    // overwrites it.
                    EXPECT_EQ(*args[4]->pboolVal, VARIANT_FALSE) << "continue is preset false";
                    *args[4]->pboolVal = m_continue ? VARIANT_TRUE : VARIANT_FALSE;
                } else if (e.dispid == dispidLoadArImage) {
                    const Variant& key = *args[0]->pvarVal;
                    m_events.push_back("image|" + key.bstrVal.toUtf8());
                    if (m_loadImages) {
                        ComPtr<arbrix::IArImages> images;
                        m_control->data->get_Images(images.put());
                        // The picture must be in the control's collection under the requested key
                        // before the handler answers true, since that answer tells the reader that
                        // the key can be used.
                        images->Add(Variant(picture().get()), key);
                        *args[1]->pboolVal = VARIANT_TRUE;
                    }
                }
                return S_OK;
            });
        ComPtr<IConnectionPoint> point;
        ASSERT_EQ(m_access->FindConnectionPoint(IID_IArfArxEvents, point.put()), S_OK);
        DWORD cookie = 0;
        // The cookie is not kept, because the connection is never taken down by itself; it ends
        // when the access object is released.
        ASSERT_EQ(point->Advise(m_sink->identity(), &cookie), S_OK);
    }
    void TearDown() override
    {
        // The access object goes first, while the control it is bound to and the sink it calls
        // still exist.
        m_access = nullptr;
        m_sink = nullptr;
        m_control.reset();
    }

    // Root 0 and flags 0 ask for the plain case, in which the file's tree replaces the control's.
    // The file is rewritten on each call, so a test can read several inputs in a row.
    HRESULT readBytes(const std::string& bytes, NodeId root = 0, LONG flags = 0)
    {
        qmtest::ScratchDir::write(m_scratch.path() / "in.qmf", bytes);
        return m_access->ReadURL(Bstr::fromUtf8(path("in.qmf")), root, flags);
    }
    std::string path(const std::string& name) const { return (m_scratch.path() / name).string(); }
    NodeId root() const
    {
        NodeId r = 0;
        m_control->graph->get_Root(&r);
        return r;
    }
    // Adds a node under `parent` and gives it a text. The edit stays uncommitted, so callers
    // finish with CommitEdits before they read a file.
    NodeId child(NodeId parent, const char16_t* text)
    {
        NodeId n = 0;
        EXPECT_EQ(m_control->graph->AddChild(parent, Variant(), &n), S_OK);
        m_control->data->put_Text(n, Bstr(text));
        return n;
    }
    std::string text(AccessText field)
    {
        Bstr b;
        m_access->state().frame.getText(field, &b);
        return b.toUtf8();
    }
    OLE_COLOR schemeColour(LONG index)
    {
        auto scheme = ComPtr<ArfArx>(m_access).as<IArfColorScheme>();
        // An odd start value, so that a getter that fails or does not write cannot be taken for a
        // colour.
        OLE_COLOR c = 0xDEADBEEF;
        scheme->get_NodeColor(index, &c);
        return c;
    }

    qmtest::ScratchDir m_scratch;
    // Optional so that SetUp can build a fresh control in place and TearDown can destroy it at a
    // chosen moment.
    std::optional<qmtest::TestControl> m_control;
    ComPtr<ArfArx> m_access;
    ComPtr<plat::com::EventSink> m_sink;
    std::vector<std::string> m_events;
    // The answer given to error events: whether the reader is told to continue. False is also what
    // the reader presets.
    bool m_continue = false;
    // When false, the sink still records the request but adds no picture and leaves the answer as
    // it came.
    bool m_loadImages = true;
};

// Each bad input: what ReadURL answers, the error information, the events and the tree after.
TEST_F(ArfReadTest, BadInput)
{
    struct Case {
        const char* name;
        std::string bytes; // empty: no file at the path
        HRESULT result;
        const char* description; // "" when no error information is expected
        std::vector<std::string> events;
        // The root's text, then one parent>child entry for each link. "Old;Old>Kid" means that the
        // file was refused before the tree was touched. "<null>", a lone root without text, means
        // that the old tree was already gone when a required element proved to be missing.
        const char* shape; // the tree afterwards (before: "Old" with a child "Kid")
        bool continues = false;
        // Level 1 silences the report of a bad attribute value and level 2 that of a duplicate id.
        // The tree comes out the same as with the report; only the event is gone.
        LONG warningLevel = 0;
        bool bound = true;
        LONG flags = 0;
    };
    // The smallest good file with one child. The case that asks to keep the globals cuts the
    // <globalprops> element out of it, adding 14 for the length of its closing tag.
    const std::string fine = treeFile("<node id = \"_2\" text=\"A\" />\r\n"
                                      "<link parentref = \"_1\" childref = \"_2\" />\r\n");
    // The first node to use an id keeps it. The link to _2 therefore reaches A, and B is left out
    // without being counted as an orphan as well.
    const std::string duplicate = treeFile("<node id = \"_2\" text=\"A\" />\r\n"
                                           "<node id = \"_2\" text=\"B\" />\r\n"
                                           "<link parentref = \"_1\" childref = \"_2\" />\r\n");
    const char* duplicateEvent =
        "2004|node|Duplicate ID attribute: ID = '_2' in the element 'node'";
    const Case cases[] = {
        {"ill-formed",
         std::string(kDeclaration) + "<arbrix>\r\n  <header>\r\n</arbrix>\r\n",
         DISP_E_EXCEPTION,
         "\"XML syntax Error on line 4 at position 10. May be incorrect HTML character-entity "
         "sequence.",
         {},
         "Old;Old>Kid"},
        {"empty file",
         "",
         DISP_E_EXCEPTION,
         "\"XML syntax Error on line 1 at position 1. May be incorrect HTML character-entity "
         "sequence.",
         {},
         "Old;Old>Kid"},
        {"root map",
         std::string(kDeclaration) + "<map><header/></map>",
         hr(0x80042001),
         "ARF Error: Root element is not 'arbrix' but is 'map'",
         {},
         "Old;Old>Kid"},
        {"template without its flag",
         std::string(kDeclaration) + "<designtemplate><globalprops/></designtemplate>",
         hr(0x80042001),
         "ARF Error: Root element is not 'arbrix' but is 'designtemplate'",
         {},
         "Old;Old>Kid"},
        {"unbound", fine, hr(0x80040080), "Arbrix is not set.", {}, "Old;Old>Kid", false, 0, false},
        {"missing path", "-", hr(0x8004009A), "The object was not found.", {}, "Old;Old>Kid"},
        {"no header",
         std::string(kDeclaration) + "<arbrix><globalprops/><root/></arbrix>",
         hr(0x80042001),
         "Could not find required element 'header'",
         {},
         "<null>"},
        {"two headers",
         std::string(kDeclaration) + "<arbrix><header/><root><header/></root></arbrix>",
         hr(0x80042002),
         "Could not find required element 'header'",
         {},
         "<null>"},
        {"empty document element",
         std::string(kDeclaration) + "<arbrix/>",
         hr(0x80042001),
         "Could not find required element 'root'",
         {},
         "<null>"},
        {"duplicate id", duplicate, S_OK, "", {duplicateEvent}, "R;R>A"},
        {"duplicate id, continued", duplicate, S_OK, "", {duplicateEvent}, "R;R>A", true},
        {"duplicate id at level 2", duplicate, S_OK, "", {}, "R;R>A", false, 2},
        {"unknown ref",
         treeFile("<node id = \"_2\" text=\"A\" />\r\n"
                  "<link parentref = \"_7\" childref = \"_2\" />\r\n"),
         S_OK,
         "",
         {"2005|link|\"Invalid PARENTREF = _7 or CHILDREF = _2\"",
          "2007||1 Orphan Nodes are found in the ARF file."},
         "R"},
        {"link without childref",
         treeFile("<node id = \"_2\" text=\"A\" />\r\n<link parentref = \"_1\" />\r\n"
                  "<link parentref = \"_1\" childref = \"_2\" />\r\n"),
         S_OK,
         "",
         {"2003|link|Missing Required attribute - 'CHILDREF' in the element 'link'"},
         "R;R>A"},
        {"link made twice",
         treeFile("<node id = \"_2\" text=\"A\" />\r\n"
                  "<link parentref = \"_1\" childref = \"_2\" />\r\n"
                  "<link parentref = \"_1\" childref = \"_2\" linkcolor=\"0x010203\" />\r\n"),
         S_OK,
         "",
         {"2006|link|Failed to create link <_1, _2>"},
         "R;R>A"},
        {"unknown show",
         treeFile("<externalnode href=\"x.qmf\" show=\"popup\"><node id = \"_2\" text=\"X\" />"
                  "</externalnode>\r\n<link parentref = \"_1\" childref = \"_2\" />\r\n"),
         S_OK,
         "",
         {"1000|externalnode|Invalid Attribute show while parsing externalnode "},
         "R;R>X"},
        {"empty href",
         treeFile("<externalnode xml:link=\"simple\" href=\"\" ><node id = \"_2\" text=\"X\" />"
                  "</externalnode>\r\n<link parentref = \"_1\" childref = \"_2\" />\r\n"),
         S_OK,
         "",
         {"2003|externalnode|Missing Required attribute - 'External URL' in the element "
          "'externalnode'"},
         "R;R>X"},
        // A child of the header, the globals or the summary that is unknown (a newer writer's)
        // or fails is reported and left out; the rest of the file is read.
        {"unknown header child",
         treeFile("<node id = \"_2\" text=\"A\" />\r\n"
                  "<link parentref = \"_1\" childref = \"_2\" />\r\n",
                  "<title>T</title><x>1</x>"),
         S_OK,
         "",
         {"2009|x|Invalid child element 'x'  found under 'header'"},
         "R;R>A"},
        {"unknown and bad summary children",
         treeFile("", "<summary><structureinfo nodecount=\"many\" /><y/><imagelist/></summary>"),
         S_OK,
         "",
         {"1000|structureinfo|Invalid Attribute nodecount while parsing structureinfo ",
          "2009|y|Invalid child element 'y'  found under 'summary'"},
         "R"},
        {"unknown header child, continued",
         treeFile("", "<title>T</title><x>1</x>"),
         S_OK,
         "",
         {"2009|x|Invalid child element 'x'  found under 'header'"},
         "R",
         true},
        {"bad colour",
         treeFile("<node id = \"_6\" text=\"A\" nodecolor=\"red\" tooltiptext=\"tip\" />\r\n"
                  "<link parentref = \"_1\" childref = \"_6\" />\r\n"),
         S_OK,
         "",
         {"1000|node|Invalid Attribute nodecolor while parsing node (_6) "},
         "R;R>A"},
        {"bad colour at level 1",
         treeFile("<node id = \"_6\" text=\"A\" nodecolor=\"red\" />\r\n"
                  "<link parentref = \"_1\" childref = \"_6\" />\r\n"),
         S_OK,
         "",
         {},
         "R;R>A",
         false,
         1},
        {"a bad global is left out",
         treeFile("<node id = \"_2\" text=\"A\" />\r\n"
                  "<link parentref = \"_1\" childref = \"_2\" />\r\n",
                  "<title>T</title>", "<layoutprops style=\"diagonal\" /><z/>"),
         S_OK,
         "",
         {"1000|layoutprops|Invalid Attribute style while parsing layoutprops ",
          "2009|z|Invalid child element 'z'  found under 'globalprops'"},
         "R;R>A"},
        // Without ExternalRoot the whole tree is read: the flag to keep the globals is ignored.
        {"keeping globals at the root",
         fine.substr(0, fine.find("<globalprops>")) + fine.substr(fine.find("</globalprops>") + 14),
         hr(0x80042001),
         "Could not find required element 'globalprops'",
         {},
         "<null>",
         false,
         0,
         true,
         arfKeepGlobals},
        {"orphans",
         treeFile("<node id = \"_2\" text=\"A\" />\r\n<node id = \"_3\" text=\"B\" />\r\n"
                  "<node id = \"_4\" text=\"C\" />\r\n"
                  "<link parentref = \"_1\" childref = \"_2\" />\r\n"),
         S_OK,
         "",
         {"2007||2 Orphan Nodes are found in the ARF file."},
         "R;R>A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh control and reader for each row, since a row may have emptied the tree, changed
        // the warning level or removed the binding.
        TearDown();
        SetUp();
        m_continue = c.continues;
        m_access->put_WarningLevel(c.warningLevel);
        const NodeId old = root();
        m_control->data->put_Text(old, Bstr(u"Old"));
        child(old, u"Kid");
        // Commits the starting tree, so that "Old" with its child "Kid" is what a refused file has
        // to leave behind.
        m_control->graph->CommitEdits();
        if (!c.bound)
            m_access->putref_Ar(nullptr);

        // A start value that no row expects, so that a call that was somehow skipped could not
        // look like a result.
        HRESULT h = E_UNEXPECTED;
        if (c.bytes == "-")
            h = m_access->ReadURL(Bstr::fromUtf8(path("missing.qmf")), 0, c.flags);
        else
            h = readBytes(c.bytes, 0, c.flags);
        // Taken straight after the read, because COM keeps one error object per thread and a later
        // call could replace it.
        const RaisedError e = takeError();
        EXPECT_EQ(h, c.result);
        EXPECT_EQ(e.description, c.description);
        if (*c.description) {
            EXPECT_EQ(e.source, "ArAccessArx.ArfArx.1");
        }
        EXPECT_EQ(m_events, c.events);
        // The fixture keeps its own hold on the control, so the tree can be examined even in the
        // row where the reader was unbound.
        EXPECT_EQ(shape(*m_control), c.shape);
    }
}

// Every cut of a good file short of its end is refused as a whole, before the tree changes.
TEST_F(ArfReadTest, TruncatedFilesLeaveTheTreeAlone)
{
    // Mixes an external node, an entity, links and a colour scheme, so that the cuts fall inside
    // many different constructs.
    const std::string good = treeFile(
        "<externalnode href=\"x.qmf\"><node id = \"_3\" text=\"X\" /></externalnode>\r\n"
        "<node id = \"_2\" text=\"A&amp;B\" tooltiptext=\"t\" />\r\n"
        "<link parentref = \"_1\" childref = \"_2\" />\r\n"
        "<link parentref = \"_1\" childref = \"_3\" />\r\n"
        "<colorscheme><nodecolors><color>0x010203</color></nodecolors><linkcolors/><textcolors/>"
        "<quantitycolors/></colorscheme>\r\n");
    const NodeId old = root();
    m_control->data->put_Text(old, Bstr(u"Old"));
    child(old, u"Kid");
    m_control->graph->CommitEdits();
    // The position just past "</arbrix>", which is nine characters long. The line break after it
    // is not part of the range, since a file without it is already complete.
    const std::size_t end = good.rfind("</arbrix>") + 9;
    // Runs from the empty file to the one that lacks just the final '>'. The checks inside are
    // ASSERTs, so the first bad length ends the test and is printed.
    for (std::size_t length = 0; length < end; ++length) {
        const HRESULT h = readBytes(good.substr(0, length));
        const RaisedError e = takeError();
        ASSERT_EQ(h, DISP_E_EXCEPTION) << length;
        ASSERT_TRUE(e.description.starts_with("\"XML syntax Error on line ")) << length;
        ASSERT_EQ(shape(*m_control), "Old;Old>Kid") << length;
    }
    EXPECT_EQ(m_events, std::vector<std::string>{});
    // The same reader and control then take the whole file, so the refused reads have left nothing
    // behind that would hinder a later one. The children come in the order of the links, A&B
    // before X, although X stands first in the file.
    ASSERT_EQ(readBytes(good), S_OK) << takeError().description;
    EXPECT_EQ(shape(*m_control), "R;R>A&B;R>X");
}

TEST_F(ArfReadTest, NullOrEmptyUrl)
{
    // Refused as an argument before anything is opened, whether the string is null or empty.
    EXPECT_EQ(m_access->ReadURL(Bstr(), 0, 0), E_INVALIDARG);
    EXPECT_EQ(m_access->ReadURL(Bstr(u""), 0, 0), E_INVALIDARG);
}

TEST_F(ArfReadTest, NodesLinksAndTexts)
{
    // "&amp;crlf" is the files' spelling of a line break, so the title becomes "Two", CR LF,
    // "lines". Blanks around the author are trimmed, and the node count may be hexadecimal: 0x10
    // is 16.
    const std::string header = "<title>Two&amp;crlflines</title><author>  A  </author>"
                               "<summary><structureinfo nodecount=\"0x10\" linkcount=\"7\" />"
                               "<imagelist><image>a.gif</image><image>b.gif</image></imagelist>"
                               "</summary>";
    // Keywords are matched without regard to case: "CUSTOM" becomes arClientDefined.
    const std::string globals =
        "<layoutprops style=\"CUSTOM\" fraction=\"0.25\" orientation=\"-1\" firsttolast=\"false\" "
        "/>"
        "<paintprops background=\"0x102030\" style=\"0x41\" linkshape=\"alwayslines\" >"
        "<textfont><font name=\"DejaVu Serif\" bold=\"true\" size=\"9.5\" /></textfont>"
        "</paintprops><defaultprops linkstyle=\"dotted\" linkthickness=\"3\" />"
        "<caption>a&amp;crlfb</caption>";
    // Client data decides what is dirty. 17 has a low bit set and 16 has not, so one of the two
    // nodes counts; the link with 3 counts, and the link without client data does not.
    const std::string body =
        "<node id = \"_2\" text=\"one&amp;crlftwo\" nodecolor=\"0xff0000\" "
        "tooltiptext=\"t&amp;crlfu\" quantity=\"0.25\" text2=\"x\" contenturl=\"u?a=1&b=2\" "
        "clientnodedata=\"17\" icon=\"folder\" />\r\n"
        "<node id = \"_3\" text=\"B\" clientnodedata=\"16\" />\r\n"
        "<link parentref = \"_1\" childref = \"_2\" linkcolor=\"0x00ff00\" linkstyle=\"Dotted\" "
        "clientlinkdata=\"3\" />\r\n"
        "<link parentref = \"_2\" childref = \"_3\" linkthickness=\"4\" />\r\n";
    // Both texts are set beforehand to tell two treatments apart: the read clears the version,
    // which this file does not give, but leaves the base content URL as the host set it.
    m_access->state().frame.setText(AccessText::Version, Bstr(u"9"));
    m_access->state().frame.setText(AccessText::BaseContentURL, Bstr(u"kept"));
    ASSERT_EQ(readBytes(treeFile(body, header, globals)), S_OK) << takeError().description;
    // The icon's request is the sole event, so nothing else in this file was found at fault, the
    // raw '&' in the content URL included.
    EXPECT_EQ(m_events, (std::vector<std::string>{"image|folder"}));
    EXPECT_EQ(shape(*m_control), "R;R>one\r\ntwo;one\r\ntwo>B");
    EXPECT_EQ(text(AccessText::Title), "Two\r\nlines");
    EXPECT_EQ(text(AccessText::Author), "A");

    // A chain: _2 is the root's first child and _3 is the first child of _2, so `a` and `b` are
    // those two nodes.
    NodeId a = 0, b = 0;
    m_control->graph->get_FirstChild(root(), &a);
    m_control->graph->get_FirstChild(a, &b);
    Bstr s;
    m_control->data->get_ToolTipText(a, &s);
    EXPECT_EQ(s.toUtf8(), "t\r\nu");
    m_control->data->get_Tag(a, &s);
    EXPECT_EQ(s.toUtf8(), "u?a=1&b=2") << "a raw '&' reads as written";
    OLE_COLOR colour = 0;
    m_control->data->get_FillColor(a, &colour);
    // 0xff0000 in the file is pure red, which the control holds as 0x0000FF. The mask leaves the
    // top byte of the colour out of the comparison.
    EXPECT_EQ(colour & 0xFFFFFF, 0x0000FFu) << "written red, green, blue";
    double q = 0;
    m_control->data->get_QuantityValue(a, &q);
    EXPECT_EQ(q, 0.25);
    Variant icon;
    m_control->data->get_Icon(a, &icon);
    // The node holds the key under which the sink added the picture, not the picture itself.
    EXPECT_EQ(show(icon), "folder");
    LinkId link = 0;
    m_control->graph->GetLinkBetween(root(), a, &link);
    LONG style = -1;
    m_control->data->get_LinkStyle(link, &style);
    EXPECT_EQ(style, arbrix::arDotted);
    VARIANT_BOOL expanded = VARIANT_FALSE;
    // Expansion is asked for a node together with its parent, so both `b` and the parent `a` are
    // given.
    m_control->arx->get_Expanded(b, Variant(LONG(a)), &expanded);
    EXPECT_EQ(expanded, VARIANT_TRUE);

    // Globals.
    LONG layout = 0;
    m_control->arx->get_LayoutStyle(&layout);
    EXPECT_EQ(layout, arbrix::arClientDefined);
    double orientation = 0;
    m_control->arx->get_LayoutOrientation(&orientation);
    EXPECT_EQ(orientation, -1.0) << "a sign starts a number";
    LONG paintStyle = 0;
    m_control->painter->get_Style(&paintStyle);
    EXPECT_EQ(paintStyle, 0x41);
    LONG shape = 0;
    m_control->painter->get_LinkShape(&shape);
    EXPECT_EQ(shape, 1);
    m_control->painter->get_Caption(&s);
    EXPECT_EQ(s.toUtf8(), "a\r\nb");
    ComPtr<IFontDisp> fontDisp;
    m_control->painter->get_Font(fontDisp.put());
    ComPtr<IFont> font = fontDisp.as<IFont>();
    ASSERT_TRUE(font);
    font->get_Name(&s);
    EXPECT_EQ(s.toUtf8(), "DejaVu Serif");
    CY size{};
    font->get_Size(&size);
    // CY is a whole number counting ten-thousandths, so 9.5 points are stored as 95000.
    EXPECT_EQ(size.int64, 95000);

    // Summary counts and lists; the dirty lists of client data with low bits set.
    LONG n = 0;
    m_access->get_NumberOfNodes(&n);
    // The counts are taken from the summary as written, 16 and 7, although the file holds fewer
    // nodes and links. They are not recounted from the tree.
    EXPECT_EQ(n, 16);
    m_access->get_NumberOfLinks(&n);
    EXPECT_EQ(n, 7);
    m_access->get_NumberOfImages(&n);
    EXPECT_EQ(n, 2);
    m_access->get_NodeCount(&n);
    EXPECT_EQ(n, 1);
    m_access->get_LinkCount(&n);
    EXPECT_EQ(n, 1);
    m_access->get_DirtyElementsCount(&n);
    // One dirty node and one dirty link make 2; here the reader has filled in the total that a
    // host can otherwise set itself.
    EXPECT_EQ(n, 2);
    EXPECT_EQ(text(AccessText::CharEncoding), "iso-8859-1");
    EXPECT_TRUE(m_access->state().frame.text(AccessText::Version).isNull());
    EXPECT_EQ(text(AccessText::BaseContentURL), "kept");

    // The next read starts its dirty lists afresh.
    ASSERT_EQ(readBytes(treeFile("")), S_OK);
    // The second file has no client data, so any count above zero would be left over from the
    // first.
    m_access->get_NodeCount(&n);
    EXPECT_EQ(n, 0);
    m_access->get_DirtyElementsCount(&n);
    EXPECT_EQ(n, 0);
}

TEST_F(ArfReadTest, ImagesTheHostDoesNotLoadAreDropped)
{
    m_loadImages = false;
    ASSERT_EQ(readBytes(treeFile("<node id = \"_2\" text=\"A\" icon=\"pic\" thumbnail=\"pic\" />"
                                 "<link parentref = \"_1\" childref = \"_2\" />")),
              S_OK);
    // The host is asked once for the icon and once for the thumbnail, although both name the same
    // key; a refusal is not remembered.
    EXPECT_EQ(m_events, (std::vector<std::string>{"image|pic", "image|pic"}));
    NodeId a = 0;
    m_control->graph->get_FirstChild(root(), &a);
    Variant v;
    m_control->data->get_Icon(a, &v);
    // An image the host did not supply leaves the property empty, instead of a key that leads to
    // no picture, and the read still succeeds.
    EXPECT_EQ(show(v), "<empty>");
    m_control->data->get_Thumbnail(a, &v);
    EXPECT_EQ(show(v), "<empty>");
}

TEST_F(ArfReadTest, ExternalNodes)
{
    // Shown and actuated as the defaults say; an old writer's raw "&" in an href still reads.
    ASSERT_EQ(readBytes(treeFile(
                  "<externalnode xml:link=\"simple\" href=\"http://h/x?a=1&b=2\" >\r\n"
                  "  <node id = \"_2\" text=\"X\" />\r\n</externalnode>\r\n"
                  "<externalnode xml:link=\"simple\" href=\"y.qmf\" show=\"new\" actuate=\"AUTO\">"
                  "<node id = \"_3\" text=\"Y\" /></externalnode>\r\n"
                  "<link parentref = \"_1\" childref = \"_2\" />\r\n"
                  "<link parentref = \"_1\" childref = \"_3\" />\r\n")),
              S_OK)
        << takeError().description;
    EXPECT_EQ(m_events, std::vector<std::string>{});
    const std::string tree = describe(*m_control);
    // The number after the address combines how the node is shown and when it is opened: 18 where
    // the file gives neither attribute, 33 for "new" with "AUTO". A substring search is enough,
    // because describe prints more than these lines.
    EXPECT_NE(tree.find("surrogate 1: http://h/x?a=1&b=2 18\n"), std::string::npos) << tree;
    EXPECT_NE(tree.find("surrogate 2: y.qmf 33\n"), std::string::npos) << tree;
}

TEST_F(ArfReadTest, TwentyColoursFillTheSixteenEntries)
{
    std::string colours;
    // Colour i is written with i in the blue byte, and the last four run from 0x10 to 0x13. Were
    // they to wrap around, entry 0 would read 0x100000 instead of 0. The "none" after the fourth
    // colour takes no entry, since the next one still lands at index 4. Blanks before the closing
    // tag do no harm.
    for (int i = 0; i < 20; ++i)
        colours += "<color>0x0000" + std::string(i < 16 ? "0" : "1") + "0123456789abcdef"[i % 16] +
                   "  </color>" + (i == 3 ? "<color>none</color>" : "");
    // Empty tables, present because the scheme is refused if one is absent, as the end of this
    // test shows.
    const std::string others = "<linkcolors/><textcolors/><quantitycolors/>";
    ASSERT_EQ(readBytes(treeFile("<colorscheme><nodecolors>" + colours + "</nodecolors>" + others +
                                 "</colorscheme>")),
              S_OK)
        << takeError().description;
    for (LONG i = 0; i < 16; ++i)
        EXPECT_EQ(schemeColour(i), static_cast<OLE_COLOR>(i) << 16) << i;

    // The tables are required.
    TearDown();
    SetUp();
    // The node colours are there but empty, which is allowed, so the first table reported as
    // missing is the one for links.
    EXPECT_EQ(readBytes(treeFile("<colorscheme><nodecolors/></colorscheme>")), hr(0x80042001));
    EXPECT_EQ(takeError().description, "Could not find required element 'linkcolors'");
}

TEST_F(ArfReadTest, AddedSubtreeTakesTheUpperLinksLook)
{
    const NodeId top = root();
    const NodeId a = child(top, u"A");
    LinkId upper = 0;
    // The link above the node that will receive the subtree. Its colour, style and thickness are
    // set to unusual values so that they can be recognised on the new link.
    m_control->graph->GetLinkBetween(top, a, &upper);
    m_control->data->put_LinkColor(upper, 0x123456);
    m_control->data->put_LinkStyle(upper, arbrix::arDotted);
    m_control->data->put_LinkThickness(upper, 5);
    // The file carries the caption "From file", so finding "Kept" afterwards shows that its
    // globals were passed over.
    m_control->painter->put_Caption(Bstr(u"Kept"));
    m_control->graph->CommitEdits();

    ASSERT_EQ(readBytes(treeFile("<node id = \"_2\" text=\"S\" />"
                                 "<link parentref = \"_1\" childref = \"_2\" />"),
                        a, arfKeepGlobalsAddSubtree),
              S_OK)
        << takeError().description;
    // The file's root R becomes a child of A and brings S along, while the existing root and its
    // link to A remain.
    EXPECT_EQ(shape(*m_control), "<null>;<null>>A;A>R;R>S");
    NodeId added = 0;
    m_control->graph->get_FirstChild(a, &added);
    LinkId link = 0;
    m_control->graph->GetLinkBetween(a, added, &link);
    OLE_COLOR colour = 0;
    LONG style = 0, thickness = 0;
    m_control->data->get_LinkColor(link, &colour);
    m_control->data->get_LinkStyle(link, &style);
    m_control->data->get_LinkThickness(link, &thickness);
    // The file says nothing about the link from A to R, because that link does not exist in it;
    // the new link copies the look of the one from the top node to A.
    EXPECT_EQ(colour & 0xFFFFFF, 0x123456u);
    EXPECT_EQ(style, arbrix::arDotted);
    EXPECT_EQ(thickness, 5);
    Bstr caption;
    m_control->painter->get_Caption(&caption);
    EXPECT_EQ(caption.toUtf8(), "Kept") << "the globals are kept";
}

TEST_F(ArfReadTest, DesignTemplate)
{
    const NodeId kid = child(root(), u"Kid");
    (void)kid;
    m_control->graph->CommitEdits();
    // The root element is spelt with capitals and still accepted. A template has no header, nodes
    // or links, and with the template flag none are asked for.
    const std::string bytes = "<?xml version=\"1.0\"?>\r\n<DesignTemplate><globalprops>"
                              "<caption>Template</caption></globalprops><colorscheme>"
                              "<nodecolors><color>0x0000ff</color></nodecolors><linkcolors/>"
                              "<textcolors/><quantitycolors/></colorscheme></DesignTemplate>";
    ASSERT_EQ(readBytes(bytes, 0, arfReadTemplate), S_OK) << takeError().description;
    Bstr caption;
    m_control->painter->get_Caption(&caption);
    EXPECT_EQ(caption.toUtf8(), "Template");
    EXPECT_EQ(schemeColour(0), 0xFF0000u);
    EXPECT_EQ(shape(*m_control), "<null>;<null>>Kid") << "a template leaves the tree alone";

    // The flag works in both directions: with it a tree file is refused, just as a template is
    // refused without it in BadInput.
    EXPECT_EQ(readBytes(treeFile(""), 0, arfReadTemplate), hr(0x80042001));
    EXPECT_EQ(takeError().description,
              "ARF Error: Root element is not 'designtemplate' but is 'arbrix'");
}

TEST_F(ArfReadTest, DeclaredEncodingReadsBack)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* encoding; // "<null>" for none
    };
    // The text is the single byte E9, which is é in the ANSI code page, so the case tests decoding
    // as well as the declared name.
    const std::string body = "<arbrix><header/><globalprops/><root><node id=\"_1\" text=\"\xE9\" />"
                             "</root></arbrix>";
    std::string wide = "\xFF\xFE";
    // Puts a zero byte after each character to make little-endian UTF-16 behind the FF FE mark.
    // That is valid even for E9, because the first 256 Unicode characters match Latin-1.
    for (char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + body)
        wide += std::string(1, c == '\xE9' ? '\xE9' : c) + '\0';
    const Case cases[] = {
        {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + body,
         "windows-1252"},
        {"none", "<?xml version=\"1.0\"?>" + body, "<null>"},
        {"utf-16", wide, "UTF-16"},
        // The writers put any name into the declaration over ANSI text.
        {"another name over ANSI text", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>" + body,
         "UTF-7"},
        // Only the declaration names the encoding.
        {"encoding= outside the declaration", "<?xml version=\"1.0\"?><?pi encoding=\"x\"?>" + body,
         "<null>"},
        {"an instruction named like the declaration", "<?xmlx encoding=\"x\" v=\"1\"?>" + body,
         "<null>"},
        {"single quotes", "<?xml version='1.0' encoding='windows-1252'?>" + body, "windows-1252"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before each read, so the null expected for a file that declares no encoding shows
        // that the reader clears the old name.
        m_access->state().frame.setText(AccessText::CharEncoding, Bstr(u"before"));
        ASSERT_EQ(readBytes(c.bytes), S_OK) << takeError().description;
        EXPECT_EQ(show(m_access->state().frame.text(AccessText::CharEncoding)), c.encoding);
        Bstr t;
        m_control->data->get_Text(root(), &t);
        // The text is é in UTF-8 for every row. The declared name is kept for reading back but
        // does not pick the decoder here: "UTF-7" over ANSI bytes still decodes as ANSI.
        EXPECT_EQ(t.toUtf8(), "\xC3\xA9");
    }
}

TEST(ArfReaderParts, MendingStrayAmpersands)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a&b", "a&amp;b"},
        {"&amp;&lt;&#10;&#x1F;&crlf;", "&amp;&lt;&#10;&#x1F;&crlf;"},
        {"&amp;crlf & &#; &#x; &1a; &", "&amp;crlf &amp; &amp;#; &amp;#x; &amp;1a; &amp;"},
    };
    // An '&' stays if it begins a complete reference: a name, or '#' with digits, closed by ';'.
    // Otherwise it becomes "&amp;". So "&crlf;" is kept although XML does not predefine it, while
    // "&#;", "&#x;" and "&1a;" are mended.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(internal::mendStrayAmpersands(in).value_or(in), out) << in;
    // No value means that nothing had to be changed, so a caller can go on with the input it
    // already has; value_or in the loop above relies on the same rule.
    EXPECT_EQ(internal::mendStrayAmpersands("&amp;"), std::nullopt);
}

} // namespace
} // namespace araccess::test
