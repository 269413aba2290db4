// SPDX-License-Identifier: MIT
// Printing the control's view, and the control as a drop target and as the source of a drag, in
// a real (offscreen) window inside a host widget.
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
#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPdfWriter>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include "arbrix/dataobject.h"
#include "control/ctl/arxdragdrop.h"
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

// The data object an event hands over.
ComPtr<IVBDataObject> dataOf(Variant* arg)
{
    return arg->vt == VT_DISPATCH ? ComPtr<IDispatch>(arg->pdispVal).as<IVBDataObject>()
                                  : ComPtr<IVBDataObject>();
}

std::string textOf(IVBDataObject* data)
{
    Variant text;
    EXPECT_EQ(data->GetData(1, &text), S_OK);
    return text.vt == VT_BSTR ? text.bstrVal.toUtf8() : std::string("(none)");
}

std::vector<std::string> filesOf(IVBDataObject* data)
{
    std::vector<std::string> names;
    ComPtr<IVBDataObjectFiles> files;
    EXPECT_EQ(data->get_Files(files.put()), S_OK);
    LONG count = 0;
    files->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
        Bstr name;
        files->get_Item(i, &name);
        names.push_back(name.toUtf8());
    }
    return names;
}

// Root "Pantry" with the children "Apples", "Bread", "Cheese" and "Dates", drawn in a 400 x 300
// control inside a host widget.
class ArXDragDropTest : public ShownControlTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(showControl());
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
        closeControl();
        settle();
    }
    Host& host() { return *m_events; }
    // The host fills the drag data with `text` when a drag starts.
    void offerText(const char16_t* text)
    {
        host().handlers["OLEStartDrag"] = [text](auto args) {
            EXPECT_EQ(dataOf(args[0])->SetData(Variant(Bstr(text)), Variant()), S_OK);
        };
    }
    // The walker's view rectangle and dot size.
    std::vector<float> viewRect() const
    {
        float x = 0, y = 0, w = 0, h = 0;
        tagSIZEL dot{0, 0};
        m_control->components().wiring().walker->GetViewRect(&x, &y, &w, &h, &dot);
        return {x, y, w, h, float(dot.cx), float(dot.cy)};
    }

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

// ---------------------------------------------------------------- drop target

using ArXDrop = ArXDragDropTest;

// Sends one drag event to `to` as Qt's drag loop delivers it; answers whether it was accepted,
// with the action Qt was told.
struct Answer {
    bool accepted;
    Qt::DropAction action;
};
Answer send(QWidget* to, QEvent::Type type, const QMimeData& data, QPoint at = {40, 30},
            Qt::MouseButtons buttons = Qt::LeftButton, Qt::KeyboardModifiers keys = {},
            Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction)
{
    if (type == QEvent::DragLeave) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(to, &leave);
        return {leave.isAccepted(), Qt::IgnoreAction};
    }
    std::unique_ptr<QDropEvent> e;
    if (type == QEvent::DragEnter)
        e = std::make_unique<QDragEnterEvent>(at, allowed, &data, buttons, keys);
    else if (type == QEvent::DragMove)
        e = std::make_unique<QDragMoveEvent>(at, allowed, &data, buttons, keys);
    else
        e = std::make_unique<QDropEvent>(QPointF(at), allowed, &data, buttons, keys);
    QCoreApplication::sendEvent(to, e.get());
    return {e->isAccepted(), e->dropAction()};
}

TEST_F(ArXDrop, AFileListDroppedInManualModeReachesTheHost)
{
    ASSERT_EQ(m_control->put_OLEDropMode(arOleDropManual), S_OK);
    const std::string a = (m_scratch.path() / "apples.txt").string();
    const std::string b = (m_scratch.path() / "bread crumbs.txt").string();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)),
                   QUrl::fromLocalFile(QString::fromStdString(b))});
    ComPtr<IVBDataObject> lent;
    std::vector<std::string> seen;
    host().handlers["OLEDragOver"] = [&](auto args) {
        VARIANT_BOOL hasFiles = VARIANT_FALSE;
        dataOf(args[0])->GetFormat(15, &hasFiles);
        seen.push_back(hasFiles ? "files" : "no files");
    };
    host().handlers["OLEDragDrop"] = [&](auto args) {
        lent = dataOf(args[0]);
        seen.push_back(filesOf(lent.get()).size() == 2
                           ? filesOf(lent.get())[0] + "|" + filesOf(lent.get())[1]
                           : "wrong files");
        *args[1]->plVal = arDropEffectCopy;
    };
    EXPECT_TRUE(window()->acceptDrops());
    send(window(), QEvent::DragEnter, files, {40, 30}, Qt::LeftButton, Qt::ShiftModifier);
    send(window(), QEvent::DragMove, files, {41, 32}, Qt::LeftButton | Qt::RightButton,
         Qt::ControlModifier | Qt::AltModifier);
    const Answer dropped =
        send(window(), QEvent::Drop, files, {42, 33}, Qt::MiddleButton, Qt::NoModifier);

    // Effect arrives as what the source allows (copy and move); Button and Shift are masks, the
    // point is in container units (pixels for this host).
    EXPECT_EQ(host().heard,
              (std::vector<std::string>{"OLEDragOver 3 1 4 40 30 0", "OLEDragOver 3 3 40 41 32 2",
                                        "OLEDragDrop 3 16 0 42 33"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"files", "files", a + "|" + b}));
    EXPECT_TRUE(dropped.accepted);
    EXPECT_EQ(dropped.action, Qt::CopyAction);
    // The data was lent for the drop only.
    VARIANT_BOOL hasFiles = VARIANT_TRUE;
    ASSERT_TRUE(lent);
    EXPECT_EQ(lent->GetFormat(15, &hasFiles), S_OK);
    EXPECT_EQ(hasFiles, VARIANT_FALSE);
}

// What the host leaves in Effect is what Qt is told, at every step.
TEST_F(ArXDrop, TheHostsEffectIsTheDropAction)
{
    ASSERT_EQ(m_control->put_OLEDropMode(arOleDropManual), S_OK);
    QMimeData text;
    text.setText(QStringLiteral("Figs"));
    struct Row {
        LONG effect;
        Qt::KeyboardModifiers keys; // Shift proposes a move, Ctrl a copy
        bool accepted;
        Qt::DropAction action;
    };
    const Row rows[] = {
        {arDropEffectNone, {}, false, Qt::IgnoreAction},
        {arDropEffectCopy, {}, true, Qt::CopyAction},
        {arDropEffectMove, {}, true, Qt::MoveAction},
        {arDropEffectCopy | arDropEffectMove, Qt::ShiftModifier, true, Qt::MoveAction},
        {arDropEffectCopy | arDropEffectMove, Qt::ControlModifier, true, Qt::CopyAction},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.effect);
        host().handlers["OLEDragOver"] = [&](auto args) { *args[1]->plVal = row.effect; };
        host().handlers["OLEDragDrop"] = host().handlers["OLEDragOver"];
        for (QEvent::Type type : {QEvent::DragEnter, QEvent::DragMove, QEvent::Drop}) {
            const Answer a = send(window(), type, text, {40, 30}, Qt::LeftButton, row.keys);
            // The window keeps the drag from its enter on; the moves and the drop say yes or no.
            EXPECT_EQ(a.accepted, row.accepted || type == QEvent::DragEnter) << type;
            EXPECT_EQ(a.action, row.action) << type;
        }
    }
}

// Regression: a host that answered "none" on entering never heard of the drag again, as Qt
// sends no moves after an enter nobody took; hosts decide per point, over a node or not.
TEST_F(ArXDrop, AHostThatSaysNoneOnEnteringCanTakeTheDropFurtherOn)
{
    ASSERT_EQ(m_control->put_OLEDropMode(arOleDropManual), S_OK);
    QMimeData text;
    text.setText(QStringLiteral("Figs"));
    host().handlers["OLEDragOver"] = [](auto args) {
        *args[1]->plVal = args[6]->lVal == arEnter ? arDropEffectNone : arDropEffectCopy;
    };
    host().handlers["OLEDragDrop"] = [](auto args) { *args[1]->plVal = arDropEffectCopy; };
    send(window(), QEvent::DragEnter, text);
    const Answer moved = send(window(), QEvent::DragMove, text, {60, 50});
    const Answer dropped = send(window(), QEvent::Drop, text, {60, 50});
    EXPECT_TRUE(moved.accepted);
    EXPECT_EQ(moved.action, Qt::CopyAction);
    EXPECT_TRUE(dropped.accepted);
    EXPECT_EQ(host().heard,
              (std::vector<std::string>{"OLEDragOver 3 1 0 40 30 0", "OLEDragOver 3 1 0 60 50 2",
                                        "OLEDragDrop 3 1 0 60 50"}));
}

// A control that takes no drops keeps the drag from the host behind it, says "no drop" and tells
// its host nothing.
TEST_F(ArXDrop, NoDropsUnlessManualAndEnabled)
{
    struct Behind : QObject {
        int drags = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove ||
                e->type() == QEvent::Drop)
                ++drags;
            return false;
        }
    } behind;
    m_host.setAcceptDrops(true);
    m_host.installEventFilter(&behind);
    QMimeData text;
    text.setText(QStringLiteral("Figs"));
    struct Row {
        LONG mode;
        VARIANT_BOOL enabled;
    };
    for (const Row& row : {Row{arOleDropNone, VARIANT_TRUE}, Row{arOleDropManual, VARIANT_FALSE}}) {
        SCOPED_TRACE(row.mode);
        ASSERT_EQ(m_control->put_OLEDropMode(row.mode), S_OK);
        ASSERT_EQ(m_control->put_Enabled(row.enabled), S_OK);
        for (QEvent::Type type : {QEvent::DragEnter, QEvent::DragMove, QEvent::DragLeave,
                                  QEvent::DragEnter, QEvent::DragMove, QEvent::Drop}) {
            const Answer a = send(window(), type, text);
            if (type == QEvent::DragMove || type == QEvent::Drop) {
                EXPECT_FALSE(a.accepted) << type;
            }
            EXPECT_EQ(a.action, Qt::IgnoreAction) << type;
        }
        EXPECT_EQ(host().heard, std::vector<std::string>());
        EXPECT_EQ(behind.drags, 0);
    }
    m_host.removeEventFilter(&behind);
}

TEST_F(ArXDrop, LeavingTellsTheHostWithZerosAndTakesTheDataBack)
{
    ASSERT_EQ(m_control->put_OLEDropMode(arOleDropManual), S_OK);
    QMimeData text;
    text.setText(QStringLiteral("Figs"));
    std::vector<std::string> texts;
    ComPtr<IVBDataObject> lent;
    host().handlers["OLEDragOver"] = [&](auto args) {
        lent = dataOf(args[0]);
        texts.push_back(textOf(lent.get()));
        *args[1]->plVal = arDropEffectMove;
    };
    send(window(), QEvent::DragEnter, text, {40, 30}, Qt::RightButton, Qt::ShiftModifier);
    send(window(), QEvent::DragLeave, text);
    EXPECT_EQ(host().heard,
              (std::vector<std::string>{"OLEDragOver 3 2 4 40 30 0", "OLEDragOver 0 0 0 0 0 1"}));
    // The host saw the text while the drag was over it, and nothing is left once it has gone.
    EXPECT_EQ(texts, (std::vector<std::string>{"Figs", "Figs"}));
    VARIANT_BOOL hasText = VARIANT_TRUE;
    lent->GetFormat(1, &hasText);
    EXPECT_EQ(hasText, VARIANT_FALSE);
}

// ---------------------------------------------------------------- drag source

using ArXDrag = ArXDragDropTest;

// A widget that takes text, as any Qt program's drop target does: it copies.
class PlainTarget : public QWidget {
public:
    PlainTarget() { setAcceptDrops(true); }
    QString dropped;

protected:
    void dragEnterEvent(QDragEnterEvent* e) override { dragMoveEvent(e); }
    void dragMoveEvent(QDragMoveEvent* e) override
    {
        if (!e->mimeData()->hasText())
            return e->ignore();
        e->setDropAction(e->modifiers() & Qt::ShiftModifier ? Qt::MoveAction : Qt::CopyAction);
        e->accept();
    }
    void dropEvent(QDropEvent* e) override
    {
        dropped = e->mimeData()->text();
        e->setDropAction(Qt::CopyAction);
        e->accept();
    }
};

// Plays a drag the way Qt's drag loop runs one, on a platform that has none: the widget under
// each step gets DragEnter then DragMove (DragLeave when the drag moves off it), each change of
// the accepted action is told through actionChanged, the loop turns once after the first step,
// and the drop goes to the widget under the last step when it accepts, else the drag is
// cancelled.
class PlayedDrag {
public:
    struct Step {
        QWidget* over;
        Qt::KeyboardModifiers keys = {};
    };

    PlayedDrag(std::vector<Step> steps, bool drop = true)
        : m_steps(std::move(steps))
        , m_drop(drop)
    {
        m_previous = ArXDragDrop::setRunner(
            [this](QDrag& drag, Qt::DropActions allowed) { return play(drag, allowed); });
    }
    ~PlayedDrag() { ArXDragDrop::setRunner(std::move(m_previous)); }

    Qt::DropActions allowed;
    QStringList formats;
    QString text;
    std::vector<QPixmap> cursors; // the drag's copy and move cursors after each step
    bool ran = false;

private:
    Qt::DropAction play(QDrag& drag, Qt::DropActions actions)
    {
        ran = true;
        allowed = actions;
        formats = drag.mimeData()->formats();
        text = drag.mimeData()->text();
        const QPoint at(40, 30);
        QWidget* under = nullptr;
        Qt::DropAction shown = Qt::IgnoreAction;
        for (std::size_t i = 0; i < m_steps.size(); ++i) {
            const Step& step = m_steps[i];
            if (step.over != under) {
                if (under)
                    send(under, QEvent::DragLeave, *drag.mimeData());
                under = step.over;
                send(under, QEvent::DragEnter, *drag.mimeData(), at, Qt::LeftButton, step.keys,
                     actions);
            }
            const Answer a = send(under, QEvent::DragMove, *drag.mimeData(), at, Qt::LeftButton,
                                  step.keys, actions);
            const Qt::DropAction now = a.accepted ? a.action : Qt::IgnoreAction;
            if (now != shown) {
                shown = now;
                emit drag.actionChanged(now);
            }
            if (i == 0)
                QCoreApplication::processEvents();
            cursors.push_back(drag.dragCursor(Qt::CopyAction));
            cursors.push_back(drag.dragCursor(Qt::MoveAction));
        }
        if (!m_drop || shown == Qt::IgnoreAction) {
            if (under)
                send(under, QEvent::DragLeave, *drag.mimeData());
            return Qt::IgnoreAction;
        }
        const Answer dropped = send(under, QEvent::Drop, *drag.mimeData(), at, Qt::NoButton,
                                    m_steps.back().keys, actions);
        return dropped.accepted ? dropped.action : Qt::IgnoreAction;
    }

    std::vector<Step> m_steps;
    bool m_drop;
    ArXDragDrop::Runner m_previous;
};

TEST_F(ArXDrag, ANodeDraggedOutLandsAsTextInAPlainQtTarget)
{
    PlainTarget target;
    PlayedDrag played({{&target}});
    host().handlers["OLEStartDrag"] = [](auto args) {
        ComPtr<IVBDataObject> data = dataOf(args[0]);
        EXPECT_EQ(data->SetData(Variant(Bstr(u"Apples")), Variant()), S_OK);
        *args[1]->plVal = arDropEffectCopy;
    };
    bool inMotion = true;
    m_control->components().wiring().walker->SetInMotion(true);
    host().handlers["OLEGiveFeedback"] = [&](auto) {
        m_control->components().wiring().walker->GetInMotion(&inMotion);
    };

    ASSERT_EQ(m_control->OLEDrag(), S_OK);
    ASSERT_TRUE(played.ran);
    EXPECT_EQ(played.allowed, Qt::CopyAction);
    EXPECT_TRUE(played.formats.contains(QStringLiteral("text/plain")));
    EXPECT_EQ(target.dropped, QStringLiteral("Apples"));
    EXPECT_FALSE(inMotion);
    // The start offers copy and move; the target's copy is the feedback and the outcome.
    EXPECT_EQ(host().heard, (std::vector<std::string>{"OLEStartDrag 3", "OLEGiveFeedback 1 -1",
                                                      "OLECompleteDrag 1"}));
}

// The drag loop keeps delivering this control's own drop events: a node dragged within the
// control reaches its drop target, and what the host leaves there is the drag's outcome.
TEST_F(ArXDrag, DraggingOntoItselfReachesItsOwnDropTarget)
{
    ASSERT_EQ(m_control->put_OLEDropMode(arOleDropManual), S_OK);
    PlayedDrag played({{window()}, {window()}});
    offerText(u"Bread");
    std::string droppedText;
    host().handlers["OLEDragDrop"] = [&](auto args) {
        droppedText = textOf(dataOf(args[0]).get());
        *args[1]->plVal = arDropEffectMove;
    };
    host().handlers["OLEDragOver"] = [](auto args) { *args[1]->plVal = arDropEffectMove; };

    ASSERT_EQ(m_control->OLEDrag(), S_OK);
    EXPECT_EQ(droppedText, "Bread");
    EXPECT_EQ(host().heard,
              (std::vector<std::string>{"OLEStartDrag 3", "OLEDragOver 3 1 0 40 30 0",
                                        "OLEDragOver 3 1 0 40 30 2", "OLEGiveFeedback 2 -1",
                                        "OLEDragOver 3 1 0 40 30 2", "OLEDragDrop 3 0 0 40 30",
                                        "OLECompleteDrag 2"}));
}

TEST_F(ArXDrag, FeedbackAtTheStartAndAtEachChangeThenACancel)
{
    QWidget refusing;
    PlainTarget target;
    PlayedDrag played({{&refusing}, {&target}, {&target}, {&target, Qt::ShiftModifier}},
                      /*drop*/ false);
    offerText(u"Cheese");
    ASSERT_EQ(m_control->OLEDrag(), S_OK);
    // Nothing accepts at the start: no effect; then the copy, unchanged by a second move over
    // the same target, then the move that Shift asks for. The drag ends without a drop.
    EXPECT_EQ(host().heard, (std::vector<std::string>{
                                "OLEStartDrag 3", "OLEGiveFeedback 0 -1", "OLEGiveFeedback 1 -1",
                                "OLEGiveFeedback 2 -1", "OLECompleteDrag 0"}));
}

// A host that puts up a cursor of its own and clears DefaultCursors keeps it for that effect.
TEST_F(ArXDrag, AHostsOwnCursorStaysWhenItClearsDefaultCursors)
{
    PlainTarget target;
    PlayedDrag played({{&target}, {&target, Qt::ShiftModifier}});
    offerText(u"Dates");
    QPixmap hand(16, 16);
    hand.fill(Qt::red);
    host().handlers["OLEGiveFeedback"] = [&](auto args) {
        if (args[0]->lVal == arDropEffectCopy) {
            QGuiApplication::setOverrideCursor(QCursor(hand));
            *args[1]->pboolVal = VARIANT_FALSE;
        }
    };
    ASSERT_EQ(m_control->OLEDrag(), S_OK);
    QGuiApplication::restoreOverrideCursor();
    // After the first step: the host's picture for copy, Qt's own for move.
    ASSERT_EQ(played.cursors.size(), 4u);
    EXPECT_EQ(played.cursors[0].cacheKey(), hand.cacheKey());
    EXPECT_TRUE(played.cursors[1].isNull());
}

// The offscreen platform has no drag and drop: Qt ends a drag at once, with nothing dropped.
TEST_F(ArXDrag, QtsOwnDragOffscreenEndsAtOnce)
{
    ASSERT_EQ(m_control->OLEDrag(), S_OK);
    EXPECT_EQ(host().heard, (std::vector<std::string>{"OLEStartDrag 3", "OLECompleteDrag 0"}));
}

} // namespace
} // namespace arbrix::test
