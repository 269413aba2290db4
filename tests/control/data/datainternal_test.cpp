// SPDX-License-Identifier: MIT
// The node data's faces for the control, the painter and the graph.
#include <cstdio>

#include <gtest/gtest.h>

#include "control/interfaces/nodetext.h"
#include "control/interfaces/paintdata.h"
#include "datafixture.h"
#include "pictures.h"

using namespace arbrix;
using namespace qmtest;

namespace {

// Adds two more interfaces of the same node data object to the fixture, so a test can write
// through one and check through another. What `data`, `paint` and `text` set and read is one
// shared state.
class DataInternal : public DataFixture {
protected:
    void SetUp() override
    {
        // Has to run first: `data` is empty until the base set-up has created it and connected it
        // to the graph.
        DataFixture::SetUp();
        paint = data.as<IArPaintData>();
        text = data.as<IArNodeText>();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use both
        // pointers without checking them.
        ASSERT_TRUE(paint && text);
    }
    ComPtr<IArPaintData> paint;
    ComPtr<IArNodeText> text;
};

TEST_F(DataInternal, GlobalsBeforeThePainterConnects)
{
    // Style and thickness start at -1, a value neither is expected to have, so the 0 and 1 below
    // show that the call wrote them.
    OLE_COLOR link, fill, quantity, textColour, rootFill;
    LONG style = -1, thickness = -1;
    ASSERT_EQ(paint->GetGlobalPaintData(&link, &fill, &quantity, &textColour, &style, &thickness,
                                        &rootFill),
              S_OK);
    // Colours are laid out as 0x02BBGGRR: the link and node fill are black, the quantity green,
    // the text yellow and the root fill red.
    EXPECT_EQ(link, 0x02000000u);
    EXPECT_EQ(fill, 0x02000000u);
    EXPECT_EQ(quantity, 0x02008C00u);
    EXPECT_EQ(textColour, 0x0200FFFFu);
    EXPECT_EQ(style, 0);
    EXPECT_EQ(thickness, 1);
    EXPECT_EQ(rootFill, 0x020000FFu);
}

TEST_F(DataInternal, DisplayTextFollowsTheSwitchAndRepaintsTheNode)
{
    // The raw pointer is kept to read the counts, which IArAsynch does not offer. It may be used
    // only while the ComPtr beside it holds the object.
    AsynchCounter* counter = new AsynchCounter;
    ComPtr<IArAsynch> sink(counter);
    advise(sink.get());
    // A second sink on the same point hears the same call.
    AsynchCounter* second = new AsynchCounter;
    ComPtr<IArAsynch> secondSink(second);
    DWORD secondCookie = 0;
    // `point` is filled by advise(), so this has to come after it. TearDown knows only the
    // fixture's own cookie, which is why the test ends this second connection itself.
    ASSERT_EQ(point->Advise(secondSink.get(), &secondCookie), S_OK);

    ASSERT_EQ(data->put_Text(b, Bstr(u"first")), S_OK);
    ASSERT_EQ(paint->SetPaintOption(1), S_OK);
    ASSERT_EQ(text->SetDisplayText(b, Bstr::fromBytes("zwei \xe2\x82\xac")), S_OK);
    // The total covers put_Text, SetPaintOption and SetDisplayText together: the three calls make
    // one repaint request in all, and each sink hears it once.
    EXPECT_EQ(counter->invalidateNode, 1);
    EXPECT_EQ(second->invalidateNode, 1);
    EXPECT_EQ(counter->lastNode, b);
    Bstr s;
    ASSERT_EQ(data->get_Text(b, &s), S_OK);
    EXPECT_EQ(std::u16string(s.view()), u"first");
    // SetDisplayText writes the second text and leaves the first alone. Its bytes are UTF-8, so e2
    // 82 ac reads here as the one character U+20AC, while GetDisplayText gives the bytes back.
    ASSERT_EQ(data->get_Text2(b, &s), S_OK);
    EXPECT_EQ(std::u16string(s.view()), u"zwei \u20ac");
    ASSERT_EQ(text->GetDisplayText(b, &s), S_OK);
    EXPECT_EQ(s.bytes(), "zwei \xe2\x82\xac");

    // Texts that were never set leave the caller's values alone (GetDisplayText gives null).
    Bstr tip = Bstr::fromBytes("keep"), display = Bstr::fromBytes("keep");
    ASSERT_EQ(text->GetToolTipText(c, &tip), S_OK);
    EXPECT_EQ(tip.bytes(), "keep");
    ASSERT_EQ(paint->GetNodeTexts(linkC, &tip, &display), S_OK);
    EXPECT_EQ(tip.bytes(), "keep");
    EXPECT_EQ(display.bytes(), "keep");
    ASSERT_EQ(text->GetDisplayText(c, &display), S_OK);
    EXPECT_TRUE(display.isNull());
    // GetNodeTexts takes a link id and answers for the node the link leads to: linkB gives the
    // text of b. `display` was null before this call, so the text must come from it.
    ASSERT_EQ(paint->GetNodeTexts(linkB, &tip, &display), S_OK);
    EXPECT_EQ(display.bytes(), "zwei \xe2\x82\xac");

    // The unknown node is refused before any request goes out, so the count stays at 1.
    EXPECT_EQ(text->SetDisplayText(999, Bstr::fromBytes("x")), hr(0x80042002));
    EXPECT_EQ(counter->invalidateNode, 1);
    point->Unadvise(secondCookie);
}

TEST_F(DataInternal, IconForTheNodeState)
{
    ComPtr<IDispatch> icon = bitmapPicture(16, 16), expanded = bitmapPicture(16, 17),
                      selected = bitmapPicture(16, 18);
    // The order of the Add calls gives the indexes used below: 0 for the normal icon, 1 for the
    // expanded one and 2 for the selected one.
    ASSERT_EQ(images->Add(Variant(icon.get()), Variant()), S_OK);
    ASSERT_EQ(images->Add(Variant(expanded.get()), Variant()), S_OK);
    ASSERT_EQ(images->Add(Variant(selected.get()), Variant()), S_OK);
    ASSERT_EQ(data->put_Icon(b, Variant(LONG(0))), S_OK);
    ASSERT_EQ(data->put_SelectedIcon(b, Variant(LONG(2))), S_OK);

    // Node b has no expanded icon yet, so state 2 falls back to the normal icon. States 4 and 6
    // both contain bit 4 and give the selected icon.
    const struct {
        LONG state;
        IDispatch* expected;
    } rows[] = {{0, icon.get()}, {2, icon.get()}, {4, selected.get()}, {6, selected.get()}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.state);
        ComPtr<IPictureDisp> picture;
        ASSERT_EQ(paint->GetNodePaintData(linkB, r.state, 0, 0, picture.put()), S_OK);
        // The two pointers are of different interface types, so the objects are compared by their
        // COM identity and not by address.
        EXPECT_EQ(identity(picture.get()), identity(r.expected));
    }
    ASSERT_EQ(data->put_ExpandedIcon(b, Variant(LONG(1))), S_OK);
    ComPtr<IPictureDisp> picture;
    // The same state 6 gave the selected icon in the table above. Once an expanded icon is set, it
    // comes before the selected one.
    ASSERT_EQ(paint->GetNodePaintData(linkB, 6, 0, 0, picture.put()), S_OK);
    EXPECT_EQ(identity(picture.get()), identity(expanded.get()));

    // Without any icon: the last try's failure (Item of an empty value).
    EXPECT_EQ(paint->GetNodePaintData(linkC, 6, 0, 0, picture.put()), hr(0x8004000B));
    // The painter names a node by its link, so an unknown id gives the link error and not the node
    // error 0x80042002.
    EXPECT_EQ(paint->GetNodePaintData(999, 0, 0, 0, picture.put()), hr(0x80042003));
}

TEST_F(DataInternal, ThumbnailChoosesTheLargestThatFits)
{
    ComPtr<IDispatch> small(new SizedPicture(1000, 1000)), mid(new SizedPicture(3000, 2000)),
        big(new SizedPicture(8000, 8000));
    // An array goes in as one image with several sizes: index 0 stands for all three pictures and
    // index 1 for the big one alone.
    ASSERT_EQ(images->Add(pictureArray({small.get(), mid.get(), big.get()}), Variant()), S_OK);
    ASSERT_EQ(images->Add(Variant(big.get()), Variant()), S_OK);
    ASSERT_EQ(data->put_Thumbnail(b, Variant(LONG(0))), S_OK);
    ASSERT_EQ(data->put_Thumbnail(c, Variant(LONG(1))), S_OK);

    const struct {
        float w, h;
        IDispatch* expected;
    } rows[] = {
        {4000, 3000, mid.get()},   // 1000x1000 and 3000x2000 fit: the larger
        {500, 500, small.get()},   // none fits and no sum stays below 1000: the first
        {3000, 2000, small.get()}, // strictly inside: 3000x2000 does not fit its own size
        {20000, 20000, big.get()},
        {9000, 1000, mid.get()}, // none fits; the largest sum below 10000
    };
    // In the last row the limit is 9000 + 1000 = 10000. The sums are 2000, 5000 and 16000, so 5000
    // is the largest below it and the middle picture wins.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.w);
        ComPtr<IPictureDisp> picture;
        ASSERT_EQ(paint->GetNodeThumbnail(linkB, 0, r.w, r.h, picture.put()), S_OK);
        EXPECT_EQ(identity(picture.get()), identity(r.expected));
    }
    ComPtr<IPictureDisp> picture;
    // An image with a single picture gives that picture whatever the size asked for: 8000x8000
    // comes back for 10x10.
    ASSERT_EQ(paint->GetNodeThumbnail(linkC, 0, 10, 10, picture.put()), S_OK);
    EXPECT_EQ(identity(picture.get()), identity(big.get()));
    EXPECT_EQ(paint->GetNodeThumbnail(linkA, 0, 10, 10, picture.put()), hr(0x8004000B));
}

TEST_F(DataInternal, LinkPaintDataOwnOrGlobal)
{
    // The arguments are link colour, fill, quantity, text, link style, link thickness and root
    // fill. Only the thickness is then put on linkB, so its 9 replaces the global 3 while colour
    // and style still come from here.
    ASSERT_EQ(paint->SetGlobalPaintData(0x02000011, 0, 0, 0, 1, 3, 0), S_OK);
    ASSERT_EQ(data->put_LinkThickness(linkB, 9), S_OK);
    OLE_COLOR colour = 0;
    LONG style = 0, thickness = 0;
    ASSERT_EQ(paint->GetLinkPaintData(linkB, &colour, &style, &thickness), S_OK);
    EXPECT_EQ(colour, 0x02000011u);
    EXPECT_EQ(style, 1);
    EXPECT_EQ(thickness, 9);
    EXPECT_EQ(paint->GetLinkPaintData(999, &colour, &style, &thickness), hr(0x80042003));
}

TEST_F(DataInternal, ColourTableSetAndGet)
{
    ASSERT_EQ(data->put_FillColor(a, 0x00010203), S_OK);
    std::unique_ptr<OLE_COLOR[]> table;
    BYTE count = 0, changed = 0;
    ASSERT_EQ(paint->GetColorTable(&table, &count, &changed), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(changed, 1);
    // The entry is the stored form of the colour: 0x00010203 was put and 0x02010203 is in the
    // table.
    EXPECT_EQ(table[0], 0x02010203u);
    ASSERT_EQ(paint->GetColorTable(&table, &count, &changed), S_OK);
    EXPECT_EQ(changed, 0); // read once with entries

    const OLE_COLOR many[246] = {};
    // The call answers S_OK although it takes nothing over, and it still raises the changed flag
    // that the read above had cleared.
    ASSERT_EQ(paint->SetColorTable(many, 246), S_OK); // too many: the table stays
    ASSERT_EQ(paint->GetColorTable(&table, &count, &changed), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(changed, 1);

    // Emptying it: count 0, changed set, and a read with no entries leaves the flag set and the
    // caller's table alone.
    ASSERT_EQ(paint->SetColorTable(nullptr, 0), S_OK);
    // A buffer of the test's own, so that the pointer comparison below can tell whether the read
    // replaced it.
    table = std::make_unique<OLE_COLOR[]>(1);
    OLE_COLOR* kept = table.get();
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(paint->GetColorTable(&table, &count, &changed), S_OK);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(table.get(), kept);
    }
}

TEST_F(DataInternal, RecordFactoryCountsHandles)
{
    auto info = data.as<IArNodeInfo>();
    LONG before = 0, after = 0;
    ASSERT_EQ(info->GetNodeInfoCount(&before), S_OK);
    EXPECT_EQ(before, 8); // four nodes and four links
    NodeInfoHandle h = 0;
    ASSERT_EQ(info->CreateNodeInfo(&h), S_OK);
    EXPECT_NE(h, 0u);
    ASSERT_EQ(info->DeleteNodeInfo(h), S_OK);
    ASSERT_EQ(info->GetNodeInfoCount(&after), S_OK);
    EXPECT_EQ(after, before);

    BYTE flag = 9;
    ASSERT_EQ(info->GetNodeInfoFlag(&flag), S_OK);
    EXPECT_EQ(flag, 0);
    LONG value = 9;
    // The handle has already been deleted. Both reserved calls fail and still write their output:
    // the query turns 9 into 0, the test turns 0 into 1.
    EXPECT_EQ(info->ReservedQuery(h, 0, &value), hr(0x80044001));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(info->ReservedTest(h, 0, &flag), hr(0x80044001));
    EXPECT_EQ(flag, 1);

    // Removing nodes hands their records back: texts and client data go with them.
    ASSERT_EQ(data->put_Text(b, Bstr(u"gone")), S_OK);
    ASSERT_EQ(data->put_ClientNodeData(b, Variant(images.get())), S_OK);
    // Removing a takes its child b along. Of the eight records those of a, b, linkA and linkB go,
    // which leaves root, c, rootLink and linkC.
    ASSERT_EQ(graph->RemoveNode(a), S_OK);
    ASSERT_EQ(graph->CommitEdits(), S_OK);
    ASSERT_EQ(info->GetNodeInfoCount(&after), S_OK);
    EXPECT_EQ(after, 4);
}

TEST_F(DataInternal, ConnectAndDataLocator)
{
    auto source = data.as<IArDataSource>();
    // The image list is not a graph, so Connect refuses it for lack of the interface it needs.
    EXPECT_EQ(source->Connect(images.get()), hr(0x80044002));
    EXPECT_EQ(lastErrorText(),
              u"A needed COM Interface was not found execution could not continue");
    Bstr s;
    EXPECT_EQ(data->get_Text(a, &s), S_OK); // the earlier binding stays

    // A null and an empty locator are both accepted, while a path that names no file is an error.
    EXPECT_EQ(source->SetDataLocator(Bstr()), S_OK);
    EXPECT_EQ(source->SetDataLocator(Bstr::fromBytes("")), S_OK);
    EXPECT_EQ(source->SetDataLocator(Bstr::fromBytes("/nonexistent/quillmap/data.xml")),
              hr(0x8004200E));
    EXPECT_EQ(lastErrorText(), u"File not found");
}

} // namespace
