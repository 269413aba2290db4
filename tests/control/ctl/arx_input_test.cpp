// SPDX-License-Identifier: MIT
// The control's mouse, keys, tooltips and label editing, driven by Qt events sent to its window
// inside a host widget. The clock, the double-click time and the wait for a second click are
// replaced, so no test waits.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include "arbrix/asynch.h"
#include "control/ctl/arxinput.h"
#include "control/ctl/arxwindow.h"
#include "control/ctl/labeleditor.h"
#include "control/module/errors.h"
#include "platform/ole/embeddedcontrol.h"
#include "platform/ui/desktop.h"
#include "platform/ui/tooltip.h"
#include "tests/control/ctl/arxfixture.h"

namespace arbrix::test {
namespace {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

// Where the recording input handler writes: the fixture's log.
std::vector<std::string>* g_log = nullptr;

// The input handler is created through the class table by a function that gets no fixture pointer,
// so it reaches the log through this global. While g_log is null, before SetUp has set it and
// after TearDown has cleared it, a line is dropped and nothing is written to a dead vector.
void record(std::string line)
{
    if (g_log)
        g_log->push_back(std::move(line));
}

// An input handler that writes every call into the log as "h:Name args", coordinates truncated.
class RecordingHandler final : public plat::com::Object<RecordingHandler, IArInputHandler> {
public:
    HRESULT ButtonClick(IUnknown*, LONG b, LONG f, float x, float y) override
    {
        return button("ButtonClick", b, f, x, y);
    }
    HRESULT ButtonDblClick(IUnknown*, LONG b, LONG f, float x, float y) override
    {
        return button("ButtonDblClick", b, f, x, y);
    }
    HRESULT ButtonDown(IUnknown*, LONG b, LONG f, float x, float y) override
    {
        return button("ButtonDown", b, f, x, y);
    }
    HRESULT ButtonUp(IUnknown*, LONG b, LONG f, float x, float y) override
    {
        return button("ButtonUp", b, f, x, y);
    }
    HRESULT KeyDown(IUnknown*, LONG key, LONG repeat, LONG flags) override
    {
        // The parameter named key hides the method of that name, so the call needs this-> to reach
        // the private helper below; the same holds in KeyPressed and KeyUp.
        return this->key("KeyDown", key, repeat, flags);
    }
    HRESULT KeyPressed(IUnknown*, LONG key, LONG repeat, LONG flags) override
    {
        return this->key("KeyPressed", key, repeat, flags);
    }
    HRESULT KeyUp(IUnknown*, LONG key, LONG repeat, LONG flags) override
    {
        return this->key("KeyUp", key, repeat, flags);
    }
    HRESULT MouseMove(IUnknown*, LONG f, float x, float y) override
    {
        // A move has no button of its own, so its line holds the flags and the point: a drag with
        // the left button reads "h:MouseMove 1 x y", and with Alt held as well "h:MouseMove 33 x
        // y".
        record("h:MouseMove " + std::to_string(f) + " " + std::to_string(LONG(x)) + " " +
               std::to_string(LONG(y)));
        return S_OK;
    }
    // The two Interaction methods succeed without writing a line, so calls to them never show up
    // in the logs the tests compare.
    HRESULT InteractionClearAll() override { return S_OK; }
    HRESULT InteractionAdd(LONG, LONG, LONG) override { return S_OK; }

private:
    // Shared by the four button calls. The line is button, flags, x, y. The flags count the
    // buttons still held plus the modifiers, so an Alt press of the left button logs "1 33" (32 +
    // 1) and its release "1 32". The casts to LONG cut fractions off, which lets a test compare
    // with whole pixels.
    static HRESULT button(const char* name, LONG b, LONG f, float x, float y)
    {
        record(std::string("h:") + name + " " + std::to_string(b) + " " + std::to_string(f) + " " +
               std::to_string(LONG(x)) + " " + std::to_string(LONG(y)));
        return S_OK;
    }
    // Shared by the three key calls. The line is code, repeat count, flags. The flags are signed,
    // so a key's release logs -16384, which is 0xC000 read as a signed 16-bit number.
    static HRESULT key(const char* name, LONG key, LONG repeat, LONG flags)
    {
        record(std::string("h:") + name + " " + std::to_string(key) + " " + std::to_string(repeat) +
               " " + std::to_string(flags));
        return S_OK;
    }
};

// Stands in the class table in place of the module's own factory. QueryInterface gives the caller
// a reference of its own in ppv, and that reference keeps the handler alive once this function has
// returned; its result, success or failure, is passed on unchanged.
HRESULT createRecordingHandler(REFIID iid, void** ppv)
{
    return plat::com::makeObject<RecordingHandler>()->QueryInterface(iid, ppv);
}

// The wait for a second click, ended by the test.
class ManualTimer final : public ArXInput::WaitTimer {
public:
    // Keeps the callback and the requested time but starts no clock: the wait lasts until fire()
    // or stop(). A second start replaces a callback that is still pending.
    void start(int ms, std::function<void()> due) override
    {
        m_ms = ms;
        m_due = std::move(due);
        ++m_starts;
    }
    // Dropping the callback is what makes running() false. The last time and the number of starts
    // stay readable afterwards.
    void stop() override { m_due = nullptr; }
    bool running() const { return bool(m_due); }
    int ms() const { return m_ms; }
    int starts() const { return m_starts; }
    // Ends the wait as if its time had run out. With nothing pending it does nothing, so the
    // callback runs at most once for each start.
    void fire()
    {
        auto due = std::move(m_due);
        // A moved-from std::function may still hold something, so it is emptied explicitly. Doing
        // this before the call makes running() false inside the callback, and a start() made from
        // there is kept.
        m_due = nullptr;
        if (due)
            due();
    }

private:
    std::function<void()> m_due;
    int m_ms = -1;
    int m_starts = 0;
};

// The host's event sink: writes every event into the log as the control's EventLog does, then
// lets the test answer it (by-reference arguments arrive as VT_BYREF variants).
class HostSink {
public:
    using Answer = std::function<void(const std::string& name, std::span<Variant* const> args)>;

    // Attaches to the control's event connection point for as long as this object lives. The
    // callback holds `this` to find `answer`, so the sink must stay where it was built; the
    // fixture constructs it in place inside an optional.
    HostSink(IUnknown* control, std::vector<std::string>* log)
    {
        m_sink = plat::com::makeObject<plat::com::EventSink>(
            kArEventsTable, [this, log](const plat::com::DispEntry& e, auto args) {
                std::string name(e.name.begin(), e.name.end());
                std::string line = name;
                for (Variant* a : args) {
                    // Converting to a string also reads through by-reference arguments, so a
                    // Cancel passed by pointer is logged by its value. An argument that can't
                    // become a string is left out of the line without a placeholder.
                    Variant v;
                    if (SUCCEEDED(plat::com::VariantChangeType(&v, *a, 0, VT_BSTR)))
                        line += " " + v.bstrVal.toUtf8();
                }
                // Logged before the answer runs, so the line shows what the control sent and not
                // what the test wrote back. A key raised as 65 and changed to 66 by the answer is
                // still logged as "KeyDown 65 0".
                log->push_back(line);
                if (answer)
                    answer(name, args);
                return S_OK;
            });
        // When the control offers no such connection point, m_point stays null, no event is
        // logged, and the destructor has nothing to undo.
        auto container = ComPtr<IUnknown>(control).as<IConnectionPointContainer>();
        if (container && SUCCEEDED(container->FindConnectionPoint(IID_IArEvents, m_point.put())))
            m_point->Advise(m_sink->identity(), &m_cookie);
    }
    // Ends the connection before `answer` goes away, so that the control can't call into a
    // destroyed object.
    ~HostSink()
    {
        if (m_point)
            m_point->Unadvise(m_cookie);
    }
    // Empty means the host leaves every argument as it is. Tests set it for the step they examine
    // and usually clear it right after, so that it doesn't reply to later events.
    Answer answer;

private:
    ComPtr<plat::com::EventSink> m_sink;
    ComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
};

// Records the mouse presses the host widget gets.
class PressSpy : public QObject {
public:
    // Returning false lets the event go on to the widget, so watching the host doesn't change how
    // it handles a press.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress)
            presses.push_back(static_cast<QMouseEvent*>(e)->position().toPoint());
        return false;
    }
    std::vector<QPoint> presses;
};

// A control in a 400 x 300 host showing a root ("Root") with two children ("Alpha" with a tool
// tip, "Beta"), its input handler a recorder, its desktop and wait under the test's control.
class ArXInputTest : public ShownControlTest {
protected:
    void SetUp() override
    {
        // The wait for a second click follows from this: 500 * 5 / 12 is 208.33, and the click
        // test expects 208.
        m_desktop.setDoubleClickTime(500);
        g_log = &m_log;
        if (recordHandler()) {
            // The class table must hold the recorder before showControl(), since the control is
            // put together there and would otherwise get the module's handler.
            m_classes.remove(5); // the module's input handler
            m_classes.add(CLSID_ArInputHandler, &createRecordingHandler);
        }
        // A fatal assertion in a helper leaves just that helper; the wrapper turns it into a
        // return from SetUp, so the lines below don't run on a control that wasn't shown.
        ASSERT_NO_FATAL_FAILURE(showControl());
        QApplication::setActiveWindow(&m_host);

        ASSERT_EQ(m_control->get_Graph(m_graph.put()), S_OK);
        ASSERT_EQ(m_control->get_Data(m_data.put()), S_OK);
        ASSERT_EQ(m_graph->get_Root(&m_root), S_OK);
        ASSERT_EQ(m_graph->AddChild(m_root, Variant(), &m_alpha), S_OK);
        ASSERT_EQ(m_graph->AddChild(m_root, Variant(), &m_beta), S_OK);
        ASSERT_EQ(m_data->put_Text(m_root, Bstr(u"Root")), S_OK);
        ASSERT_EQ(m_data->put_Text(m_alpha, Bstr(u"Alpha")), S_OK);
        ASSERT_EQ(m_data->put_Text(m_beta, Bstr(u"Beta")), S_OK);
        ASSERT_EQ(m_data->put_ToolTipText(m_alpha, Bstr(u"About alpha")), S_OK);
        // Node areas drawn, so a node has points outside its text.
        ComPtr<IArPainterStandard> painter;
        ASSERT_EQ(m_control->get_Painter(painter.put()), S_OK);
        ASSERT_EQ(painter->put_ShowNodeArea(VARIANT_TRUE), S_OK);
        m_control->invalidateView();
        settle();
        // Attached last, after the graph is built and drawn, so the host sees no events from the
        // setup. The clear that follows removes what the input handler may have recorded
        // meanwhile, and each test starts with an empty log.
        m_sink.emplace(m_control->identity(), &m_log);
        m_log.clear();
    }
    void TearDown() override
    {
        // The order matters: the host's sink goes first, so closing raises no logged events, and
        // the graph and data references are let go before the control closes. g_log is cleared
        // after that, because the handler may still be called while the control shuts down.
        m_sink.reset();
        m_graph = nullptr;
        m_data = nullptr;
        closeControl();
        g_log = nullptr;
    }

    // False: the module's own input handler does what clicks and drags ask.
    virtual bool recordHandler() const { return true; }

    // Whether a release waits for a second click.
    bool waiting() const { return m_timer && m_timer->running(); }
    // As if 5/12 of the double-click time had passed.
    void endTheWait()
    {
        // A failure here returns from this helper and the calling test goes on. The check also
        // keeps fire() from passing silently when no release is waiting.
        ASSERT_TRUE(waiting());
        m_timer->fire();
    }
    // Looked up anew on each call. Qt gives null when the window has no such child, and a hidden
    // editor is still found, so tests can ask it whether it is visible.
    LabelEditor* editor() const { return window()->findChild<LabelEditor*>(); }

    // A point of `node`'s drawing (under its first parent) whose hit flags satisfy `wanted`.
    QPoint pointOn(NodeId node, const std::function<bool(LONG)>& wanted) const
    {
        const auto& w = m_control->components().wiring();
        TreeNodeId tree = 0;
        EXPECT_EQ(m_control->treeNodeOf(node, Variant(), &tree), S_OK);
        float cx = 0, cy = 0;
        double stretch = 0;
        EXPECT_EQ(w.walker->GetNodePosition(tree, &cx, &cy, &stretch), S_OK);
        // Searches square rings around the node's centre, from the centre itself (r = 0) out to 79
        // pixels, so the point found lies on the nearest ring that has one. The points depend on
        // the current drawing; a redraw that moves the node makes them stale.
        for (int r = 0; r < 80; ++r)
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    // Keeps to the edge of the ring, as the inside was covered by smaller ones.
                    // For r = 2 the offset (1, 0) is skipped, while (2, 0) and (1, -2) are tried.
                    if (std::abs(dx) != r && std::abs(dy) != r)
                        continue;
                    // Rounding the centre down makes x and y whole numbers, so the QPoint returned
                    // is exactly the point that was hit-tested.
                    const float x = std::floor(cx) + dx, y = std::floor(cy) + dy;
                    TreeNodeId hit = 0;
                    LONG flags = 0;
                    w.walker->HitTest(x, y, &hit);
                    // Another node or the background may be at this point, even close to the
                    // centre, so its flags would say nothing about the wanted node.
                    if (hit != tree)
                        continue;
                    w.walker->HitTestNode(x, y, tree, &flags);
                    if (wanted(flags))
                        return QPoint(int(x), int(y));
                }
        // A non-fatal failure: the test is marked as failed but carries on with a point outside
        // the window.
        ADD_FAILURE() << "no such point on node " << node;
        return QPoint(-1, -1);
    }
    QPoint textOf(NodeId node) const
    {
        return pointOn(node, [](LONG f) { return (f & arHitText) != 0; });
    }

    // ---- input as a user gives it (Qt delivers a second press as a double click)
    void mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::KeyboardModifiers mods = {})
    {
        // Qt reports the buttons held after the event: a press includes its own button, a release
        // no longer does. m_buttons keeps this between calls, so a move after press() arrives as a
        // drag and one without it as plain hovering.
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
            m_buttons |= button;
        else if (type == QEvent::MouseButtonRelease)
            m_buttons &= ~button;
        QMouseEvent e(type, QPointF(p), QPointF(window()->mapToGlobal(p)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, m_buttons, mods);
        // sendEvent delivers at once, so the log can be read as soon as this returns. Work the
        // control posts for later still needs settle().
        QApplication::sendEvent(window(), &e);
    }
    void press(QPoint p, Qt::KeyboardModifiers mods = {})
    {
        mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, mods);
    }
    void release(QPoint p, Qt::KeyboardModifiers mods = {})
    {
        mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, mods);
    }
    void move(QPoint p, Qt::KeyboardModifiers mods = {})
    {
        mouse(QEvent::MouseMove, p, Qt::NoButton, mods);
    }
    void key(QWidget* to, QEvent::Type type, int k, Qt::KeyboardModifiers mods = {},
             const QString& text = {})
    {
        QKeyEvent e(type, k, mods, text);
        QApplication::sendEvent(to, &e);
    }
    // Both events go to the same widget, even if the press moved the focus or hid that widget, so
    // a test sees the whole stroke at one receiver.
    void keyStroke(QWidget* to, int k, Qt::KeyboardModifiers mods = {}, const QString& text = {})
    {
        key(to, QEvent::KeyPress, k, mods, text);
        key(to, QEvent::KeyRelease, k, mods, text);
    }

    // The log's lines reduced to their names.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        // A line without arguments, such as "Click", has no blank; find then gives npos and substr
        // keeps the whole line. "h:ButtonDown 1 1 40 50" becomes "h:ButtonDown".
        for (const std::string& line : m_log)
            out.push_back(line.substr(0, line.find(' ')));
        return out;
    }
    std::string textOfNode(NodeId node) const
    {
        Bstr text;
        EXPECT_EQ(m_data->get_Text(node, &text), S_OK);
        return text.toUtf8();
    }

    // Declared before the override that points to it, so it is built earlier and destroyed later
    // than that override.
    plat::ui::ManualDesktop m_desktop;
    plat::ui::DesktopOverride m_useDesktop{&m_desktop};
    // Borrowed: the unique_ptr made by the factory below goes to whoever asked for a timer, and
    // this points to the latest one. It has to be declared before m_useTimer, whose callback
    // writes to it.
    ManualTimer* m_timer = nullptr;
    // Installed while the fixture is being constructed, hence before SetUp shows the control, so a
    // timer requested from then on is the manual one.
    ArXInput::WaitTimerOverride m_useTimer{[this] {
        auto timer = std::make_unique<ManualTimer>();
        m_timer = timer.get();
        return timer;
    }};
    std::vector<std::string> m_log;
    ComPtr<IArGraph> m_graph;
    ComPtr<IArDataStandard> m_data;
    // Optional because it needs a control to attach to, which exists only once SetUp has shown
    // one, and because TearDown must be able to end the connection before the control closes.
    std::optional<HostSink> m_sink;
    NodeId m_root = 0, m_alpha = 0, m_beta = 0;
    Qt::MouseButtons m_buttons;
};

// Starts with a blank so it can be appended straight to an event's name and arguments: "MouseUp 1
// 0" + at(p) gives "MouseUp 1 0 40 50" for the point (40, 50).
std::string at(QPoint p)
{
    return " " + std::to_string(p.x()) + " " + std::to_string(p.y());
}

// What hosts and the input handler see of each gesture, in order. The wait for a second click
// runs on the replaced timer: a release of a press fires nothing until it ends.
TEST_F(ArXInputTest, GesturesRaiseEventsAndHandlerCallsInTheOrderHostsRelyOn)
{
    const QPoint text = textOf(m_alpha);
    // Compares for equality where textOf tests one bit: the point must lie on the node area and on
    // nothing else, or the click there would count as one on the text.
    const QPoint area = pointOn(m_alpha, [](LONG f) { return f == arHitNodeArea; });
    const QPoint corner(3, 3);
    const std::string alpha = " " + std::to_string(m_alpha), root = " " + std::to_string(m_root),
                      beta = " " + std::to_string(m_beta);
    // Beta stands for a node to load: its cue is drawn.
    ASSERT_EQ(m_control->components().wiring().surrogateNodes->Add(
                  m_beta, Bstr(u"https://example.org/more"),
                  LONG(arActuateManual) | LONG(arShowNew), Variant()),
              S_OK);
    LONG style = 0;
    ASSERT_EQ(m_control->get_Style(&style), S_OK);
    ASSERT_EQ(m_control->put_Style(style | arSurrogateCue), S_OK);
    ASSERT_EQ(m_control->Refresh(Variant(true)), S_OK);
    // Looked for after the style change and the refresh, since the cue can be hit only once it has
    // been drawn.
    const QPoint cue = pointOn(m_beta, [](LONG f) { return (f & arHitSurrogateCue) != 0; });
    PressSpy spy;
    m_host.installEventFilter(&spy);

    struct Gesture {
        const char* name;
        std::function<void()> run;
        std::vector<std::string> expected;
    };
    // The rows run in order on one control, so each starts from the state the row before left. The
    // Alt drag changes the view, and the rows after it expect no lines, so none of them depends on
    // where the text is by then. Assertions inside a row's lambda leave that lambda alone; the
    // loop goes on to compare the log.
    const Gesture gestures[] = {
        {"a click on a node's text",
         [&] {
             press(text);
             release(text);
             // The two lines are MouseDown and h:ButtonDown. The release is held back whole: its
             // MouseUp also comes when the wait ends.
             EXPECT_EQ(m_log.size(), 2u) << "nothing before the wait ends";
             ASSERT_TRUE(waiting());
             EXPECT_EQ(m_timer->ms(), 208); // 5/12 of 500 ms
             endTheWait();
         },
         {"MouseDown 1 0" + at(text), "h:ButtonDown 1 1" + at(text), "MouseUp 1 0" + at(text),
          "h:ButtonUp 1 0" + at(text), "h:ButtonClick 1 0" + at(text), "NodeClick" + alpha + root,
          "Click"}},
        {"a click on the node area only",
         [&] {
             // The handler still gets its ButtonClick and the host its Click, but NodeClick is
             // missing because the point is not on the node's text.
             press(area);
             release(area);
             endTheWait();
         },
         {"MouseDown 1 0" + at(area), "h:ButtonDown 1 1" + at(area), "MouseUp 1 0" + at(area),
          "h:ButtonUp 1 0" + at(area), "h:ButtonClick 1 0" + at(area), "Click"}},
        {"a right click",
         [&] {
             // Goes the same way as the left button, wait included. Button 2 appears in the flags
             // while it is held (2 2) and is gone on release (2 0).
             mouse(QEvent::MouseButtonPress, text, Qt::RightButton);
             mouse(QEvent::MouseButtonRelease, text, Qt::RightButton);
             endTheWait();
         },
         {"MouseDown 2 0" + at(text), "h:ButtonDown 2 2" + at(text), "MouseUp 2 0" + at(text),
          "h:ButtonUp 2 0" + at(text), "h:ButtonClick 2 0" + at(text), "NodeClick" + alpha + root,
          "Click"}},
        {"a double click",
         [&] {
             press(text);
             release(text);
             // The first click's held events come out before DblClick, but without h:ButtonClick:
             // the handler gets ButtonDblClick for the pair. The second release is not held back,
             // so no wait is left at the end.
             mouse(QEvent::MouseButtonDblClick, text, Qt::LeftButton); // ends the wait
             EXPECT_FALSE(waiting());
             release(text);
         },
         {"MouseDown 1 0" + at(text), "h:ButtonDown 1 1" + at(text), "MouseUp 1 0" + at(text),
          "h:ButtonUp 1 0" + at(text), "NodeClick" + alpha + root, "Click", "DblClick",
          "h:ButtonDblClick 1 1" + at(text), "MouseUp 1 0" + at(text),
          "h:ButtonUp 1 0" + at(text)}},
        {"a double click slower than the wait",
         [&] {
             press(text);
             release(text);
             // With the wait over, the first click is complete and the handler has had its
             // ButtonClick. The second press still arrives as a double click and is reported as
             // one, so the handler sees both calls.
             endTheWait();
             mouse(QEvent::MouseButtonDblClick, text, Qt::LeftButton);
             release(text);
         },
         {"MouseDown 1 0" + at(text), "h:ButtonDown 1 1" + at(text), "MouseUp 1 0" + at(text),
          "h:ButtonUp 1 0" + at(text), "h:ButtonClick 1 0" + at(text), "NodeClick" + alpha + root,
          "Click", "DblClick", "h:ButtonDblClick 1 1" + at(text), "MouseUp 1 0" + at(text),
          "h:ButtonUp 1 0" + at(text)}},
        {"a click on a surrogate node's cue",
         [&] {
             // Loading is asked for after the handler's ButtonClick and before NodeClick; the
             // ordinary click events follow as for any node.
             press(cue);
             release(cue);
             endTheWait();
         },
         {"MouseDown 1 0" + at(cue), "h:ButtonDown 1 1" + at(cue), "MouseUp 1 0" + at(cue),
          "h:ButtonUp 1 0" + at(cue), "h:ButtonClick 1 0" + at(cue),
          "LoadSurrogateNode" + beta + " 17", "NodeClick" + beta + root, "Click"}},
        {"a drag of 2 pixels",
         [&] {
             // The press grabs the mouse so that moves outside the window still reach the control,
             // and the release lets it go. Two pixels are enough to make a drag, so the release is
             // reported at once and no click follows.
             press(text);
             EXPECT_EQ(QWidget::mouseGrabber(), window());
             move(text + QPoint(2, 0));
             release(text + QPoint(2, 0));
             EXPECT_FALSE(waiting()) << "the move ended the press";
             EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
         },
         {"MouseDown 1 0" + at(text), "h:ButtonDown 1 1" + at(text),
          "MouseMove 1 0" + at(text + QPoint(2, 0)), "h:MouseMove 1" + at(text + QPoint(2, 0)),
          "MouseUp 1 0" + at(text + QPoint(2, 0)), "h:ButtonUp 1 0" + at(text + QPoint(2, 0))}},
        {"a jitter of 1 pixel",
         [&] {
             // One pixel on each axis is still a click: no MouseMove is raised, the release waits
             // as usual, and the click is reported at the release point (1, 1) away. With the row
             // above, this fixes the limit between 1 and 2 pixels.
             press(text);
             move(text + QPoint(1, 1));
             release(text + QPoint(1, 1));
             endTheWait();
         },
         {"MouseDown 1 0" + at(text), "h:ButtonDown 1 1" + at(text),
          "MouseUp 1 0" + at(text + QPoint(1, 1)), "h:ButtonUp 1 0" + at(text + QPoint(1, 1)),
          "h:ButtonClick 1 0" + at(text + QPoint(1, 1)), "NodeClick" + alpha + root, "Click"}},
        {"an Alt drag",
         [&] {
             // The host gets button and modifier apart (1 32) where the handler gets them added
             // (33). AfterStretched comes after the move that caused it and before MouseUp.
             press(text, Qt::AltModifier);
             move(text + QPoint(6, 0), Qt::AltModifier);
             release(text + QPoint(6, 0), Qt::AltModifier);
         },
         {"MouseDown 1 32" + at(text), "h:ButtonDown 1 33" + at(text),
          "MouseMove 1 32" + at(text + QPoint(6, 0)), "h:MouseMove 33" + at(text + QPoint(6, 0)),
          "AfterStretched", "MouseUp 1 32" + at(text + QPoint(6, 0)),
          "h:ButtonUp 1 32" + at(text + QPoint(6, 0))}},
        {"a press outside the disc goes to the host's widget",
         [&] {
             // The control logs nothing, and the host's widget gets the press at the same point.
             // The spy is read after settle(), which runs posted events. No release is sent, so
             // the fixture still counts the button as held when the row ends.
             press(corner);
             EXPECT_TRUE(m_log.empty());
             settle();
             ASSERT_EQ(spy.presses.size(), 1u);
             EXPECT_EQ(spy.presses[0], corner);
             EXPECT_FALSE(waiting());
         },
         {}},
        {"a move in a window in the background",
         [&] {
             // The desktop is shared by all rows, so the foreground state is put back before the
             // next one runs.
             m_desktop.setForeground(false);
             move(text);
             m_desktop.setForeground(true);
         },
         {}},
        {"a click on a disabled control",
         [&] {
             // Covers mouse and keys in one row. Enabling the control again comes after the input,
             // so that none of it is handled late as valid input.
             m_control->put_Enabled(VARIANT_FALSE);
             press(text);
             release(text);
             keyStroke(window(), Qt::Key_A, {}, QStringLiteral("a"));
             m_control->put_Enabled(VARIANT_TRUE);
         },
         {}},
    };
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.name);
        m_log.clear();
        // A row may press without releasing, as the one outside the disc does. Without this reset
        // the next row's move would arrive with the left button down.
        m_buttons = {};
        g.run();
        EXPECT_EQ(m_log, g.expected);
        // A wait left running would deliver its click later, into another row's log.
        EXPECT_FALSE(waiting());
    }
    m_host.removeEventFilter(&spy);
}

// Input that arrives while a release waits is handled after the click's events, in order; moves
// among it are dropped, and a paint waits too.
TEST_F(ArXInputTest, InputDuringTheWaitComesAfterTheClick)
{
    const QPoint text = textOf(m_alpha);
    press(text);
    release(text);
    // Counted while the release is already waiting, so a later difference comes from the paint
    // asked for below.
    const long draws = m_control->drawCount();
    move(text + QPoint(20, 0));
    keyStroke(window(), Qt::Key_A, {}, QStringLiteral("a"));
    m_control->invalidateView();
    settle();
    // settle() ran the event loop with a repaint requested, yet nothing was drawn: the paint is
    // held along with the input.
    EXPECT_EQ(m_control->drawCount(), draws);
    EXPECT_EQ(names(), (std::vector<std::string>{"MouseDown", "h:ButtonDown"}));
    endTheWait();
    // The click's events come first, then the key stroke in its own order. The move sent before
    // the keys has left no line.
    EXPECT_EQ(names(), (std::vector<std::string>{"MouseDown", "h:ButtonDown", "MouseUp",
                                                 "h:ButtonUp", "h:ButtonClick", "NodeClick",
                                                 "Click", "KeyDown", "h:KeyDown", "KeyPress",
                                                 "h:KeyPressed", "KeyUp", "h:KeyUp"}));
    settle();
    // Exactly one draw for the request made during the wait: it was put off, not lost and not
    // repeated.
    EXPECT_EQ(m_control->drawCount(), draws + 1);
}

TEST_F(ArXInputTest, KeysReachHostAndHandlerWithTheCodeTheHostLeaves)
{
    // KeyDown and KeyUp carry the key's code, the same for "a" and "A" (65), while KeyPress
    // carries the character typed (97 for "a").
    keyStroke(window(), Qt::Key_A, {}, QStringLiteral("a"));
    EXPECT_EQ(m_log, (std::vector<std::string>{"KeyDown 65 0", "h:KeyDown 65 1 0", "KeyPress 97",
                                               "h:KeyPressed 97 1 0", "KeyUp 65 0",
                                               "h:KeyUp 65 1 -16384"}));
    // Tab is the control's, not a move of the focus; Shift, Ctrl and Alt are 4, 8 and 32.
    m_log.clear();
    // Qt turns Shift+Tab into a key of its own; the control reports it as Tab (9) with Shift (4).
    // Ctrl+Alt+Left gives 8 + 32 = 40 and, having no text, no KeyPress. The handler's lines don't
    // carry that sum: its last number is 8192 when Alt is held.
    key(window(), QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier, QStringLiteral("\t"));
    key(window(), QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(m_log, (std::vector<std::string>{"KeyDown 9 4", "h:KeyDown 9 1 0", "KeyPress 9",
                                               "h:KeyPressed 9 1 0", "KeyDown 37 40",
                                               "h:KeyDown 37 1 8192"}));
    // A host that changes the code in the event changes it for the handler.
    m_sink->answer = [](const std::string& name, std::span<Variant* const> args) {
        // The first argument is passed by reference, so adding 1 changes the control's own value.
        // The handler then gets 66 for 65 and 98 for 97, while the host's lines keep the numbers
        // as they were raised.
        if (name == "KeyDown" || name == "KeyUp" || name == "KeyPress")
            *args[0]->plVal += 1;
    };
    m_log.clear();
    keyStroke(window(), Qt::Key_A, {}, QStringLiteral("a"));
    EXPECT_EQ(m_log, (std::vector<std::string>{"KeyDown 65 0", "h:KeyDown 66 1 0", "KeyPress 97",
                                               "h:KeyPressed 98 1 0", "KeyUp 65 0",
                                               "h:KeyUp 66 1 -16384"}));
}

TEST_F(ArXInputTest, KeysMapToTheSystemsVirtualKeyCodes)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        LONG code;
    };
    // The pairs show what decides a code: the digit 7 differs by the keypad modifier (0x37 or
    // 0x67), the exclamation mark goes back to the key it shares with 1 (0x31), both Enter keys
    // agree, and a key Qt can't name gives 0xFF.
    const Case cases[] = {
        {Qt::Key_A, {}, 0x41},
        {Qt::Key_7, {}, 0x37},
        {Qt::Key_7, Qt::KeypadModifier, 0x67},
        {Qt::Key_Exclam, Qt::ShiftModifier, 0x31},
        {Qt::Key_F1, {}, 0x70},
        {Qt::Key_F12, {}, 0x7B},
        {Qt::Key_Escape, {}, 0x1B},
        {Qt::Key_Return, {}, 0x0D},
        {Qt::Key_Enter, Qt::KeypadModifier, 0x0D},
        {Qt::Key_Left, {}, 0x25},
        {Qt::Key_Down, {}, 0x28},
        {Qt::Key_Delete, {}, 0x2E},
        {Qt::Key_Comma, {}, 0xBC},
        {Qt::Key_unknown, {}, 0xFF},
    };
    for (const Case& c : cases) {
        // Calls the mapping directly with an event that has no text and is sent to no window, so
        // key and modifiers alone decide the result.
        QKeyEvent e(QEvent::KeyPress, c.key, c.mods);
        EXPECT_EQ(internal::virtualKey(e), c.code) << std::hex << c.key;
    }
}

// Keys beyond the US layout raise their events too: the letters and signs of national layouts as
// their layout's OEM key, other characters as their upper case, keys that type nothing and have
// no code as 0xFF.
TEST_F(ArXInputTest, EveryKeyAPersonPressesReachesHostAndHandler)
{
    struct Case {
        int key;
        const char* text; // UTF-8
        LONG code;
        LONG typed; // the KeyPress code; -1 for none
    };
    // The key code and the typed code are worked out separately. The euro sign has no capital and
    // keeps 0x20AC as its key, but is typed as 0x80, its place in Windows code page 1252. Greek
    // alpha is not in that page, so it keeps its Unicode value 0x3B1 when typed and gives the
    // capital 0x391 as its key.
    const Case cases[] = {
        {Qt::Key_Eacute, "\u00e9", 0xC9, 0xE9},
        {Qt::Key_Udiaeresis, "\u00fc", 0xBA, 0xFC},
        {Qt::Key_ssharp, "\u00df", 0xDB, 0xDF},
        {Qt::Key_Dead_Circumflex, "", 0xDC, -1},
        {Qt::Key_AltGr, "", 0x12, -1},
        {0x20AC, "\u20ac", 0x20AC, 0x80}, // the euro sign, typed with AltGr
        {0x391, "\u03b1", 0x391, 0x3B1},  // Greek alpha, as its capital
        {0x4E2D, "\u4e2d", 0x4E2D, 0x4E2D},
        {Qt::Key_VolumeUp, "", 0xAF, -1},
        {Qt::Key_MediaTogglePlayPause, "", 0xB3, -1},
        {Qt::Key_LaunchG, "", 0xFF, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m_log.clear();
        const QString text = QString::fromUtf8(c.text);
        QTest::sendKeyEvent(QTest::Press, window(), Qt::Key(c.key), text, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, window(), Qt::Key(c.key), text, Qt::NoModifier);
        const std::string code = std::to_string(c.code);
        std::vector<std::string> expected{"KeyDown " + code + " 0", "h:KeyDown " + code + " 1 0"};
        // A key that types nothing, such as a dead accent or a volume key, must raise KeyDown and
        // KeyUp with no KeyPress between them, so the two lines are added for typing keys alone.
        if (c.typed >= 0) {
            const std::string typed = std::to_string(c.typed);
            expected.push_back("KeyPress " + typed);
            expected.push_back("h:KeyPressed " + typed + " 1 0");
        }
        expected.push_back("KeyUp " + code + " 0");
        expected.push_back("h:KeyUp " + code + " 1 -16384");
        EXPECT_EQ(m_log, expected);
    }
}

TEST_F(ArXInputTest, TheTooltipHasATextOfTheNodeUnderThePointer)
{
    plat::ui::ToolTipWindow* tip = m_control->toolTipWindow();
    ASSERT_NE(tip, nullptr);
    const QPoint empty(200, 40);
    TreeNodeId nothing = 0;
    // Makes sure the chosen point is on no node; otherwise the check for an empty tooltip below
    // would prove nothing.
    m_control->components().wiring().walker->HitTest(200, 40, &nothing);
    ASSERT_EQ(nothing, 0);

    move(textOf(m_alpha));
    EXPECT_EQ(tip->toolCount(), 1);
    // A second move over the same node must not register a second tool, so the count stays at 1.
    move(textOf(m_alpha) + QPoint(1, 0));
    EXPECT_EQ(tip->toolCount(), 1);
    move(empty);
    EXPECT_EQ(tip->toolCount(), 0);
    move(textOf(m_beta)); // no tool-tip text
    EXPECT_EQ(tip->toolCount(), 0);

    // Alpha has a tooltip text and gave one tool above, so a count of 0 here comes from the switch
    // alone.
    ASSERT_EQ(m_control->put_ToolTips(VARIANT_FALSE), S_OK);
    move(textOf(m_alpha));
    EXPECT_EQ(tip->toolCount(), 0);
    EXPECT_FALSE(tip->isShowing());
}

// ---------------------------------------------------------------- label editing

class ArXInputLabelEdit : public ArXInputTest {
protected:
    // Gives the control the focus, opens the editor over Alpha's text (the focus moving into it
    // keeps it open) and types "Edited" into it.
    void openAndType()
    {
        // The focus must be in the control first, so that it moves from there into the editor. The
        // text starts out fully selected; setText then replaces it without key events. Opening may
        // add lines to the log, so callers clear it after this helper.
        window()->setFocus();
        ASSERT_EQ(m_control->StartLabelEdit(Variant(LONG(m_alpha)), Variant()), S_OK);
        ASSERT_TRUE(editor()->isVisible());
        EXPECT_TRUE(editor()->hasFocus());
        EXPECT_EQ(editor()->text(), QStringLiteral("Alpha"));
        EXPECT_EQ(editor()->selectedText(), QStringLiteral("Alpha"));
        editor()->setText(QStringLiteral("Edited"));
    }
    bool afterLabelEditFired() const
    {
        return std::any_of(m_log.begin(), m_log.end(),
                           [](const std::string& l) { return l.starts_with("AfterLabelEdit"); });
    }
};

TEST_F(ArXInputLabelEdit, KeysEndTheEditOrNot)
{
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        HostSink::Answer answer;
        bool open;             // the editor is still open afterwards
        std::string stored;    // Alpha's text afterwards
        std::string afterEdit; // the AfterLabelEdit line, empty when none fired
    };
    // Builds an answer that writes its value into Cancel, the first argument of AfterLabelEdit;
    // the new string is the second. The value is captured by copy, as the answer runs long after
    // this call has returned.
    const auto cancel = [](LONG value) -> HostSink::Answer {
        return [value](const std::string& name, std::span<Variant* const> args) {
            if (name == "AfterLabelEdit")
                *args[0]->plVal = value;
        };
    };
    const Case cases[] = {
        {"Escape", Qt::Key_Escape, {}, QStringLiteral("\x1b"), {}, false, "Alpha", ""},
        {"Enter",
         Qt::Key_Return,
         {},
         QStringLiteral("\r"),
         {},
         false,
         "Edited",
         "AfterLabelEdit 0 Edited"},
        {"Ctrl+Enter",
         Qt::Key_Return,
         Qt::ControlModifier,
         QStringLiteral("\n"),
         {},
         true,
         "Alpha",
         ""},
        {"Tab",
         Qt::Key_Tab,
         {},
         QStringLiteral("\t"),
         {},
         false,
         "Edited",
         "AfterLabelEdit 0 Edited"},
        {"Shift+Tab",
         Qt::Key_Backtab,
         Qt::ShiftModifier,
         QStringLiteral("\t"),
         {},
         false,
         "Edited",
         "AfterLabelEdit 0 Edited"},
        {"AfterLabelEdit Cancel True",
         Qt::Key_Return,
         {},
         QStringLiteral("\r"),
         cancel(-1),
         false,
         "Alpha",
         "AfterLabelEdit 0 Edited"},
        {"AfterLabelEdit NewString",
         Qt::Key_Return,
         {},
         QStringLiteral("\r"),
         [](const std::string& name, std::span<Variant* const> args) {
             if (name == "AfterLabelEdit")
                 *args[1]->pbstrVal = Bstr(u"Host");
         },
         false,
         "Host",
         "AfterLabelEdit 0 Edited"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier row may have stored "Edited" or "Host", and openAndType() expects to find
        // "Alpha".
        ASSERT_EQ(m_data->put_Text(m_alpha, Bstr(u"Alpha")), S_OK);
        openAndType();
        m_log.clear();
        // Set after the editor has opened and cleared right after the keys, so it can reply to
        // nothing but this row's stroke.
        m_sink->answer = c.answer;
        keyStroke(editor(), c.key, c.mods, c.text);
        m_sink->answer = nullptr;
        EXPECT_EQ(editor()->isVisible(), c.open);
        EXPECT_EQ(textOfNode(m_alpha), c.stored);
        std::vector<std::string> after;
        for (const std::string& l : m_log)
            if (l.starts_with("AfterLabelEdit"))
                after.push_back(l);
        // The 0 in the expected line is Cancel as the control sent it, even in the row whose
        // answer sets it to -1, since the sink logs before it answers.
        EXPECT_EQ(after, c.afterEdit.empty() ? std::vector<std::string>{}
                                             : std::vector<std::string>{c.afterEdit});
        // The editor keeps its keys: the control hears none of them as KeyDown.
        EXPECT_TRUE(std::none_of(m_log.begin(), m_log.end(), [](const std::string& l) {
            return l.starts_with("KeyDown") || l.starts_with("h:Key");
        }));
        // Ctrl+Enter leaves the editor open. It is closed here without storing, so the next row
        // opens a fresh one.
        if (c.open)
            m_control->endLabelEdit(false);
    }
}

// A resize or a refresh during an edit shows the edited text in the node; an edit that then ends
// without commit leaves the text the node had.
TEST_F(ArXInputLabelEdit, AParkedEditThatIsNotCommittedKeepsTheOldText)
{
    struct Case {
        const char* name;
        bool resize; // else a Refresh(True)
        int key;
        LONG cancel;
        std::string stored;
    };
    // While the editor is put aside the node already holds "Edited", so ending without commit has
    // to bring back the earlier "Alpha". The second row shows that this also holds when Enter
    // commits but the host cancels.
    const Case cases[] = {
        {"resize, Escape", true, Qt::Key_Escape, 0, "Alpha"},
        {"resize, Enter, AfterLabelEdit cancels", true, Qt::Key_Return, 1, "Alpha"},
        {"refresh, Escape", false, Qt::Key_Escape, 0, "Alpha"},
        {"refresh, Enter", false, Qt::Key_Return, 0, "Edited"},
    };
    int width = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(m_data->put_Text(m_alpha, Bstr(u"Alpha")), S_OK);
        // Lets redraws left from the row before, or caused by the new text, finish before the
        // editor opens.
        settle();
        openAndType();
        if (c.resize) {
            // Each resizing row needs a size the control doesn't have yet: the first goes to 380,
            // the second to 360.
            width -= 20;
            ASSERT_EQ(m_embedded.moveTo(RECT{0, 0, width, 300}), S_OK);
            // After a resize the editor is hidden until the pending redraw has run, hence the
            // settle() below. After Refresh(True) it is back by the time the call returns.
            EXPECT_FALSE(editor()->isVisible());
            EXPECT_EQ(textOfNode(m_alpha), "Edited"); // drawn as it is being edited
            settle();
        } else {
            ASSERT_EQ(m_control->Refresh(Variant(true)), S_OK);
            EXPECT_EQ(textOfNode(m_alpha), "Edited");
        }
        ASSERT_TRUE(editor()->isVisible());
        EXPECT_EQ(editor()->text(), QStringLiteral("Edited"));
        m_sink->answer = [&c](const std::string& name, std::span<Variant* const> args) {
            if (name == "AfterLabelEdit")
                *args[0]->plVal = c.cancel;
        };
        keyStroke(editor(), c.key, {}, c.key == Qt::Key_Return ? QStringLiteral("\r") : QString());
        m_sink->answer = nullptr;
        EXPECT_FALSE(editor()->isVisible());
        EXPECT_EQ(textOfNode(m_alpha), c.stored);
    }
}

// BeforeLabelEdit cancels with any non-zero Cancel, so a later focus loss has nothing to store;
// the focus leaving the control commits an edit that is open.
TEST_F(ArXInputLabelEdit, BeforeLabelEditCancelsWithAnyNonZeroValue)
{
    // A sibling of the control in the same host, so giving it the focus takes the focus out of the
    // control altogether.
    QWidget other(&m_host);
    other.setFocusPolicy(Qt::StrongFocus);
    other.show();
    // -1 is the usual automation True, but a host may just as well write 1, and both must cancel.
    for (LONG value : {1, -1}) {
        SCOPED_TRACE(value);
        window()->setFocus();
        ASSERT_TRUE(window()->hasFocus());
        m_sink->answer = [value](const std::string& name, std::span<Variant* const> args) {
            if (name == "BeforeLabelEdit")
                *args[0]->plVal = value;
        };
        // An edit the host cancels is not an error: the call still returns S_OK, and the editor
        // stays hidden.
        EXPECT_EQ(m_control->StartLabelEdit(Variant(LONG(m_alpha)), Variant()), S_OK);
        m_sink->answer = nullptr;
        EXPECT_FALSE(editor()->isVisible());
        m_log.clear();
        other.setFocus();
        EXPECT_FALSE(afterLabelEditFired());
        EXPECT_EQ(textOfNode(m_alpha), "Alpha");
    }
    openAndType();
    // Moving the focus from the editor to the control's own window stays inside the control and
    // must not commit. The move to the other widget further down does, with AfterLabelEdit as its
    // one event.
    window()->setFocus(); // the editor stays open
    ASSERT_TRUE(editor()->isVisible());
    m_log.clear();
    other.setFocus();
    EXPECT_EQ(m_log, (std::vector<std::string>{"AfterLabelEdit 0 Edited"}));
    EXPECT_FALSE(editor()->isVisible());
    EXPECT_EQ(textOfNode(m_alpha), "Edited");
}

TEST_F(ArXInputLabelEdit, TheNodeIsTheGivenOneOrTheFirstSelected)
{
    // With no node given and none selected there is nothing to edit, so the call fails with the
    // module's own error and description. Once Beta is selected, the same call opens the editor on
    // it.
    EXPECT_EQ(m_control->StartLabelEdit(Variant(), Variant()), moduleErrorCode(arUnspecifiedNode));
    EXPECT_EQ(takeError().description, "Unspecified node");
    ASSERT_EQ(m_control->components().wiring().selectedNodes->Add(m_beta, Variant()), S_OK);
    ASSERT_EQ(m_control->StartLabelEdit(Variant(), Variant()), S_OK);
    EXPECT_EQ(editor()->text(), QStringLiteral("Beta"));
    // A node not in the graph: the lookup's failure.
    EXPECT_TRUE(FAILED(m_control->StartLabelEdit(Variant(LONG(9999)), Variant())));
}

// A press in the control commits an open edit after its own events.
TEST_F(ArXInputLabelEdit, APressCommitsTheEditAfterMouseDown)
{
    openAndType();
    m_log.clear();
    press(textOf(m_beta));
    // No MouseUp yet: the commit belongs to the press and does not wait for the click to finish.
    EXPECT_EQ(names(), (std::vector<std::string>{"MouseDown", "h:ButtonDown", "AfterLabelEdit"}));
    EXPECT_EQ(textOfNode(m_alpha), "Edited");
    // Completes the click, so that no release is still waiting when the control is closed.
    release(textOf(m_beta));
    endTheWait();
}

TEST_F(ArXInputLabelEdit, AnOrphanedNodeEndsItsEditWithoutStoring)
{
    openAndType();
    ASSERT_EQ(m_control->Refresh(Variant(true)), S_OK); // parked once: "Edited" stored
    m_log.clear();
    auto asynch = m_control->components().wiring().forwarder.as<IArAsynch>();
    ASSERT_EQ(asynch->NodeOrphanedWrapper(m_alpha), S_OK);
    // The whole log is compared, so this also shows that the host gets no AfterLabelEdit. The text
    // goes back to "Alpha", although the refresh had put "Edited" into the node.
    EXPECT_EQ(m_log, (std::vector<std::string>{"NodeOrphaned " + std::to_string(m_alpha)}));
    EXPECT_FALSE(editor()->isVisible());
    EXPECT_EQ(textOfNode(m_alpha), "Alpha");
}

// Other keys released in the editor reach the host as KeyPress with their key code; the editor
// types them.
TEST_F(ArXInputLabelEdit, OtherKeysInTheEditorFireKeyPressOnRelease)
{
    openAndType();
    // Moves the cursor behind the text without selecting it, so a typed character is appended and
    // not put in place of "Edited".
    editor()->end(false);
    m_log.clear();
    keyStroke(editor(), Qt::Key_X, {}, QStringLiteral("x"));
    // The number is the key's code, 88 for X, and not the character "x" (120) that the control's
    // own KeyPress would give. The input handler hears nothing.
    EXPECT_EQ(m_log, (std::vector<std::string>{"KeyPress 88"}));
    EXPECT_EQ(editor()->text(), QStringLiteral("Editedx"));
    // A letter of another layout is taken as a letter of the US one is.
    for (const char* letter : {"e", "\u00e9", "\u00fc"}) {
        const QString text = QString::fromUtf8(letter);
        const QChar upper = text.at(0).toUpper();
        // Qt names a letter's key by its capital, so the key is derived from the text: "e" gives
        // 69, and "é" gives 0xC9, which is 201. "ü" gives 0xDC as its key but is reported as 186
        // (0xBA), its code in the layout table tested above.
        const auto key = Qt::Key(upper.unicode());
        QTest::sendKeyEvent(QTest::Press, editor(), key, text, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, editor(), key, text, Qt::NoModifier);
    }
    EXPECT_EQ(m_log, (std::vector<std::string>{"KeyPress 88", "KeyPress 69", "KeyPress 201",
                                               "KeyPress 186"}));
    EXPECT_EQ(editor()->text(), QString::fromUtf8("Editedxe\u00e9\u00fc"));
    m_control->endLabelEdit(false);
}

// A node shown under two parents: the editor comes back over the occurrence it was opened on.
TEST_F(ArXInputLabelEdit, AfterARedrawTheEditorStaysOnTheOccurrenceItWasOpenedOn)
{
    LinkId link = 0;
    ASSERT_EQ(m_graph->AddLink(m_beta, m_alpha, &link), S_OK);
    ASSERT_EQ(m_control->Refresh(Variant(true)), S_OK);
    const auto& w = m_control->components().wiring();
    TreeNodeId underBeta = 0;
    // The id of the link from Beta to Alpha serves as the tree node of Alpha's second occurrence,
    // which is what the walker needs to give that occurrence's text rectangle.
    ASSERT_EQ(m_graph->GetLinkBetween(m_beta, m_alpha, &underBeta), S_OK);
    float x = 0, y = 0, width = 0, height = 0;
    ASSERT_EQ(w.walker->GetTextRect(underBeta, &x, &y, &width, &height), S_OK);
    ASSERT_GT(LONG(width), 0) << "the second occurrence is drawn";

    // The second argument names the parent and so picks the occurrence. Without it the edit could
    // open over Alpha under the root, and the comparison with the rectangle just read would fail.
    ASSERT_EQ(m_control->StartLabelEdit(Variant(LONG(m_alpha)), Variant(LONG(m_beta))), S_OK);
    const QRect opened = editor()->geometry();
    EXPECT_EQ(opened, QRect(int(x), int(y), int(LONG(width)), int(LONG(height))));
    ASSERT_EQ(m_control->Refresh(Variant(true)), S_OK);
    EXPECT_TRUE(editor()->isVisible());
    // The refresh puts the editor aside and brings it back; the same geometry shows that it
    // remembered the parent as well as the node.
    EXPECT_EQ(editor()->geometry(), opened);
    m_control->endLabelEdit(false);
}
// With the module's input handler: a click on the selected node's text, later than a double click
// would be, opens the editor from inside the click's release; Enter stores the new text.
class ArXInputWithHandler : public ArXInputTest {
protected:
    // Read in SetUp, when the object is fully constructed, so this override takes effect and the
    // class table keeps the module's handler.
    bool recordHandler() const override { return false; }
};

TEST_F(ArXInputWithHandler, ASecondClickOnASelectedTextOpensTheEditor)
{
    const QPoint text = textOf(m_alpha);
    // Moves the replaced clock forward so that the first click has a time well after the start.
    m_desktop.advanceMs(1000);
    press(text);
    release(text);
    endTheWait();
    EXPECT_FALSE(editor()->isVisible());
    // The first click selected the node without opening the editor. 300 ms later is past the 208
    // ms wait for a second click, so the next press is a click of its own.
    m_desktop.advanceMs(300);
    m_log.clear();
    press(text);
    release(text);
    endTheWait();
    // BeforeLabelEdit stands where the recording handler logs its ButtonClick: the handler opens
    // the editor there, and NodeClick and Click still follow. No "h:" lines appear, as the
    // recorder is not in use.
    EXPECT_EQ(names(), (std::vector<std::string>{"MouseDown", "MouseUp", "BeforeLabelEdit",
                                                 "NodeClick", "Click"}));
    ASSERT_TRUE(editor()->isVisible());
    EXPECT_TRUE(editor()->hasFocus());
    EXPECT_EQ(editor()->text(), QStringLiteral("Alpha"));
    editor()->setText(QStringLiteral("Renamed"));
    keyStroke(editor(), Qt::Key_Return, {}, QStringLiteral("\r"));
    EXPECT_FALSE(editor()->isVisible());
    EXPECT_EQ(textOfNode(m_alpha), "Renamed");
}

} // namespace
} // namespace arbrix::test
