// SPDX-License-Identifier: MIT
// The node data's tree file: exact bytes, round trips, refused inputs and failed saves.
#include "control/data/datafile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "control/module/errors.h"
#include "datafixture.h"
#include "pictures.h"
#include "platform/text/utf.h"
#include "platform/text/windows1252.h"
#include "tests/control/graph/hangguard.h"
#include "tests/platform/scratch.h"

using namespace arbrix;
using namespace qmtest;

namespace {

constexpr std::string_view kHeader = "<?xml version=\"1.0\" rmd=\"none\"?>\r\n"
                                     "<!DOCTYPE data SYSTEM \"ar.dtd\">\r\n"
                                     "<data>\r\n"
                                     "<header>\r\n"
                                     "\t<title>OrgChart1</title>\r\n"
                                     "\t<author>Corvane</author>\r\n"
                                     "\t<version>1.0</version>\r\n"
                                     "\t<date>11-18-97</date>\r\n"
                                     "</header>\r\n";

// A node element with only the attributes the reader needs.
std::string node(int id, const std::string& locators, const std::string& extra = "")
{
    return "<node\r\n\tID=\"_" + std::to_string(id) + "\" " + extra + ">\r\n" + locators +
           "</node>\r\n";
}
std::string locator(const char* role, int other, const std::string& extra = "")
{
    return "\t<locator ROLE=\"" + std::string(role) + "\" IDREF=\"_" + std::to_string(other) +
           "\" " + extra + "/>\r\n";
}
std::string file(const std::string& nodes)
{
    return std::string(kHeader) + nodes + "</data>";
}

class DataFile : public DataFixture {
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        advise(counter.get());
    }

    std::string path(const char* name) const { return (scratch.path() / name).string(); }
    HRESULT write(const std::string& p) { return data->WriteFile(Bstr::fromUtf8(p)); }
    HRESULT read(const std::string& p) { return data->ReadFile(Bstr::fromUtf8(p)); }
    HRESULT readBytes(const std::string& bytes)
    {
        ScratchDir::write(path("in.xml"), bytes);
        return read(path("in.xml"));
    }

    // The graph as text, walked from the root through first children: every node's values and
    // every link's, without ids, so two graphs built apart compare equal.
    std::string describe()
    {
        NodeId r = 0;
        EXPECT_EQ(graph->get_Root(&r), S_OK);
        std::string out;
        describeNode(r, 0, out);
        return out;
    }
    void describeNode(NodeId n, int depth, std::string& out)
    {
        OLE_COLOR fill = 0, text = 0;
        Bstr label, tip;
        Variant icon, thumb, client;
        icon.vt = thumb.vt = VT_I4;
        data->get_FillColor(n, &fill);
        data->get_TextColor(n, &text);
        data->get_Text(n, &label);
        data->get_ToolTipText(n, &tip);
        data->get_Icon(n, &icon);
        data->get_Thumbnail(n, &thumb);
        data->get_ClientNodeData(n, &client);
        char buf[160];
        std::snprintf(buf, sizeof buf, "fill %08x text %08x icon %d thumb %d", fill, text,
                      int(icon.lVal), int(thumb.lVal));
        out += std::string(depth * 2, ' ') + buf;
        out += label.isNull() ? " label null" : " label [" + label.toUtf8() + "]";
        out += tip.isNull() ? " tip null" : " tip [" + tip.toUtf8() + "]";
        if (client.vt == VT_BSTR)
            out += " data [" + client.bstrVal.toUtf8() + "]";
        LONG parents = 0;
        graph->get_ParentCount(n, &parents);
        out += " parents " + std::to_string(parents) + "\n";
        NodeId child = 0;
        for (graph->get_FirstChild(n, &child); child; graph->get_NextChild(n, child, &child)) {
            LinkId link = 0;
            graph->GetLinkBetween(n, child, &link);
            OLE_COLOR colour = 0;
            LONG style = 0, thickness = 0;
            Variant linkData;
            data->get_LinkColor(link, &colour);
            data->get_LinkStyle(link, &style);
            data->get_LinkThickness(link, &thickness);
            data->get_ClientLinkData(link, &linkData);
            std::snprintf(buf, sizeof buf, "link %08x style %d thickness %d", colour, int(style),
                          int(thickness));
            out += std::string(depth * 2 + 1, ' ') + buf;
            if (linkData.vt == VT_BSTR)
                out += " data [" + linkData.bstrVal.toUtf8() + "]";
            out += "\n";
            // A node reached again through a further parent is described once.
            NodeId first = 0;
            graph->get_FirstParent(child, &first);
            if (first == n)
                describeNode(child, depth + 1, out);
        }
    }
    NodeId readRoot()
    {
        NodeId r = 0;
        EXPECT_EQ(graph->get_Root(&r), S_OK);
        return r;
    }
    LONG nodeCount()
    {
        ComPtr<IArGraphNodes> nodes;
        LONG count = 0;
        EXPECT_EQ(graph->get_Nodes(nodes.put()), S_OK);
        EXPECT_EQ(nodes->get_Count(&count), S_OK);
        return count;
    }

    ScratchDir scratch;
    ComPtr<AsynchCounter> counter = plat::com::makeObject<AsynchCounter>();
};

// Every attribute the file carries, off its default, on a graph with a node of two parents.
void dressGraph(IArDataStandard* d, IArGraph* g, IArImages* images, NodeId root, NodeId a, NodeId b,
                NodeId c, LinkId linkB, LinkId linkC)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(images->Add(Variant(bitmapPicture(4, 4).get()), Variant::missing()), S_OK);
    LinkId extra = 0;
    ASSERT_EQ(g->AddLink(c, b, &extra), S_OK);
    // Markup, line breaks, tabs, runs of blanks, the euro sign (0x80 in the code page) and
    // characters the code page lacks must all come back as they were.
    ASSERT_EQ(d->put_Text(root, Bstr::fromUtf8("Root & \"Co\" <ltd> {x=1}")), S_OK);
    ASSERT_EQ(d->put_Text(a, Bstr::fromUtf8("two\r\nlines\tand  \xE2\x82\xAC 5")), S_OK);
    ASSERT_EQ(d->put_ToolTipText(a, Bstr::fromUtf8("\xCE\xA9 \xF0\x9F\x98\x80 \xC3\xA9")), S_OK);
    ASSERT_EQ(d->put_Text(c, Bstr::fromUtf8("")), S_OK);
    ASSERT_EQ(d->put_FillColor(a, 0x02123456), S_OK);
    ASSERT_EQ(d->put_TextColor(b, 0x80000005), S_OK); // a system colour: written translated
    ASSERT_EQ(d->put_Icon(a, Variant(LONG(2))), S_OK);
    ASSERT_EQ(d->put_Thumbnail(b, Variant(LONG(1))), S_OK);
    ASSERT_EQ(d->put_ClientNodeData(b, Variant::fromUtf8("node <data> & \"more\"")), S_OK);
    ASSERT_EQ(d->put_LinkColor(linkB, 0x0200FF00), S_OK);
    ASSERT_EQ(d->put_LinkStyle(linkB, 1), S_OK);
    ASSERT_EQ(d->put_LinkThickness(linkC, 7), S_OK);
    ASSERT_EQ(d->put_LinkStyle(linkC, 3), S_OK); // no word for it: kept as its number
    ASSERT_EQ(d->put_ClientLinkData(linkC, Variant::fromUtf8("tab\there")), S_OK);
}

TEST_F(DataFile, WritesTheExactBytes)
{
    ASSERT_EQ(data->put_Text(a, Bstr::fromUtf8("A \"quoted\" & <tagged> \xE2\x82\xAC \xCE\xA9")),
              S_OK);
    ASSERT_EQ(data->put_ToolTipText(c, Bstr::fromUtf8("tip\r\nline")), S_OK);
    ASSERT_EQ(data->put_ClientNodeData(b, Variant::fromUtf8("node data")), S_OK);
    ASSERT_EQ(data->put_ClientNodeData(c, Variant(LONG(5))), S_OK); // only strings are kept
    ASSERT_EQ(data->put_ClientLinkData(linkB, Variant::fromUtf8("link data")), S_OK);
    ASSERT_EQ(data->put_LinkStyle(linkC, 1), S_OK);
    ASSERT_EQ(data->put_LinkThickness(linkC, 3), S_OK);
    ASSERT_EQ(data->put_FillColor(c, 0x02563412), S_OK);
    ASSERT_EQ(write(path("out.xml")), S_OK);

    const std::string nodes[] = {
        "<node\r\n\tID=\"_" + std::to_string(root) +
            "\" NODECOLOR=\"#ff0000\" TEXTCOLOR=\"#ffff00\" IMAGE=\"-1\" THUMBNAIL=\"-1\" >\r\n"
            "\t<locator ROLE=\"parent\" IDREF=\"_" +
            std::to_string(a) +
            "\" LINKCOLOR=\"#000000\" LINKSTYLE=\"solid\" LINKTHICKNESS=\"1\"/>\r\n"
            "\t<locator ROLE=\"parent\" IDREF=\"_" +
            std::to_string(c) +
            "\" LINKCOLOR=\"#000000\" LINKSTYLE=\"dotted\" LINKTHICKNESS=\"3\"/>\r\n"
            "</node>\r\n",
        "<node\r\n\tID=\"_" + std::to_string(a) +
            "\" NODECOLOR=\"#000000\" TEXTCOLOR=\"#ffff00\" IMAGE=\"-1\" THUMBNAIL=\"-1\" "
            "TEXT=\"A &quot;quoted&quot; &amp; &lt;tagged&gt; \x80 &#937;\" >\r\n"
            "\t<locator ROLE=\"parent\" IDREF=\"_" +
            std::to_string(b) +
            "\" LINKCOLOR=\"#000000\" LINKSTYLE=\"solid\" LINKTHICKNESS=\"1\">\r\n"
            "\t\t<data>\r\n\t\t\tlink data\r\n\t\t</data>\r\n\t</locator>\r\n"
            "</node>\r\n",
        "<node\r\n\tID=\"_" + std::to_string(b) +
            "\" NODECOLOR=\"#000000\" TEXTCOLOR=\"#ffff00\" IMAGE=\"-1\" THUMBNAIL=\"-1\" >\r\n"
            "\t<data>\r\n\t\tnode data\r\n\t</data>\r\n"
            "\t<locator ROLE=\"child\" IDREF=\"_" +
            std::to_string(a) +
            "\" LINKCOLOR=\"#000000\" LINKSTYLE=\"solid\" LINKTHICKNESS=\"1\">\r\n"
            "\t\t<data>\r\n\t\t\tlink data\r\n\t\t</data>\r\n\t</locator>\r\n"
            "</node>\r\n",
        "<node\r\n\tID=\"_" + std::to_string(c) +
            "\" NODECOLOR=\"#123456\" TEXTCOLOR=\"#ffff00\" IMAGE=\"-1\" THUMBNAIL=\"-1\" "
            "TOOLTIPTEXT=\"tip&#13;&#10;line\">\r\n"
            "\t<locator ROLE=\"child\" IDREF=\"_" +
            std::to_string(root) +
            "\" LINKCOLOR=\"#000000\" LINKSTYLE=\"dotted\" LINKTHICKNESS=\"3\"/>\r\n"
            "</node>\r\n",
    };
    // The elements follow the graph's node order, which is by id here.
    ASSERT_LT(root, a);
    ASSERT_LT(a, b);
    ASSERT_LT(b, c);
    EXPECT_EQ(ScratchDir::read(path("out.xml")),
              std::string(kHeader) + nodes[0] + nodes[1] + nodes[2] + nodes[3] + "</data>");
    EXPECT_EQ(ScratchDir::entries(scratch.path()), (std::set<std::string>{"out.xml", "registry"}));
}

TEST_F(DataFile, EveryAttributeReadsBack)
{
    dressGraph(data.get(), graph.get(), images.get(), root, a, b, c, linkB, linkC);
    const std::string before = describe();
    ASSERT_EQ(write(path("tree.xml")), S_OK);

    // Something else in between, so the read has to replace it.
    ASSERT_EQ(graph->Clear(), S_OK);
    const int views = counter->invalidateView;
    ASSERT_EQ(read(path("tree.xml")), S_OK);
    EXPECT_EQ(counter->invalidateView, views + 1);

    EXPECT_EQ(describe(), before);
    EXPECT_NE(before.find("label [Root & \"Co\" <ltd> {x=1}]"), std::string::npos) << before;
    EXPECT_NE(before.find("data [tab\there]"), std::string::npos) << before;

    // Every node and link read is off the globals but for the quantity colour, which the file
    // does not carry.
    NodeId n = 0;
    for (graph->get_FirstChild(readRoot(), &n); n; graph->get_NextChild(readRoot(), n, &n)) {
        LONG globals = -1;
        ASSERT_EQ(data->get_UseGlobals(n, 0, &globals), S_OK);
        EXPECT_EQ(globals, arUseGlobalQuantityColor);
    }

    // And writing the read graph gives the same file but for the ids.
    ASSERT_EQ(write(path("again.xml")), S_OK);
    EXPECT_EQ(ScratchDir::read(path("again.xml")).size(),
              ScratchDir::read(path("tree.xml")).size());
}

TEST_F(DataFile, RefusedInputs)
{
    const std::string good = file(node(1, locator("parent", 2)) + node(2, ""));
    struct Case {
        const char* name;
        std::string bytes;
        HRESULT result;
        const char* message;
        bool cleared; // the graph is emptied (else it is left as it was)
    };
    const HRESULT format = moduleErrorCode(arXmlBadFormat);
    const char* formatText = "XML file format error";
    const HRESULT unicode = moduleErrorCode(arUnicodeVersionNotUsed);
    const char* unicodeText =
        "Unicode Version Of Arbrix.dll is not being used. Can not read Unicode Text file.";
    const auto withNode = [](const std::string& attrs, const std::string& locators = "") {
        return file(node(1, locator("parent", 2)) + "<node\r\n\t" + attrs + ">\r\n" + locators +
                    "</node>\r\n");
    };
    const Case cases[] = {
        {"empty file", "", format, formatText, false},
        {"no declaration", "<data><node ID=\"_1\"/></data>", format, formatText, false},
        {"declaration not first", "hello <?xml version=\"1.0\"?><data/>", format, formatText,
         false},
        {"declaration never closed", "<?xml version=\"1.0\" <data/>", format, formatText, false},
        {"not well-formed", good.substr(0, good.size() - 2), format, formatText, false},
        {"raw angle bracket in a text", withNode("ID=\"_2\" TEXT=\"a<b\""), format, formatText,
         false},
        {"another root element", "<?xml version=\"1.0\"?><tree>" + node(1, "") + "</tree>", format,
         formatText, false},
        {"node without ID", withNode("TEXT=\"x\""), format, formatText, false},
        {"ID without underscore", withNode("ID=\"2\""), format, formatText, false},
        {"ID zero", withNode("ID=\"_0\""), format, formatText, false},
        {"ID beyond 32 bits", withNode("ID=\"_4294967298\""), format, formatText, false},
        {"short colour", withNode("ID=\"_2\" NODECOLOR=\"#12345\""), format, formatText, false},
        {"colour not hex", withNode("ID=\"_2\" TEXTCOLOR=\"#12345g\""), format, formatText, false},
        {"image not a number", withNode("ID=\"_2\" IMAGE=\"one\""), format, formatText, false},
        {"unknown role", withNode("ID=\"_2\"", locator("sibling", 1)), format, formatText, false},
        {"locator without IDREF", withNode("ID=\"_2\"", "\t<locator ROLE=\"child\"/>\r\n"), format,
         formatText, false},
        {"unknown link style", withNode("ID=\"_2\"", locator("child", 1, "LINKSTYLE=\"dashed\"")),
         format, formatText, false},
        {"UTF-16 with byte-order mark", "\xFF\xFE<\0?\0x\0m\0l\0", unicode, unicodeText, false},
        {"UTF-16 line end", std::string("<\0?\0x\0m\0l\0\r\0\n\0", 14), unicode, unicodeText,
         false},
        // The file is sound but a node names a parent that has no element.
        {"unplaceable node", file(node(1, "") + node(2, locator("child", 9))),
         moduleErrorCode(arObjectImproperlyInitialized), "Object improperly initialized", true},
    };
    ASSERT_EQ(data->put_Text(a, Bstr::fromUtf8("kept")), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int views = counter->invalidateView;
        EXPECT_EQ(readBytes(c.bytes), c.result);
        EXPECT_EQ(lastErrorText(), plat::text::ansiToUtf16(c.message));
        if (c.cleared) {
            EXPECT_EQ(nodeCount(), 1);
            EXPECT_EQ(counter->invalidateView, views + 1);
            continue;
        }
        Bstr text;
        EXPECT_EQ(nodeCount(), 4);
        EXPECT_EQ(data->get_Text(a, &text), S_OK);
        EXPECT_EQ(text.toUtf8(), "kept");
        EXPECT_EQ(counter->invalidateView, views);
    }
}

// Ids, thicknesses and colours in the other spellings the reader takes (leading zeros,
// mixed-case hex) read as their plain forms; a link named from both ends takes the later values.
TEST_F(DataFile, NumbersAndColoursInEverySpellingRead)
{
    const std::string bytes =
        file("<node\r\n\tID=\"_001\" TEXT=\"root\">\r\n" +
             locator("parent", 2, "LINKTHICKNESS=\"007\"") + "</node>\r\n" +
             "<node\r\n\tID=\"_0002\" TEXT=\"two\" NODECOLOR=\"#aBcDeF\" "
             "TEXTCOLOR=\"#0A0b0C\">\r\n" +
             locator("child", 1, "LINKCOLOR=\"#FfEe0d\" LINKTHICKNESS=\"0000000000019\"") +
             "</node>\r\n");
    ASSERT_EQ(readBytes(bytes), S_OK);
    ASSERT_EQ(nodeCount(), 2);
    NodeId top = 0, two = 0;
    LinkId link = 0;
    ASSERT_EQ(graph->get_Root(&top), S_OK);
    ASSERT_EQ(graph->get_FirstChild(top, &two), S_OK);
    ASSERT_EQ(graph->GetLinkBetween(top, two, &link), S_OK);
    Bstr text;
    OLE_COLOR fill = 0, textColour = 0, linkColour = 0;
    LONG thickness = 0;
    data->get_Text(two, &text);
    data->get_FillColor(two, &fill);
    data->get_TextColor(two, &textColour);
    data->get_LinkColor(link, &linkColour);
    data->get_LinkThickness(link, &thickness);
    EXPECT_EQ(text.toUtf8(), "two");
    EXPECT_EQ(fill, 0x02EFCDABu);
    EXPECT_EQ(textColour, 0x020C0B0Au);
    EXPECT_EQ(linkColour, 0x020DEEFFu);
    EXPECT_EQ(thickness, 19);
}

// Every cut of a good file short of its end is refused and leaves the graph alone.
TEST_F(DataFile, ProgressiveTruncation)
{
    ASSERT_EQ(data->put_Text(a, Bstr::fromUtf8("a & \"b\" \xCE\xA9")), S_OK);
    ASSERT_EQ(data->put_ClientLinkData(linkB, Variant::fromUtf8("link")), S_OK);
    ASSERT_EQ(write(path("tree.xml")), S_OK);
    const std::string whole = ScratchDir::read(path("tree.xml"));
    const std::string before = describe();
    for (std::size_t n = 0; n < whole.size(); ++n) {
        ASSERT_EQ(readBytes(whole.substr(0, n)), moduleErrorCode(arXmlBadFormat)) << n;
        lastErrorText();
    }
    EXPECT_EQ(describe(), before);
    EXPECT_EQ(readBytes(whole), S_OK);
}

TEST_F(DataFile, NamesThatReadNothing)
{
    const struct {
        const char* name;
        HRESULT result;
    } cases[] = {{"", S_OK}, {"   ", S_OK}, {"tree.xml", S_FALSE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.name), c.result);
        EXPECT_EQ(nodeCount(), 4);
    }
    EXPECT_EQ(data->ReadFile(Bstr()), S_OK);
    EXPECT_EQ(read(path("missing.xml")), moduleErrorCode(arFileNotFound));
    EXPECT_EQ(lastErrorText(), u"File not found");
    EXPECT_EQ(nodeCount(), 4);
    EXPECT_EQ(counter->invalidateView, 0);
}

// Children listed before their parents are placed over as many passes as the file needs,
// however deep; the order of the elements does not change the tree.
TEST_F(DataFile, ChildrenBeforeParentsTakeSeveralPasses)
{
    // Root 1; a chain 40 -> 39 -> ... -> 2 hangs below it, listed from the bottom up, so each
    // pass places one more link of it.
    std::string nodes = node(1, locator("parent", 40));
    for (int id = 2; id <= 40; ++id)
        nodes += node(id, id == 2 ? locator("child", 3) : locator("parent", id - 1),
                      "TEXT=\"n" + std::to_string(id) + "\" ");
    ASSERT_EQ(readBytes(file(nodes)), S_OK);
    NodeId n = readRoot();
    for (int id = 40; id >= 2; --id) {
        LONG count = 0;
        ASSERT_EQ(graph->get_ChildCount(n, &count), S_OK);
        ASSERT_EQ(count, 1) << id;
        ASSERT_EQ(graph->get_FirstChild(n, &n), S_OK);
        Bstr text;
        ASSERT_EQ(data->get_Text(n, &text), S_OK);
        EXPECT_EQ(text.toUtf8(), "n" + std::to_string(id));
    }
    EXPECT_EQ(nodeCount(), 40);
}

// The same tree however its elements are laid out: a node element inside another between that
// one's locators, and ids far apart (held beside the ids a writer hands out, not in a table as
// large as the largest) read as the plain file does.
TEST_F(DataFile, LayoutAndIdsOfTheElementsDoNotChangeTheTree)
{
    const auto tree = [](int r, int a, int b, int c, bool nested) {
        const std::string inner =
            node(b, locator("child", a, "LINKTHICKNESS=\"4\" "), "TEXT=\"b\" ");
        const std::string rootLocators = locator("parent", a, "LINKCOLOR=\"#0000ff\" ") +
                                         (nested ? inner : "") +
                                         locator("parent", c, "LINKSTYLE=\"dotted\" ");
        return file(node(r, rootLocators, "TEXT=\"r\" ") +
                    node(a, locator("parent", b, "LINKTHICKNESS=\"4\" "), "TEXT=\"a\" ") +
                    node(c, locator("child", r), "TEXT=\"c\" ") + (nested ? "" : inner));
    };
    ASSERT_EQ(readBytes(tree(1, 2, 3, 4, false)), S_OK);
    const std::string plain = describe();
    ASSERT_EQ(nodeCount(), 4);
    ASSERT_NE(plain.find("label [b]"), std::string::npos) << plain;
    struct Case {
        const char* what;
        int r, a, b, c;
        bool nested;
    } cases[] = {
        {"a node element between another's locators", 1, 2, 3, 4, true},
        {"ids far apart", 2000000000, 7, 1000000, 123456789, false},
        {"both", 5, 1999999999, 3, 70000, true},
    };
    for (const Case& k : cases) {
        ASSERT_EQ(readBytes(tree(k.r, k.a, k.b, k.c, k.nested)), S_OK) << k.what;
        EXPECT_EQ(describe(), plain) << k.what;
    }
}

// A tree large enough that the file and the read's tables are blocks of memory of their own
// reads back as it was written.
TEST_F(DataFile, LargeTreeReadsBackAsWritten)
{
    // A thousand nodes, each a further parent of the 45 after it: tens of thousands of
    // locators make a file of megabytes.
    ASSERT_EQ(graph->Clear(), S_OK);
    std::vector<NodeId> nodes;
    for (int i = 0; i < 1000; ++i) {
        NodeId child = 0;
        ASSERT_EQ(graph->AddChild(readRoot(), Variant(), &child), S_OK);
        nodes.push_back(child);
        ASSERT_EQ(data->put_Text(child, Bstr::fromUtf8("node " + std::to_string(i))), S_OK);
        ASSERT_EQ(data->put_FillColor(child, 0x02000000u | OLE_COLOR(i % 50)), S_OK);
    }
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (std::size_t j = i + 1; j < std::min(nodes.size(), i + 46); ++j) {
            LinkId link = 0;
            ASSERT_EQ(graph->AddLink(nodes[i], nodes[j], &link), S_OK);
            ASSERT_EQ(data->put_LinkThickness(link, LONG(1 + (j - i) % 10)), S_OK);
        }
    const std::string before = describe();
    ASSERT_EQ(write(path("large.xml")), S_OK);
    ASSERT_GT(ScratchDir::read(path("large.xml")).size(), std::size_t{4} << 20);
    ASSERT_EQ(graph->Clear(), S_OK);
    ASSERT_EQ(read(path("large.xml")), S_OK);
    EXPECT_EQ(nodeCount(), 1001);
    // Compared as a whole: a report of every difference in so long a text would take minutes.
    const std::string after = describe();
    const auto differ = std::mismatch(after.begin(), after.end(), before.begin(), before.end());
    EXPECT_TRUE(after == before) << "first difference at byte " << (differ.first - after.begin())
                                 << ": ..." << after.substr(differ.first - after.begin(), 200);
}

// Files of older writers: anything before the declaration in its first word, texts with a raw
// ampersand, words in capitals, white space around values in data blocks.
TEST_F(DataFile, OlderFileForms)
{
    const std::string bytes =
        "\xEF\xBB\xBF" +
        file(node(1,
                  "\t<locator ROLE=\"PARENT\" IDREF=\"_2\" "
                  "LINKSTYLE=\"Dotted\"/>\r\n",
                  "TEXT=\"R&D &amp; more\" ") +
             node(2, locator("child", 1, "LINKSTYLE=\"DOTTED\" "), "TEXT=\"caf\xE9 \x80\" ") +
             "<node ID=\"_3\"><data>  \r\n spaced out \r\n</data></node>\r\n");
    ASSERT_EQ(readBytes(bytes), S_OK);
    Bstr text;
    ASSERT_EQ(data->get_Text(readRoot(), &text), S_OK);
    EXPECT_EQ(text.toUtf8(), "R&D & more");
    NodeId child = 0;
    ASSERT_EQ(graph->get_FirstChild(readRoot(), &child), S_OK);
    ASSERT_EQ(data->get_Text(child, &text), S_OK);
    EXPECT_EQ(text.toUtf8(), "caf\xC3\xA9 \xE2\x82\xAC");
    LinkId link = 0;
    LONG style = 0;
    ASSERT_EQ(graph->GetLinkBetween(readRoot(), child, &link), S_OK);
    ASSERT_EQ(data->get_LinkStyle(link, &style), S_OK);
    EXPECT_EQ(style, 1);
    // Node 3 is linked to nothing, so it has no place in the tree.
    EXPECT_EQ(nodeCount(), 2);
}

// A file is read by the quick reader of plain XML until it meets what only the full parser
// reads (a comment, a data block holding an element); then the whole file is read again by the
// parser. Wherever that happens, the tree is the one the plain file gives, each node once.
TEST_F(DataFile, FilesLeftToTheFullParserGiveTheSameTree)
{
    dressGraph(data.get(), graph.get(), images.get(), readRoot(), a, b, c, linkB, linkC);
    ASSERT_EQ(write(path("tree.xml")), S_OK);
    const std::string plain = ScratchDir::read(path("tree.xml"));
    ASSERT_EQ(readBytes(plain), S_OK);
    const std::string expected = describe();
    const LONG count = nodeCount();
    const std::size_t lastNode = plain.rfind("<node");
    const std::size_t firstData = plain.find("<data>\r\n\t\t");
    ASSERT_NE(firstData, std::string::npos);
    const std::size_t blockText = firstData + 6;
    const struct {
        const char* what;
        std::size_t at;
        std::string insert;
    } cases[] = {
        {"a comment at the end", plain.size() - 7, "<!-- end -->"},
        {"a comment before the last node", lastNode, "<!-- last -->\r\n"},
        {"an empty element in a data block", blockText, "<b/>"},
        {"an entity in the document type", plain.find("\"ar.dtd\"") + 8, " [<!ENTITY e \"\">]"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_EQ(graph->Clear(), S_OK);
        std::string bytes = plain;
        bytes.insert(k.at, k.insert);
        ASSERT_EQ(readBytes(bytes), S_OK);
        EXPECT_EQ(nodeCount(), count);
        EXPECT_EQ(describe(), expected);
    }
}

// The parser's bounds hold for files the quick reader leaves to it: entities expanding past the
// document's limit are refused, while nesting and values beyond what the quick reader takes on
// itself still read.
TEST_F(DataFile, ParserBoundsHoldWhateverReadsTheFile)
{
    const auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += "<x>";
        for (int i = 0; i < depth; ++i)
            s += "</x>";
        return s;
    };
    std::string laughs = "<?xml version=\"1.0\"?>\r\n<!DOCTYPE data [<!ENTITY a \"aaaaaaaaaa\">";
    for (char e = 'b'; e <= 'j'; ++e) {
        laughs += std::string("<!ENTITY ") + e + " \"";
        for (int i = 0; i < 10; ++i)
            laughs += std::string("&") + char(e - 1) + ";";
        laughs += "\">";
    }
    laughs +=
        "]>\r\n<data>" + node(1, locator("parent", 2), "TEXT=\"&j;\" ") + node(2, "") + "</data>";
    const std::string longText(2u << 20, 'v');
    const HRESULT format = moduleErrorCode(arXmlBadFormat);
    const struct {
        const char* what;
        std::string bytes;
        HRESULT result;
    } cases[] = {
        {"nesting of 300", file(node(1, locator("parent", 2) + nested(300)) + node(2, "")), S_OK},
        {"entities past the limit", laughs, format},
        {"a text of 2 MB",
         file(node(1, locator("parent", 2)) + node(2, "", "TEXT=\"" + longText + "\" ")), S_OK},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(readBytes(k.bytes), k.result);
        lastErrorText();
        if (k.result == S_OK) {
            EXPECT_EQ(nodeCount(), 2);
        }
    }
    NodeId leaf = 0;
    Bstr text;
    ASSERT_EQ(graph->get_FirstChild(readRoot(), &leaf), S_OK);
    ASSERT_EQ(data->get_Text(leaf, &text), S_OK);
    EXPECT_EQ(text.toUtf8(), longText);
}

// The colours of a file go into the colour table as their puts, in file order, would put them:
// also past its capacity, where a colour the table lacks takes the last entry, and for colours
// named again after the table is full.
TEST_F(DataFile, ColoursFillTheTableAsTheirPutsWould)
{
    // 310 distinct colours in no order.
    std::vector<COLORREF> distinct;
    std::minstd_rand random(7);
    while (distinct.size() < 310) {
        const COLORREF c = random() & 0xFFFFFFu;
        if (std::find(distinct.begin(), distinct.end(), c) == distinct.end())
            distinct.push_back(c);
    }
    const auto rgb = [&](int k) { return distinct[std::size_t(k)]; };
    const auto hex = [](COLORREF c) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x", unsigned(c & 0xFF), unsigned(c >> 8 & 0xFF),
                      unsigned(c >> 16));
        return std::string(buf);
    };
    // A chain of 400 nodes: colours 1..300 first, then ones met before, in the table and not.
    std::vector<COLORREF> fills, links;
    std::string nodes;
    for (int i = 1; i <= 400; ++i) {
        const int k = i <= 300 ? i : (i % 2 ? i - 300 : i - 150);
        fills.push_back(rgb(k));
        links.push_back(rgb(k + 7));
        nodes += node(
            i, i < 400 ? locator("parent", i + 1, "LINKCOLOR=\"" + hex(links.back()) + "\" ") : "",
            "NODECOLOR=\"" + hex(fills.back()) + "\" ");
    }
    auto paint = data.as<IArPaintData>();
    ASSERT_EQ(paint->SetColorTable(nullptr, 0), S_OK);
    ASSERT_EQ(readBytes(file(nodes)), S_OK);
    const std::string read = describe();

    ASSERT_EQ(paint->SetColorTable(nullptr, 0), S_OK);
    NodeId n = readRoot();
    for (std::size_t i = 0; i < fills.size(); ++i) {
        ASSERT_EQ(data->put_FillColor(n, 0x02000000u | fills[i]), S_OK);
        NodeId next = 0;
        graph->get_FirstChild(n, &next);
        if (next) {
            LinkId link = 0;
            ASSERT_EQ(graph->GetLinkBetween(n, next, &link), S_OK);
            ASSERT_EQ(data->put_LinkColor(link, 0x02000000u | links[i]), S_OK);
        }
        n = next;
    }
    EXPECT_EQ(describe(), read);
    std::unique_ptr<OLE_COLOR[]> table;
    BYTE count = 0, changed = 0;
    ASSERT_EQ(paint->GetColorTable(&table, &count, &changed), S_OK);
    EXPECT_EQ(count, internal::ColorTable::kCapacity);
}

// A locator's HREF names a further file, read after the first into the same graph, with the
// same ids: its nodes can hang below nodes of the first file. Names are found from the first
// file's folder.
TEST_F(DataFile, LinkedFilesJoinTheGraph)
{
    std::filesystem::create_directories(scratch.path() / "more");
    ScratchDir::write(path("more/b.xml"), file(node(5, locator("child", 2), "TEXT=\"from b\" ") +
                                               node(6, locator("child", 5, "HREF=\"a.xml\" "))));
    ScratchDir::write(path("a.xml"),
                      file(node(1, locator("parent", 2, "HREF=\"more/b.xml\" "), "TEXT=\"a\" ") +
                           node(2, locator("child", 1))));
    ASSERT_EQ(read(path("a.xml")), S_OK);
    EXPECT_EQ(counter->invalidateView, 1);
    // root -> 2 -> 5 -> 6; a.xml named again from b.xml is not read twice.
    EXPECT_EQ(nodeCount(), 4);
    EXPECT_NE(describe().find("    fill 02000000 text 0200ffff icon -1 thumb -1 label [from b]"),
              std::string::npos)
        << describe();

    // A linked file that fails fails the read and leaves no half-built graph.
    ScratchDir::write(path("more/b.xml"), "broken");
    EXPECT_EQ(read(path("a.xml")), moduleErrorCode(arXmlBadFormat));
    EXPECT_EQ(nodeCount(), 1);
    EXPECT_EQ(counter->invalidateView, 2);
}

// Regression: an HREF to /dev/zero or a FIFO is never opened and fails as a missing linked file.
TEST_F(DataFile, HrefToADeviceOrAFifoIsNeverRead)
{
    HangGuard guard("HrefToADeviceOrAFifoIsNeverRead", std::chrono::seconds(20));
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(path("pipe"), path("link-to-pipe"));
    std::filesystem::create_symlink("/dev/zero", path("link-to-zero"));
    std::filesystem::create_directories(scratch.path() / "folder");
    const auto linking = [&](const std::string& href) {
        ScratchDir::write(
            path("a.xml"),
            file(node(1, locator("parent", 2, "HREF=\"" + href + "\" "), "TEXT=\"a\" ") +
                 node(2, locator("child", 1), "TEXT=\"b\" ")));
        return read(path("a.xml"));
    };
    // The reference: a linked file that is not there.
    ASSERT_EQ(linking("missing.xml"), moduleErrorCode(arFileNotFound));
    ASSERT_EQ(lastErrorText(), u"File not found");
    const std::string afterMissing = describe();
    ASSERT_EQ(nodeCount(), 1); // a failed linked file leaves no half-built graph
    for (const char* href : {"/dev/zero", "pipe", "link-to-pipe", "link-to-zero", "folder"}) {
        SCOPED_TRACE(href);
        // Each read starts from the fixture's graph again.
        ASSERT_EQ(graph->Clear(), S_OK);
        ASSERT_EQ(readBytes(file(node(1, locator("parent", 2)) + node(2, ""))), S_OK);
        const int views = counter->invalidateView;
        EXPECT_EQ(linking(href), moduleErrorCode(arFileNotFound));
        EXPECT_EQ(lastErrorText(), u"File not found");
        EXPECT_EQ(describe(), afterMissing);
        EXPECT_EQ(counter->invalidateView, views + 1);
    }
    EXPECT_TRUE(std::filesystem::is_fifo(path("pipe")));
}

// Regression: a first file that is a device, a FIFO or a folder fails as missing, graph untouched.
TEST_F(DataFile, FirstFileThatIsADeviceOrAFifoIsNeverRead)
{
    HangGuard guard("FirstFileThatIsADeviceOrAFifoIsNeverRead", std::chrono::seconds(20));
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(path("pipe"), path("link-to-pipe"));
    std::filesystem::create_symlink("/dev/zero", path("link-to-zero"));
    std::filesystem::create_directories(scratch.path() / "folder");
    ASSERT_EQ(data->put_Text(a, Bstr::fromUtf8("kept")), S_OK);
    const std::string before = describe();
    for (const std::string& name : {std::string("/dev/zero"), path("pipe"), path("link-to-pipe"),
                                    path("link-to-zero"), path("folder")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read(name), moduleErrorCode(arFileNotFound));
        EXPECT_EQ(lastErrorText(), u"File not found");
        EXPECT_EQ(describe(), before);
        EXPECT_EQ(nodeCount(), 4);
    }
    EXPECT_EQ(counter->invalidateView, 0);
}

// The bounds lowered for one test, as they were afterwards.
class LoweredLimits {
public:
    explicit LoweredLimits(internal::DataFileLimits lowered)
        : m_saved(internal::dataFileLimits())
    {
        internal::dataFileLimits() = lowered;
    }
    ~LoweredLimits() { internal::dataFileLimits() = m_saved; }

private:
    internal::DataFileLimits m_saved;
};

// Regression: a good file beyond the size bound fails unread like a malformed one.
TEST_F(DataFile, FileBeyondTheSizeLimitFailsAsMalformed)
{
    const LoweredLimits limits({std::uintmax_t{1} << 20, internal::dataFileLimits().elements});
    std::string bytes = file(node(1, locator("parent", 2)) + node(2, "", "TEXT=\"big\" "));
    // Comments after the root element keep the document good at any length, each one short
    // enough for the parser.
    const std::string comment = "\r\n<!-- " + std::string(1000, 'x') + " -->";
    while (bytes.size() <= internal::dataFileLimits().bytes)
        bytes += comment;
    ASSERT_EQ(data->put_Text(a, Bstr::fromUtf8("kept")), S_OK);
    const std::string before = describe();
    EXPECT_EQ(readBytes(bytes), moduleErrorCode(arXmlBadFormat));
    EXPECT_EQ(lastErrorText(), u"XML file format error");
    EXPECT_EQ(describe(), before);
    EXPECT_EQ(counter->invalidateView, 0);
}

// A file of more elements than the bound (a flood of tiny nodes) fails before it is held node
// by node; one at the bound reads.
TEST_F(DataFile, FileOfTooManyElementsFailsAsMalformed)
{
    std::string nodes = node(1, locator("parent", 2)) + node(2, locator("child", 1));
    for (int i = 3; i < 40; ++i)
        nodes += "<node ID=\"_" + std::to_string(i) + "\"/>";
    const std::string bytes = file(nodes);
    std::uintmax_t elements = 0; // start tags
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        elements += bytes[i] == '<' && bytes[i + 1] != '/' && bytes[i + 1] != '?' &&
                    bytes[i + 1] != '!';
    ASSERT_GT(elements, 39u);
    ASSERT_EQ(data->put_Text(a, Bstr::fromUtf8("kept")), S_OK);
    const std::string before = describe();
    {
        const LoweredLimits limits({internal::dataFileLimits().bytes, elements - 1});
        EXPECT_EQ(readBytes(bytes), moduleErrorCode(arXmlBadFormat));
        EXPECT_EQ(lastErrorText(), u"XML file format error");
        EXPECT_EQ(describe(), before);
    }
    const LoweredLimits limits({internal::dataFileLimits().bytes, elements});
    EXPECT_EQ(readBytes(bytes), S_OK);
    EXPECT_EQ(nodeCount(), 2); // nodes without links hang nowhere
}

// A file is read a piece at a time; whatever the pieces' size, it gives the tree it gives in one
// piece. Pieces of one to three bytes cut every name, reference, line end and code-page
// character (the euro sign, one byte, reads as three) apart. Files read whole after all (the
// head holds no declaration, the declaration runs past it, a lone '&' to mend) read the same.
TEST_F(DataFile, PiecesOfAnySizeReadTheTreeOfTheWholeFile)
{
    dressGraph(data.get(), graph.get(), images.get(), readRoot(), a, b, c, linkB, linkC);
    ASSERT_EQ(data->put_Text(b, Bstr::fromUtf8("\xE2\x82\xAC\xC3\xA9&")), S_OK);
    const std::string dressed = describe();
    ASSERT_EQ(write(path("tree.xml")), S_OK);
    const std::string written = ScratchDir::read(path("tree.xml"));
    std::string longDeclaration = written;
    longDeclaration.insert(longDeclaration.find("none"), 5000, 'n');
    const std::string older =
        file(node(1, locator("PARENT", 2, "LINKSTYLE=\"Dotted\""), "TEXT=\"R&D caf\xE9\" ") +
             node(2, locator("child", 1), "TEXT=\"\x80 &#x1F600;&lt;\" "));
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"as written", written},
        {"after a byte-order mark", "\xEF\xBB\xBF" + written},
        {"after more blank lines than the head holds", std::string(6000, '\n') + written},
        {"a declaration longer than the head", longDeclaration},
        {"code-page bytes and a lone '&'", older},
        // The code page's "Ã©" is the bytes of "é" in UTF-8: they still read as the code page's.
        {"code-page bytes that look like UTF-8",
         file(node(1, locator("parent", 2)) + node(2, "", "TEXT=\"\xC3\xA9\" "))},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_EQ(readBytes(k.bytes), S_OK);
        const std::string whole = describe();
        if (k.bytes.find(written) != std::string::npos)
            EXPECT_EQ(whole, dressed);
        if (k.bytes.find("TEXT=\"\xC3\xA9\"") != std::string::npos)
            EXPECT_NE(whole.find("label [\xC3\x83\xC2\xA9]"), std::string::npos) << whole;
        for (std::size_t piece : {1, 2, 3, 7, 64}) {
            SCOPED_TRACE("pieces of " + std::to_string(piece));
            const LoweredLimits limits(
                {internal::dataFileLimits().bytes, internal::dataFileLimits().elements, piece});
            ASSERT_EQ(graph->Clear(), S_OK);
            ASSERT_EQ(readBytes(k.bytes), S_OK);
            EXPECT_EQ(describe(), whole);
        }
    }
    // Every cut short of the end is refused, wherever it falls in a piece.
    const LoweredLimits limits(
        {internal::dataFileLimits().bytes, internal::dataFileLimits().elements, 3});
    ASSERT_EQ(readBytes(written), S_OK);
    for (std::size_t n = 0; n < written.size(); ++n) {
        ASSERT_EQ(readBytes(written.substr(0, n)), moduleErrorCode(arXmlBadFormat)) << n;
        lastErrorText();
    }
    EXPECT_EQ(describe(), dressed);
}

// A file's model field by field, text offsets and extra indices included.
std::string dumpModel(const internal::DataFileModel& m)
{
    const auto text = [](const internal::DataFileText& t) {
        return t.present() ? std::to_string(t.at) + "+" + std::to_string(t.size) : "-";
    };
    std::string out;
    for (const internal::DataFileNode& n : m.nodes)
        out += "node " + std::to_string(n.id) + " " + std::to_string(n.hasFill) + ":" +
               std::to_string(n.fill) + " " + std::to_string(n.hasTextColour) + ":" +
               std::to_string(n.textColour) + " " + std::to_string(n.image) + " " +
               std::to_string(n.thumbnail) + " " + text(n.text) + " x" + std::to_string(n.extra) +
               " " + std::to_string(n.firstLocator) + "/" + std::to_string(n.locatorCount) + "\n";
    for (const internal::DataFileLocator& l : m.locators)
        out += "locator " + std::to_string(l.node) + " " + std::to_string(l.parentRole) + " " +
               std::to_string(l.other) + " " + std::to_string(l.colour) + " " +
               std::to_string(l.style) + " " + std::to_string(l.thickness) + " x" +
               std::to_string(l.extra) + "\n";
    for (const internal::DataFileExtra& e : m.extras)
        out += "extra " + text(e.toolTip) + " " + text(e.data) + " " + text(e.href) + "\n";
    return out + "texts [" + std::string(m.texts.begin(), m.texts.end()) + "]";
}

// The file at `path` open for a read.
class OpenFile {
public:
    explicit OpenFile(const std::string& path)
        : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0)
            size = std::uintmax_t(st.st_size);
    }
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd;
    std::uintmax_t size = 0;
};

// Bounds under which a small file is read in parts of `partBytes` on `threads` threads, `piece`
// bytes at a time; one thread reads it in one pass.
internal::DataFileLimits inParts(unsigned threads, std::uintmax_t partBytes = 1,
                                 std::size_t piece = std::size_t{256} << 10)
{
    internal::DataFileLimits limits = internal::dataFileLimits();
    limits.threads = threads;
    limits.partBytes = std::max<std::uintmax_t>(partBytes, 1);
    limits.piece = piece;
    return limits;
}

// A document of `count` nodes as writers and hands lay them out: children listed before their
// parents, node elements inside others (indented: no line begins with one), locators both ways,
// data blocks in nodes and locators, HREFs, tool tips, code-page bytes, references, blank lines,
// CR LF and LF alone.
std::string randomDocument(std::mt19937& rng, int count)
{
    const auto pick = [&](unsigned n) { return unsigned(rng() % n); };
    const auto eol = [&] { return pick(3) == 0 ? std::string("\n") : std::string("\r\n"); };
    const auto text = [&] {
        static const char* const kBits[] = {"plain",     "caf\xE9",      "&amp;", "&#233;",
                                            "&lt;b&gt;", " two  words ", "\x80",  "&#x1F600;",
                                            "tab&#9;x",  "&quot;q&quot;"};
        std::string out;
        for (unsigned i = pick(4); i > 0; --i)
            out += kBits[pick(std::size(kBits))];
        return out;
    };
    const auto colour = [&] {
        char buf[8];
        std::snprintf(buf, sizeof buf, "#%06x", unsigned(rng() & 0xFFFFFF));
        return std::string(buf);
    };
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        order[std::size_t(i)] = i + 1;
    std::shuffle(order.begin(), order.end(), rng);
    const auto locatorTag = [&](bool parentRole, int other) {
        std::string out = "\t<locator ROLE=\"" + std::string(parentRole ? "parent" : "child") +
                          "\" IDREF=\"_" + std::to_string(other) + "\"";
        if (pick(2))
            out += " LINKCOLOR=\"" + colour() + "\" LINKSTYLE=\"" +
                   (pick(2) ? "dotted" : std::to_string(pick(4))) + "\" LINKTHICKNESS=\"" +
                   std::to_string(1 + pick(5)) + "\"";
        if (pick(6) == 0)
            out += " HREF=\"more" + std::to_string(pick(3)) + ".xml\"";
        if (pick(5) == 0)
            return out + ">\t<data>" + text() + "</data></locator>" + eol();
        return out + "/>" + eol();
    };
    std::string body;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const int id = order[k];
        std::string element = "<node" + (pick(2) ? eol() + "\t" : std::string(" ")) + "ID=\"_" +
                              std::to_string(id) + "\"";
        if (pick(3))
            element += " NODECOLOR=\"" + colour() + "\" TEXTCOLOR=\"" + colour() +
                       "\" IMAGE=\"-1\" THUMBNAIL=\"" + std::to_string(int(pick(3)) - 1) + "\"";
        if (pick(4))
            element += " TEXT=\"" + text() + "\"";
        if (pick(4) == 0)
            element += " TOOLTIPTEXT=\"" + text() + "\"";
        element += ">" + eol();
        if (pick(4) == 0)
            element += "\t<data>" + eol() + "\t\t" + text() + eol() + "\t</data>" + eol();
        if (id > 1)
            element += locatorTag(false, 1 + int(pick(unsigned(id - 1))));
        // A node element inside this one, between its locators.
        if (pick(5) == 0 && k + 1 < order.size()) {
            const int inner = order[++k];
            element += "\t<node ID=\"_" + std::to_string(inner) + "\" TEXT=\"" + text() + "\">" +
                       (inner > 1 ? locatorTag(false, 1 + int(pick(unsigned(inner - 1)))) : "") +
                       "</node>" + eol();
        }
        for (unsigned i = pick(3); i > 0; --i)
            element += locatorTag(true, 1 + int(pick(unsigned(count))));
        element += "</node>" + eol();
        for (unsigned i = pick(4) == 0 ? 1 + pick(2) : 0; i > 0; --i)
            element += eol();
        body += element;
    }
    return file(body);
}

// Read in parts, a file gives field by field the model one pass gives, whatever the number of
// parts and the pieces they are read in.
TEST(DataFileParts, PartsReadTheModelOfOnePass)
{
    ScratchDir scratch;
    const std::string path = (scratch.path() / "tree.xml").string();
    std::mt19937 rng(20261214);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string bytes = randomDocument(rng, 10 + round * 2);
        ScratchDir::write(path, bytes);
        const OpenFile f(path);
        ASSERT_GE(f.fd, 0);
        internal::DataFileModel whole;
        ASSERT_TRUE(internal::parseDataFileInPieces(f.fd, f.size, &whole, inParts(1)));
        const std::string expected = dumpModel(whole);
        // Two parts; a few; one to a line (each as small as can be); in pieces that cut them.
        const struct {
            unsigned threads;
            std::uintmax_t parts;
            std::size_t piece;
        } ways[] = {{2, 2, 1u << 18}, {3, 5, 5}, {4, f.size, 4096}, {16, f.size, 64}};
        for (const auto& w : ways) {
            SCOPED_TRACE(std::to_string(w.parts) + " parts on " + std::to_string(w.threads) +
                         " threads, pieces of " + std::to_string(w.piece));
            const internal::DataFileLimits limits =
                inParts(w.threads, f.size / (w.parts + 1), w.piece);
            internal::DataFileModel split;
            ASSERT_TRUE(internal::parseDataFileInParts(f.fd, f.size, &split, limits));
            ASSERT_EQ(dumpModel(split), expected);
            internal::DataFileModel pieces;
            ASSERT_TRUE(internal::parseDataFileInPieces(f.fd, f.size, &pieces, limits));
            ASSERT_EQ(dumpModel(pieces), expected);
        }
    }
}

// A file the parts cannot read as one pass would is read in one pass, which gives its verdict:
// the parts' reading is thrown away.
TEST_F(DataFile, FilesThePartsCannotReadGiveTheVerdictOfOnePass)
{
    std::string nodes;
    for (int i = 1; i <= 30; ++i)
        nodes +=
            node(i, i < 30 ? locator("parent", i + 1) : "", "TEXT=\"n" + std::to_string(i) + "\" ");
    const std::string good = file(nodes);
    const std::size_t late = good.find("<node\r\n\tID=\"_28\"");
    const std::size_t last = good.find("<node\r\n\tID=\"_30\"");
    std::string cdata = good;
    cdata.insert(cdata.find("</node>", late), "\t<data><![CDATA[x]]></data>\r\n");
    // Node 10's element holds another on a line of its own, behind a data block that takes most
    // of the file: a split falls before the inner one.
    std::string nested = good;
    nested.insert(nested.find("</node>", good.find("ID=\"_10\"")),
                  "\t<data>" + std::string(4 * good.size(), 'd') + "</data>\r\n" +
                      node(99, locator("child", 10)));
    // Node 14's tool tip takes most of the file: a split falls at node 15, after the end of the
    // document's element.
    std::string ended = good;
    ended.insert(good.find("<node\r\n\tID=\"_15\""), "</data>\r\n");
    ended.insert(good.find("ID=\"_14\"") + 9,
                 "TOOLTIPTEXT=\"" + std::string(4 * good.size(), 't') + "\" ");
    std::string badColour = good;
    badColour.insert(last + 5, " NODECOLOR=\"#12345g\"");
    std::string root = good;
    root.replace(root.find("<data>"), 6, "<tree>");
    root.replace(root.rfind("</data>"), 7, "</tree>");
    std::size_t elements = 0; // the good file's start tags
    for (std::size_t i = 0; i + 1 < good.size(); ++i)
        elements +=
            good[i] == '<' && good[i + 1] != '/' && good[i + 1] != '!' && good[i + 1] != '?';
    const struct {
        const char* what;
        std::string bytes;
        std::uintmax_t elements;
    } cases[] = {
        {"a comment in a later part", good.substr(0, late) + "<!-- c -->" + good.substr(late),
         elements},
        {"CDATA in a later part", cdata, elements},
        {"a node element inside another across a split", nested, elements},
        {"a document element ended before a later part", ended, elements},
        {"a bad colour in the last part", badColour, elements},
        {"more elements than the bound, in the sum only", good, elements - 1},
        {"a document element not named data", root, elements},
        {"the last part cut short", good.substr(0, good.size() - 10), elements},
    };
    // Bounds that read the good file in parts.
    ScratchDir::write(path("in.xml"), good);
    for (unsigned parts : {2, 5, 16}) {
        const OpenFile f(path("in.xml"));
        internal::DataFileModel model;
        EXPECT_TRUE(internal::parseDataFileInParts(f.fd, f.size, &model,
                                                   inParts(4, good.size() / (parts + 1))));
    }
    ASSERT_EQ(data->put_Text(a, Bstr::fromUtf8("kept")), S_OK);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        internal::DataFileLimits serial = inParts(1);
        serial.elements = k.elements;
        ScratchDir::write(path("in.xml"), k.bytes);
        std::string expected;
        {
            const LoweredLimits limits(serial);
            const HRESULT result = read(path("in.xml"));
            expected = std::to_string(result) + " " + plat::text::utf16ToUtf8(lastErrorText()) +
                       "\n" + describe();
        }
        for (unsigned parts : {2, 5, 16}) {
            SCOPED_TRACE(std::to_string(parts) + " parts");
            internal::DataFileLimits limits = inParts(4, good.size() / (parts + 1));
            limits.elements = k.elements;
            {
                const OpenFile f(path("in.xml"));
                internal::DataFileModel model;
                EXPECT_FALSE(internal::parseDataFileInParts(f.fd, f.size, &model, limits));
                EXPECT_TRUE(model.nodes.empty() && model.locators.empty() && model.texts.empty());
            }
            const LoweredLimits lowered(limits);
            const HRESULT result = read(path("in.xml"));
            EXPECT_EQ(std::to_string(result) + " " + plat::text::utf16ToUtf8(lastErrorText()) +
                          "\n" + describe(),
                      expected);
        }
    }
    // A file grown past the size it had when opened is read in one pass.
    ScratchDir::write(path("in.xml"), good);
    const OpenFile f(path("in.xml"));
    internal::DataFileModel model;
    EXPECT_FALSE(internal::parseDataFileInParts(f.fd, f.size - 12, &model, inParts(4, f.size / 6)));
}

TEST_F(DataFile, DataLocatorReadsTheFile)
{
    ScratchDir::write(path("located.xml"),
                      file(node(1, locator("parent", 2)) + node(2, "", "TEXT=\"leaf\" ")));
    auto source = data.as<IArDataSource>();
    ASSERT_EQ(source->SetDataLocator(Bstr::fromBytes(path("located.xml"))), S_OK);
    EXPECT_EQ(nodeCount(), 2);
    EXPECT_EQ(counter->invalidateView, 1);
}

TEST_F(DataFile, AFailedSaveLeavesTheOldFile)
{
    const std::string target = path("tree.xml");
    ScratchDir::write(target, "old contents");
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(data->put_Text(a, Bstr::fromUtf8(std::string(200, 'x'))), S_OK);
    {
        FileSizeLimit limit(512);
        EXPECT_EQ(write(target), moduleErrorCode(arFail));
        EXPECT_EQ(lastErrorText(), u"The method failed.");
    }
    EXPECT_EQ(ScratchDir::read(target), "old contents");
    EXPECT_EQ(ScratchDir::entries(scratch.path()), (std::set<std::string>{"tree.xml", "registry"}));

    // A folder that does not exist, or a folder where the file should be: nothing is made.
    for (const std::string& bad : {path("no/such/folder/tree.xml"), path("registry")}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(write(bad), moduleErrorCode(arFileNotFound));
        EXPECT_EQ(lastErrorText(), u"File not found");
    }
    EXPECT_EQ(ScratchDir::entries(scratch.path()), (std::set<std::string>{"tree.xml", "registry"}));
    EXPECT_TRUE(ScratchDir::entries(scratch.registry()).empty());
}

TEST(DataFileText, EscapesMarkupAndKeepsWhatTheCodePageLacks)
{
    const struct {
        std::u16string in;
        std::string out;
    } cases[] = {
        {u"plain", "plain"},
        {u"<a & \"b\">", "&lt;a &amp; &quot;b&quot;&gt;"},
        {u"\t\r\n", "&#9;&#13;&#10;"},
        {u"\u00e9\u20ac\u0081", "\xE9\x80\x81"},
        {u"\u03a9 \U0001F600", "&#937; &#128512;"},
        {std::u16string(u"a\u0001b\uFFFEc", 5) + u"\xD800", "a?b?c?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(internal::dataFileText(c.in), c.out);
}

} // namespace
