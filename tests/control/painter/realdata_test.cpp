// SPDX-License-Identifier: MIT
// The painter over the real node data and graph: icons, thumbnails, the root's marker colour
// and the drag image.
#include <gtest/gtest.h>

#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "control/data/datastandard.h"
#include "control/graph/argraph.h"
#include "control/interfaces/datasource.h"
#include "control/interfaces/graphviews.h"
#include "control/module/errors.h"
#include "platform/com/errorinfo.h"
#include "platform/com/safearray.h"
#include "tests/control/painter/painterfixture.h"

using namespace arbrix;
using namespace painter_test;
using plat::com::Variant;

namespace {

QImage solid(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// The flag decides the picture type, icon or bitmap, which CreateDragImage treats differently.
ComPtr<IPictureDisp> pictureOf(const QImage& img, bool icon = false)
{
    ComPtr<IPicture> pic;
    if (icon)
        plat::gdi::createIconPictureFromImage(img, pic.put());
    else
        plat::gdi::createPictureFromImage(img, pic.put());
    return pic.as<IPictureDisp>();
}

// root -> a (link `linkA`); the painter connected to the node data; a 400 x 400 view.
struct RealData : testing::Test {
    ComPtr<ArGraph> graph = createArGraph();
    ComPtr<IArGraphViews> views = graph.as<IArGraphViews>();
    ComPtr<IArDataStandard> data = createArDataStandard();
    ComPtr<IArImages> images;
    ComPtr<ArPainterStandard> painter = plat::com::makeObject<ArPainterStandard>();
    ComPtr<IFont> font = standardFont();
    plat::gdi::RecordingCanvas rec;
    // Nodes and links have separate ids. The store's put_ calls take a node id, while drawing,
    // regions and hit tests take the id of the link that leads to the node.
    NodeId root = 0, a = 0;
    LinkId rootLink = 0, linkA = 0;

    void SetUp() override
    {
        // The graph and the store are connected in both directions before any node is added, so
        // the store is in place when the child appears.
        ASSERT_EQ(views->ConnectData(data.get()), S_OK);
        ASSERT_EQ(data.as<IArDataSource>()->Connect(graph->identity()), S_OK);
        graph->get_Root(&root);
        graph->AddChild(root, Variant(), &a);
        // Node 0 stands in as the parent of the root, which gives the root a link of its own to be
        // drawn by.
        graph->GetLinkBetween(0, root, &rootLink);
        graph->GetLinkBetween(root, a, &linkA);
        data->get_Images(images.put());
        painter->SetFont(font.get());
        ASSERT_EQ(painter->ConnectData(data.get()), S_OK);
        data->put_Text(a, Bstr(u"Hello"));
        data->put_FillColor(a, 0x02C0C0C0);
        data->put_TextColor(a, 0x02000000);
        // Tests start from a fixed count of six characters, enough for the five of "Hello". A test
        // that needs another way of sizing sets it itself.
        painter->put_TextSizeMode(arExactlyNChars);
        painter->put_NChars(6);
    }
    void TearDown() override
    {
        images = nullptr;
        // The painter lets go of the store before the graph does, the reverse of the order in
        // SetUp.
        painter->DisconnectData();
        EXPECT_EQ(views->DisconnectData(), S_OK);
    }
    // Images are numbered from 0 in the order they are added, and tests name them by that index or
    // by key. A failed ASSERT leaves only this helper, so the calling test carries on.
    void addImage(const QImage& img, const char16_t* key, bool icon = false)
    {
        // The temporary picture lives until the whole statement ends, so the raw pointer stays
        // valid throughout Add.
        ASSERT_EQ(images->Add(Variant(static_cast<IDispatch*>(pictureOf(img, icon).get())),
                              Variant(Bstr(key))),
                  S_OK);
    }
    void beginPass(float size = 400)
    {
        painter->DrawBackground(rec.hdc(), 0, 0, size, size);
        // Mode 0 is a pass at rest. A pass in motion records no regions, and rectOf and hitFlags
        // would find nothing.
        painter->BeginDraw(rec.hdc(), 0);
        rec.clear();
    }
    // The space is a square centred on the point: the defaults give the box at (150,150), 100 wide
    // and 100 high.
    HRESULT draw(LinkId link, LONG flags, float x = 200, float y = 200, float space = 100)
    {
        return painter->DrawNode(rec.hdc(), link, x, y, x - space / 2, y - space / 2, space, space,
                                 flags);
    }
    // Origin and size are truncated separately, so the width does not depend on where the box
    // starts: x = 10.6 and w = 20.6 give left 10 and right 30, not 31. Tests that need the exact
    // edge read the float region itself.
    RECT rectOf(LONG mask, LinkId link)
    {
        const auto* r = painter->regions().newest(link, mask);
        EXPECT_NE(r, nullptr);
        // An ASSERT cannot be used in a function that returns a value, so a missing region is
        // reported above and answered with an empty rectangle here.
        if (!r)
            return {};
        return RECT{LONG(r->x), LONG(r->y), LONG(r->x) + LONG(r->w), LONG(r->y) + LONG(r->h)};
    }
    LONG hitFlags(float x, float y, LinkId link)
    {
        // Starts at -1 so that a call that writes nothing differs from 0, the answer when no
        // region of the node holds the point.
        LONG f = -1;
        painter->HitTestNode(x, y, link, &f);
        return f;
    }
};

} // namespace

// Compares the first nine calls exactly: four frame strips, four ring strips and the picture.
// Their order matters because later calls paint over earlier ones.
TEST_F(RealData, IconNodeDrawsTheIconBeforeTheText)
{
    painter->put_Style(arText | arIcons);
    addImage(solid(16, 16, qRgb(255, 0, 0)), u"red");
    data->put_Icon(a, Variant(LONG(0)));
    beginPass();
    ASSERT_EQ(draw(linkA, 2048), S_OK);
    int base = painter->partSizes().baseW; // icon box: base x base
    RECT icon = rectOf(arHitIcon, linkA);
    RECT text = rectOf(arHitText, linkA);
    EXPECT_EQ(icon.right - icon.left, base);
    EXPECT_EQ(text.left, icon.left + base + 1) << "the text box follows the icon and a gap";
    // Ring of (base - 16) / 2 on each side in the fill colour, the 16 x 16 picture inside.
    int m = std::max(1, (base - 16) / 2);
    std::vector<std::string> expected =
        frameAround(icon.left, icon.top, icon.right, icon.bottom, 1, 1, "FFFFFF");
    // Top and bottom run the full width and the sides fit between them, so the ring does not
    // overlap itself as the outer frame does. With a base of 20, m is 2 and 2 + 16 + 2 fills the
    // box; max keeps the ring at least one pixel wide.
    append(expected, {strip(icon.left, icon.top, icon.right, icon.top + m, "C0C0C0"),
                      strip(icon.left, icon.bottom - m, icon.right, icon.bottom, "C0C0C0"),
                      strip(icon.left, icon.top + m, icon.left + m, icon.bottom - m, "C0C0C0"),
                      strip(icon.right - m, icon.top + m, icon.right, icon.bottom - m, "C0C0C0"),
                      "StretchBlt " +
                          box(icon.left + std::max(1, (base - 16) / 2),
                              icon.top + std::max(1, (base - 16) / 2), 16, 16) +
                          " <- 16x16 [0,0,16,16] SRCCOPY"});
    // Only the icon's part is compared; the calls for the text follow it.
    EXPECT_EQ(std::vector<std::string>(rec.calls().begin(), rec.calls().begin() + 9), expected);
    // Just inside and just outside the icon's region (a float box).
    const auto* ir = painter->regions().newest(linkA, arHitIcon);
    // Uses the float region because the truncated RECT could lie up to a pixel off. The left and
    // top edges count as inside.
    EXPECT_EQ(hitFlags(ir->x, ir->y, linkA), arHitIcon);
    EXPECT_EQ(hitFlags(ir->x - 0.1f, ir->y, linkA), 0);
    EXPECT_EQ(hitFlags(ir->x + ir->w + 0.5f, ir->y + 2, linkA), 0) << "the gap before the text";
    // The text starts one pixel after the icon, so 0.5 past the icon's edge is still in the gap
    // and 1.1 is already in the text.
    EXPECT_EQ(hitFlags(ir->x + ir->w + 1.1f, ir->y + 2, linkA), arHitText);
}

// The images differ in size because the blit log shows the size of the source and not its colour.
// No expanded icon is ever set, which is the case that must fall back.
TEST_F(RealData, SelectedAndExpandedIconsFallBackToTheIcon)
{
    painter->put_Style(arIcons);
    addImage(solid(16, 16, qRgb(255, 0, 0)), u"plain");
    addImage(solid(12, 12, qRgb(0, 0, 255)), u"selected");
    data->put_Icon(a, Variant(LONG(0)));
    // Named by key here and by index above, so both ways of naming an image are used.
    data->put_SelectedIcon(a, Variant(Bstr(u"selected")));
    struct Row {
        LONG flags;
        const char* source;
    };
    // Flag 4 asks for the selected icon and 2 for the expanded one. With 2 alone the plain 16x16
    // is drawn; with both, the selected 12x12 is.
    for (Row row : {Row{0, "16x16"}, Row{4, "12x12"}, Row{2, "16x16"}, Row{2 | 4, "12x12"}}) {
        beginPass();
        draw(linkA, 2048 | row.flags);
        auto blits = rec.callsStartingWith("StretchBlt");
        ASSERT_EQ(blits.size(), 1u) << row.flags;
        EXPECT_NE(blits[0].find(std::string("<- ") + row.source), std::string::npos)
            << row.flags << ": " << blits[0];
    }
}

TEST_F(RealData, ThumbnailNodeKeepsThePictureSizeWhenItFits)
{
    painter->put_Style(arText | arThumbnails);
    addImage(solid(64, 48, qRgb(0, 128, 0)), u"thumb");
    data->put_Thumbnail(a, Variant(LONG(0)));
    beginPass();
    ASSERT_EQ(draw(linkA, 2048), S_OK);
    RECT t = rectOf(arHitThumbnail, linkA);
    RECT text = rectOf(arHitText, linkA);
    // The region takes in a border of one pixel on each side: 64 + 2 by 48 + 2.
    EXPECT_EQ(t.right - t.left, 64 + 2);
    EXPECT_EQ(t.bottom - t.top, 48 + 2);
    EXPECT_LT(text.bottom, t.top) << "arHorizTop: the text row above the thumbnail";
    std::vector<std::string> expected =
        frameAround(t.left, t.top, t.right, t.bottom, 1, 1, "FFFFFF");
    // The box is first filled white, then edged with four black lines, and the picture goes one
    // pixel inside. With the four frame strips before them that makes ten calls.
    append(expected,
           {strip(t.left, t.top, t.right, t.bottom, "FFFFFF"),
            strip(t.left, t.top, t.right, t.top + 1, "000000"),
            strip(t.left, t.bottom - 1, t.right, t.bottom, "000000"),
            strip(t.left, t.top + 1, t.left + 1, t.bottom - 1, "000000"),
            strip(t.right - 1, t.top + 1, t.right, t.bottom - 1, "000000"),
            "StretchBlt " + box(t.left + 1, t.top + 1, 64, 48) + " <- 64x48 [0,0,64,48] SRCCOPY"});
    EXPECT_EQ(std::vector<std::string>(rec.calls().begin(), rec.calls().begin() + 10), expected);
    // The bottom edge itself still belongs to the region; half a pixel lower is outside.
    EXPECT_EQ(hitFlags(t.left + 1, t.bottom, linkA), arHitThumbnail);
    EXPECT_EQ(hitFlags(t.left + 1, t.bottom + 0.5f, linkA), 0);

    // Too big for the space: scaled down, aspect kept; arBackground fills behind the text.
    images->Clear();
    // After Clear the new picture takes index 0 again, which the node's thumbnail still names, so
    // the node needs no change.
    addImage(solid(400, 100, qRgb(0, 128, 0)), u"wide");
    painter->put_NodeArrangement(arHorizBottom);
    beginPass();
    draw(linkA, 2048);
    t = rectOf(arHitThumbnail, linkA);
    text = rectOf(arHitText, linkA);
    // Both sides shrink by the same factor, 0.22: 400 becomes 88 and 100 becomes 22, plus the
    // border.
    EXPECT_EQ(t.right - t.left, 88 + 2);
    EXPECT_EQ(t.bottom - t.top, 22 + 2);
    EXPECT_GT(text.top, t.bottom) << "arHorizBottom: the thumbnail above the text row";
}

TEST_F(RealData, RootIsFilledWithTheRootMarkerColour)
{
    painter->put_Style(arText);
    painter->put_RootMarkerColor(0x0200FF00);
    data->put_Text(root, Bstr(u"Root"));
    beginPass();
    ASSERT_EQ(draw(rootLink, 2048 | 0x200), S_OK);
    RECT t = rectOf(arHitText, rootLink);
    // Calls 0 to 3 are the frame strips, so the fill of the text box is call 4.
    EXPECT_EQ(rec.calls()[4], strip(t.left, t.top, t.right, t.bottom, "00FF00"));
}

// Regression: the painter asked the store for the display text without a tool-tip slot, which
// the store refuses, so no node over the real data ever showed its text.
TEST_F(RealData, DisplayTextOfTheNodeDataIsDrawn)
{
    painter->put_Style(arText);
    // The tip differs from the display text, so drawing the wrong one of the two would show in the
    // log.
    data->put_ToolTipText(a, Bstr(u"a tip"));
    beginPass();
    ASSERT_EQ(draw(linkA, 2048), S_OK);
    auto texts = rec.callsStartingWith("ExtTextOut opaque clipped");
    ASSERT_EQ(texts.size(), 1u);
    // Text and background colours are those SetUp gave the node: 0x02000000 and 0x02C0C0C0.
    EXPECT_NE(texts[0].find("\"Hello\" fg=000000 bk=C0C0C0"), std::string::npos) << texts[0];
}

namespace {

// The real store seen only through IArPaintData, so that a painter reads its texts as copies.
class CopiesOnly final : public plat::com::Object<CopiesOnly, IArPaintData> {
public:
    // Must be set before a painter is connected: the methods below forward to it without a check.
    ComPtr<IArPaintData> store;

    HRESULT GetNodePaintData(LONG n, LONG s, LONG u1, LONG u2, IPictureDisp** p) override
    {
        return store->GetNodePaintData(n, s, u1, u2, p);
    }
    HRESULT GetLinkPaintData(LONG l, OLE_COLOR* c, LONG* s, LONG* t) override
    {
        return store->GetLinkPaintData(l, c, s, t);
    }
    HRESULT GetNodeColors(LONG n, OLE_COLOR* f, OLE_COLOR* q, OLE_COLOR* t, double* v,
                          LONG* b) override
    {
        return store->GetNodeColors(n, f, q, t, v, b);
    }
    // The way a painter gets the text when it cannot read it in place. Both slots are passed on as
    // they came, so the store's own rules for them apply.
    HRESULT GetNodeTexts(LONG n, Bstr* tip, Bstr* display) override
    {
        return store->GetNodeTexts(n, tip, display);
    }
    HRESULT GetNodeThumbnail(LONG n, LONG u, float w, float h, IPictureDisp** p) override
    {
        return store->GetNodeThumbnail(n, u, w, h, p);
    }
    HRESULT GetGlobalPaintData(OLE_COLOR* a, OLE_COLOR* b, OLE_COLOR* c, OLE_COLOR* d, LONG* e,
                               LONG* f, OLE_COLOR* g) override
    {
        return store->GetGlobalPaintData(a, b, c, d, e, f, g);
    }
    HRESULT SetGlobalPaintData(OLE_COLOR a, OLE_COLOR b, OLE_COLOR c, OLE_COLOR d, LONG e, LONG f,
                               OLE_COLOR g) override
    {
        return store->SetGlobalPaintData(a, b, c, d, e, f, g);
    }
    HRESULT SetPaintOption(LONG v) override { return store->SetPaintOption(v); }
    HRESULT GetColorTable(std::unique_ptr<OLE_COLOR[]>* t, BYTE* c, BYTE* ch) override
    {
        return store->GetColorTable(t, c, ch);
    }
    HRESULT SetColorTable(const OLE_COLOR* t, BYTE c) override
    {
        return store->SetColorTable(t, c);
    }
    HRESULT GetParentChild(LONG l, LONG* p, LONG* c) override
    {
        return store->GetParentChild(l, p, c);
    }
};

} // namespace

// The painter reads the displayed text where the store keeps it; a store that hands out copies
// only gets the same drawing, whichever text is displayed and whether it is set, empty or not.
TEST_F(RealData, DisplayTextReadInPlaceDrawsWhatItsCopyDraws)
{
    struct Row {
        const char* name;
        const char16_t* text;  // null: never set
        const char16_t* text2; // null: never set
        LONG textToDisplay;
    };
    // The rows cover either text being displayed, each of them never set, an empty string as
    // distinct from an unset one, and characters outside ASCII.
    const Row rows[] = {
        {"text", u"Hello", nullptr, 0},
        {"no text", nullptr, u"Second", 0},
        {"empty text", u"", nullptr, 0},
        {"second text", u"Hello", u"Second", 1},
        {"no second text", u"Hello", nullptr, 1},
        {"non-ASCII text", u"H\u00e9llo \u65e5\u672c", nullptr, 0},
    };
    ComPtr<CopiesOnly> copies = plat::com::makeObject<CopiesOnly>();
    copies->store = data.as<IArPaintData>();
    ComPtr<ArPainterStandard> other = plat::com::makeObject<ArPainterStandard>();
    other->SetFont(font.get());
    ASSERT_EQ(other->ConnectData(copies.get()), S_OK);
    // SetUp prepared only the first painter. Both get the same style and size mode here, so that a
    // difference in the drawings can come only from how the text was read.
    for (ArPainterStandard* p : {painter.get(), other.get()}) {
        p->put_Style(arText | arQuantity);
        p->put_TextSizeMode(arFitToNodeArea);
    }
    for (const Row& row : rows) {
        // A new node for each row: on a reused one a null text would leave the previous row's text
        // in place instead of being unset.
        NodeId n = 0;
        LinkId link = 0;
        graph->AddChild(root, Variant(), &n);
        graph->GetLinkBetween(root, n, &link);
        if (row.text)
            data->put_Text(n, Bstr(row.text));
        if (row.text2)
            data->put_Text2(n, Bstr(row.text2));
        // Called on one painter only; both draw from the same store.
        painter->put_TextToDisplay(row.textToDisplay);
        std::vector<std::string> drawn[2];
        int i = 0;
        for (ArPainterStandard* p : {painter.get(), other.get()}) {
            // Each painter draws on its own canvas, so each log holds one drawing: index 0 for the
            // text read in place, 1 for the copy.
            plat::gdi::RecordingCanvas canvas;
            p->DrawBackground(canvas.hdc(), 0, 0, 400, 400);
            p->BeginDraw(canvas.hdc(), 0);
            canvas.clear();
            EXPECT_EQ(p->DrawNode(canvas.hdc(), link, 200, 200, 150, 170, 100, 60, 2048), S_OK);
            p->EndDraw(canvas.hdc());
            drawn[i++] = canvas.calls();
        }
        EXPECT_EQ(drawn[0], drawn[1]) << row.name;
        // Two empty logs would also be equal, so the comparison alone would pass if nothing were
        // drawn.
        EXPECT_FALSE(drawn[0].empty()) << row.name;
    }
    // TearDown knows only the fixture's own painter, so this one is disconnected here.
    other->DisconnectData();
}

TEST_F(RealData, AnIconBesideARowOutsideTheChordLeavesNoTextWidth)
{
    painter->put_Style(arText | arIcons);
    addImage(solid(16, 16, qRgb(255, 0, 0)), u"red");
    data->put_Icon(a, Variant(LONG(0)));
    beginPass();
    // In the circle inscribed in the 400 x 400 view, y = 399.9 lies 199.9 below the centre. Half
    // the chord is sqrt(200 * 200 - 199.9 * 199.9), about 6.3, so the row is under 13 pixels wide
    // and the 16 pixel picture alone exceeds it.
    draw(linkA, 2048, 200, 399.9f); // the chord at this height is narrower than the icon
    const auto* text = painter->regions().newest(linkA, arHitText);
    ASSERT_NE(text, nullptr);
    // The region is still recorded, and its width stops at 0 instead of going negative.
    EXPECT_EQ(text->w, 0.0f);
}

TEST_F(RealData, DragImage)
{
    // CreateDragImage takes the node id, unlike DrawNode, which takes the link's.
    ComPtr<IPictureDisp> image;
    // No icon: the module's default icon.
    ASSERT_EQ(painter->CreateDragImage(a, image.put()), S_OK);
    SHORT type = 0;
    image.as<IPicture>()->get_Type(&type);
    EXPECT_EQ(type, PICTYPE_ICON);

    // An icon picture goes as it is.
    addImage(solid(16, 16, qRgb(255, 0, 0)), u"icon", true);
    data->put_Icon(a, Variant(LONG(0)));
    ASSERT_EQ(painter->CreateDragImage(a, image.put()), S_OK);
    ComPtr<IPictureDisp> stored;
    Variant item;
    images->get_Item(Variant(LONG(0)), &item);
    ASSERT_EQ(item.vt, VT_DISPATCH);
    // Compares object identity: an equal copy of the stored icon would not pass.
    EXPECT_TRUE(plat::com::sameObject(image.get(), item.pdispVal));

    // A bitmap becomes a 32 x 32 icon of the picture rendered on white, drawn by XOR: red shows
    // as red on black and as cyan on white.
    addImage(solid(16, 16, qRgb(255, 0, 0)), u"bitmap");
    // The bitmap is the second image added, so its index is 1.
    data->put_Icon(a, Variant(LONG(1)));
    ASSERT_EQ(painter->CreateDragImage(a, image.put()), S_OK);
    ComPtr<IPicture> pic = image.as<IPicture>();
    pic->get_Type(&type);
    EXPECT_EQ(type, PICTYPE_ICON);
    LONG w = 0, h = 0;
    pic->get_Width(&w);
    pic->get_Height(&h);
    // Picture sizes are in hundredths of a millimetre: 32 * 2540 / 96 = 846.7, rounded to 847.
    EXPECT_EQ(w, 847); // 32 px
    QImage target(32, 32, QImage::Format_RGB32);
    target.fill(Qt::white);
    plat::gdi::Canvas c(&target);
    // The picture's vertical axis points up, so the source starts at h and runs over -h to come
    // out upright.
    pic->Render(c.hdc(), 0, 0, 32, 32, 0, h, w, -h, nullptr);
    // White FFFFFF xor red FF0000 leaves 00FFFF, cyan. On black the same xor gives plain red, as
    // checked below.
    EXPECT_EQ(c.getPixel(16, 16), RGB(0, 255, 255));
    // The canvas goes on drawing into the same image, so refilling it is enough for the second
    // background.
    target.fill(Qt::black);
    pic->Render(c.hdc(), 0, 0, 32, 32, 0, h, w, -h, nullptr);
    EXPECT_EQ(c.getPixel(16, 16), RGB(255, 0, 0));

    // No node data: 16386.
    auto lone = plat::com::makeObject<ArPainterStandard>();
    EXPECT_EQ(lone->CreateDragImage(a, image.put()), moduleErrorCode(arNoInterface));
    // Drops any error record the failed call left, so that a later test does not pick it up.
    plat::com::clearErrorInfo();
}
