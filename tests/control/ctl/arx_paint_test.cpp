// SPDX-License-Identifier: MIT
// The control's window and drawing: the paint path over the off-screen buffer, forced redraws,
// the repaint requests of the components, sizing and container units, in a real (offscreen)
// window inside a host widget.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "arbrix/asynch.h"
#include "control/ctl/arxwindow.h"
#include "control/interfaces/asynchtarget.h"
#include "platform/gdi/recordingcanvas.h"
#include "platform/ole/containersite.h"
#include "platform/ole/embeddedcontrol.h"
#include "platform/ui/tooltip.h"
#include "tests/control/ctl/arxfixture.h"
#include "tests/platform/scratch.h"

namespace arbrix::test {
namespace {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

class ArXPaint : public ShownControlTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(showControl());
        settle();
        m_graph = ComPtr<IArGraph>();
        ASSERT_EQ(m_control->get_Graph(m_graph.put()), S_OK);
    }
    void TearDown() override
    {
        m_graph = nullptr;
        closeControl();
    }

    ComPtr<IArGraph> m_graph;
};

TEST_F(ArXPaint, TheFirstPaintSizesTheViewCommitsAndDraws)
{
    ComPtr<ArX> bare = makeControl();
    NodeId root = 0, child = 0;
    ComPtr<IArGraph> graph;
    bare->get_Graph(graph.put());
    graph->get_Root(&root);
    ASSERT_EQ(graph->AddChild(root, Variant(), &child), S_OK);
    EXPECT_FALSE(bare->isExtentApplied());

    plat::gdi::RecordingCanvas canvas;
    RECT bounds{0, 0, 192, 192};
    ASSERT_EQ(bare->Draw(DVASPECT_CONTENT, canvas.hdc(), &bounds), S_OK);
    EXPECT_TRUE(bare->isExtentApplied());
    EXPECT_EQ(bare->drawCount(), 1);
    // Two inches square until a host says otherwise, and the buffer 10 pixels larger.
    EXPECT_EQ(bare->clientRect(), (RECT{0, 0, 192, 192}));
    EXPECT_EQ(bare->bitmapSize(), (SIZE{202, 202}));
    // The child was committed before drawing, and the buffer was copied for the bounds.
    bool visible = false;
    TreeNodeId link = 0;
    graph->GetLinkBetween(root, child, &link);
    bare->components().wiring().walker->IsNodeVisible(link, &visible);
    EXPECT_TRUE(visible);
    EXPECT_EQ(canvas.callsStartingWith("StretchBlt").size(), 1u);
    // A control without a site and so without a font still paints.
    EXPECT_EQ(bare->Draw(DVASPECT_CONTENT, canvas.hdc(), &bounds), S_OK);
    EXPECT_EQ(bare->drawCount(), 1); // not stale: a copy only
    EXPECT_EQ(canvas.callsStartingWith("StretchBlt").size(), 2u);
}

TEST_F(ArXPaint, InvalidationsBeforeOnePaintDrawOnce)
{
    const long before = m_control->drawCount();
    m_control->invalidateView();
    m_control->invalidateView();
    EXPECT_EQ(m_control->drawCount(), before);
    settle();
    EXPECT_EQ(m_control->drawCount(), before + 1);
    EXPECT_FALSE(m_control->isDirty());
}

// The components' repaint requests arrive as posted messages: a burst is one repaint.
TEST_F(ArXPaint, ABurstOfRepaintRequestsIsOneRepaint)
{
    auto target = m_control->components().wiring().forwarder;
    ComPtr<IArAsynch> asynch = target.as<IArAsynch>();
    ASSERT_TRUE(asynch);
    const long before = m_control->drawCount();
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(asynch->InvalidateView(), S_OK);
    ASSERT_EQ(asynch->InvalidateNode(7), S_OK);
    plat::ui::MSG m;
    EXPECT_TRUE(plat::ui::peekMessage(&m, window()->hwnd(), kMsgInvalidateView, kMsgInvalidateView,
                                      PM_NOREMOVE));
    // One turn of the loop: the first request takes the others out of the queue.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(plat::ui::peekMessage(&m, window()->hwnd(), kMsgInvalidateView, kMsgInvalidateView,
                                       PM_NOREMOVE));
    EXPECT_TRUE(m_control->isDirty());
    settle();
    EXPECT_EQ(m_control->drawCount(), before + 1);
}

TEST_F(ArXPaint, RefreshDrawsOnlyWhenForced)
{
    NodeId root = 0, child = 0;
    m_graph->get_Root(&root);
    ASSERT_EQ(m_graph->AddChild(root, Variant(), &child), S_OK);
    const long before = m_control->drawCount();

    struct Case {
        const char* name;
        Variant force;
        long draws; // within the call
    };
    const Case cases[] = {
        {"missing", Variant(), 0},
        {"false", Variant(false), 0},
        {"the number 1", Variant(LONG(1)), 0},
        {"true", Variant(true), 1},
    };
    long expected = before;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(m_control->Refresh(c.force), S_OK);
        expected += c.draws;
        EXPECT_EQ(m_control->drawCount(), expected);
    }
    // The forced redraw committed the child before drawing it.
    TreeNodeId link = 0;
    bool visible = false;
    m_graph->GetLinkBetween(root, child, &link);
    m_control->components().wiring().walker->IsNodeVisible(link, &visible);
    EXPECT_TRUE(visible);
    EXPECT_FALSE(m_control->isDirty());
}

TEST_F(ArXPaint, TheBufferKeepsItsMarginUntilTheWindowOutgrowsIt)
{
    auto extent = [&](LONG w, LONG h) {
        SIZEL s = plat::ole::pixelsToHimetric(SIZE{w, h});
        EXPECT_EQ(m_control->SetExtent(DVASPECT_CONTENT, &s), S_OK);
        return m_control->bitmapSize();
    };
    EXPECT_EQ(extent(300, 200), (SIZE{310, 210}));
    EXPECT_EQ(extent(310, 210), (SIZE{310, 210})); // grown by 10: kept
    EXPECT_EQ(extent(290, 190), (SIZE{310, 210})); // shrunk by 10: kept
    EXPECT_EQ(extent(311, 205), (SIZE{321, 215})); // 11 wider: a new bitmap, 10 larger again
    EXPECT_EQ(extent(321, 215), (SIZE{321, 215}));
}

TEST_F(ArXPaint, ASingleBorderInsetsTheViewByOnePixel)
{
    ASSERT_EQ(m_control->put_BorderStyle(arFixedSingle), S_OK);
    SIZEL onePixel = plat::ole::pixelsToHimetric(SIZE{1, 1});
    ASSERT_EQ(m_control->SetExtent(DVASPECT_CONTENT, &onePixel), S_OK);
    EXPECT_EQ(m_control->clientRect(), (RECT{0, 0, 3, 3}));
    RECT view;
    ASSERT_EQ(m_control->viewRect(&view), S_OK);
    EXPECT_EQ(view, (RECT{1, 1, 2, 2}));

    SIZEL size = plat::ole::pixelsToHimetric(SIZE{400, 300});
    ASSERT_EQ(m_control->SetExtent(DVASPECT_CONTENT, &size), S_OK);
    ASSERT_EQ(m_control->viewRect(&view), S_OK);
    EXPECT_EQ(view, (RECT{1, 1, 399, 299}));
    ASSERT_EQ(m_control->put_BorderStyle(arNone), S_OK);
    ASSERT_EQ(m_control->SetExtent(DVASPECT_CONTENT, &size), S_OK);
    ASSERT_EQ(m_control->viewRect(&view), S_OK);
    EXPECT_EQ(view, (RECT{0, 0, 400, 300}));
}

// Container units reach the walker as pixels through HIMETRIC and the site, and back.
TEST_F(ArXPaint, ContainerUnitsGoThroughHimetric)
{
    EXPECT_EQ(plat::ole::pixelsToHimetric(1), 26);
    EXPECT_EQ(plat::ole::himetricToPixels(26), 1);
    EXPECT_EQ(plat::ole::pixelsToHimetric(100), 2646);
    EXPECT_EQ(plat::ole::himetricToPixels(2646), 100);
    for (float px : {0.0f, 1.0f, 100.0f, 399.0f}) {
        POINTF c = m_control->pixelsToContainer(px + 0.7f, px);
        EXPECT_EQ(c.x, px); // pixels are truncated first
        EXPECT_EQ(c.y, px);
        POINTF back = m_control->containerToPixels(c.x, c.y);
        EXPECT_EQ(back.x, px);
    }
    // Without a site container units are pixels.
    ComPtr<ArX> bare = makeControl();
    EXPECT_EQ(bare->pixelsToContainer(12.5f, 3).x, 12.5f);
    EXPECT_EQ(bare->containerToPixels(12.9f, 3).x, 12.0f);
}

TEST_F(ArXPaint, TheWindowAnswersPaletteMessagesAndFeedsItsTooltip)
{
    HWND hwnd = window()->hwnd();
    ASSERT_TRUE(plat::ui::isWindow(hwnd));
    ULONGLONG handle = 0;
    ASSERT_EQ(m_control->get_Window(&handle), S_OK);
    EXPECT_EQ(handle, reinterpret_cast<ULONGLONG>(hwnd));

    settle();
    ASSERT_FALSE(m_control->isDirty());
    // A palette change the control's own window caused is ignored; any other redraws.
    EXPECT_EQ(plat::ui::sendMessage(hwnd, WM_PALETTECHANGED, WPARAM(hwnd), 0), 0);
    EXPECT_FALSE(m_control->isDirty());
    EXPECT_EQ(plat::ui::sendMessage(hwnd, WM_PALETTECHANGED, 0, 0), 1);
    EXPECT_TRUE(m_control->isDirty());
    settle();
    EXPECT_EQ(plat::ui::sendMessage(hwnd, WM_QUERYNEWPALETTE, 0, 0), 1);
    EXPECT_TRUE(m_control->isDirty());
    settle();

    // Every drawing hands the control's font to its tooltip; ToolTips switches the tooltip.
    plat::ui::ToolTipWindow* tip = m_control->toolTipWindow();
    ASSERT_NE(tip, nullptr);
    EXPECT_NE(tip->font(), HFONT(0));
    EXPECT_TRUE(tip->isActive());
    ASSERT_EQ(m_control->put_ToolTips(VARIANT_FALSE), S_OK);
    EXPECT_FALSE(tip->isActive());
}

// The host may destroy its widgets before it lets the control go.
TEST_F(ArXPaint, AHostWidgetDestroyedFirstLeavesAControlThatFailsSafely)
{
    auto host = std::make_unique<QWidget>();
    ComPtr<ArX> control = makeControl();
    plat::ole::EmbeddedControl embedded;
    ASSERT_EQ(embedded.attach(control->identity(), host.get(), RECT{0, 0, 100, 100}), S_OK);
    HWND hwnd = control->window()->hwnd();
    host.reset();
    EXPECT_EQ(control->window(), nullptr);
    EXPECT_FALSE(plat::ui::isWindow(hwnd));
    // The components' notices have nowhere to go and say so.
    auto asynch = control->components().wiring().forwarder.as<IArAsynch>();
    EXPECT_EQ(asynch->InvalidateView(), HRESULT(0x80044005));
    EXPECT_EQ(control->Refresh(Variant(true)), S_OK);
    embedded.close();
}

} // namespace
} // namespace arbrix::test

namespace arbrix::test {
namespace {

// A host that answers an event raised while a paint commits edits by asking for a redraw gets a
// second paint, never a paint inside the first.
TEST_F(ArXPaint, ARedrawAskedForInsideAPaintBecomesTheNextPaint)
{
    NodeId root = 0, child = 0;
    LinkId link = 0;
    m_graph->get_Root(&root);
    ASSERT_EQ(m_graph->AddChild(root, Variant(), &child), S_OK);
    ASSERT_EQ(m_graph->CommitEdits(), S_OK);
    m_graph->GetLinkBetween(root, child, &link);
    settle();

    int orphaned = 0;
    long drawsInsideEvent = -1;
    auto sink = plat::com::makeObject<plat::com::EventSink>(
        kArEventsTable, [&](const plat::com::DispEntry& e, auto) {
            if (e.dispid == dispidEventNodeOrphaned) {
                ++orphaned;
                const long before = m_control->drawCount();
                EXPECT_EQ(m_control->Refresh(Variant(true)), S_OK);
                drawsInsideEvent = m_control->drawCount() - before;
            }
            return S_OK;
        });
    ComPtr<IConnectionPoint> point;
    m_control->FindConnectionPoint(IID_IArEvents, point.put());
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink->identity(), &cookie), S_OK);

    // The child loses its only parent: the paint's commit reports it orphaned.
    ASSERT_EQ(m_graph->RemoveLink(link), S_OK);
    m_control->invalidateView();
    const long before = m_control->drawCount();
    window()->repaint();
    EXPECT_EQ(orphaned, 1);
    EXPECT_EQ(drawsInsideEvent, 0);
    EXPECT_EQ(m_control->drawCount(), before + 1);
    EXPECT_TRUE(m_control->isDirty()); // the redraw asked for is still to come
    settle();
    EXPECT_EQ(m_control->drawCount(), before + 2);
    point->Unadvise(cookie);
}

TEST_F(ArXPaint, TheMousePointerIsTheCursorOfEveryControlWindow)
{
    ComPtr<ArX> second = makeControl();
    plat::ole::EmbeddedControl embedded;
    ASSERT_EQ(embedded.attach(second->identity(), &m_host, RECT{0, 0, 50, 50}), S_OK);
    ASSERT_EQ(m_control->put_MousePointer(arCross), S_OK);
    EXPECT_EQ(window()->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(second->window()->cursor().shape(), Qt::CrossCursor);
    // The custom pointer without an icon keeps the class cursor.
    ASSERT_EQ(second->put_MousePointer(arCustom), S_OK);
    EXPECT_EQ(window()->cursor().shape(), Qt::CrossCursor);
    ASSERT_EQ(second->put_MousePointer(arSizeAll), S_OK);
    EXPECT_EQ(window()->cursor().shape(), Qt::SizeAllCursor);
    // Values without a cursor are only stored.
    ASSERT_EQ(second->put_MousePointer(42), S_OK);
    EXPECT_EQ(window()->cursor().shape(), Qt::SizeAllCursor);
    LONG value = 0;
    second->get_MousePointer(&value);
    EXPECT_EQ(value, 42);
    embedded.close();
}

// The site gives the control its ambient colour and font; without an ambient font the control
// makes its own.
TEST_F(ArXPaint, TheSiteGivesAmbientColourAndFont)
{
    OLE_COLOR back = 0;
    ComPtr<IFontDisp> font;
    ASSERT_EQ(m_control->get_Font(font.put()), S_OK);
    ASSERT_TRUE(font);
    Bstr name;
    CY size{};
    font.as<IFont>()->get_Name(&name);
    font.as<IFont>()->get_Size(&size);
    EXPECT_EQ(name.view(), u"MS Sans Serif");
    EXPECT_EQ(size.int64, 80000);

    FONTDESC d;
    d.lpstrName = u"Arial";
    d.cySize = CY{100000};
    ComPtr<IFontDisp> ambientFont;
    ASSERT_EQ(plat::ole::OleCreateFontIndirect(d, IFontDisp::iid, ambientFont.putVoid()), S_OK);
    m_embedded.setAmbientBackColor(0x00C0C0C0);
    m_embedded.setAmbientFont(ambientFont.get());
    m_control->get_BackColor(&back);
    EXPECT_EQ(back, 0x02C0C0C0u);
    ASSERT_EQ(m_control->get_Font(font.put()), S_OK);
    EXPECT_EQ(font.as<IFont>()->IsEqual(ambientFont.as<IFont>().get()), S_OK);

    // A fresh control on that site takes a clone of the ambient font.
    ComPtr<ArX> second = makeControl();
    ASSERT_EQ(second->SetClientSite(m_embedded.site().get()), S_OK);
    ASSERT_EQ(second->get_Font(font.put()), S_OK);
    EXPECT_FALSE(plat::com::sameObject(font.get(), ambientFont.get()));
    EXPECT_EQ(font.as<IFont>()->IsEqual(ambientFont.as<IFont>().get()), S_OK);
    second->get_BackColor(&back);
    EXPECT_EQ(back, 0x02C0C0C0u);
    // A change of the control's font repaints it.
    settle();
    ComPtr<IFontDisp> current;
    m_control->get_Font(current.put());
    ASSERT_EQ(current.as<IFont>()->put_Bold(TRUE), S_OK);
    const long before = m_control->drawCount();
    settle();
    EXPECT_EQ(m_control->drawCount(), before + 1);
    second->SetClientSite(nullptr);
}

TEST_F(ArXPaint, TheColourSetCarriesThePaintersColours)
{
    LOGPALETTE* set = nullptr;
    ASSERT_EQ(m_control->GetColorSet(DVASPECT_CONTENT, &set), S_OK);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->palVersion, 0x300);
    EXPECT_GE(set->palNumEntries, 11);
    plat::ole::CoTaskMemFree(set);
    set = nullptr;
    ASSERT_EQ(m_control->put_BackColor(0x00123456), S_OK);
    ASSERT_EQ(m_control->GetColorSet(DVASPECT_CONTENT, &set), S_OK);
    ASSERT_NE(set, nullptr);
    bool found = false;
    for (int i = 0; i < set->palNumEntries; ++i) {
        const PALETTEENTRY& e = set->palPalEntry[i];
        found = found || (e.peRed == 0x56 && e.peGreen == 0x34 && e.peBlue == 0x12);
    }
    EXPECT_TRUE(found);
    plat::ole::CoTaskMemFree(set);
}

TEST_F(ArXPaint, HostsMoveHideAndCloseTheWindow)
{
    RECT r{10, 20, 110, 70};
    ASSERT_EQ(m_control->SetObjectRects(&r, &r), S_OK);
    EXPECT_EQ(window()->geometry(), QRect(10, 20, 100, 50));
    EXPECT_EQ(m_control->DoVerb(OLEIVERB_HIDE, nullptr, nullptr, nullptr), S_OK);
    EXPECT_FALSE(window()->isVisible());
    EXPECT_EQ(m_control->DoVerb(OLEIVERB_SHOW, nullptr, nullptr, nullptr), S_OK);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(m_control->DoVerb(99, nullptr, nullptr, nullptr), OLEOBJ_S_INVALIDVERB);
    DWORD status = 0;
    ASSERT_EQ(m_control->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
    EXPECT_EQ(status, 131473u);
    EXPECT_EQ(m_control->InPlaceDeactivate(), S_OK);
    EXPECT_EQ(window(), nullptr);
    EXPECT_EQ(m_control->SetObjectRects(&r, &r), OLE_E_NOT_INPLACEACTIVE);
    // Activated again, the new window gets the components' notices.
    ASSERT_EQ(m_control->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &m_host, &r), S_OK);
    auto asynch = m_control->components().wiring().forwarder.as<IArAsynch>();
    EXPECT_EQ(asynch->InvalidateView(), S_OK);
}

} // namespace
} // namespace arbrix::test
