// SPDX-License-Identifier: MIT
// The control's animations and their clock: how many frames an animation gets and what the host
// reads back, the frames shown in the window within the call, the end of an animation (events,
// motion, redraw), stretch changes, centring, and the clock's timing across the counter's wrap.
// Time is the test's own: every frame of an animation lasts exactly what the test says.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "control/ctl/animationclock.h"
#include "control/ctl/arxanimator.h"
#include "control/ctl/arxwindow.h"
#include "control/ctl/labeleditor.h"
#include "control/module/errors.h"
#include "platform/ole/embeddedcontrol.h"
#include "platform/ui/desktop.h"
#include "tests/control/ctl/arxfixture.h"

namespace arbrix::test {
namespace {

using plat::com::ComPtr;
using plat::com::Variant;
using plat::ui::DesktopOverride;
using plat::ui::ManualDesktop;

constexpr std::uint64_t kWrap = std::uint64_t(1) << 32;
constexpr std::uint64_t kCountsPerMs = 10'000;

// A clock whose frames last what the test says: each FrameStart moves the desktop on by
// `frameMs`. It counts its stamps and can fail one FrameEnd.
class ScriptedClock : public AnimationClock {
public:
    explicit ScriptedClock(ManualDesktop& desktop, double frameMs)
        : m_desktop(desktop)
        , m_frameMs(frameMs)
    {}
    HRESULT FrameStart() override
    {
        ++frameStarts;
        const HRESULT h = AnimationClock::FrameStart();
        m_desktop.advanceMs(m_frameMs);
        return h;
    }
    HRESULT FrameEnd() override
    {
        ++frameEnds;
        if (frameEnds == failingFrameEnd)
            return E_OUTOFMEMORY;
        return AnimationClock::FrameEnd();
    }
    int frameStarts = 0;
    int frameEnds = 0;
    int failingFrameEnd = 0; // 1-based; 0: none fails

private:
    ManualDesktop& m_desktop;
    double m_frameMs;
};

// Controls made while it lives get a scripted clock (or none, for a negative frame time); the
// last one made is `clock`.
class ScriptedClocks {
public:
    ScriptedClocks(ManualDesktop& desktop, double frameMs)
    {
        m_previous = ArXAnimator::setClockMaker([this, &desktop, frameMs] {
            std::unique_ptr<ScriptedClock> made;
            if (frameMs >= 0)
                made = std::make_unique<ScriptedClock>(desktop, frameMs);
            clock = made.get();
            return std::unique_ptr<AnimationClock>(std::move(made));
        });
    }
    ~ScriptedClocks() { ArXAnimator::setClockMaker(std::move(m_previous)); }
    ScriptedClocks(const ScriptedClocks&) = delete;
    ScriptedClocks& operator=(const ScriptedClocks&) = delete;

    ScriptedClock* clock = nullptr;

private:
    ArXAnimator::ClockMaker m_previous;
};

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A control shown in a 400 x 300 host, its root with two committed and drawn children.
class HostedControl {
public:
    HostedControl()
    {
        m_host.resize(400, 300);
        control = makeControl();
        EXPECT_TRUE(control);
        if (!control)
            return;
        EXPECT_EQ(m_embedded.attach(control->identity(), &m_host, RECT{0, 0, 400, 300}), S_OK);
        m_host.show();
        control->get_Graph(graph.put());
        graph->get_Root(&root);
        graph->AddChild(root, Variant(), &child);
        graph->AddChild(root, Variant(), &other);
        EXPECT_EQ(control->Refresh(Variant(true)), S_OK);
        settle();
    }
    ~HostedControl()
    {
        graph = nullptr;
        m_embedded.close();
        control = nullptr;
    }
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    IArWalker* walker() const { return control->components().wiring().walker.get(); }
    ArXWindow* window() const { return control->window(); }
    bool inMotion() const
    {
        bool moving = false;
        walker()->GetInMotion(&moving);
        return moving;
    }
    // The node's position in the view, in pixels.
    POINTF position(NodeId node) const
    {
        TreeNodeId link = 0;
        NodeId parent = 0;
        graph->get_FirstParent(node, &parent);
        graph->GetLinkBetween(parent, node, &link);
        float x = 0, y = 0;
        double stretch = 0;
        walker()->GetNodePosition(link, &x, &y, &stretch);
        return POINTF{x, y};
    }
    // A child added and not committed: edits for AnimateEdits to play.
    NodeId addPending()
    {
        NodeId added = 0;
        EXPECT_EQ(graph->AddChild(root, Variant(), &added), S_OK);
        return added;
    }

    ComPtr<ArX> control;
    ComPtr<IArGraph> graph;
    NodeId root = 0, child = 0, other = 0;

private:
    QWidget m_host;
    plat::ole::EmbeddedControl m_embedded;
};

std::vector<std::string> only(const std::vector<std::string>& names, const std::string& name)
{
    std::vector<std::string> kept;
    std::copy_if(names.begin(), names.end(), std::back_inserter(kept),
                 [&](const std::string& n) { return n.rfind(name, 0) == 0; });
    return kept;
}

class ArXAnim : public testing::Test {
protected:
    // Every frame lasts 100 ms, the clock's initial average: an animation asked for no number of
    // frames gets 5 at AnimationSpeed 1, test after test.
    ManualDesktop m_desktop;
    DesktopOverride m_use{&m_desktop};
    ScriptedClocks m_clocks{m_desktop, 100.0};
    ComponentClasses m_classes;
};

// ---------------------------------------------------------------- the clock on its own

TEST(ArXAnimClock, FramesAreTimedAcrossTheCounterWrap)
{
    struct Case {
        const char* name;
        std::uint64_t start;
    };
    const Case cases[] = {
        {"far from the wrap", 5 * kCountsPerMs},
        {"1 ms before the low 32 bits wrap", kWrap - kCountsPerMs},
        {"1 ms before the second wrap", 2 * kWrap - kCountsPerMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualDesktop desktop(c.start);
        DesktopOverride use(&desktop);
        AnimationClock clock;
        for (int i = 0; i < 2; ++i) {
            clock.FrameStart();
            desktop.advanceMs(40);
            clock.FrameEnd();
        }
        // Milliseconds come from the frequency rounded up to whole kilohertz, so a 40 ms frame
        // reads 39 or 40.
        EXPECT_NEAR(clock.averageFrameTime(), 40.0f, 1.0f);
        float rate = 0;
        ASSERT_EQ(clock.Rate(1.0f, 0.5f, &rate), S_OK);
        EXPECT_NEAR(rate, 0.08f, 0.002f);

        // Running, the time since Start is as true across the wrap.
        clock.Start();
        desktop.advanceMs(250);
        DWORD elapsed = 0;
        clock.Elapsed(&elapsed);
        EXPECT_NEAR(double(elapsed), 250.0, 1.0);
    }
}

TEST(ArXAnimClock, FramesAreSampledInPairsUnlessOneIsSlow)
{
    struct Case {
        const char* name;
        std::vector<double> frames; // milliseconds
        float average;
    };
    const Case cases[] = {
        {"one frame of 300 ms is a sample at once", {300}, 300},
        {"one quick frame is not", {20}, 100},
        {"a pair of quick frames is", {20, 60}, 40},
        {"one frame of 180 ms is not yet", {180}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualDesktop desktop;
        DesktopOverride use(&desktop);
        AnimationClock clock;
        for (double ms : c.frames) {
            clock.FrameStart();
            desktop.advanceCounts(std::uint64_t(ms * kCountsPerMs) + kCountsPerMs / 2);
            clock.FrameEnd();
        }
        EXPECT_FLOAT_EQ(clock.averageFrameTime(), c.average);
    }
    // Without a performance counter the clock counts the millisecond tick, also across its wrap.
    ManualDesktop desktop((kWrap - 30) * kCountsPerMs);
    DesktopOverride use(&desktop);
    AnimationClock ticks(0);
    EXPECT_FALSE(ticks.hasPerformanceCounter());
    ticks.FrameStart();
    desktop.advanceMs(250);
    ticks.FrameEnd();
    EXPECT_FLOAT_EQ(ticks.averageFrameTime(), 250);
}

// ---------------------------------------------------------------- number of frames

TEST_F(ArXAnim, NStepsAsksForFramesAndReceivesThePlayedCount)
{
    LONG shared = 7;
    const HRESULT invalidArg = moduleErrorCode(arInvalidArg);
    const HRESULT failed = moduleErrorCode(arFail);
    struct Case {
        const char* name;
        double speed;
        bool clock;
        bool pending; // an uncommitted child
        std::function<Variant()> in;
        bool null; // NSteps is a null pointer
        HRESULT result;
        VARTYPE vt;   // of NSteps after the call
        double count; // NSteps after the call, when it holds a number
        int frames;   // shown in the window within the call
    };
    const auto empty = [] { return Variant(); };
    const Case cases[] = {
        {"empty at speed 1", 1.0, true, true, empty, false, S_OK, VT_I4, 5, 5},
        {"empty at speed 0.5", 0.5, true, true, empty, false, S_OK, VT_I4, 10, 10},
        {"empty at speed 1000: the fewest", 1000.0, true, true, empty, false, S_OK, VT_I4, 2, 2},
        {"empty without a clock", 1.0, false, true, empty, false, S_OK, VT_I4, 10, 10},
        {"nothing pending", 1.0, true, false, empty, false, S_OK, VT_I4, 0, 0},
        {"0 as a double", 1.0, true, true, [] { return Variant(0.0); }, false, S_OK, VT_R8, 5, 5},
        {"2 as a short", 1.0, true, true, [] { return Variant(SHORT(2)); }, false, S_OK, VT_I2, 2,
         2},
        {"7 by reference, nothing pending", 1.0, true, false,
         [&] { return Variant::byRef(&shared); }, false, S_OK, VT_BYREF | VT_I4, 0, 0},
        {"-1", 1.0, true, true, [] { return Variant(LONG(-1)); }, false, invalidArg, VT_I4, -1, 0},
        {"omitted", 1.0, true, true, [] { return Variant::missing(); }, false, S_OK, VT_ERROR, 0,
         5},
        {"a null pointer", 1.0, true, true, empty, true, S_OK, VT_EMPTY, 0, 5},
        // A text reads as no number, and the count cannot go back into it.
        {"a text", 1.0, true, true, [] { return Variant(u"many"); }, false, failed, VT_BSTR, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedClocks clocks(m_desktop, c.clock ? 100.0 : -1.0);
        HostedControl hosted;
        ASSERT_TRUE(hosted.control);
        ASSERT_EQ(hosted.control->put_AnimationSpeed(c.speed), S_OK);
        if (c.pending)
            hosted.addPending();
        EventLog log(hosted.control->identity());
        PaintCounter counter(hosted.window());
        const long drawsBefore = hosted.control->drawCount();

        Variant steps = c.in();
        EXPECT_EQ(hosted.control->AnimateEdits(c.null ? nullptr : &steps), c.result);

        EXPECT_EQ(steps.vt, c.vt);
        EXPECT_EQ(ArX::readNumber(steps), c.count);
        const bool played = c.result != invalidArg;
        // Each frame is shown at once, then the settled view once more.
        EXPECT_EQ(counter.paints, played ? c.frames + 1 : 0);
        EXPECT_EQ(hosted.control->drawCount(), drawsBefore + (played ? 1 : 0));
        if (c.clock) {
            EXPECT_EQ(clocks.clock->frameEnds, c.frames);
        }
        EXPECT_EQ(only(log.names, "AfterTransition").size(), played ? 1u : 0u);
        EXPECT_FALSE(hosted.inMotion());
    }
    EXPECT_EQ(shared, 0);
}

// A frame that spans a wrap of the counter's low 32 bits once measured about four billion
// milliseconds, and the next animation got 2 frames.
TEST_F(ArXAnim, AFrameAcrossTheCounterWrapLeavesTheNextCountNormal)
{
    // Frames of 50 ms; the last of the first animation (a sample of its own, being alone)
    // starts 10 ms before the wrap.
    ManualDesktop nearWrap(kWrap - 210 * kCountsPerMs);
    DesktopOverride use(&nearWrap);
    ScriptedClocks clocks(nearWrap, 50.0);
    HostedControl hosted;
    ASSERT_TRUE(hosted.control);

    hosted.addPending();
    Variant steps;
    ASSERT_EQ(hosted.control->AnimateEdits(&steps), S_OK);
    EXPECT_EQ(steps.lVal, 5); // from the initial 100 ms
    EXPECT_EQ(nearWrap.performanceCounter(), kWrap + 40 * kCountsPerMs);

    hosted.addPending();
    steps = Variant();
    ASSERT_EQ(hosted.control->AnimateEdits(&steps), S_OK);
    EXPECT_EQ(steps.lVal, 10); // 50 ms frames: twice as many
}

// ---------------------------------------------------------------- the walker's own counts

// A count between 0 and 1 asked the walker for 0 frames of a node it had drawn; it prepared none
// and read a frame that was never made.
TEST_F(ArXAnim, AStepCountBelowOneToADrawnNodeStillPlays)
{
    HostedControl hosted;
    ASSERT_TRUE(hosted.control);
    EventLog log(hosted.control->identity());
    Variant steps(0.5);
    ASSERT_EQ(
        hosted.control->AnimateNodeToPoint(hosted.child, 100, 100, Variant(), &steps, Variant()),
        S_OK);
    EXPECT_EQ(steps.vt, VT_R8);
    EXPECT_GE(steps.dblVal, 1.0);
    EXPECT_EQ(only(log.names, "AfterTransition").size(), 1u);
    const POINTF at = hosted.position(hosted.child);
    EXPECT_NEAR(at.x, 100, 1);
    EXPECT_NEAR(at.y, 100, 1);
}

// A host that shares one step count among its calls received 1 from a one-frame move; the next
// edit animation with removals and additions gave the shrink phase no frame and failed on it,
// and every later one with additions failed too.
TEST_F(ArXAnim, ASharedStepCountOfOneThenEditsOfBothKindsStillPlay)
{
    HostedControl hosted;
    ASSERT_TRUE(hosted.control);
    EventLog log(hosted.control->identity());
    Variant shared(LONG(1));
    ASSERT_EQ(
        hosted.control->AnimateNodeToPoint(hosted.child, 120, 90, Variant(), &shared, Variant()),
        S_OK);
    ASSERT_EQ(shared.lVal, 1);

    ASSERT_EQ(hosted.graph->RemoveNode(hosted.other), S_OK);
    hosted.addPending();
    EXPECT_EQ(hosted.control->AnimateEdits(&shared), S_OK);
    EXPECT_EQ(shared.lVal, 1);

    hosted.addPending();
    EXPECT_EQ(hosted.control->AnimateEdits(&shared), S_OK);
    EXPECT_EQ(shared.lVal, 1);
    EXPECT_EQ(only(log.names, "AfterTransition").size(), 3u);
    EXPECT_FALSE(hosted.inMotion());
}

// ---------------------------------------------------------------- playing and ending

TEST_F(ArXAnim, EveryAnimationShowsItsFramesAndFiresAfterTransitionOnce)
{
    HostedControl hosted;
    ASSERT_TRUE(hosted.control);
    ArX* c = hosted.control.get();
    struct Case {
        const char* name;
        std::function<HRESULT()> run;
        int frames;
    };
    const Case cases[] = {
        {"AnimateEdits",
         [&] {
             hosted.addPending();
             return c->AnimateEdits(nullptr);
         },
         5},
        {"AnimateNodeToPoint",
         [&] {
             return c->AnimateNodeToPoint(hosted.child, 150, 100, Variant(), nullptr, Variant());
         },
         5},
        {"AnimatePointToPoint",
         [&] { return c->AnimatePointToPoint(150, 100, 250, 200, Variant(), nullptr); }, 5},
        {"CenterNode", [&] { return c->CenterNode(hosted.other, nullptr, Variant()); }, 5},
        {"CenterPoint", [&] { return c->CenterPoint(230, 160, nullptr); }, 5},
        {"MoveToCenter", [&] { return c->MoveToCenter(hosted.child, 300, 40, Variant()); }, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EventLog log(hosted.control->identity());
        PaintCounter counter(hosted.window());
        const int framesBefore = m_clocks.clock->frameEnds;
        ASSERT_EQ(k.run(), S_OK);
        EXPECT_EQ(m_clocks.clock->frameEnds - framesBefore, k.frames);
        EXPECT_EQ(counter.paints, k.frames + 1);
        EXPECT_EQ(only(log.names, "AfterTransition"), std::vector<std::string>{"AfterTransition"});
        EXPECT_FALSE(hosted.inMotion());
        EXPECT_FALSE(hosted.control->isDirty());
    }
    // The centred ones stand at the centre.
    const POINTF centre = hosted.position(hosted.child);
    EXPECT_NEAR(centre.x, 200, 1);
    EXPECT_NEAR(centre.y, 150, 1);
}

// A move of a single frame is a jump, not a measure of how long frames take.
TEST_F(ArXAnim, AOneFrameMoveOfANodeTakesNoClockStamps)
{
    HostedControl hosted;
    ASSERT_TRUE(hosted.control);
    struct Case {
        const char* name;
        std::function<HRESULT(Variant*)> run;
        int stamps;
    };
    ArX* c = hosted.control.get();
    const Case cases[] = {
        {"node to point",
         [&](Variant* steps) {
             return c->AnimateNodeToPoint(hosted.child, 140, 120, Variant(), steps, Variant());
         },
         0},
        {"point to point",
         [&](Variant* steps) {
             return c->AnimatePointToPoint(140, 120, 180, 130, Variant(), steps);
         },
         1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PaintCounter counter(hosted.window());
        const int before = m_clocks.clock->frameStarts;
        Variant steps(LONG(1));
        ASSERT_EQ(k.run(&steps), S_OK);
        EXPECT_EQ(steps.lVal, 1);
        EXPECT_EQ(counter.paints, 2);
        EXPECT_EQ(m_clocks.clock->frameStarts - before, k.stamps);
    }
}

TEST_F(ArXAnim, AnimationsDuringADragOrDeclaredMotionOnlyInvalidate)
{
    struct Case {
        const char* name;
        std::function<void(HostedControl&)> hold;
        std::function<void(HostedControl&)> release;
    };
    const Case cases[] = {
        {"the window holds the mouse", [](HostedControl& h) { h.window()->grabMouse(); },
         [](HostedControl& h) { h.window()->releaseMouse(); }},
        {"the host declared motion",
         [](HostedControl& h) { ASSERT_EQ(h.control->SetInMotion(VARIANT_TRUE), S_OK); },
         [](HostedControl& h) { ASSERT_EQ(h.control->SetInMotion(VARIANT_FALSE), S_OK); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostedControl hosted;
        ASSERT_TRUE(hosted.control);
        EventLog log(hosted.control->identity());
        c.hold(hosted);
        const long draws = hosted.control->drawCount();
        PaintCounter counter(hosted.window());
        ASSERT_EQ(hosted.control->AnimateNodeToPoint(hosted.child, 150, 100, Variant(), nullptr,
                                                     Variant()),
                  S_OK);
        ASSERT_EQ(hosted.control->AnimatePointToPoint(150, 100, 200, 120, Variant(), nullptr),
                  S_OK);
        EXPECT_TRUE(hosted.inMotion());
        EXPECT_TRUE(hosted.control->isDirty());
        EXPECT_EQ(hosted.control->drawCount(), draws); // no redraw of the settled view
        EXPECT_EQ(counter.paints, 10);                 // the frames only
        EXPECT_EQ(only(log.names, "AfterTransition").size(), 2u);
        c.release(hosted);
    }
    // The host ends its motion: the view leaves it and is drawn at once.
    HostedControl hosted;
    ASSERT_TRUE(hosted.control);
    ASSERT_EQ(hosted.control->SetInMotion(VARIANT_TRUE), S_OK);
    EXPECT_TRUE(hosted.inMotion());
    const long draws = hosted.control->drawCount();
    ASSERT_EQ(hosted.control->SetInMotion(VARIANT_FALSE), S_OK);
    EXPECT_FALSE(hosted.inMotion());
    EXPECT_EQ(hosted.control->drawCount(), draws + 1);
}

// Frames of a root move in which the root has not moved a pixel since the last frame drawn
// are passed over.
TEST_F(ArXAnim, AMoveOfTheRootDrawsOnlyFramesInWhichItMoves)
{
    HostedControl hosted;
    ASSERT_TRUE(hosted.control);
    ArX* c = hosted.control.get();
    ASSERT_EQ(c->AnimateNodeToPoint(hosted.root, 200, 150, Variant(), nullptr, Variant()), S_OK);

    struct Case {
        const char* name;
        float x, y;
        int frames; // drawn
    };
    const Case cases[] = {
        {"to where it stands", 200, 150, 0},
        {"elsewhere", 120, 100, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EventLog log(hosted.control->identity());
        PaintCounter counter(hosted.window());
        const int before = m_clocks.clock->frameStarts;
        Variant steps;
        ASSERT_EQ(c->AnimateNodeToPoint(hosted.root, k.x, k.y, Variant(), &steps, Variant()), S_OK);
        EXPECT_EQ(steps.lVal, 5);
        EXPECT_EQ(m_clocks.clock->frameStarts - before, k.frames);
        EXPECT_EQ(counter.paints, k.frames + 1);
        EXPECT_EQ(log.names, std::vector<std::string>{"AfterTransition"});
        const POINTF at = hosted.position(hosted.root);
        EXPECT_NEAR(at.x, k.x, 1);
        EXPECT_NEAR(at.y, k.y, 1);
    }
}

// A failing step ends the animation at once: the host hears no end and reads no count. The view
// is not left drawn in motion.
TEST_F(ArXAnim, AFailingFrameEndsTheAnimationWithoutItsEnd)
{
    struct Case {
        const char* name;
        std::function<HRESULT(HostedControl&, Variant*)> run;
    };
    const Case cases[] = {
        {"edits",
         [](HostedControl& h, Variant* steps) {
             h.addPending();
             return h.control->AnimateEdits(steps);
         }},
        {"node to point",
         [](HostedControl& h, Variant* steps) {
             return h.control->AnimateNodeToPoint(h.child, 150, 100, Variant(), steps, Variant());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostedControl hosted;
        ASSERT_TRUE(hosted.control);
        m_clocks.clock->failingFrameEnd = 2;
        EventLog log(hosted.control->identity());
        Variant steps(LONG(8));
        EXPECT_EQ(c.run(hosted, &steps), E_OUTOFMEMORY);
        EXPECT_EQ(steps.lVal, 8);
        EXPECT_TRUE(only(log.names, "AfterTransition").empty());
        EXPECT_FALSE(hosted.inMotion());
        EXPECT_TRUE(hosted.control->isDirty());
        // The control animates again.
        steps = Variant();
        EXPECT_EQ(c.run(hosted, &steps), S_OK);
        EXPECT_EQ(steps.lVal, 5);
    }
}

// ---------------------------------------------------------------- stretch and centring

TEST_F(ArXAnim, StretchDragHoldsTheStretchWithinItsRange)
{
    HostedControl hosted;
    ASSERT_TRUE(hosted.control);
    struct Case {
        const char* name;
        POINTF to, from;
        double stretch;
        std::vector<std::string> events;
    };
    // The disc fills the 400 x 300 view: centred at (200, 150), 200 pixels wide each way and
    // 150 high.
    const Case cases[] = {
        {"outward from the centre to the rim", {340, 150}, {201, 150}, 20.0, {"StretchChanged 20"}},
        {"inward from the rim to the centre",
         {201, 150},
         {390, 150},
         0.05,
         {"StretchChanged 0.05"}},
        {"a drag that has not moved", {300, 150}, {300, 150}, 0.05, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventLog log(hosted.control->identity());
        PaintCounter counter(hosted.window());
        ASSERT_EQ(hosted.control->StretchDrag(c.to.x, c.to.y, c.from.x, c.from.y), S_OK);
        double stretch = 0;
        hosted.control->get_StretchFactor(&stretch);
        EXPECT_DOUBLE_EQ(stretch, c.stretch);
        EXPECT_EQ(log.names, c.events);
        EXPECT_EQ(counter.paints, 0); // no frames: the view is only invalidated
        EXPECT_TRUE(hosted.control->isDirty());
        HostedControl::settle();
    }
}

TEST_F(ArXAnim, AMoveToAPointFiresStretchChangedOnlyForANewStretch)
{
    HostedControl hosted;
    ASSERT_TRUE(hosted.control);
    struct Case {
        const char* name;
        Variant stretch;
        double current;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"omitted", Variant::missing(), 1.0, {"AfterTransition"}},
        {"0", Variant(0.0), 1.0, {"AfterTransition"}},
        {"the current one", Variant(1.0), 1.0, {"AfterTransition"}},
        {"2.0", Variant(2.0), 2.0, {"StretchChanged 2", "AfterTransition"}},
        {"2.0 again", Variant(float(2.0)), 2.0, {"AfterTransition"}},
        {"3 as a long", Variant(LONG(3)), 3.0, {"StretchChanged 3", "AfterTransition"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventLog log(hosted.control->identity());
        ASSERT_EQ(hosted.control->AnimateNodeToPoint(hosted.child, 180, 140, c.stretch, nullptr,
                                                     Variant()),
                  S_OK);
        double stretch = 0;
        hosted.control->get_StretchFactor(&stretch);
        EXPECT_EQ(stretch, c.current);
        EXPECT_EQ(log.names, c.events);
    }
    // A stretch is a positive factor.
    EventLog log(hosted.control->identity());
    EXPECT_EQ(hosted.control->AnimateNodeToPoint(hosted.child, 180, 140, Variant(-2.0), nullptr,
                                                 Variant()),
              moduleErrorCode(arInvalidArg));
    EXPECT_TRUE(log.names.empty());
}

TEST_F(ArXAnim, MoveToCenterLeavesANodeAtTheCentreAlone)
{
    HostedControl hosted;
    ASSERT_TRUE(hosted.control);
    const POINTF root = hosted.position(hosted.root);
    ASSERT_NEAR(root.x, 200, 1);
    ASSERT_NEAR(root.y, 150, 1);

    EventLog log(hosted.control->identity());
    PaintCounter counter(hosted.window());
    EXPECT_EQ(hosted.control->MoveToCenter(hosted.root, 200, 150, Variant()), S_OK);
    EXPECT_TRUE(log.names.empty());
    EXPECT_EQ(counter.paints, 0);
    EXPECT_FALSE(hosted.control->isDirty());
}

// The end of a move clears a drop highlight, which would stand at the node's old place; a drag of
// the tree keeps it. MoveToCenter then highlights what lies under its point.
TEST_F(ArXAnim, MovesEndWithTheDropHighlightWhereItBelongs)
{
    HostedControl hosted;
    ASSERT_TRUE(hosted.control);
    ArX* c = hosted.control.get();
    struct Case {
        const char* name;
        std::function<HRESULT()> run;
        NodeId highlight; // afterwards
    };
    const Case cases[] = {
        {"node to point",
         [&] {
             return c->AnimateNodeToPoint(hosted.child, 150, 100, Variant(), nullptr, Variant());
         },
         0},
        {"point to point",
         [&] { return c->AnimatePointToPoint(150, 100, 170, 110, Variant(), nullptr); },
         hosted.other},
        {"MoveToCenter with its point at the centre",
         [&] { return c->MoveToCenter(hosted.child, 200, 150, Variant()); }, hosted.child},
        {"MoveToCenter with its point over nothing",
         [&] { return c->MoveToCenter(hosted.other, 395, 5, Variant()); }, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Variant parent(LONG(hosted.root));
        ASSERT_EQ(c->put_DropHighlight(&parent, hosted.other), S_OK);
        ASSERT_EQ(k.run(), S_OK);
        NodeId highlight = 0;
        Variant highlightParent;
        ASSERT_EQ(c->get_DropHighlight(&highlightParent, &highlight), S_OK);
        EXPECT_EQ(highlight, k.highlight);
    }
}

// An open label edit is committed before the view moves under it.
TEST_F(ArXAnim, AnAnimationCommitsAnOpenLabelEditFirst)
{
    HostedControl hosted;
    ASSERT_TRUE(hosted.control);
    ArX* c = hosted.control.get();
    ComPtr<IArDataStandard> data;
    ASSERT_EQ(c->get_Data(data.put()), S_OK);
    ASSERT_EQ(data->put_Text(hosted.child, plat::com::Bstr(u"Child")), S_OK);
    ASSERT_EQ(c->Refresh(Variant(true)), S_OK);
    struct Case {
        const char* name;
        std::function<HRESULT()> run;
    };
    const Case cases[] = {
        {"AnimateEdits",
         [&] {
             hosted.addPending();
             return c->AnimateEdits(nullptr);
         }},
        {"AnimateNodeToPoint",
         [&] {
             return c->AnimateNodeToPoint(hosted.child, 180, 120, Variant(), nullptr, Variant());
         }},
        {"AnimatePointToPoint",
         [&] { return c->AnimatePointToPoint(180, 120, 200, 150, Variant(), nullptr); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        hosted.window()->setFocus();
        ASSERT_EQ(c->StartLabelEdit(Variant(LONG(hosted.child)), Variant()), S_OK);
        auto* editor = hosted.window()->findChild<LabelEditor*>();
        ASSERT_TRUE(editor && editor->isVisible());
        editor->setText(QStringLiteral("Edited"));
        EventLog log(c->identity());
        ASSERT_EQ(k.run(), S_OK);
        EXPECT_EQ(log.names,
                  (std::vector<std::string>{"AfterLabelEdit 0 Edited", "AfterTransition"}));
        EXPECT_FALSE(editor->isVisible());
        plat::com::Bstr text;
        data->get_Text(hosted.child, &text);
        EXPECT_EQ(text.toUtf8(), "Edited");
        ASSERT_EQ(data->put_Text(hosted.child, plat::com::Bstr(u"Child")), S_OK);
    }
}

} // namespace
} // namespace arbrix::test
