// SPDX-License-Identifier: MIT
// Printing the control's view, in a real (offscreen) window inside a host widget.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPdfWriter>
#include <QWidget>

#include "control/ctl/arxwindow.h"
#include "platform/gdi/canvas.h"
#include "platform/ole/embeddedcontrol.h"
#include "tests/control/ctl/arxfixture.h"
#include "tests/platform/scratch.h"

namespace arbrix::test {
namespace {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

constexpr HRESULT kInvalidPrintDC = HRESULT(0x80042008);

// What a host heard: each event's name and its numeric arguments (by-reference ones as they
// were handed over), in order. A handler per event name can answer through the arguments.
class Host {
public:
    using Handler = std::function<void(std::span<Variant* const> args)>;

    explicit Host(IUnknown* control)
    {
        m_sink = plat::com::makeObject<plat::com::EventSink>(
            kArEventsTable, [this](const plat::com::DispEntry& e, auto args) {
                std::string line(e.name.begin(), e.name.end());
                for (Variant* a : args) {
                    if (a->vt == VT_I4)
                        line += " " + std::to_string(a->lVal);
                    else if (a->vt == (VT_BYREF | VT_I4))
                        line += " " + std::to_string(*a->plVal);
                    else if (a->vt == (VT_BYREF | VT_BOOL))
                        line += " " + std::to_string(*a->pboolVal);
                }
                heard.push_back(line);
                if (auto h = handlers.find(std::string(e.name.begin(), e.name.end()));
                    h != handlers.end())
                    h->second(args);
                return S_OK;
            });
        auto container = ComPtr<IUnknown>(control).as<IConnectionPointContainer>();
        if (container && SUCCEEDED(container->FindConnectionPoint(IID_IArEvents, m_point.put())))
            m_point->Advise(m_sink->identity(), &m_cookie);
    }
    ~Host()
    {
        if (m_point)
            m_point->Unadvise(m_cookie);
    }
    // The events heard whose name starts with `prefix`.
    std::vector<std::string> starting(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& h : heard)
            if (h.rfind(prefix, 0) == 0)
                out.push_back(h);
        return out;
    }

    std::vector<std::string> heard;
    std::map<std::string, Handler> handlers;

private:
    ComPtr<plat::com::EventSink> m_sink;
    ComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
};

// Root "Pantry" with the children "Apples", "Bread", "Cheese" and "Dates", drawn in a 400 x 300
// control inside a host widget.
class ArXDragDropTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_host.resize(400, 300);
        m_control = makeControl();
        ASSERT_TRUE(m_control);
        ASSERT_EQ(m_embedded.attach(m_control->identity(), &m_host, RECT{0, 0, 400, 300}), S_OK);
        m_host.show();
        m_control->get_Graph(m_graph.put());
        ComPtr<IArDataStandard> data;
        m_control->get_Data(data.put());
        m_graph->get_Root(&m_root);
        data->put_Text(m_root, Bstr(u"Pantry"));
        for (const char16_t* text : {u"Apples", u"Bread", u"Cheese", u"Dates"}) {
            NodeId child = 0;
            m_graph->AddChild(m_root, Variant(), &child);
            data->put_Text(child, Bstr(text));
            m_children.push_back(child);
        }
        ASSERT_EQ(m_control->Refresh(Variant(true)), S_OK);
        settle();
        m_events.emplace(m_control->identity());
    }
    void TearDown() override
    {
        m_events.reset();
        m_graph = nullptr;
        m_embedded.close();
        m_control = nullptr;
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    ArXWindow* window() const { return m_control->window(); }
    Host& host() { return *m_events; }
    // The walker's view rectangle and dot size.
    std::vector<float> viewRect() const
    {
        float x = 0, y = 0, w = 0, h = 0;
        tagSIZEL dot{0, 0};
        m_control->components().wiring().walker->GetViewRect(&x, &y, &w, &h, &dot);
        return {x, y, w, h, float(dot.cx), float(dot.cy)};
    }

    qmtest::ScratchDir m_scratch;
    ComponentClasses m_classes;
    QWidget m_host;
    plat::ole::EmbeddedControl m_embedded;
    ComPtr<ArX> m_control;
    ComPtr<IArGraph> m_graph;
    NodeId m_root = 0;
    std::vector<NodeId> m_children;
    std::optional<Host> m_events;
};

// ---------------------------------------------------------------- printing

using ArXPrint = ArXDragDropTest;

// The pixels of `image` inside `inside` and outside it that are not white.
struct Ink {
    int inside = 0;
    int outside = 0;
};
Ink inkOf(const QImage& image, const QRect& inside)
{
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                ++(inside.contains(x, y) ? ink.inside : ink.outside);
    return ink;
}

TEST_F(ArXPrint, PrintsTheViewOntoThePageOrItsRectangleAndPutsTheViewBack)
{
    const std::vector<float> before = viewRect();
    struct Row {
        const char* name;
        Variant x, y, w, h;
        QRect drawn; // where ink may fall on the 900 x 600 page
    };
    const Row rows[] = {
        {"all missing: the whole page", Variant(), Variant(), Variant(), Variant(),
         QRect(0, 0, 900, 600)},
        {"all zero: the whole page", Variant(LONG(0)), Variant(SHORT(0)), Variant(0.0),
         Variant(0.0f), QRect(0, 0, 900, 600)},
        {"a rectangle, truncated", Variant(450.9), Variant(LONG(300)), Variant(300.7f),
         Variant(SHORT(200)), QRect(450, 300, 300, 200)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QImage page(900, 600, QImage::Format_RGB32);
        page.fill(Qt::white);
        const long draws = m_control->drawCount();
        {
            plat::gdi::Canvas printer(&page, 300, 300, DT_RASPRINTER);
            printer.setMapMode(MM_LOMETRIC);
            ASSERT_EQ(m_control->PrintView(printer.hdc(), row.x, row.y, row.w, row.h), S_OK);
            EXPECT_EQ(printer.mapMode(), MM_TEXT);
        }
        EXPECT_EQ(m_control->drawCount(), draws + 1);
        const Ink ink = inkOf(page, row.drawn);
        EXPECT_GT(ink.inside, 500);
        EXPECT_EQ(ink.outside, 0);
        // The tree fills the page, not the window's 400 x 300 corner of it.
        if (row.drawn.width() == 900) {
            EXPECT_GT(inkOf(page, QRect(0, 0, 450, 300)).outside, 500);
        }
        // The screen's view is back, drawn again at the next paint.
        EXPECT_EQ(viewRect(), before);
        EXPECT_TRUE(m_control->isDirty());
        settle();
        EXPECT_FALSE(m_control->isDirty());
    }
}

// Integer division of the printer's resolution by the screen's: what the walker draws with.
TEST_F(ArXPrint, TheWalkerDrawsWithThePrintersDots)
{
    std::vector<float> during;
    // The view rectangle the walker holds while it draws, seen from the background's fill.
    struct Spy : plat::gdi::Canvas {
        using plat::gdi::Canvas::Canvas;
        std::function<void()> onDraw;
        bool fillRect(const RECT& r, HBRUSH b) override
        {
            if (onDraw)
                onDraw();
            return plat::gdi::Canvas::fillRect(r, b);
        }
    };
    for (int dpi : {300, 200, 72}) {
        SCOPED_TRACE(dpi);
        QImage page(600, 400, QImage::Format_RGB32);
        Spy printer(&page, dpi, dpi, DT_RASPRINTER);
        during.clear();
        printer.onDraw = [&] {
            if (during.empty())
                during = viewRect();
        };
        ASSERT_EQ(m_control->PrintView(printer.hdc(), Variant(), Variant(), Variant(), Variant()),
                  S_OK);
        ASSERT_FALSE(during.empty());
        EXPECT_EQ(during, (std::vector<float>{0, 0, 600, 400, float(dpi / 96), float(dpi / 96)}));
    }
}

TEST_F(ArXPrint, AScreenIsNoPrinter)
{
    const std::vector<float> before = viewRect();
    const long draws = m_control->drawCount();
    QImage screenImage(200, 200, QImage::Format_RGB32);
    screenImage.fill(Qt::white);
    plat::gdi::Canvas screen(&screenImage, 96, 96, DT_RASDISPLAY);
    for (HDC hdc : {screen.hdc(), HDC(0)}) {
        EXPECT_EQ(m_control->PrintView(hdc, Variant(), Variant(), Variant(), Variant()),
                  kInvalidPrintDC);
        EXPECT_EQ(takeError().description, "Invalid print device context");
    }
    EXPECT_EQ(viewRect(), before);
    EXPECT_EQ(m_control->drawCount(), draws);
    EXPECT_FALSE(m_control->isDirty());
    EXPECT_EQ(inkOf(screenImage, QRect()).outside, 0);
    // Nothing was left suppressed: the window still paints.
    m_control->invalidateView();
    settle();
    EXPECT_EQ(m_control->drawCount(), draws + 1);
}

// Regression: a print rectangle without width used to move the view's anchor to the middle of the
// window once the view rectangle was put back.
TEST_F(ArXPrint, AnEmptyRectangleLeavesTheViewWhereItWas)
{
    ASSERT_EQ(m_control->SetViewState(m_children[1], 120.0f, 80.0f, 0, Variant()), S_OK);
    NodeId node = 0;
    float x = 0, y = 0;
    double stretch = 0;
    Variant parent;
    ASSERT_EQ(m_control->GetViewState(&node, &x, &y, &stretch, &parent), S_OK);
    QImage page(300, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    plat::gdi::Canvas printer(&page, 300, 300, DT_RASPRINTER);
    ASSERT_EQ(m_control->PrintView(printer.hdc(), Variant(LONG(10)), Variant(LONG(10)),
                                   Variant(LONG(0)), Variant(LONG(100))),
              S_OK);
    NodeId nodeAfter = 0;
    float xAfter = 0, yAfter = 0;
    ASSERT_EQ(m_control->GetViewState(&nodeAfter, &xAfter, &yAfter, &stretch, &parent), S_OK);
    EXPECT_EQ(nodeAfter, node);
    EXPECT_FLOAT_EQ(xAfter, x);
    EXPECT_FLOAT_EQ(yAfter, y);
}

TEST_F(ArXPrint, APdfPageHoldsTheTree)
{
    const std::filesystem::path blankPdf = m_scratch.path() / "blank.pdf";
    const std::filesystem::path printedPdf = m_scratch.path() / "printed.pdf";
    for (const auto& path : {blankPdf, printedPdf}) {
        QPdfWriter writer(QString::fromStdString(path.string()));
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QPageSize::A5));
        plat::gdi::Canvas printer(&writer, 300, 300, DT_RASPRINTER);
        // A page the caller began: the printer's first mark is the caller's.
        printer.setPixel(0, 0, RGB(255, 255, 255));
        if (path == printedPdf) {
            ASSERT_EQ(
                m_control->PrintView(printer.hdc(), Variant(), Variant(), Variant(), Variant()),
                S_OK);
        }
    }
    const std::string blank = qmtest::ScratchDir::read(blankPdf);
    const std::string printed = qmtest::ScratchDir::read(printedPdf);
    ASSERT_EQ(printed.rfind("%PDF", 0), 0u);
    EXPECT_GT(printed.size(), blank.size() + 1000);
}

} // namespace
} // namespace arbrix::test
