// SPDX-License-Identifier: MIT
// What the document's property setters cost: the fill colour of 10^5 selected nodes set in one
// step and that step undone, and one node's text changed in trees of 10^3 and 10^6 nodes (the
// change must not grow with the tree).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "arbrix/collections.h"
#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "bench/benchstudio.h"
#include "platform/appfw/exceptions.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "studio/app/undomanager.h"

namespace {

using arbrix::NodeId;
using qm::studio::CQuillmapDoc;
using Clock = std::chrono::steady_clock;

constexpr LONG kSelected = 100000;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A new document holding a tree of `nodes` nodes with texts; null (skipped) when it failed.
CQuillmapDoc* treeDocument(benchmark::State& state, qmbench::Studio& s, LONG nodes,
                           std::vector<NodeId>& ids)
{
    CQuillmapDoc* doc = qmbench::newDocument(state, s);
    if (!doc)
        return nullptr;
    ids = qmbench::addBreadthFirstTree(doc->graph(), nodes);
    if (ids.empty()) {
        state.SkipWithError("the tree could not be made");
        return nullptr;
    }
    for (std::size_t i = 0; i < ids.size(); ++i)
        doc->data()->put_Text(ids[i], plat::com::Bstr::fromUtf8("Node " + std::to_string(i)));
    doc->graph()->CommitEdits();
    doc->RecountUses();
    qm::studio::sharedAnimationSteps() = plat::com::Variant(LONG(1));
    return doc;
}

// Every node of the tree selected, then its fill colour set in one step (set_s) and that step
// undone (undo_s).
void BM_FillColourOfSelectedNodes(benchmark::State& state)
{
    qmbench::Studio* s = qmbench::studio(state, "studio_properties");
    if (!s)
        return;
    double set = 0;
    double undo = 0;
    for (auto _ : state) {
        std::vector<NodeId> ids;
        CQuillmapDoc* doc = treeDocument(state, *s, LONG(state.range(0)), ids);
        if (!doc)
            return;
        for (std::size_t i = 0; i < ids.size(); ++i)
            doc->SetCurrentNode(ids[i], i == 0 ? 0 : ids[(i - 1) / 4], i == 0, false);
        if (doc->GetSelectionCount() != LONG(ids.size())) {
            state.SkipWithError("the nodes could not be selected");
            return;
        }
        try {
            const Clock::time_point start = Clock::now();
            doc->SetNodeFillColor(0x000000FF, 0);
            const double made = secondsSince(start);
            const Clock::time_point undoStart = Clock::now();
            doc->OnEditUndo();
            undo += secondsSince(undoStart);
            set += made;
            state.SetIterationTime(made);
        } catch (const plat::appfw::Exception&) {
            state.SkipWithError("the change failed");
        }
        qmbench::closeDocuments(state, *s);
    }
    state.counters["set_s"] = benchmark::Counter(set, benchmark::Counter::kAvgIterations);
    state.counters["undo_s"] = benchmark::Counter(undo, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FillColourOfSelectedNodes)
    ->Arg(kSelected)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// One selected node's text changed, each time a step of its own, in a tree of `nodes` nodes.
void BM_OneNodeText(benchmark::State& state)
{
    qmbench::Studio* s = qmbench::studio(state, "studio_properties");
    if (!s)
        return;
    std::vector<NodeId> ids;
    CQuillmapDoc* doc = treeDocument(state, *s, LONG(state.range(0)), ids);
    if (!doc)
        return;
    const NodeId node = ids[ids.size() / 2];
    doc->SetCurrentNode(node, ids[(ids.size() / 2 - 1) / 4], true, false);
    int i = 0;
    for (auto _ : state) {
        try {
            doc->SetNodeText(QStringLiteral("Text %1").arg(++i), 0);
        } catch (const plat::appfw::Exception&) {
            state.SkipWithError("the change failed");
            break;
        }
    }
    qmbench::closeDocuments(state, *s);
}
BENCHMARK(BM_OneNodeText)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return qmbench::studioBenchMain(argc, argv);
}
