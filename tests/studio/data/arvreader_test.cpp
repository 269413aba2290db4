// SPDX-License-Identifier: MIT
// The snapshot reader on a real control: a subtree built under a node with fresh ids, bad texts
// refused before anything changes, a control failure undone, the tolerated oddities, reserved
// and released ids.
#include "tests/studio/data/arvgolden.h"
#include "studio/data/arvreader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <QImage>

#include "arbrix/events.h"
#include "arbrix/graphevents.h"
#include "arbrix/images.h"
#include "arbrix/typelib.h"
#include "platform/com/bstr.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/variant.h"
#include "platform/gdi/picture.h"
#include "platform/text/windows1252.h"
#include "platform/ole/globalstream.h"
#include "tools/support/controlfactory.h"

namespace {

using arbrix::NodeId;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;
using qm::studio::ArvReaderDocument;
using qm::studio::CArvReader;
using qm::studio::CQMMemException;

// The document's side as the reader sees it: use counts kept in maps, listening logged.
class FakeDocument : public ArvReaderDocument {
public:
    explicit FakeDocument(arbrix::IArX* arx)
        : m_arx(arx)
    {}
    arbrix::IArX* arvControl() override { return m_arx; }
    void arvUseColor(OLE_COLOR color) override
    {
        if (++colors[color] == 0)
            colors.erase(color);
    }
    void arvReleaseColor(OLE_COLOR color) override
    {
        if (--colors[color] == 0)
            colors.erase(color);
    }
    std::u16string arvUseImage(const std::u16string& key) override
    {
        if (++images[key] == 0)
            images.erase(key);
        return key;
    }
    void arvReleaseImage(const std::u16string& key) override
    {
        if (--images[key] == 0)
            images.erase(key);
    }
    void arvUnadviseGraph() override { listening = false; }
    void arvAdviseGraph() override { listening = true; }

    std::map<OLE_COLOR, int> colors;
    std::map<std::u16string, int> images;
    bool listening = true;

private:
    arbrix::IArX* m_arx;
};

ComPtr<IStream> streamOf(const std::string& bytes)
{
    ComPtr<IStream> s;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, s.put()), S_OK);
    ULONG written = 0;
    if (!bytes.empty())
        s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    s->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    return s;
}

// The golden text: a root, a node with every field, a node reached through two parents and one
// with an external link.
const std::string& kGolden = qmtest::kArvGolden;

class ArvReaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(control.ok());
        ASSERT_EQ(control.graph->get_Root(&root), S_OK);
        ASSERT_EQ(control.graph->AddChild(root, Variant(), &target), S_OK);
        ASSERT_EQ(control.data->put_Text(target, Bstr(u"target")), S_OK);
        ComPtr<arbrix::IArImages> images;
        ASSERT_EQ(control.data->get_Images(images.put()), S_OK);
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ComPtr<IPicture> picture;
        ASSERT_EQ(plat::gdi::createPictureFromImage(image, picture.put()), S_OK);
        ASSERT_EQ(images->Add(Variant(picture.as<IPictureDisp>().get()), Variant(u"photo.jpg")),
                  S_OK);
        graph2 = control.graph.as<arbrix::IArGraph2>();
        ASSERT_TRUE(graph2);
    }

    std::u16string text(NodeId node)
    {
        Bstr t;
        EXPECT_EQ(control.data->get_Text(node, &t), S_OK);
        return std::u16string(t.view());
    }
    std::vector<NodeId> children(NodeId parent)
    {
        std::vector<NodeId> out;
        NodeId c = 0;
        for (HRESULT hr = control.graph->get_FirstChild(parent, &c); hr == S_OK && c != 0;
             hr = control.graph->get_NextChild(parent, c, &c))
            out.push_back(c);
        return out;
    }
    // The tree below the root as text: every node's text and children, in order.
    std::string dump(NodeId node = 0, int depth = 0)
    {
        if (node == 0)
            node = root;
        std::ostringstream out;
        out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << node << ' '
            << Bstr(text(node)).toUtf8() << '\n';
        if (depth < 6)
            for (NodeId c : children(node))
                out << dump(c, depth + 1);
        return out.str();
    }
    LONG surrogateCount()
    {
        ComPtr<arbrix::IArSurrogateNodes> s;
        EXPECT_EQ(control.arx->get_SurrogateNodes(s.put()), S_OK);
        LONG n = 0;
        s->get_Count(&n);
        return n;
    }
    // The reader's code, or -1 when it read.
    long read(const std::string& bytes, bool kept = false, NodeId at = 0)
    {
        CArvReader reader(&doc);
        reader.setKeptIds(kept);
        reader.setReserve(kept);
        try {
            reader.ReadFromStream(streamOf(bytes).get(), at == 0 ? target : at);
        } catch (const CQMMemException& e) {
            return static_cast<long>(e.code());
        }
        return -1;
    }

    qmtest::TestControl control;
    ComPtr<arbrix::IArGraph2> graph2;
    FakeDocument doc{control.arx.get()};
    NodeId root = 0;
    NodeId target = 0;
};

TEST_F(ArvReaderTest, GoldenTextBuildsItsTreeUnderTheTargetWithFreshIds)
{
    ASSERT_EQ(read(kGolden), -1);
    EXPECT_TRUE(doc.listening);
    EXPECT_EQ(text(target), u"Root");
    const std::vector<NodeId> top = children(target);
    ASSERT_EQ(top.size(), 2U); // no holder left
    const NodeId a = top[0], b = top[1];
    EXPECT_EQ(text(a), u"a,b\r\nc");
    EXPECT_EQ(text(b), u"B");
    ASSERT_EQ(children(a).size(), 1U);
    ASSERT_EQ(children(b).size(), 1U);
    const NodeId c = children(a)[0];
    EXPECT_EQ(children(b)[0], c); // one node, two parents
    EXPECT_EQ(text(c), u"C");
    EXPECT_NE(a, NodeId(2)); // fresh ids

    Bstr tip, tag, text2;
    ASSERT_EQ(control.data->get_ToolTipText(a, &tip), S_OK);
    ASSERT_EQ(control.data->get_Tag(a, &tag), S_OK);
    ASSERT_EQ(control.data->get_Text2(a, &text2), S_OK);
    EXPECT_EQ(tip.view(), u"say \"hi\"");
    EXPECT_EQ(tag.view(), u"https://q.example/a?x=1&y=2");
    EXPECT_EQ(text2.view(), u"caf\u00e9");
    OLE_COLOR fill = 0, textColor = 0, quantityColor = 0;
    double quantity = 0;
    ASSERT_EQ(control.data->get_FillColor(c, &fill), S_OK);
    ASSERT_EQ(control.data->get_TextColor(a, &textColor), S_OK);
    ASSERT_EQ(control.data->get_QuantityColor(a, &quantityColor), S_OK);
    ASSERT_EQ(control.data->get_QuantityValue(a, &quantity), S_OK);
    EXPECT_EQ(fill, 33619712U);
    EXPECT_EQ(textColor, 33554432U);
    EXPECT_EQ(quantityColor, 33554687U);
    EXPECT_DOUBLE_EQ(quantity, 0.5);
    Variant icon, data;
    ASSERT_EQ(control.data->get_Icon(a, &icon), S_OK);
    ASSERT_EQ(control.data->get_ClientNodeData(a, &data), S_OK);
    ASSERT_EQ(icon.vt, VT_BSTR);
    EXPECT_EQ(icon.bstrVal.view(), u"photo.jpg");
    ASSERT_EQ(data.vt, VT_BSTR);
    EXPECT_EQ(data.bstrVal.view(), u"17");

    arbrix::LinkId ac = 0, bc = 0;
    ASSERT_EQ(control.graph->GetLinkBetween(a, c, &ac), S_OK);
    ASSERT_EQ(control.graph->GetLinkBetween(b, c, &bc), S_OK);
    LONG style = -1, thickness = 0;
    ASSERT_EQ(control.data->get_LinkStyle(ac, &style), S_OK);
    ASSERT_EQ(control.data->get_LinkThickness(ac, &thickness), S_OK);
    EXPECT_EQ(style, arbrix::arSolid);
    EXPECT_EQ(thickness, 3);
    arbrix::LinkId tb = 0;
    ASSERT_EQ(control.graph->GetLinkBetween(target, b, &tb), S_OK);
    ASSERT_EQ(control.data->get_LinkStyle(tb, &style), S_OK);
    EXPECT_EQ(style, arbrix::arDotted);
    Variant linkData;
    ASSERT_EQ(control.data->get_ClientLinkData(bc, &linkData), S_OK);
    ASSERT_EQ(linkData.vt, VT_BSTR);
    EXPECT_EQ(linkData.bstrVal.view(), u"x,y");

    ComPtr<arbrix::IArSurrogateNodes> s;
    ASSERT_EQ(control.arx->get_SurrogateNodes(s.put()), S_OK);
    Bstr url;
    ASSERT_EQ(s->get_ExternalURL(c, &url), S_OK);
    EXPECT_EQ(url.view(), u"http://q.example/more.qmk");

    // Four nodes' fill, text and quantity colours and four links' colours.
    EXPECT_EQ(doc.colors[50331647U], 3);
    EXPECT_EQ(doc.colors[41975936U], 4);
    EXPECT_EQ(doc.images[u"photo.jpg"], 1);
}

TEST_F(ArvReaderTest, BadTextsAreRefusedWithTheirCodeAndChangeNothing)
{
    const std::string good = "ARV=1.0\r\ncolormap=255\r\n[nodes]\r\n5,x,,,0,,,,0,0,,\r\n"
                             "6,y,,,0,,,,0,0,,\r\n[links]\r\n5,6,0,1,\r\n[externalnodes]\r\n";
    struct Case {
        std::string text;
        bool kept;
        long code;
    };
    const std::string head = "ARV=1.0\r\n";
    const std::string body = "[nodes]\r\n5,x,,,0,,,,0,0,,\r\n6,y\r\n[links]\r\n";
    const Case cases[] = {
        {"", false, 3},
        {"xARV=1.0\r\n" + body + "[externalnodes]\r\n", false, 3},
        {"arv=1.0\r\n" + body + "[externalnodes]\r\n", false, 3},
        {head + "k\r\n" + body + "[externalnodes]\r\n", false, 3},
        {head + "=v\r\n" + body + "[externalnodes]\r\n", false, 3},
        {head + "a=b=c\r\n" + body + "[externalnodes]\r\n", false, 4},
        {head + "\r\n" + body + "[externalnodes]\r\n", false, 1},
        {head + "[nodes]\r\n5,x\r\n\r\n[links]\r\n[externalnodes]\r\n", false, 1},
        {head + "[nodes]\r\n5,x\r\n[externalnodes]\r\n", false, 1},
        {head + body + "5,6,0,1,\r\n", false, 1},
        {head + body + "5,9,0,1,\r\n[externalnodes]\r\n", false, 6},
        {head + body + "[externalnodes]\r\n9,u,0\r\n", false, 5},
        {head + body + "5,9999,0,1,\r\n[externalnodes]\r\n", true, 7},
        // Failures of the control, after the text was taken: undone.
        {head + body + "5,6,0,25,\r\n[externalnodes]\r\n", false, 87},
        // A colour the control refuses (no OLE colour), on a new node after two it takes.
        {head + "colormap=255,83886080\r\n[nodes]\r\n5,x\r\n6,y,,,0,,,,0,1,,\r\n[links]\r\n"
                "5,6,0,1,\r\n[externalnodes]\r\n",
         false, 87},
        {head + "[nodes]\r\n5,x,,,,,,nokey,,,,\r\n6,y\r\n[links]\r\n[externalnodes]\r\n", false,
         -2},
    };
    ASSERT_EQ(read(good), -1); // a tree with counts to keep
    const std::string before = dump();
    const auto colors = doc.colors;
    const auto images = doc.images;
    const LONG surrogates = surrogateCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const long code = read(c.text, c.kept);
        if (c.code == -2)
            EXPECT_GT(code, 7); // the control's own code
        else if (c.code != 87)
            EXPECT_EQ(code, c.code);
        else
            EXPECT_GT(code, 7);
        EXPECT_EQ(dump(), before);
        EXPECT_EQ(doc.colors, colors);
        EXPECT_EQ(doc.images, images);
        EXPECT_EQ(surrogateCount(), surrogates);
        EXPECT_TRUE(doc.listening);
    }
}

// Each text field reaches its own property as it was written, whether it is plain ASCII (also
// empty or long), escaped, or beyond ASCII.
TEST_F(ArvReaderTest, EveryTextFieldReadsBackIntoItsOwnProperty)
{
    const std::string longText(300, 'x');
    const struct {
        std::string field;
        std::u16string want;
    } texts[] = {
        {"plain", u"plain"},
        {"", u""},
        {longText, std::u16string(300, u'x')},
        {"a&commab", u"a,b"},
        {"caf\xe9", u"caf\u00e9"},
    };
    std::string snapshot = "ARV=1.0\r\n[nodes]\r\n0,top,,,,,,,,,,\r\n";
    // Node k holds the texts k, k+1, k+2 and k+3 (round the table) in its text, tool tip, tag
    // and second text.
    const std::size_t n = std::size(texts);
    for (std::size_t k = 0; k < n; ++k)
        snapshot += std::to_string(k + 1) + "," + texts[k].field + "," + texts[(k + 1) % n].field +
                    "," + texts[(k + 2) % n].field + ",,,,,,," + texts[(k + 3) % n].field + ",\r\n";
    snapshot += "[links]\r\n";
    for (std::size_t k = 0; k < n; ++k)
        snapshot += "0," + std::to_string(k + 1) + ",,1,\r\n";
    snapshot += "[externalnodes]\r\n";
    ASSERT_EQ(read(snapshot), -1);
    const std::vector<NodeId> kids = children(target);
    ASSERT_EQ(kids.size(), n);
    for (std::size_t k = 0; k < n; ++k) {
        SCOPED_TRACE(k);
        Bstr tip, tag, text2;
        ASSERT_EQ(control.data->get_ToolTipText(kids[k], &tip), S_OK);
        ASSERT_EQ(control.data->get_Tag(kids[k], &tag), S_OK);
        ASSERT_EQ(control.data->get_Text2(kids[k], &text2), S_OK);
        EXPECT_EQ(text(kids[k]), texts[k].want);
        EXPECT_EQ(tip.view(), texts[(k + 1) % n].want);
        EXPECT_EQ(tag.view(), texts[(k + 2) % n].want);
        EXPECT_EQ(text2.view(), texts[(k + 3) % n].want);
    }
}

// What a host listening to the graph and to the control hears while a read builds its records
// and lets go of those no link reaches (a record whose parent is another orphan, a child listed
// before its parent, a cycle, a record linked into the tree, an id given twice): each is reported
// orphaned while it can still be read, the last record first when it is one, then the temporary
// node the records hung under, then the others in the order they were read. Every link read that
// closes no cycle is announced expanded. A read that fails reports every node it made, last
// first. The ids the records get, and so the ids freed, are part of what a host sees.
TEST_F(ArvReaderTest, UnreachedRecordsAreReportedAsTheyGoInAFixedOrder)
{
    std::vector<std::string> heard;
    auto id = [](const Variant* v) {
        return NodeId(v->vt == (VT_BYREF | VT_I4) ? *v->plVal : v->lVal);
    };
    auto name = [&](NodeId node) {
        Bstr t;
        if (FAILED(control.data->get_Text(node, &t)) || t.empty())
            return std::string("-");
        return t.toUtf8();
    };
    auto graphSink = plat::com::makeObject<plat::com::EventSink>(
        arbrix::kArGraphEventsTable,
        [&](const plat::com::DispEntry& e, std::span<Variant* const> args) -> HRESULT {
            if (e.dispid != arbrix::dispidNodeOrphaned || args.empty())
                return S_OK;
            // A record, with the children it still has; the holder, by its id alone.
            const NodeId node = id(args[0]);
            std::string said = "orphan " + std::to_string(node) + " " + name(node);
            LONG kids = -1;
            control.graph->get_ChildCount(node, &kids);
            if (said.back() != '-')
                said += "(" + std::to_string(kids) + ")";
            heard.push_back(said);
            return S_OK;
        });
    auto controlSink = plat::com::makeObject<plat::com::EventSink>(
        arbrix::kArEventsTable,
        [&](const plat::com::DispEntry& e, std::span<Variant* const> args) -> HRESULT {
            if (e.dispid == arbrix::dispidEventExpand && args.size() >= 2)
                heard.push_back("expand " + name(id(args[1])) + ">" + name(id(args[0])));
            return S_OK;
        });
    ComPtr<IConnectionPoint> graphPoint, controlPoint;
    ASSERT_EQ(control.graph.as<IConnectionPointContainer>()->FindConnectionPoint(
                  arbrix::IID_IArGraphEvents, graphPoint.put()),
              S_OK);
    ASSERT_EQ(control.arx.as<IConnectionPointContainer>()->FindConnectionPoint(
                  arbrix::IID_IArEvents, controlPoint.put()),
              S_OK);
    DWORD graphCookie = 0, controlCookie = 0;
    ASSERT_EQ(graphPoint->Advise(graphSink->identity(), &graphCookie), S_OK);
    ASSERT_EQ(controlPoint->Advise(controlSink->identity(), &controlCookie), S_OK);

    // T reaches A and the second record with id 9, whose links come before A's own and one of
    // which closes a cycle. P is the parent of C (listed before it) and of D (after it); X and Y
    // form a cycle; U links into A; the first record with id 9 is named by no link, as the later
    // one takes the id.
    const std::string snapshot = "ARV=1.0\r\ncolormap=255\r\n[nodes]\r\n1,T\r\n2,A\r\n3,C,,,0\r\n"
                                 "4,P\r\n5,D\r\n6,X\r\n7,Y\r\n8,U\r\n9,Dup\r\n9,Dup2\r\n[links]\r\n"
                                 "2,9\r\n9,2\r\n1,2\r\n4,3\r\n4,5\r\n6,7\r\n7,6\r\n8,2\r\n"
                                 "[externalnodes]\r\n";
    ASSERT_EQ(read(snapshot), -1);
    // The links that close a cycle stay folded and announce nothing.
    const std::vector<std::string> expected = {
        "expand A>Dup2", "expand T>A",    "expand P>C",     "expand P>D",      "expand X>Y",
        "expand U>A",    "orphan 3 -",    "orphan 5 C(0)",  "orphan 6 P(1)",   "orphan 7 D(0)",
        "orphan 8 X(1)", "orphan 9 Y(0)", "orphan 10 U(1)", "orphan 11 Dup(0)"};
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(
        dump(),
        "1 \n  2 T\n    4 A\n      12 Dup2\n        4 A\n          12 Dup2\n            4 A\n");
    // Under which parents each node read is shown expanded.
    std::string shown;
    std::vector<NodeId> walk{target};
    for (std::size_t i = 0; i < walk.size() && i < 8; ++i) {
        for (NodeId c : children(walk[i])) {
            VARIANT_BOOL expanded = VARIANT_FALSE;
            EXPECT_EQ(control.arx->get_Expanded(c, Variant(LONG(walk[i])), &expanded), S_OK);
            shown += name(walk[i]) + ">" + name(c) + (expanded ? "+ " : "- ");
            walk.push_back(c);
        }
    }
    EXPECT_EQ(shown, "T>A- A>Dup2- Dup2>A- A>Dup2- Dup2>A- A>Dup2- Dup2>A- A>Dup2- ");
    // The orphan's colour use stays counted, as the document heard no report.
    EXPECT_EQ(doc.colors[255], 1);

    // The last record is an orphan too, the parent of one listed before it.
    heard.clear();
    ASSERT_EQ(read("ARV=1.0\r\n[nodes]\r\n1,T\r\n2,A\r\n3,Q\r\n4,Z\r\n[links]\r\n1,2\r\n"
                   "4,3\r\n[externalnodes]\r\n"),
              -1);
    EXPECT_EQ(heard, (std::vector<std::string>{"expand T>A", "expand Z>Q", "orphan 8 Z(1)",
                                               "orphan 11 -", "orphan 9 Q(0)"}));
    const std::string tree = dump();
    EXPECT_EQ(tree, "1 \n  2 T\n    4 A\n      12 Dup2\n        4 A\n          12 Dup2\n"
                    "            4 A\n    10 A\n");

    // A failed read: the third record's icon names no image.
    heard.clear();
    ASSERT_GT(read("ARV=1.0\r\n[nodes]\r\n1,T\r\n2,A\r\n3,B,,,,,,nokey\r\n[links]\r\n"
                   "[externalnodes]\r\n"),
              7);
    EXPECT_EQ(heard, (std::vector<std::string>{"orphan 8 B(0)", "orphan 11 A(0)", "orphan 9 -"}));
    heard.clear();
    ASSERT_GT(read("ARV=1.0\r\n[nodes]\r\n1,T\r\n2,A\r\n3,B\r\n[links]\r\n1,2\r\n2,3,,25\r\n"
                   "[externalnodes]\r\n"),
              7);
    EXPECT_EQ(heard, (std::vector<std::string>{"expand T>A", "expand A>B", "orphan 8 B(0)",
                                               "orphan 11 A(0)", "orphan 9 -"}));
    EXPECT_EQ(dump(), tree);
    graphPoint->Unadvise(graphCookie);
    controlPoint->Unadvise(controlCookie);
}

TEST_F(ArvReaderTest, OddButHarmlessTextsRead)
{
    // Header with a tail, a colour index past the table, hex and octal ids, zero padding that
    // ends the text, and a last record without its line end, which is skipped.
    const std::string snapshot = std::string("ARV=1.0 x\r\ncolormap=0x10,33554687\r\n[nodes]\r\n"
                                             "0x10,top,,,,,,,,,,\r\n010,kid,,,1,,,,9,,,\r\n"
                                             "[links]\r\n16,8,1,2,\r\n[externalnodes]\r\n8,u,0") +
                                 std::string(6, '\0');
    ASSERT_EQ(read(snapshot), -1);
    EXPECT_EQ(text(target), u"top");
    ASSERT_EQ(children(target).size(), 1U);
    const NodeId kid = children(target)[0];
    EXPECT_EQ(text(kid), u"kid");
    OLE_COLOR fill = 0;
    ASSERT_EQ(control.data->get_FillColor(kid, &fill), S_OK);
    EXPECT_EQ(fill, 33554687U);
    OLE_COLOR kidText = 0, rootText = 0;
    ASSERT_EQ(control.data->get_TextColor(kid, &kidText), S_OK);
    ASSERT_EQ(control.data->get_TextColor(root, &rootText), S_OK);
    EXPECT_EQ(kidText, rootText); // index 9 names no colour
    EXPECT_EQ(surrogateCount(), 0);
}

// A zero-filled block a little larger than the text, as the clipboard and the undo records hand
// snapshots over.
class Block {
public:
    explicit Block(const std::string& text)
        : m_block(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, text.size() + 16))
    {
        std::memcpy(GlobalLock(m_block), text.data(), text.size());
        GlobalUnlock(m_block);
    }
    ~Block() { GlobalFree(m_block); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    HGLOBAL get() const { return m_block; }

private:
    HGLOBAL m_block;
};

TEST_F(ArvReaderTest, KeptIdsComeBackReservedUntilTheSnapshotReleasesThem)
{
    NodeId a = 0, b = 0;
    ASSERT_EQ(control.graph->AddChild(target, Variant(), &a), S_OK);
    ASSERT_EQ(control.graph->AddChild(a, Variant(), &b), S_OK);
    ASSERT_EQ(graph2->ReserveNodeId(a), S_OK);
    ASSERT_EQ(graph2->ReserveNodeId(b), S_OK);
    ASSERT_EQ(control.graph->RemoveNode(b), S_OK);
    ASSERT_EQ(control.graph->RemoveNode(a), S_OK);
    ASSERT_EQ(control.graph->CommitEdits(), S_OK);
    std::ostringstream snap;
    snap << "ARV=1.0\r\n[nodes]\r\n"
         << target << ",T\r\n"
         << a << ",A\r\n"
         << b << ",B\r\n[links]\r\n"
         << target << ',' << a << "\r\n"
         << a << ',' << b << "\r\n[externalnodes]\r\n"
         << b << ",u,3\r\n";
    const Block block(snap.str());
    try {
        qm::studio::ReadArvSnapshot(&doc, target, block.get(), true);
    } catch (const CQMMemException& e) {
        FAIL() << e.code();
    }
    ASSERT_EQ(children(target), std::vector<NodeId>{a});
    ASSERT_EQ(children(a), std::vector<NodeId>{b});
    EXPECT_EQ(text(target), u"T");
    EXPECT_EQ(text(b), u"B");
    EXPECT_EQ(surrogateCount(), 1);

    // The read reserved every id it filled: removed again, no fresh node takes them ...
    ASSERT_EQ(control.graph->RemoveNode(a), S_OK);
    ASSERT_EQ(control.graph->RemoveNode(b), S_OK);
    ASSERT_EQ(control.graph->CommitEdits(), S_OK);
    auto freshIds = [&](int count) {
        std::vector<NodeId> ids;
        for (int i = 0; i < count; ++i) {
            NodeId n = 0;
            EXPECT_EQ(control.graph->AddChild(root, Variant(), &n), S_OK);
            ids.push_back(n);
        }
        return ids;
    };
    for (NodeId n : freshIds(64)) {
        EXPECT_NE(n, a);
        EXPECT_NE(n, b);
        EXPECT_NE(n, target);
    }
    // ... until the snapshot gives them back.
    qm::studio::ReleaseSnapshotIds(&doc, block.get());
    const std::vector<NodeId> later = freshIds(64);
    EXPECT_NE(std::find(later.begin(), later.end(), a), later.end());
    EXPECT_NE(std::find(later.begin(), later.end(), b), later.end());
}

TEST_F(ArvReaderTest, AFailedKeptReadLeavesANodeThatStillStandsAsItWas)
{
    NodeId standing = 0;
    ASSERT_EQ(control.graph->AddChild(root, Variant(), &standing), S_OK);
    ASSERT_EQ(control.data->put_Text(standing, Bstr(u"old")), S_OK);
    ASSERT_EQ(control.graph->CommitEdits(), S_OK);
    const std::string before = dump();
    std::ostringstream snap;
    snap << "ARV=1.0\r\n[nodes]\r\n"
         << target << ",T\r\n"
         << standing << ",new\r\n[links]\r\n"
         << target << ',' << standing << ",,25,\r\n[externalnodes]\r\n";
    EXPECT_GT(read(snap.str(), true), 7); // thickness 25: the control's code
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(text(standing), u"old");
    EXPECT_TRUE(doc.colors.empty());
}

TEST_F(ArvReaderTest, AFailedKeptReadLeavesTheExternalEntriesOfStandingNodesAsTheyWere)
{
    // Standing leaves stand for external trees, and a node taken out with its id kept comes back.
    // The text names the first leaf again with another address and the returning node with one,
    // then fails on an external entry for a node that has children.
    NodeId first = 0, second = 0, back = 0;
    ASSERT_EQ(control.graph->AddChild(root, Variant(), &back), S_OK);
    ASSERT_EQ(graph2->ReserveNodeId(back), S_OK);
    ASSERT_EQ(control.graph->RemoveNode(back), S_OK);
    ASSERT_EQ(control.graph->CommitEdits(), S_OK);
    ASSERT_EQ(control.graph->AddChild(root, Variant(), &first), S_OK);
    ASSERT_EQ(control.graph->AddChild(root, Variant(), &second), S_OK);
    ASSERT_EQ(control.graph->CommitEdits(), S_OK);
    ComPtr<arbrix::IArSurrogateNodes> s;
    ASSERT_EQ(control.arx->get_SurrogateNodes(s.put()), S_OK);
    ASSERT_EQ(s->Add(first, Bstr(u"http://q.example/old.qmk"), 1, Variant()), S_OK);
    ASSERT_EQ(s->Add(second, Bstr(u"http://q.example/two.qmk"), 0, Variant()), S_OK);
    // Enough entries that the returning node's id is also a position in the collection.
    for (int i = 0; i < 80; ++i) {
        NodeId leaf = 0;
        ASSERT_EQ(control.graph->AddChild(root, Variant(), &leaf), S_OK);
        ASSERT_EQ(s->Add(leaf, Bstr(u"http://q.example/more.qmk"), 0, Variant()), S_OK);
    }
    ASSERT_EQ(control.graph->CommitEdits(), S_OK);
    auto entries = [&] {
        std::vector<std::pair<NodeId, std::string>> out;
        LONG n = 0;
        s->get_Count(&n);
        for (LONG i = 0; i < n; ++i) {
            NodeId node = 0;
            Bstr url;
            LONG flags = 0;
            EXPECT_EQ(s->get_Item(Variant(i), &node), S_OK);
            s->get_ExternalURL(node, &url);
            s->get_ExternalFlags(node, &flags);
            out.emplace_back(node, url.toUtf8() + ' ' + std::to_string(flags));
        }
        return out;
    };
    const auto before = entries();
    ASSERT_EQ(before.size(), 82u);
    std::ostringstream snap;
    snap << "ARV=1.0\r\n[nodes]\r\n"
         << target << ",T\r\n"
         << first << ",F\r\n"
         << back << ",back\r\n[links]\r\n"
         << target << ',' << first << "\r\n"
         << target << ',' << back << "\r\n[externalnodes]\r\n"
         << first << ",http://q.example/new.qmk,0\r\n"
         << back << ",http://q.example/back.qmk,0\r\n"
         << target << ",http://q.example/not-a-leaf.qmk,0\r\n";
    EXPECT_GT(read(snap.str(), true), 7); // a node with children: the control's code
    EXPECT_EQ(entries(), before);
}

TEST_F(ArvReaderTest, Utf16TextKeepsCharactersOutsideWindows1252)
{
    const std::u16string text = u"ARV=1.0\r\n[nodes]\r\n1,\u03a9 \U0001F600\r\n[links]\r\n"
                                u"[externalnodes]\r\n";
    std::string bytes("\xFF\xFE");
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    ASSERT_EQ(read(bytes), -1);
    EXPECT_EQ(this->text(target), u"\u03a9 \U0001F600");
}

// The text splits into lines at CR LF only, wherever it falls in the units the reader looks at
// together: a line end at every offset of the first words, a CR alone or doubled inside a
// record, and a text that ends in CR or in a record cut short.
TEST(ArvReaderParse, LinesEndAtCrLfOnlyWhereverTheyFall)
{
    std::vector<std::string> texts;
    for (std::size_t pad = 0; pad <= 17; ++pad)
        texts.push_back("ARV=1.0\r\n[nodes]\r\n1," + std::string(pad, 'x') +
                        "\r\n[links]\r\n[externalnodes]\r\n");
    const std::string gold = kGolden;
    const std::size_t node = gold.find("3,B");
    texts.push_back(gold.substr(0, node + 3) + "\r" + gold.substr(node + 3));
    texts.push_back(gold.substr(0, node + 3) + "\r\r" + gold.substr(node + 3));
    texts.push_back(gold.substr(0, node) + "\r" + gold.substr(node));
    texts.push_back(gold + "4,http://q.example/cut");
    texts.push_back(gold + "4,http://q.example/cut\r");
    texts.push_back(gold.substr(0, gold.size() - 1));
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // The lines as the format has them: every CR LF ends one, and what follows the last is
        // no line.
        std::vector<std::u16string> lines;
        for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos;
             at = end + 2)
            lines.push_back(plat::text::ansiToUtf16(text.substr(at, end - at)));
        const std::size_t nodes = std::find(lines.begin(), lines.end(), u"[nodes]") - lines.begin();
        const std::size_t links = std::find(lines.begin(), lines.end(), u"[links]") - lines.begin();
        const std::size_t externals =
            std::find(lines.begin(), lines.end(), u"[externalnodes]") - lines.begin();
        ASSERT_LT(externals, lines.size());
        const CArvReader::Snapshot snapshot = CArvReader::parse(streamOf(text).get());
        const auto expect = [&](const std::vector<CArvReader::Record>& records, std::size_t from,
                                std::size_t to) {
            ASSERT_EQ(records.size(), to - from - 1);
            for (std::size_t i = 0; i < records.size(); ++i)
                EXPECT_EQ(records[i].line(), lines[from + 1 + i]);
        };
        expect(snapshot.nodes, nodes, links);
        expect(snapshot.links, links, externals);
        expect(snapshot.externals, externals, lines.size());
    }
}

TEST_F(ArvReaderTest, NullStreamOrDocumentIs2)
{
    CArvReader noDoc(nullptr);
    EXPECT_THROW(noDoc.ReadFromStream(streamOf(kGolden).get(), target), CQMMemException);
    CArvReader reader(&doc);
    try {
        reader.ReadFromStream(nullptr, target);
        FAIL();
    } catch (const CQMMemException& e) {
        EXPECT_EQ(e.code(), 2U);
    }
}

} // namespace
