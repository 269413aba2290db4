// SPDX-License-Identifier: MIT
// What Find and Replace costs: Find All over 10^6 nodes of which 1% match, and Replace All over
// 10^5 matching nodes with the Undo of its step, and the Node Properties pane's refresh with 10^4
// nodes selected.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "bench/benchstudio.h"
#include "platform/appfw/exceptions.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "studio/app/mainframe.h"
#include "studio/app/propertypanes.h"
#include "studio/app/undomanager.h"
#include "studio/app/findreplacedlg.h"

#include <QLineEdit>

namespace {

using arbrix::NodeId;
using qm::studio::CQuillmapDoc;
using qm::studio::FindReplaceDialog;
using Clock = std::chrono::steady_clock;

// Reads the steady clock, which never goes backwards, so a change of the system time during a run
// cannot distort a result.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A new document with a tree of `nodes` nodes; every `every`-th text holds "apple".
CQuillmapDoc* treeDocument(benchmark::State& state, qmbench::Studio& s, LONG nodes, int every)
{
    CQuillmapDoc* doc = qmbench::newDocument(state, s);
    if (!doc)
        return nullptr;
    // The ids come back in the order the index below counts them, and an empty list means there is
    // no tree to measure.
    const std::vector<NodeId> ids = qmbench::addBreadthFirstTree(doc->graph(), nodes);
    if (ids.empty()) {
        state.SkipWithError("the tree could not be made");
        return nullptr;
    }
    // Index 0 always matches. With `every` = 100 the texts 0, 100, 200 and so on hold "apple", one
    // in a hundred; with `every` = 1 all of them do. `every` must not be 0, as it is a divisor.
    for (std::size_t i = 0; i < ids.size(); ++i)
        doc->data()->put_Text(ids[i],
                              plat::com::Bstr::fromUtf8((i % every == 0 ? "Red apple " : "Node ") +
                                                        std::to_string(i)));
    doc->graph()->CommitEdits();
    doc->RecountUses();
    // This is set through a shared reference, not on the document, and nothing here puts it back,
    // so later benchmarks in the same process run with it too.
    qm::studio::sharedAnimationSteps() = plat::com::Variant(LONG(1));
    return doc;
}

// Returns the main frame's own dialog, which the caller must not delete, or null once the state
// has been marked as skipped.
FindReplaceDialog* dialogFor(benchmark::State& state, qmbench::Studio& s, CQuillmapDoc* doc)
{
    // The cast gives null for a missing main window as well as for one of another type, so both
    // cases end in the skip below.
    auto* frame = dynamic_cast<qm::studio::CMainFrame*>(s.app->mainWindow());
    FindReplaceDialog* dlg = frame ? frame->findReplaceDialog() : nullptr;
    if (!dlg) {
        state.SkipWithError("no Find and Replace window");
        return nullptr;
    }
    dlg->SetDocument(doc);
    dlg->textPage()->findEdit->setText(QStringLiteral("apple"));
    dlg->textPage()->replaceEdit->setText(QStringLiteral("pear"));
    // Comes after both setText calls, so that the page reads the new texts and not those of an
    // earlier run.
    dlg->textPage()->readControls();
    return dlg;
}

// Find All "apple" over 10^6 nodes, 1% of them matching, the view hidden.
void BM_FindAll(benchmark::State& state)
{
    qmbench::Studio* s = qmbench::studio(state, "panes_find");
    if (!s)
        return;
    CQuillmapDoc* doc = treeDocument(state, *s, LONG(state.range(0)), 100);
    FindReplaceDialog* dlg = doc ? dialogFor(state, *s, doc) : nullptr;
    if (!dlg)
        return;
    // The tree is built before the loop and so is not timed. All iterations search the same
    // document, the later ones starting from the selection the previous one left.
    for (auto _ : state) {
        try {
            dlg->OnFindAll();
        } catch (const plat::appfw::Exception&) {
            state.SkipWithError("Find All failed");
            // SkipWithError only marks the run, so the loop has to be left explicitly. The counter
            // and the closing below still run.
            break;
        }
    }
    // Read before the documents are closed. A tree of 1000000 ids has 10000 matches.
    state.counters["selected"] = double(doc->GetSelectionCount());
    qmbench::closeDocuments(state, *s);
}
BENCHMARK(BM_FindAll)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Replace All "apple" by "pear" over 10^5 matching nodes (replace_s), then its Undo (undo_s).
void BM_ReplaceAll(benchmark::State& state)
{
    qmbench::Studio* s = qmbench::studio(state, "panes_find");
    if (!s)
        return;
    double replace = 0;
    double undo = 0;
    for (auto _ : state) {
        // Each iteration gets a fresh document, so none starts with the texts or undo history of
        // another.
        CQuillmapDoc* doc = treeDocument(state, *s, LONG(state.range(0)), 1);
        FindReplaceDialog* dlg = doc ? dialogFor(state, *s, doc) : nullptr;
        if (!dlg)
            return;
        try {
            const Clock::time_point start = Clock::now();
            dlg->OnReplaceAll();
            // Taken before the undo's clock starts, so neither time includes the other.
            const double made = secondsSince(start);
            const Clock::time_point undoStart = Clock::now();
            doc->OnEditUndo();
            undo += secondsSince(undoStart);
            // Added only after the undo has returned, so an exception from either call leaves both
            // sums unchanged.
            replace += made;
            // With manual time only this value is reported as the iteration's time; building the
            // tree, the undo and the closing stay out of it.
            state.SetIterationTime(made);
        } catch (const plat::appfw::Exception&) {
            state.SkipWithError("Replace All failed");
        }
        qmbench::closeDocuments(state, *s);
    }
    // kAvgIterations divides the sum by the iterations: runs of 0.2, 0.3 and 0.4 s give 0.3.
    state.counters["replace_s"] = benchmark::Counter(replace, benchmark::Counter::kAvgIterations);
    state.counters["undo_s"] = benchmark::Counter(undo, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReplaceAll)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The Node Properties pane refilled from 10^4 selected nodes.
void BM_NodePaneRefresh(benchmark::State& state)
{
    qmbench::Studio* s = qmbench::studio(state, "panes_find");
    if (!s)
        return;
    CQuillmapDoc* doc = qmbench::newDocument(state, *s);
    auto* frame = dynamic_cast<qm::studio::CMainFrame*>(s->app->mainWindow());
    qm::panes::CNodePropertiesPane* pane = frame ? frame->nodePropertiesPane() : nullptr;
    if (!doc || !pane) {
        state.SkipWithError("no document or no Node Properties pane");
        return;
    }
    const std::vector<NodeId> ids =
        qmbench::addBreadthFirstTree(doc->graph(), LONG(state.range(0)));
    // True for the first node only; the later calls pass false, so the selection grows to all the
    // nodes.
    bool first = true;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Every other text differs, so every value is merged to its end.
        doc->data()->put_Text(ids[i], plat::com::Bstr::fromUtf8(i % 2 ? "a" : "b"));
        doc->SetCurrentNode(ids[i], doc->GetDisplayedParent(ids[i]), first, false);
        first = false;
    }
    // The pane gets the document once, after the selection is complete, so the loop times Refresh
    // alone.
    pane->SetDocument(doc);
    for (auto _ : state)
        pane->Refresh();
    // Shows how many nodes the refresh really had to merge.
    state.counters["selected"] = double(doc->GetSelectionCount());
    qmbench::closeDocuments(state, *s);
}
BENCHMARK(BM_NodePaneRefresh)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return qmbench::studioBenchMain(argc, argv);
}
