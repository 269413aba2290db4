// SPDX-License-Identifier: MIT
// What the studio's editing commands cost: the drop of 10^4 files (one node each, looked up in
// the file system) through one undo step of a studio document, and its undo; the list of those
// files' nodes alone, as the drop makes it before its first record; Paste as Child of a 10^5-node
// private block and of 10^4 file entries from the clipboard; Delete Branch of 10^5 nodes and its
// undo. Edits animate in one frame, as the tests have them.
//
// The benchmarks run a studio in this process on the offscreen platform: the control's classes
// served in process, a registry and desktop folders of their own, message boxes recorded (a box
// shown fails the benchmark) and the main window hidden.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "arbrix/collections.h"
#include "arbrix/graph.h"
#include "bench/benchstudio.h"
#include "bench/benchsupport.h"
#include "platform/appfw/doctemplate.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/framewnd.h"
#include "platform/appfw/messagebox.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/ole/clipboard.h"
#include "platform/ole/dataobject.h"
#include "platform/registry/registry.h"
#include "studio/app/app.h"
#include "studio/app/doc.h"
#include "studio/app/pastedata.h"
#include "studio/data/settings.h"
#include "studio/app/undomanager.h"
#include "tools/support/controlfactory.h"

namespace {

using arbrix::NodeId;
using plat::appfw::checkHr;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;
using qm::studio::CQuillmapDoc;
using Clock = std::chrono::steady_clock;

constexpr int kDroppedFiles = 10000;
constexpr LONG kBranchNodes = 100000;

LONG nodeCount(arbrix::IArGraph* graph)
{
    ComPtr<arbrix::IArGraphNodes> nodes;
    LONG count = -1;
    if (graph->get_Nodes(nodes.put()) != S_OK || nodes->get_Count(&count) != S_OK)
        return -1;
    return count;
}

NodeId rootOf(CQuillmapDoc* doc)
{
    NodeId root = 0;
    doc->graph()->get_Root(&root);
    return root;
}

// A branch of `nodes` nodes under the root, four children a node, breadth first, each with a
// text of its own; its top node.
NodeId addBranch(CQuillmapDoc* doc, LONG nodes)
{
    NodeId top = 0;
    checkHr(doc->graph()->AddChild(rootOf(doc), Variant(), &top));
    std::vector<NodeId> branch{top};
    branch.reserve(static_cast<std::size_t>(nodes));
    for (LONG i = 1; i < nodes; ++i) {
        NodeId child = 0;
        checkHr(doc->graph()->AddChild(branch[static_cast<std::size_t>((i - 1) / 4)], Variant(),
                                       &child));
        checkHr(doc->data()->put_Text(child, Bstr::fromUtf8("Node " + std::to_string(i))));
        branch.push_back(child);
    }
    checkHr(doc->graph()->CommitEdits());
    return top;
}

// Edits animate in one frame from here on.
void oneFrame()
{
    qm::studio::sharedAnimationSteps() = Variant(LONG(1));
}

// `count` files of 0 to count - 1 bytes in `folder`, made once; their paths.
std::vector<std::u16string> makeFiles(const QString& folder, int count)
{
    QDir().mkpath(folder);
    std::vector<std::u16string> names;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/file %1.txt").arg(i);
        if (!QFileInfo::exists(path))
            std::ofstream(path.toStdString(), std::ios::binary) << std::string(std::size_t(i), 'x');
        names.push_back(path.toStdU16String());
    }
    return names;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The seconds `work` takes.
template <class Work>
double timed(Work&& work)
{
    const Clock::time_point start = Clock::now();
    work();
    return secondsSince(start);
}

using qmbench::closeDocuments;
using qmbench::newDocument;
using qmbench::Studio;

Studio* studio(benchmark::State& state)
{
    return qmbench::studio(state, "editing_bench");
}

// Files of 0 to n - 1 bytes dropped on the root, then the drop undone (drop_s, undo_s).
void BM_DropFiles(benchmark::State& state)
{
    Studio* s = studio(state);
    if (!s)
        return;
    const std::vector<std::u16string> names =
        makeFiles(s->scratch.path() + QStringLiteral("/files"), int(state.range(0)));
    double drop = 0;
    double undo = 0;
    for (auto _ : state) {
        CQuillmapDoc* doc = newDocument(state, *s);
        if (!doc)
            return;
        NodeId root = 0;
        doc->graph()->get_Root(&root);
        HGLOBAL block = plat::ole::createDropFiles(names);
        const Clock::time_point start = Clock::now();
        try {
            doc->undoManager().BeginStep(20082, 20083);
            doc->DropFiles(root, 0, block, false);
            const double dropped = secondsSince(start);
            undo += timed([&] { doc->undoManager().Undo(); });
            drop += dropped;
            state.SetIterationTime(dropped);
        } catch (const plat::appfw::Exception&) {
            state.SkipWithError("the drop failed");
        }
        GlobalFree(block);
        closeDocuments(state, *s);
    }
    state.counters["drop_s"] = benchmark::Counter(drop, benchmark::Counter::kAvgIterations);
    state.counters["undo_s"] = benchmark::Counter(undo, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DropFiles)
    ->Arg(kDroppedFiles)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The drop's node list alone: 10^4 lookups, names, tooltips and Tags.
void BM_FileNodes(benchmark::State& state)
{
    Studio* s = studio(state);
    if (!s)
        return;
    const std::vector<std::u16string> names =
        makeFiles(s->scratch.path() + QStringLiteral("/files"), kDroppedFiles);
    for (auto _ : state) {
        const qm::studio::PasteList list = qm::studio::fileNodes(names);
        if (list.nodes.size() != names.size())
            state.SkipWithError("a file was not found");
        benchmark::DoNotOptimize(list.nodes.data());
    }
    qmbench::setNodesPerSecond(state, kDroppedFiles);
}
BENCHMARK(BM_FileNodes)->Unit(benchmark::kMillisecond);

// Paste as Child of a private block holding a 10^5-node branch, copied from the same document and
// removed again, under the root (paste_s), and its undo (undo_s).
void BM_PasteBlock(benchmark::State& state)
{
    Studio* s = studio(state);
    if (!s)
        return;
    double paste = 0;
    double undo = 0;
    for (auto _ : state) {
        CQuillmapDoc* doc = newDocument(state, *s);
        if (!doc)
            return;
        try {
            const NodeId root = rootOf(doc);
            const NodeId top = addBranch(doc, LONG(state.range(0)));
            doc->SetCurrentNode(top, root, true, true);
            doc->OnEditCopy();
            checkHr(doc->graph()->RemoveNode(top));
            checkHr(doc->graph()->CommitEdits());
            doc->SetCurrentNode(root, 0, true, true);
            oneFrame();
            const double pasted = timed([&] { doc->OnPasteAsChild(); });
            if (nodeCount(doc->graph()) != state.range(0) + 1)
                state.SkipWithError("the paste made another tree");
            oneFrame();
            undo += timed([&] { doc->undoManager().Undo(); });
            paste += pasted;
            state.SetIterationTime(pasted);
        } catch (const plat::appfw::Exception&) {
            state.SkipWithError("the paste failed");
        }
        closeDocuments(state, *s);
    }
    state.counters["paste_s"] = benchmark::Counter(paste, benchmark::Counter::kAvgIterations);
    state.counters["undo_s"] = benchmark::Counter(undo, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PasteBlock)
    ->Arg(kBranchNodes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Paste as Child of 10^4 file entries the clipboard offers as a file list, under the root.
void BM_PasteFiles(benchmark::State& state)
{
    Studio* s = studio(state);
    if (!s)
        return;
    const std::vector<std::u16string> names =
        makeFiles(s->scratch.path() + QStringLiteral("/files"), int(state.range(0)));
    double paste = 0;
    for (auto _ : state) {
        CQuillmapDoc* doc = newDocument(state, *s);
        if (!doc)
            return;
        HGLOBAL block = plat::ole::createDropFiles(names);
        if (!OpenClipboard(nullptr)) {
            GlobalFree(block);
            state.SkipWithError("the clipboard could not be opened");
            return;
        }
        EmptyClipboard();
        if (!SetClipboardData(CF_HDROP, reinterpret_cast<HANDLE>(block)))
            GlobalFree(block);
        CloseClipboard();
        try {
            doc->SetCurrentNode(rootOf(doc), 0, true, true);
            oneFrame();
            const double pasted = timed([&] { doc->OnPasteAsChild(); });
            if (nodeCount(doc->graph()) != state.range(0) + 1)
                state.SkipWithError("the paste made another tree");
            paste += pasted;
            state.SetIterationTime(pasted);
        } catch (const plat::appfw::Exception&) {
            state.SkipWithError("the paste failed");
        }
        closeDocuments(state, *s);
    }
    state.counters["paste_s"] = benchmark::Counter(paste, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PasteFiles)
    ->Arg(kDroppedFiles)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Delete Branch of a 10^5-node branch under the root (delete_s), and its undo (undo_s).
void BM_DeleteBranch(benchmark::State& state)
{
    Studio* s = studio(state);
    if (!s)
        return;
    double removed = 0;
    double undo = 0;
    for (auto _ : state) {
        CQuillmapDoc* doc = newDocument(state, *s);
        if (!doc)
            return;
        try {
            const NodeId root = rootOf(doc);
            const NodeId top = addBranch(doc, LONG(state.range(0)));
            doc->SetCurrentNode(top, root, true, true);
            oneFrame();
            const double deleted = timed([&] { doc->OnDeleteBranch(); });
            if (nodeCount(doc->graph()) != 1)
                state.SkipWithError("the branch is still there");
            oneFrame();
            const double undone = timed([&] { doc->undoManager().Undo(); });
            if (nodeCount(doc->graph()) != state.range(0) + 1)
                state.SkipWithError("the undo made another tree");
            removed += deleted;
            undo += undone;
            state.SetIterationTime(deleted);
        } catch (const plat::appfw::Exception&) {
            state.SkipWithError("the delete failed");
        }
        closeDocuments(state, *s);
    }
    state.counters["delete_s"] = benchmark::Counter(removed, benchmark::Counter::kAvgIterations);
    state.counters["undo_s"] = benchmark::Counter(undo, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DeleteBranch)
    ->Arg(kBranchNodes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return qmbench::studioBenchMain(argc, argv);
}
