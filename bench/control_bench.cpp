// SPDX-License-Identifier: MIT
// The control as a host drives it, at 1024 x 768:
// - BM_ControlPaint/<nodes>: a paint after the view was invalidated (commit, clear the buffer,
//   background and drawing pass, copy to the target), for trees of 10^3 to 10^6 nodes;
// - BM_InvalidateBurst: 10^4 repaint requests from the components (posted messages) and the
//   event-loop turn that takes them in; the "paints" counter is the paints that followed;
// - BM_ClickToCentre/<nodes>: a click on a rim node played to the centre (MoveToCenter, the
//   input handler's move-to-centre), every frame timed from FrameStart to FrameEnd; "worst_ms"
//   is the slowest frame seen, "frames" the frames per move;
// - BM_DragFrame/<nodes>: one frame of a drag of the tree (AnimatePointToPoint, NSteps 1);
// - BM_PrintView/<nodes>: the view printed onto a 300-dpi A4 PDF page;
// - BM_PropertyStreamRoundTrip: the studio's form template loaded into a control and saved
//   again; "fonts" counts the font objects alive afterwards (it must not grow).
// The components are served in this process, as the module serves them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <cmath>
#include <string>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QBuffer>
#include <QPageSize>
#include <QPdfWriter>
#include <QWidget>

#include "arbrix/asynch.h"
#include "bench/benchsupport.h"
#include "control/ctl/animationclock.h"
#include "control/ctl/arx.h"
#include "control/ctl/arxanimator.h"
#include "control/data/datastandard.h"
#include "control/geometry/armath.h"
#include "control/graph/argraph.h"
#include "control/input/arinputhandler.h"
#include "control/painter/painterstandard.h"
#include "control/walker/arwalker.h"
#include "platform/com/activation.h"
#include "platform/gdi/canvas.h"
#include "platform/com/persist.h"
#include "platform/ole/embeddedcontrol.h"
#include "platform/ole/font.h"

namespace {

using arbrix::ArX;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

constexpr int kBranching = 5;
constexpr LONG kWidth = 1024, kHeight = 768;

template <auto make>
HRESULT createFrom(REFIID iid, void** ppv)
{
    auto object = make();
    return object ? object->QueryInterface(iid, ppv) : E_OUTOFMEMORY;
}

// A clock that also records how long each frame took, start to end, on the wall clock.
class TimingClock : public arbrix::AnimationClock {
public:
    HRESULT FrameStart() override
    {
        m_start = std::chrono::steady_clock::now();
        return AnimationClock::FrameStart();
    }
    HRESULT FrameEnd() override
    {
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start)
                .count();
        s_worst = std::max(s_worst, ms);
        ++s_frames;
        return AnimationClock::FrameEnd();
    }
    static inline double s_worst = 0;
    static inline long s_frames = 0;

private:
    std::chrono::steady_clock::time_point m_start;
};

// The application and the component classes, once for the process.
void ensureEnvironment()
{
    if (QApplication::instance())
        return;
    qmbench::ensureApplication("control_bench");
    static std::vector<std::unique_ptr<plat::com::ClassRegistration>> classes;
    auto serve = [](const CLSID& clsid, plat::com::CreatorFunction create) {
        classes.push_back(std::make_unique<plat::com::ClassRegistration>(
            clsid, plat::com::makeObject<plat::com::ClassFactory>(create)));
    };
    serve(arbrix::CLSID_ArGraph, &createFrom<&arbrix::createArGraph>);
    serve(arbrix::CLSID_ArDataStandard, &createFrom<&arbrix::createArDataStandard>);
    serve(arbrix::CLSID_ArPainterStandard, &plat::com::createInstance<arbrix::ArPainterStandard>);
    serve(arbrix::CLSID_ArWalker, &arbrix::createArWalker);
    serve(arbrix::CLSID_ArMath, &arbrix::createArMath);
    serve(arbrix::CLSID_ArInputHandler, &arbrix::createArInputHandler);
    // Every control of this program times its frames on the wall clock too.
    arbrix::ArXAnimator::setClockMaker([] { return std::make_unique<TimingClock>(); });
}

// A control holding a committed tree of `nodes` nodes (node i under node (i - 1) / 5), each
// with a text, sized 1024 x 768.
ComPtr<ArX> controlWithTree(int nodes)
{
    ensureEnvironment();
    static std::map<int, ComPtr<ArX>> controls;
    ComPtr<ArX>& slot = controls[nodes];
    if (slot)
        return slot;
    ComPtr<IUnknown> unknown;
    if (FAILED(arbrix::createArX(IUnknown::iid, unknown.putVoid())))
        return nullptr;
    ComPtr<ArX> control(static_cast<ArX*>(unknown.as<arbrix::IArX>().get()));
    ComPtr<arbrix::IArGraph> graph;
    ComPtr<arbrix::IArDataStandard> data;
    control->get_Graph(graph.put());
    control->get_Data(data.put());
    std::vector<arbrix::NodeId> ids(static_cast<std::size_t>(nodes));
    graph->get_Root(&ids[0]);
    data->put_Text(ids[0], Bstr(u"Root"));
    for (int i = 1; i < nodes; ++i) {
        if (FAILED(graph->AddChild(ids[std::size_t((i - 1) / kBranching)], Variant(),
                                   &ids[std::size_t(i)])))
            return nullptr;
        data->put_Text(ids[std::size_t(i)], Bstr::fromUtf8("Node " + std::to_string(i)));
    }
    if (FAILED(graph->CommitEdits()))
        return nullptr;
    SIZEL extent = plat::ole::pixelsToHimetric(SIZE{kWidth, kHeight});
    if (FAILED(control->SetExtent(DVASPECT_CONTENT, &extent)))
        return nullptr;
    slot = control;
    return slot;
}

void BM_ControlPaint(benchmark::State& state)
{
    ComPtr<ArX> control = controlWithTree(int(state.range(0)));
    if (!control) {
        state.SkipWithError("the control could not be built");
        return;
    }
    QImage window(kWidth, kHeight, QImage::Format_RGB32);
    plat::gdi::Canvas target(&window);
    const RECT bounds{0, 0, kWidth, kHeight};
    // The first paints lay the tree out; the steady state is what counts.
    for (int i = 0; i < 3; ++i) {
        control->invalidateView();
        control->Draw(DVASPECT_CONTENT, target.hdc(), &bounds);
    }
    for (auto _ : state) {
        control->invalidateView();
        if (FAILED(control->Draw(DVASPECT_CONTENT, target.hdc(), &bounds))) {
            state.SkipWithError("the paint failed");
            break;
        }
        target.flush();
    }
}
BENCHMARK(BM_ControlPaint)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_InvalidateBurst(benchmark::State& state)
{
    ComPtr<ArX> control = controlWithTree(1000);
    if (!control) {
        state.SkipWithError("the control could not be built");
        return;
    }
    QWidget host;
    host.resize(kWidth, kHeight);
    plat::ole::EmbeddedControl embedded;
    if (FAILED(embedded.attach(control->identity(), &host, RECT{0, 0, kWidth, kHeight}))) {
        state.SkipWithError("the control could not be embedded");
        return;
    }
    host.show();
    QApplication::processEvents();
    ComPtr<arbrix::IArAsynch> asynch =
        control->components().wiring().forwarder.as<arbrix::IArAsynch>();
    long paints = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i)
            asynch->InvalidateView();
        QCoreApplication::sendPostedEvents();
        state.PauseTiming();
        const long before = control->drawCount();
        QApplication::processEvents();
        paints += control->drawCount() - before;
        state.ResumeTiming();
    }
    state.counters["paints"] =
        benchmark::Counter(double(paints), benchmark::Counter::kAvgIterations);
    embedded.close();
}
BENCHMARK(BM_InvalidateBurst)->Unit(benchmark::kMillisecond);

// A control holding a tree, shown in a window of its own (frames are presented as in a program).
struct ShownControl {
    QWidget host;
    plat::ole::EmbeddedControl embedded;
    ComPtr<ArX> control;
};

std::unique_ptr<ShownControl> shownControl(int nodes)
{
    ensureEnvironment();
    ComPtr<ArX> control = controlWithTree(nodes);
    if (!control)
        return nullptr;
    auto shown = std::make_unique<ShownControl>();
    shown->control = control;
    shown->host.resize(kWidth, kHeight);
    if (FAILED(
            shown->embedded.attach(control->identity(), &shown->host, RECT{0, 0, kWidth, kHeight})))
        return nullptr;
    shown->host.show();
    QApplication::processEvents();
    control->Refresh(Variant(true));
    return shown;
}

// A node on the rim: the first node the walker reached that lies farthest from the centre.
arbrix::NodeId rimNode(ArX* control, int nodes)
{
    arbrix::NodeId best = 0;
    double bestDistance = -1;
    const int probe = std::min(nodes, 200);
    for (arbrix::NodeId n = 1; n <= probe; ++n) {
        float x = 0, y = 0;
        VARIANT_BOOL visible = VARIANT_FALSE;
        if (FAILED(control->GetNodePosition(n, &x, &y, &visible, Variant())) || !visible)
            continue;
        const double d = std::hypot(x - kWidth / 2.0, y - kHeight / 2.0);
        if (d > bestDistance) {
            bestDistance = d;
            best = n;
        }
    }
    return best;
}

void BM_ClickToCentre(benchmark::State& state)
{
    // The clock of a control comes with it, so these trees are made with the timing clock.
    std::unique_ptr<ShownControl> shown = shownControl(int(state.range(0)));
    if (!shown) {
        state.SkipWithError("the control could not be built");
        return;
    }
    ArX* control = shown->control.get();
    const arbrix::NodeId root = 1;
    TimingClock::s_worst = 0;
    TimingClock::s_frames = 0;
    long moves = 0;
    for (auto _ : state) {
        // Out to a rim node and back: each move is a click's whole animation.
        const arbrix::NodeId target = rimNode(control, int(state.range(0)));
        if (!target || FAILED(control->MoveToCenter(target, 0, 0, Variant())) ||
            FAILED(control->MoveToCenter(root, 0, 0, Variant()))) {
            state.SkipWithError("the move failed");
            break;
        }
        moves += 2;
    }
    state.counters["worst_ms"] = TimingClock::s_worst;
    state.counters["frames"] = moves ? double(TimingClock::s_frames) / double(moves) : 0;
}
BENCHMARK(BM_ClickToCentre)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_DragFrame(benchmark::State& state)
{
    std::unique_ptr<ShownControl> shown = shownControl(int(state.range(0)));
    if (!shown) {
        state.SkipWithError("the control could not be built");
        return;
    }
    ArX* control = shown->control.get();
    TimingClock::s_worst = 0;
    TimingClock::s_frames = 0;
    float dx = 4;
    for (auto _ : state) {
        Variant one(LONG(1));
        // Small drags to and fro near the root, as a user's mouse moves deliver them.
        if (FAILED(control->AnimatePointToPoint(512, 384, 512 + dx, 384, Variant(), &one))) {
            state.SkipWithError("the drag failed");
            break;
        }
        dx = -dx;
    }
    control->SetInMotion(VARIANT_FALSE);
    state.counters["worst_ms"] = TimingClock::s_worst;
}
BENCHMARK(BM_DragFrame)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_PrintView(benchmark::State& state)
{
    ComPtr<ArX> control = controlWithTree(int(state.range(0)));
    if (!control) {
        state.SkipWithError("the control could not be built");
        return;
    }
    for (auto _ : state) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        HRESULT hr = S_OK;
        {
            QPdfWriter writer(&out);
            writer.setResolution(300);
            writer.setPageSize(QPageSize(QPageSize::A4));
            plat::gdi::Canvas printer(&writer, 300, 300, DT_RASPRINTER);
            hr = control->PrintView(printer.hdc(), Variant(), Variant(), Variant(), Variant());
        }
        if (FAILED(hr)) {
            state.SkipWithError("printing failed");
            break;
        }
    }
}
BENCHMARK(BM_PrintView)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_PropertyStreamRoundTrip(benchmark::State& state)
{
    ComPtr<ArX> control = controlWithTree(1000);
    if (!control) {
        state.SkipWithError("the control could not be built");
        return;
    }
    std::string bytes;
    {
        QFile file(QStringLiteral(QM_SOURCE_DIR "/data/control-studio.stream"));
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("data/control-studio.stream is missing");
            return;
        }
        const QByteArray all = file.readAll();
        bytes.assign(all.constData(), std::size_t(all.size()));
    }
    const long fontsBefore = plat::ole::liveFontCount();
    for (auto _ : state) {
        ComPtr<IStream> in = plat::com::makeMemoryStream(bytes);
        ComPtr<IStream> out = plat::com::makeMemoryStream();
        if (FAILED(control->Load(in.get())) || FAILED(control->Save(out.get(), TRUE))) {
            state.SkipWithError("the round trip failed");
            break;
        }
    }
    state.counters["fonts"] = double(plat::ole::liveFontCount() - fontsBefore);
}
BENCHMARK(BM_PropertyStreamRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace
