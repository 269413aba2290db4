// SPDX-License-Identifier: MIT
// Reading ARV text that is wrong, or that goes somewhere other than the whole tree: what
// ReadURL answers, the error information and events, and the tree it leaves.
#include "tests/access/arvfixture.h"

#include "arbrix/events.h"
#include "arbrix/graphevents.h"
#include "platform/text/utf16le.h"

namespace araccess::test {
namespace {

constexpr const char* kSource = "ArAccessArx.ArvArx.1";

// Three records and the sections around them.
std::string arv(const std::string& globals, const std::string& links,
                const std::string& external = "",
                const std::string& nodes = "R,,,,,,,,,,\r\n"
                                           "A,,,,,,,,,,\r\n"
                                           "B,,,,,,,,,,\r\n")
{
    return "ARV=1.0\r\n" + globals + "[nodes]\r\n" + nodes + "[links]\r\n" + links +
           "[externalnodes]\r\n" + external;
}

// One row per kind of bad input: the answer, the error information, the events, and the tree
// afterwards. The control holds "Keep" with one child "Child" before each read.
TEST_F(ArvTest, BadInputTable)
{
    const std::string kept = "Keep;Keep>Child";
    std::filesystem::create_directory(file("folder"));
    struct Case {
        const char* name;
        std::string bytes; // written to the file read, unless `url` is given
        std::string url;   // read instead of the file
        HRESULT result;
        std::string description; // the error information's ("" for none)
        std::vector<std::string> events;
        std::string tree;
    } cases[] = {
        {"empty URL", "", "<empty>", E_INVALIDARG, "", {}, kept},
        {"missing file, by the URL road",
         "",
         file("missing.arv"),
         HRESULT(0x8004009A),
         "The object was not found.",
         {},
         kept},
        {"a folder is no file",
         "",
         file("folder"),
         HRESULT(0x8004009A),
         "The object was not found.",
         {},
         kept},
        {"no header",
         "arv=1.0\r\n[nodes]\r\nA,,,,,,,,,,\r\n[links]\r\n[externalnodes]\r\n",
         "",
         HRESULT(0x80040079),
         "Invalid ARV file",
         {},
         kept},
        {"empty file", "", "", HRESULT(0x80040079), "Invalid ARV file", {}, kept},
        {"ends after [nodes]",
         "ARV=1.0\r\n[nodes]\r\n",
         "",
         HRESULT(0x80040079),
         "Invalid ARV file",
         {},
         "<null>"},
        {"ends before [links]",
         "ARV=1.0\r\n[nodes]\r\nA,,,,,,,,,,\r\n",
         "",
         HRESULT(0x80040079),
         "Invalid ARV file",
         {},
         "A"},
        {"ends before [externalnodes]",
         "ARV=1.0\r\n[nodes]\r\nR,,,,,,,,,,\r\nA,,,,,,,,,,\r\n"
         "[links]\r\n0,1,,,\r\n",
         "",
         HRESULT(0x80040079),
         "Invalid ARV file",
         {},
         "R;R>A"},
        {"unknown key",
         arv("foo=1\r\n", ""),
         "",
         HRESULT(0x8004007A),
         "Invalid data - foo found in the ARV file.",
         {},
         "<null>"},
        {"unknown index",
         arv("", "0,1,,,\r\n0,9,,1,\r\n"),
         "",
         HRESULT(0x8004007B),
         "Invalid Link - 0,9,,1, found.",
         {},
         "R;R>A"},
        {"index beyond 32 bits",
         arv("", "0,4294967296,,,\r\n"),
         "",
         HRESULT(0x8004007B),
         "Invalid Link - 0,4294967296,,, found.",
         {},
         "R"},
        {"negative index",
         arv("", "-1,1,,,\r\n"),
         "",
         HRESULT(0x8004007B),
         "Invalid Link - -1,1,,, found.",
         {},
         "R"},
        {"unknown external node",
         arv("", "0,1,,,\r\n0,2,,,\r\n", "7,http://x,0\r\n"),
         "",
         HRESULT(0x8004007F),
         "Invalid Node Id.",
         {},
         "R;R>A;R>B"},
        {"orphans",
         arv("", "0,1,,,\r\n", "",
             "R,,,,,,,,,,\r\nA,,,,,,,,,,\r\nB,,,,,,,,,,\r\n"
             "C,,,,,,,,,,\r\n"),
         "",
         S_OK,
         "",
         {"ErrorReadingARV 125 <null> 2 Orphan Nodes are found in the ARV file. <empty> -1"},
         "R;R>A"},
        {"'=' in values",
         arv("caption=a=b\r\nbasecontenturl=http://h/?a=1\r\n", "0,1,,,\r\n0,2,,,\r\n"),
         "",
         S_OK,
         "",
         {},
         "R;R>A;R>B"},
        {"an empty last line is no record",
         arv("", "0,1,,,\r\n0,2,,,\r\n", "\r\n"),
         "",
         S_OK,
         "",
         {},
         "R;R>A;R>B"},
        {"a file ending right after [externalnodes]",
         arv("", "0,1,,,\r\n0,2,,,\r\n"),
         "",
         S_OK,
         "",
         {},
         "R;R>A;R>B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qmtest::TestControl control;
        ComPtr<ArvArx> access = makeAccess(control);
        NodeId r = 0, child = 0;
        control.graph->get_Root(&r);
        control.data->put_Text(r, Bstr(u"Keep"));
        control.graph->AddChild(r, Variant(), &child);
        control.data->put_Text(child, Bstr(u"Child"));
        control.graph->CommitEdits();
        put("in.arv", c.bytes);
        const std::string url = c.url.empty() ? file("in.arv") : c.url == "<empty>" ? "" : c.url;
        m_events.clear();
        EXPECT_EQ(access->ReadURL(Bstr::fromUtf8(url), 0, 0), c.result);
        RaisedError e = takeError();
        EXPECT_EQ(e.description, c.description);
        if (!c.description.empty()) {
            EXPECT_EQ(e.source, kSource);
            EXPECT_EQ(e.iid, IID_IArAccess);
        }
        EXPECT_EQ(m_events, c.events);
        EXPECT_EQ(shape(control), c.tree);
    }
}

TEST_F(ArvTest, EqualsSignsInValuesAreKept)
{
    put("in.arv", arv("caption=a=b, c\r\nbasecontenturl=http://h/?a=1&b=2\r\n", ""));
    ASSERT_EQ(read(file("in.arv")), S_OK);
    Bstr caption, base;
    m_control->arx->get_Caption(&caption);
    m_access->get_BaseContentURL(&base);
    EXPECT_EQ(caption.toUtf8(), "a=b, c");
    EXPECT_EQ(base.toUtf8(), "http://h/?a=1&b=2");
}

// A read below a node of a larger tree counts the orphans of its own records, not the graph's.
TEST_F(ArvTest, OrphansBelowANodeAreCountedAndGoWithTheHolder)
{
    const NodeId r = root();
    m_control->data->put_Text(r, Bstr(u"Top"));
    const NodeId below = addChild(r, u"Below");
    for (int i = 0; i < 5; ++i)
        addChild(r, u"Other");
    m_control->graph->CommitEdits();
    put("in.arv", arv("", "0,2,,,\r\n", "",
                      "X,,,,,,,,,,\r\nA,,,,,,,,,,\r\nB,,,,,,,,,,\r\n"
                      "C,,,,,,,,,,\r\n"));
    ASSERT_EQ(read(file("in.arv"), below, arvReplaceGlobals), S_OK);
    EXPECT_EQ(m_events, (std::vector<std::string>{"ErrorReadingARV 125 <null> 2 Orphan Nodes are "
                                                  "found in the ARV file. <empty> -1"}));
    EXPECT_EQ(shape(*m_control), "Top;Top>X;Top>Other;Top>Other;Top>Other;Top>Other;Top>Other;X>B");
}

// The records no link brings to the root go at the end of the read, each reported to the
// graph's listeners while it can still be read, in the order the file lists them: a child before
// its parent, a cycle, a record whose parent is another orphan. The first report is the
// temporary node the reader held them under, as it always was.
TEST_F(ArvTest, OrphansAreReportedOnceEachInFileOrderWhileReadable)
{
    std::vector<std::string> orphaned;
    auto sink = plat::com::makeObject<plat::com::EventSink>(
        arbrix::kArGraphEventsTable,
        [&](const plat::com::DispEntry& e, std::span<Variant* const> args) -> HRESULT {
            if (e.dispid != arbrix::dispidNodeOrphaned || args.empty())
                return S_OK;
            const Variant* v = args[0];
            const NodeId node = v->vt == (VT_BYREF | VT_I4) ? *v->plVal : v->lVal;
            Bstr text;
            LONG children = -1;
            m_control->data->get_Text(node, &text);
            if (text.empty()) {
                orphaned.push_back("-");
                return S_OK;
            }
            m_control->graph->get_ChildCount(node, &children);
            orphaned.push_back(text.toUtf8() + "(" + std::to_string(children) + ")");
            return S_OK;
        });
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(m_control->graph.as<IConnectionPointContainer>()->FindConnectionPoint(
                  arbrix::IID_IArGraphEvents, point.put()),
              S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink->identity(), &cookie), S_OK);
    put("in.arv", arv("", "0,1,,,\r\n3,2,,,\r\n4,5,,,\r\n5,4,,,\r\n6,7,,,\r\n1,6,,,\r\n", "",
                      "R,,,,,,,,,,\r\nA,,,,,,,,,,\r\nB,,,,,,,,,,\r\nC,,,,,,,,,,\r\n"
                      "D,,,,,,,,,,\r\nE,,,,,,,,,,\r\nF,,,,,,,,,,\r\nG,,,,,,,,,,\r\n"));
    ASSERT_EQ(read(file("in.arv")), S_OK);
    point->Unadvise(cookie);
    EXPECT_EQ(orphaned, (std::vector<std::string>{"-", "B(0)", "C(0)", "D(1)", "E(0)"}));
    EXPECT_EQ(m_events, (std::vector<std::string>{"ErrorReadingARV 125 <null> 4 Orphan Nodes are "
                                                  "found in the ARV file. <empty> -1"}));
    EXPECT_EQ(shape(*m_control), "R;R>A;A>F;F>G");
}

// Every link read is expanded with an Expand a host hears, the deepest of a chain as much as
// the first: the read builds the tree as a host's own calls would.
TEST_F(ArvTest, EveryLinkReadIsAnnouncedAsExpanded)
{
    std::vector<std::string> expanded;
    auto sink = plat::com::makeObject<plat::com::EventSink>(
        arbrix::kArEventsTable,
        [&](const plat::com::DispEntry& e, std::span<Variant* const> args) -> HRESULT {
            if (e.dispid != arbrix::dispidEventExpand || args.size() < 2)
                return S_OK;
            auto id = [](const Variant* v) {
                return NodeId(v->vt == (VT_BYREF | VT_I4) ? *v->plVal : v->lVal);
            };
            Bstr node, parent;
            m_control->data->get_Text(id(args[0]), &node);
            m_control->data->get_Text(id(args[1]), &parent);
            expanded.push_back(parent.toUtf8() + ">" + node.toUtf8());
            return S_OK;
        });
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(m_control->arx.as<IConnectionPointContainer>()->FindConnectionPoint(
                  arbrix::IID_IArEvents, point.put()),
              S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink->identity(), &cookie), S_OK);
    put("in.arv", arv("", "0,1,,,\r\n1,2,,,\r\n2,3,,,\r\n0,3,,,\r\n", "",
                      "R,,,,,,,,,,\r\nA,,,,,,,,,,\r\nB,,,,,,,,,,\r\nC,,,,,,,,,,\r\n"));
    ASSERT_EQ(read(file("in.arv")), S_OK);
    point->Unadvise(cookie);
    EXPECT_EQ(expanded, (std::vector<std::string>{"R>A", "A>B", "B>C", "R>C"}));
}

// Reading as a new subtree hangs the file's root from a new child; below a node that is not the
// root, the new link takes what the link above that node has of its own.
TEST_F(ArvTest, AddSubtreeCopiesTheUpperLinksOwnAttributes)
{
    const NodeId r = root();
    m_control->data->put_Text(r, Bstr(u"Top"));
    const NodeId p = addChild(r, u"P");
    const NodeId q = addChild(p, u"Q");
    LinkId upper = 0;
    m_control->graph->GetLinkBetween(p, q, &upper);
    m_control->data->put_LinkColor(upper, 0x0000FF);
    m_control->data->put_LinkStyle(upper, arbrix::arDotted);
    m_control->graph->CommitEdits();
    put("in.arv",
        arv("caption=ignored? no\r\n", "0,1,,,\r\n", "", "N,,,,,,,,,,\r\nM,,,,,,,,,,\r\n"));
    ASSERT_EQ(read(file("in.arv"), q, arvReplaceGlobalsAddSubtree), S_OK);
    EXPECT_EQ(shape(*m_control), "Top;Top>P;P>Q;Q>N;N>M");
    NodeId n = 0;
    m_control->graph->get_FirstChild(q, &n);
    LinkId link = 0;
    m_control->graph->GetLinkBetween(q, n, &link);
    LONG globals = 0, style = 0;
    OLE_COLOR colour = 0;
    m_control->data->get_UseGlobals(n, q, &globals);
    m_control->data->get_LinkColor(link, &colour);
    m_control->data->get_LinkStyle(link, &style);
    EXPECT_EQ(globals & 0x38, arbrix::arUseGlobalLinkThickness);
    EXPECT_EQ(colour, 0x020000FFu);
    EXPECT_EQ(style, arbrix::arDotted);
    Bstr caption;
    m_control->arx->get_Caption(&caption);
    EXPECT_EQ(caption.toUtf8(), "ignored? no");

    // Below the root, the new link follows the defaults.
    put("in.arv", arv("", "", "", "S,,,,,,,,,,\r\n"));
    ASSERT_EQ(read(file("in.arv"), r, arvKeepGlobalsAddSubtree), S_OK);
    NodeId last = 0;
    m_control->graph->get_LastChild(r, &last);
    m_control->data->get_UseGlobals(last, r, &globals);
    EXPECT_EQ(globals & 0x38, 0x38);
}

// Keeping the globals applies only the colour map and the base URL; unknown keys are skipped.
TEST_F(ArvTest, KeepGlobalsReadsOnlyTheColourMapAndBaseUrl)
{
    const NodeId r = root();
    m_control->arx->put_Caption(Bstr(u"Mine"));
    put("in.arv", arv("caption=Theirs\r\nwhatever=1\r\ncolormap=ff0000,00ff00\r\n"
                      "basecontenturl=http://h/\r\n",
                      "", "", "T,,,1,,,,,,,\r\n"));
    ASSERT_EQ(read(file("in.arv"), r, arvKeepGlobals), S_OK);
    Bstr caption, base;
    m_control->arx->get_Caption(&caption);
    m_access->get_BaseContentURL(&base);
    EXPECT_EQ(caption.toUtf8(), "Mine");
    EXPECT_EQ(base.toUtf8(), "http://h/");
    OLE_COLOR fill = 0;
    m_control->data->get_FillColor(r, &fill);
    EXPECT_EQ(fill, 0x0200FF00u);

    // ExternalRoot 0 ignores both flag bits: the tree and the globals are replaced.
    ASSERT_EQ(read(file("in.arv"), 0, arvKeepGlobalsAddSubtree), HRESULT(0x8004007A));
}

// A colour index past the map names no colour, an unknown image key the host does not load is
// left off, and link fields set style and thickness.
TEST_F(ArvTest, RecordFieldsThatNameNothingAreSkipped)
{
    m_loadImages = false;
    put("in.arv", arv("colormap=ff0000\r\n", "0,1,0,5,\r\n0,2,,0,x\r\n", "",
                      "R,,,7,,nothumb,,0,,,\r\nA,,,,,,,,,,\r\nB,,,,,,,,,,\r\n"));
    ASSERT_EQ(read(file("in.arv")), S_OK);
    const NodeId r = root();
    LONG globals = 0;
    m_control->data->get_UseGlobals(r, 0, &globals);
    EXPECT_EQ(globals & 7, arbrix::arUseGlobalFillColor | arbrix::arUseGlobalQuantityColor);
    Variant thumbnail;
    m_control->data->get_Thumbnail(r, &thumbnail);
    EXPECT_EQ(thumbnail.vt, VT_EMPTY);
    EXPECT_EQ(m_events, (std::vector<std::string>{"LoadArImage nothumb 0"}));
    NodeId a = 0, b = 0;
    m_control->graph->get_FirstChild(r, &a);
    m_control->graph->get_NextChild(r, a, &b);
    LinkId la = 0, lb = 0;
    m_control->graph->GetLinkBetween(r, a, &la);
    m_control->graph->GetLinkBetween(r, b, &lb);
    LONG style = 0, thickness = 0;
    OLE_COLOR colour = 0;
    m_control->data->get_LinkColor(la, &colour);
    m_control->data->get_LinkThickness(la, &thickness);
    m_control->data->get_LinkStyle(lb, &style);
    EXPECT_EQ(colour, 0x020000FFu);
    EXPECT_EQ(thickness, 5);
    EXPECT_EQ(style, arbrix::arDotted);
    Variant client;
    m_control->data->get_ClientLinkData(lb, &client);
    EXPECT_EQ(show(client), "x");
}

// Node and colour indices read as the general number reader takes them in every spelling: a
// leading zero makes octal, "0x" hexadecimal, a sign or blanks are skipped, and what follows
// the digits is ignored.
TEST_F(ArvTest, IndicesInEverySpellingReadAsNumbers)
{
    std::string colours = "colormap=";
    for (int i = 1; i <= 11; ++i)
        colours += (i > 1 ? "," : "") + std::string("0000") + "0123456789ab"[i] + "0";
    put("in.arv", arv(colours + "\r\n",
                      "0,1\r\n 0,+2\r\n00,3\r\n0,04\r\n0,0x5\r\n0,6abc\r\n0,07\r\n0,010\r\n"
                      "0,011\r\n0,10\r\n",
                      "",
                      "R,,,,,,,,,,\r\nA,,,010,,,,,,,\r\nB,,,0x9,,,,,,,\r\nC,,,8,,,,,,,\r\n"
                      "D,,,10,,,,,,,\r\nE,,,00,,,,,,,\r\nF,,,,,,,,,,\r\nG,,,,,,,,,,\r\n"
                      "H,,,,,,,,,,\r\nI,,,,,,,,,,\r\nJ,,,,,,,,,,\r\n"));
    ASSERT_EQ(read(file("in.arv")), S_OK);
    EXPECT_EQ(shape(*m_control), "R;R>A;R>B;R>C;R>D;R>E;R>F;R>G;R>H;R>I;R>J");
    NodeId r = root();
    std::vector<OLE_COLOR> fills;
    NodeId child = 0;
    m_control->graph->get_FirstChild(r, &child);
    for (int i = 0; i < 5 && child; ++i) {
        OLE_COLOR fill = 0;
        m_control->data->get_FillColor(child, &fill);
        fills.push_back(fill & 0xFFFFFF);
        m_control->graph->get_NextChild(r, child, &child);
    }
    // Colour k of the map is written "0000d0" with d the digit k + 1; a colour holds it as
    // blue-green-red.
    EXPECT_EQ(fills, (std::vector<OLE_COLOR>{0x900000, 0xA00000, 0x900000, 0xB00000, 0x100000}));
}

// Record texts read as the lines decode: escapes undone, a Unicode file's texts whole (two-,
// three- and four-byte forms, an unpaired surrogate as U+FFFD, in every text field), a file
// without the byte-order mark in the code page.
TEST_F(ArvTest, RecordTextsReadAsTheirLinesDecode)
{
    const std::u16string unicodeNodes =
        u"R\u00e9&comma\U0001D11E,tip\u20ac&crlfnext,tag\xD800x,,,,,,,two\u00e9,\r\n"
        u"A&comma&crlf,,,,,,,,,,\r\nB,,,,,,,,,,\r\n";
    const std::u16string unicodeFile = u"ARV=1.0\r\n[nodes]\r\n" + unicodeNodes +
                                       u"[links]\r\n0,1,,,\r\n0,2,,,\r\n[externalnodes]\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string text, tip, tag, text2, second;
    } cases[] = {
        {"Unicode", plat::text::encodeUtf16le(unicodeFile, true), u"R\u00e9,\U0001D11E",
         u"tip\u20ac\r\nnext", u"tag\ufffdx", u"two\u00e9", u"A,\r\n"},
        {"code page",
         arv("", "0,1,,,\r\n0,2,,,\r\n", "",
             "R\xe9,tip\xff&crlfnext,tag\x80,,,,,,,two,\r\nA\xe2\x82,,,,,,,,,,\r\nB,,,,,,,,,,\r\n"),
         u"R\u00e9", u"tip\u00ff\r\nnext", u"tag\u20ac", u"two", u"A\u00e2\u201a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put("in.arv", c.bytes);
        ASSERT_EQ(read(file("in.arv")), S_OK);
        const NodeId r = root();
        NodeId a = 0;
        m_control->graph->get_FirstChild(r, &a);
        Bstr text, tip, tag, text2, second;
        m_control->data->get_Text(r, &text);
        m_control->data->get_ToolTipText(r, &tip);
        m_control->data->get_Tag(r, &tag);
        m_control->data->get_Text2(r, &text2);
        m_control->data->get_Text(a, &second);
        EXPECT_EQ(std::u16string(text.view()), c.text);
        EXPECT_EQ(std::u16string(tip.view()), c.tip);
        EXPECT_EQ(std::u16string(tag.view()), c.tag);
        EXPECT_EQ(std::u16string(text2.view()), c.text2);
        EXPECT_EQ(std::u16string(second.view()), c.second);
    }
}

TEST_F(ArvTest, UnboundObjectFailsWithoutTouchingAnything)
{
    ComPtr<ArvArx> unbound = plat::com::makeObject<ArvArx>();
    put("in.arv", arv("", ""));
    EXPECT_EQ(unbound->ReadURL(Bstr::fromUtf8(file("in.arv")), 0, 0), E_FAIL);
    EXPECT_FALSE(takeError().present);
    EXPECT_EQ(unbound->WriteFile(Bstr::fromUtf8(file("out.arv")), 0, 0), E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(file("out.arv")));
}

} // namespace
} // namespace araccess::test

namespace araccess::test {
namespace {

// Trees the fuzzer found to read differently into a control that had held a tree than into a
// new one: the first parent of a shared node, the expanded link and the links' order followed
// the ids the cleared graph handed out again in the order it had freed them. Read, written, read
// and written again in one control, each is the same text both times, and the control describes
// itself as a new control that read it does.
TEST_F(ArvTest, ATreeReadsIntoAControlThatHeldOthersAsIntoANewOne)
{
    const std::string trees[] = {
        arv("", "0,1,,,\r\n1,2,,,\r\n", "", "Root,,,,,,,,,,\r\nSoups&comma stews,,,,,,,,,,\r\n"
                                          "Lentil,,,,,,,,,,\r\n"),
        arv("colormap=ff0000,00ff00\r\n", "0,1,,,\r\n0,2,,,\r\n1,3,0,5,x\r\n2,3,,,\r\n",
            "3,http://h/sub.arv?a=1&comma b,18\r\n",
            "Root,a&comma b,tag,,,0,,,,,\r\nA,,,,0.25,1,folder,photo,second,,\r\n"
            "B,,,0,,,,,,,\r\nShared,,,,,,,,,,\r\n"),
        arv("", "2,1,,,\r\n0,2,,,\r\n0,1,,,\r\n"),
    };
    for (const std::string& tree : trees) {
        SCOPED_TRACE(tree);
        put("tree.arv", tree);
        ASSERT_EQ(read(file("tree.arv")), S_OK);
        ASSERT_EQ(write(file("first.arv")), S_OK);
        ASSERT_EQ(read(file("first.arv")), S_OK);
        ASSERT_EQ(write(file("second.arv")), S_OK);
        EXPECT_EQ(contents("second.arv"), contents("first.arv"));

        qmtest::TestControl fresh;
        ASSERT_TRUE(fresh.ok());
        ComPtr<ArvArx> access = makeAccess(fresh);
        ASSERT_EQ(access->ReadURL(Bstr::fromUtf8(file("tree.arv")), 0, 0), S_OK);
        ASSERT_EQ(read(file("tree.arv")), S_OK);
        EXPECT_EQ(describe(*m_control), describe(fresh));
    }
}

} // namespace
} // namespace araccess::test
