// SPDX-License-Identifier: MIT
#include "tests/studio/data/arvgolden.h"
#include "studio/data/arvwriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QImage>

#include "arbrix/typelib.h"
#include "platform/com/variant.h"
#include "platform/gdi/picture.h"
#include "platform/ole/globalstream.h"
#include "platform/text/utf16le.h"
#include "platform/text/windows1252.h"
#include "tools/support/controlfactory.h"

namespace {

using arbrix::LinkId;
using arbrix::NodeId;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;
using qm::studio::CArvWriter;
using qm::studio::CQMMemException;

// The document as the writer sees it: a real control, and the keys it was handed.
class FakeDocument : public qm::studio::SnapshotDocument {
public:
    // Hands out a borrowed pointer: the control member keeps the reference.
    arbrix::IArX* SnapshotControl() override { return control.arx.get(); }
    void AddImageForKey(std::u16string_view key) override { keys.emplace_back(key); }

    qmtest::TestControl control;
    // Keys in the order they arrive, repeats included. They pile up over every write made in one
    // test, so a check on them covers all the earlier writes too.
    std::vector<std::u16string> keys;
};

// The bytes of a global block up to its first zero byte pair or byte (the block's padding).
std::string blockText(HGLOBAL block, bool utf16)
{
    // The bytes are copied into a string before the unlock, so the result stays valid after the
    // block is freed or its stream is released.
    const char* bytes = static_cast<const char*>(GlobalLock(block));
    std::string text(bytes, GlobalSize(block));
    GlobalUnlock(block);
    if (utf16) {
        // Steps in whole code units. A plain letter such as B is 42 00 in UTF-16LE, so a lone zero
        // byte must not end the text, and a zero high byte must not pair up with the next unit's
        // low byte. With no zero pair the whole block is kept, less an odd last byte.
        std::size_t end = 0;
        while (end + 1 < text.size() && (text[end] != 0 || text[end + 1] != 0))
            end += 2;
        text.resize(end);
    } else {
        text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    }
    return text;
}

// Each test gets its own control, document and key list. Most tests call buildGolden() first, then
// write() with a node id and compare the returned bytes with the expected text.
class ArvWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the tests can use graph
        // without checking it.
        ASSERT_TRUE(doc.control.ok());
        graph = doc.control.graph.as<arbrix::IArGraph2>();
        data = doc.control.data;
        ASSERT_TRUE(graph);
    }

    // Uses EXPECT because the ASSERT macros return without a value and work only in void
    // functions. If AddChild fails, the id returned is whatever the call left in child, which
    // starts as 0.
    NodeId addChild(NodeId parent, std::u16string_view text)
    {
        NodeId child = 0;
        EXPECT_EQ(graph->AddChild(parent, Variant(), &child), S_OK);
        EXPECT_EQ(data->put_Text(child, Bstr(text)), S_OK);
        paint(child);
        return child;
    }
    // The colours of the golden tree: fill, text and quantity colour.
    void paint(NodeId node)
    {
        // These three values open the colormap line in this order, and node records refer to them
        // by position: B's record has 0 for its fill, then 1 and 2 for the other two.
        EXPECT_EQ(data->put_FillColor(node, 50331647), S_OK);
        EXPECT_EQ(data->put_TextColor(node, 33554432), S_OK);
        EXPECT_EQ(data->put_QuantityColor(node, 33554687), S_OK);
    }
    LinkId link(NodeId parent, NodeId child)
    {
        LinkId l = 0;
        EXPECT_EQ(graph->GetLinkBetween(parent, child, &l), S_OK);
        return l;
    }

    // Root with children a and B, both parents of the surrogate leaf C.
    void buildGolden()
    {
        // The order of creation matters, since ids follow it: root is 1, a is 2, b is 3 and c is
        // 4, and the expected text spells these numbers out. An ASSERT that fails in this helper
        // ends only the helper, not the test that called it.
        ASSERT_EQ(graph->get_Root(&root), S_OK);
        ASSERT_EQ(data->put_Text(root, Bstr(u"Root")), S_OK);
        paint(root);
        // The comma and the line break are also the separators of the written format, so this text
        // makes the writer escape them.
        a = addChild(root, u"a,b\r\nc");
        b = addChild(root, u"B");
        c = addChild(a, u"C");
        LinkId extra = 0;
        // The second parent of C: it adds a link but no node, so C must be listed once among the
        // nodes and twice among the links.
        ASSERT_EQ(graph->AddLink(b, c, &extra), S_OK);

        ComPtr<arbrix::IArImages> images;
        ASSERT_EQ(data->get_Images(images.put()), S_OK);
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ComPtr<IPicture> picture;
        ASSERT_EQ(plat::gdi::createPictureFromImage(image, picture.put()), S_OK);
        // This key is the one a's icon names below, and the one the tests expect in doc.keys.
        ASSERT_EQ(images->Add(Variant(picture.as<IPictureDisp>().get()), Variant(u"photo.jpg")),
                  S_OK);

        ASSERT_EQ(data->put_ToolTipText(a, Bstr(u"say \"hi\"")), S_OK);
        ASSERT_EQ(data->put_Tag(a, Bstr(u"https://q.example/a?x=1&y=2")), S_OK);
        ASSERT_EQ(data->put_QuantityValue(a, 0.5), S_OK);
        ASSERT_EQ(data->put_Icon(a, Variant(u"photo.jpg")), S_OK);
        // The accented letter lies outside ASCII but inside Windows-1252, so the golden snapshot
        // still has one byte per character.
        ASSERT_EQ(data->put_Text2(a, Bstr(u"caf\u00e9")), S_OK);
        ASSERT_EQ(data->put_ClientNodeData(a, Variant(LONG(17))), S_OK);
        // Written with two decimals: 0.375 becomes 0.38 in B's record.
        ASSERT_EQ(data->put_QuantityValue(b, 0.375), S_OK);
        // Replaces the fill that paint() gave C, which adds a fourth colour: C's record has 3 for
        // its fill where B's has 0.
        ASSERT_EQ(data->put_FillColor(c, 33619712), S_OK);

        ASSERT_EQ(data->put_LinkStyle(link(root, b), arbrix::arDotted), S_OK);
        ASSERT_EQ(data->put_LinkThickness(link(a, c), 3), S_OK);
        // The comma inside the value comes out as &comma, so the link record holds x&commay.
        ASSERT_EQ(data->put_ClientLinkData(link(b, c), Variant(u"x,y")), S_OK);

        ComPtr<arbrix::IArSurrogateNodes> surrogates;
        ASSERT_EQ(doc.control.arx->get_SurrogateNodes(surrogates.put()), S_OK);
        ASSERT_EQ(surrogates->Add(c, Bstr(u"http://q.example/more.qmk"), 0, Variant()), S_OK);
    }

    // The snapshot of `node` as it lands in a stream, and whether it is UTF-16.
    std::string write(NodeId node, CArvWriter& writer)
    {
        // TRUE ties the block to the stream, which frees it on its last release. The text is
        // therefore copied out while the stream is still alive, and the block is not freed here.
        ComPtr<IStream> stream;
        EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
        writer.WriteToStream(stream.get(), doc, node);
        HGLOBAL block = nullptr;
        EXPECT_EQ(GetHGlobalFromStream(stream.get(), &block), S_OK);
        const char* bytes = static_cast<const char*>(GlobalLock(block));
        const bool utf16 = plat::text::startsWithUtf16leBom(std::string_view(bytes, 2));
        GlobalUnlock(block);
        return blockText(block, utf16);
    }

    // Declared before the interface pointers because members are destroyed in reverse order: graph
    // and data are released before the control goes away.
    FakeDocument doc;
    ComPtr<arbrix::IArGraph2> graph;
    ComPtr<arbrix::IArDataStandard> data;
    // All 0 until a test builds its tree. As an argument to write(), 0 stands for the whole tree.
    NodeId root = 0, a = 0, b = 0, c = 0;
};

const std::string& kGolden = qmtest::kArvGolden;

TEST_F(ArvWriterTest, WritesTheWholeTreeByteForByteAndHandsItsImageKeys)
{
    buildGolden();
    CArvWriter writer;
    EXPECT_EQ(write(0, writer), kGolden);
    // C appears once in spite of its two parents, and after b, although its first parent a comes
    // before b.
    EXPECT_EQ(writer.writtenNodes(), (std::vector<NodeId>{root, a, b, c}));
    EXPECT_EQ(doc.keys, std::vector<std::u16string>{u"photo.jpg"});

    // The same through the document's entry point, in a block the caller owns that holds the
    // text and nothing after it.
    HGLOBAL block = qm::studio::WriteArvSnapshot(doc, root, false);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(blockText(block, false), kGolden);
    // blockText() cuts at the first zero byte and would hide padding, so the size is checked on
    // its own.
    EXPECT_EQ(GlobalSize(block), kGolden.size());
    GlobalFree(block);

    // Written at the stream's position, after what the stream holds.
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
    ASSERT_EQ(stream->Write("head", 4, nullptr), S_OK);
    CArvWriter again;
    again.WriteToStream(stream.get(), doc, 0);
    // From here block belongs to the stream, so unlike the one above it gets no GlobalFree.
    ASSERT_EQ(GetHGlobalFromStream(stream.get(), &block), S_OK);
    EXPECT_EQ(blockText(block, false), "head" + kGolden);
}

// A node under two parents hands its image keys over once for each link that reaches it, also
// through the link met after the node's record was made.
TEST_F(ArvWriterTest, ANodeUnderTwoParentsHandsItsImageKeysForEachLink)
{
    buildGolden();
    // The three expected keys are one for the icon of a and two for this thumbnail, for the links
    // a to C and b to C.
    ASSERT_EQ(data->put_Thumbnail(c, Variant(u"photo.jpg")), S_OK);
    CArvWriter writer;
    write(0, writer);
    EXPECT_EQ(doc.keys, (std::vector<std::u16string>{u"photo.jpg", u"photo.jpg", u"photo.jpg"}));
}

TEST_F(ArvWriterTest, ACharacterOutsideTheCodePageMakesTheWholeSnapshotUtf16)
{
    buildGolden();
    ComPtr<arbrix::IArSurrogateNodes> surrogates;
    ASSERT_EQ(doc.control.arx->get_SurrogateNodes(surrogates.put()), S_OK);
    // Wherever the character stands, in a node's record, a link's or an external node's, the
    // whole text is UTF-16.
    struct Case {
        std::function<HRESULT(bool wide)> put; // the value with the character, or as it was
        // The part of the golden text to replace, and what stands there once the wide character is
        // set. The id in "3,B," ties the match to B's own record.
        std::u16string_view from, to;
    } cases[] = {
        {[&](bool wide) { return data->put_Text(b, Bstr(wide ? u"B\u03a9" : u"B")); }, u"3,B,",
         u"3,B\u03a9,"},
        {[&](bool wide) {
             return data->put_ClientLinkData(link(b, c), Variant(wide ? u"\u03a9" : u"x,y"));
         },
         u"x&commay", u"\u03a9"},
        {[&](bool wide) {
             return surrogates->put_ExternalURL(
                 c, Bstr(wide ? u"http://\u03a9" : u"http://q.example/more.qmk"));
         },
         u"http://q.example/more.qmk", u"http://\u03a9"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.from.begin(), test.from.end()));
        ASSERT_EQ(test.put(true), S_OK);
        CArvWriter writer;
        const std::string bytes = write(0, writer);
        // Put back before the next case, whose expected text again starts from the golden one and
        // differs in a single place.
        ASSERT_EQ(test.put(false), S_OK);
        ASSERT_TRUE(plat::text::startsWithUtf16leBom(bytes));
        std::u16string want = plat::text::ansiToUtf16(kGolden);
        ASSERT_NE(want.find(test.from), std::u16string::npos);
        want.replace(want.find(test.from), test.from.size(), test.to);
        EXPECT_EQ(plat::text::decodeUtf16le(bytes).text, want);
    }

    // Asked for by name, UTF-16 is written for plain text too.
    ASSERT_EQ(data->put_Text(b, Bstr(u"B")), S_OK);
    // Every value is back in its golden form, which fits the code page, so only the encoding name
    // can bring about the byte order mark.
    CArvWriter named;
    named.m_encoding = "utf-16";
    EXPECT_TRUE(plat::text::startsWithUtf16leBom(write(0, named)));
}

TEST_F(ArvWriterTest, ASubtreeListsOnlyItsOwnNodesLinksAndSurrogates)
{
    buildGolden();
    // D gets id 5 and hangs under the root, outside b's subtree, so neither its record nor its
    // external node may show up in the first snapshot.
    const NodeId d = addChild(root, u"D");
    ComPtr<arbrix::IArSurrogateNodes> surrogates;
    ASSERT_EQ(doc.control.arx->get_SurrogateNodes(surrogates.put()), S_OK);
    ASSERT_EQ(surrogates->Add(d, Bstr(u"http://q.example/d.qmk"), 2, Variant()), S_OK);

    CArvWriter writer;
    // C is also a child of a, yet only the link from b is listed, as a lies outside the subtree.
    // The colormap is built from what is written: the fifth colour, at position 4, is used by the
    // link record "3,4,4,1".
    EXPECT_EQ(write(b, writer), "ARV=1.0\r\n"
                                "colormap=50331647,33554432,33554687,33619712,41975936\r\n"
                                "[nodes]\r\n"
                                "3,B,,,0,0.38,,,1,2,,\r\n"
                                "4,C,,,3,,,,1,2,,\r\n"
                                "[links]\r\n"
                                "3,4,4,1,x&commay\r\n"
                                "[externalnodes]\r\n"
                                "4,http://q.example/more.qmk,0\r\n");
    // The only image key in the tree belongs to a, which is not part of this subtree.
    EXPECT_TRUE(doc.keys.empty());

    CArvWriter leaf;
    // With no link to write, the colormap shrinks to D's three colours, while the [links] heading
    // stays with nothing under it.
    EXPECT_EQ(write(d, leaf), "ARV=1.0\r\n"
                              "colormap=50331647,33554432,33554687\r\n"
                              "[nodes]\r\n"
                              "5,D,,,0,,,,1,2,,\r\n"
                              "[links]\r\n"
                              "[externalnodes]\r\n"
                              "5,http://q.example/d.qmk,2\r\n");
}

TEST_F(ArvWriterTest, ANullStreamOrAMissingNodeThrowsWithItsCode)
{
    buildGolden();
    CArvWriter writer;
    try {
        writer.WriteToStream(nullptr, doc, 0);
        ADD_FAILURE() << "no exception";
    } catch (const CQMMemException& e) {
        EXPECT_EQ(e.code(), 2u);
    }
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
    // The tree's ids end at 4, so 999 names no node. The same writer is used again after its first
    // exception.
    EXPECT_ANY_THROW(writer.WriteToStream(stream.get(), doc, 999));
}

} // namespace

namespace {

// With the reserve flag every written node's id stays out of reuse after its removal; without
// it the ids are handed out again.
TEST_F(ArvWriterTest, TheReserveFlagKeepsEveryWrittenIdOutOfReuse)
{
    for (const bool reserve : {true, false}) {
        SCOPED_TRACE(reserve);
        // Both rounds start from a bare root with id 1, so ids left from the first round's tree do
        // not blur the second.
        ASSERT_EQ(graph->ResetToRoot(1), S_OK);
        root = 1;
        a = addChild(root, u"a");
        c = addChild(a, u"c");
        CArvWriter writer;
        writer.m_reserve = reserve ? TRUE : FALSE;
        // Writes a and c only. These are the two ids whose reuse is checked below.
        write(a, writer);
        ASSERT_EQ(graph->RemoveNode(c), S_OK);
        ASSERT_EQ(graph->RemoveNode(a), S_OK);
        ASSERT_EQ(graph->CommitEdits(), S_OK);
        // Two nodes are added because two ids were freed. One of them getting an old id is enough
        // to count as reuse.
        const NodeId first = addChild(root, u"x");
        const NodeId second = addChild(root, u"y");
        const bool reused = first == a || first == c || second == a || second == c;
        EXPECT_EQ(reused, !reserve) << first << " " << second;
        if (reserve) {
            // The reservation outlasts the nodes, so both ids are given back by hand before the
            // round without the flag.
            EXPECT_EQ(graph->ReleaseNodeId(a), S_OK);
            EXPECT_EQ(graph->ReleaseNodeId(c), S_OK);
        }
    }
}

} // namespace
