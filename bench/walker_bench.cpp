// SPDX-License-Identifier: MIT
// Cost of one drawn frame of the whole control pipeline (walker, view tree, geometry, painter,
// node data) for trees of 10^3 to 10^6 nodes, branching 5, at 1024 x 768: with the root in focus
// and with a deepest leaf in focus. A frame is what the control does on paint: the background,
// then the drawing pass (laying out what is pending, mapping, painting). The tree is built once
// per size; the first frames lay it out, the steady state is what the figures show. The
// "reached" counter is the number of nodes the drawing pass reached in that frame.
// BM_CommitBuiltTree: the one commit of a tree built whole (as a read ends), branching 4, which
// lays out every node: the graph's commit and the walker's collection and layout.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include <QGuiApplication>
#include <QImage>

#include "tools/handview/handview.h"

namespace {

constexpr int kBranching = 5;
constexpr int kWidth = 1024, kHeight = 768;

// The painter measures text with real fonts, which need an application object.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "walker_bench";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication app(argc, argv);
    }
}

// One built and committed tree per size, kept for every benchmark that draws it.
qm::HandView* treeOf(int nodes)
{
    // The application first, so the views (and their fonts) go before it at exit.
    ensureApplication();
    static std::map<int, std::unique_ptr<qm::HandView>> trees;
    auto& slot = trees[nodes];
    if (!slot) {
        slot = std::make_unique<qm::HandView>();
        if (FAILED(slot->status()) || FAILED(slot->buildTree(nodes, kBranching)) ||
            FAILED(slot->commit()) || FAILED(slot->setViewRect(kWidth, kHeight)))
            slot.reset();
    }
    return slot.get();
}

void frames(benchmark::State& state, bool deep)
{
    qm::HandView* view = treeOf(int(state.range(0)));
    if (!view) {
        state.SkipWithError("the view could not be built");
        return;
    }
    // The last node made is a leaf on the deepest level.
    arbrix::NodeId focus = deep ? view->nodes().back() : view->nodes().front();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    if (FAILED(view->centre(focus)) || FAILED(view->drawFrame(&image))) {
        state.SkipWithError("drawing failed");
        return;
    }
    // How many nodes a frame reaches: the work a frame does should follow this, not the size.
    long reached = 0;
    for (arbrix::NodeId node : view->nodes()) {
        arbrix::TreeNodeId treeNode = 0;
        bool visible = false;
        if (SUCCEEDED(view->treeNodeOf(node, &treeNode)) &&
            SUCCEEDED(view->walker()->IsNodeVisible(treeNode, &visible)) && visible)
            ++reached;
    }
    state.counters["reached"] = double(reached);
    for (auto _ : state) {
        if (FAILED(view->drawFrame(&image))) {
            state.SkipWithError("drawing failed");
            break;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_FrameRoot(benchmark::State& state)
{
    frames(state, false);
}
void BM_FrameDeep(benchmark::State& state)
{
    frames(state, true);
}

void BM_CommitBuiltTree(benchmark::State& state)
{
    ensureApplication();
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<qm::HandView>();
        if (FAILED(view->status()) || FAILED(view->buildTree(int(state.range(0)), 4))) {
            state.SkipWithError("the tree could not be built");
            break;
        }
        state.ResumeTiming();
        const HRESULT hr = view->commit();
        state.PauseTiming();
        if (FAILED(hr)) {
            state.SkipWithError("the commit failed");
            break;
        }
        view.reset();
        state.ResumeTiming();
    }
    state.counters["nodes_per_s"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_CommitBuiltTree)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameRoot)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameDeep)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
