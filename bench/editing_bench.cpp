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
#include "studio/app.h"
#include "studio/doc.h"
#include "studio/pastedata.h"
#include "studio/settings.h"
#include "studio/undomanager.h"
#include "tests/support/controlfactory.h"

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

// The studio, started once, in a scratch world of its own.
struct Studio {
    QTemporaryDir scratch;
    plat::appfw::RecordingPresenter presenter;
    std::unique_ptr<plat::appfw::PresenterOverride> presenterUse;
    std::unique_ptr<qmtest::ControlClasses> classes;
    std::unique_ptr<qm::studio::CQuillmapStudioApp> app;
    bool ok = false;
};

Studio* g_studio = nullptr;

bool writeInstallPaths(const QString& dataFolder)
{
    using namespace plat::registry;
    Key key;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, qm::studio::kInstallKey, 0, KEY_ALL_ACCESS, key.put()) !=
        ERROR_SUCCESS)
        return false;
    const std::pair<const char*, const char*> values[] = {
        {"QMK30NETMAC Applet Path", "/applet/a.js"}, {"QMK30 Applet Path", "/applet/b.js"},
        {"Support Files Path", "/support"},          {"Color Palettes Path", "/palettes"},
        {"Image Palettes Path", "/imagepalettes"},
    };
    for (const auto& [name, sub] : values) {
        const std::string value = (dataFolder + QLatin1String(sub)).toStdString();
        if (RegSetValueEx(key.get(), name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          DWORD(value.size() + 1)) != ERROR_SUCCESS)
            return false;
    }
    return true;
}

Studio* studio(benchmark::State& state)
{
    if (g_studio)
        return g_studio->ok ? g_studio : nullptr;
    qmbench::ensureApplication("editing_bench");
    g_studio = new Studio; // main() deletes it while the application still stands
    Studio* s = g_studio;
    const QString root = s->scratch.path();
    for (const char* sub : {"registry", "data", "config", "run", "files"})
        QDir().mkpath(root + u'/' + QLatin1String(sub));
    qputenv("QUILLMAP_REGISTRY_DIR", (root + QStringLiteral("/registry")).toUtf8());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/run")).toUtf8());
    if (!writeInstallPaths(root + QStringLiteral("/data"))) {
        state.SkipWithError("the install paths could not be written");
        return nullptr;
    }
    s->presenterUse = std::make_unique<plat::appfw::PresenterOverride>(&s->presenter);
    s->classes = std::make_unique<qmtest::ControlClasses>(true);
    static int argc = 2;
    static char name[] = "quillmap-studio";
    static char noSplash[] = "--no-splash";
    static char* argv[] = {name, noSplash, nullptr};
    s->app = std::make_unique<qm::studio::CQuillmapStudioApp>(argc, argv);
    if (!s->classes->ok() || !s->app->initInstance()) {
        state.SkipWithError("the studio could not start");
        return nullptr;
    }
    s->ok = true;
    return s;
}

// A new document in the studio with the main window hidden; null (the benchmark skipped) when
// it failed.
CQuillmapDoc* newDocument(benchmark::State& state, Studio& s)
{
    auto* doc =
        dynamic_cast<CQuillmapDoc*>(s.app->docTemplates().front()->openDocumentFile(QString()));
    if (!doc || !doc->graph() || !doc->data()) {
        state.SkipWithError("no new document");
        return nullptr;
    }
    if (s.app->mainWindow())
        s.app->mainWindow()->hide();
    return doc;
}

// Closes the studio's documents unsaved; a message box shown meanwhile fails the benchmark.
void closeDocuments(benchmark::State& state, Studio& s)
{
    for (auto& t : s.app->docTemplates()) {
        for (plat::appfw::Document* d : t->documents())
            d->setModifiedFlag(false);
        t->closeAllDocuments();
    }
    if (!s.presenter.boxes.empty()) {
        state.SkipWithError("a message box was shown");
        s.presenter.boxes.clear();
    }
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
            const Clock::time_point undoStart = Clock::now();
            doc->undoManager().Undo();
            undo += secondsSince(undoStart);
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
            const Clock::time_point start = Clock::now();
            doc->OnPasteAsChild();
            const double pasted = secondsSince(start);
            if (nodeCount(doc->graph()) != state.range(0) + 1)
                state.SkipWithError("the paste made another tree");
            oneFrame();
            const Clock::time_point undoStart = Clock::now();
            doc->undoManager().Undo();
            undo += secondsSince(undoStart);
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
            const Clock::time_point start = Clock::now();
            doc->OnPasteAsChild();
            const double pasted = secondsSince(start);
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
            const Clock::time_point start = Clock::now();
            doc->OnDeleteBranch();
            const double deleted = secondsSince(start);
            if (nodeCount(doc->graph()) != 1)
                state.SkipWithError("the branch is still there");
            oneFrame();
            const Clock::time_point undoStart = Clock::now();
            doc->undoManager().Undo();
            const double undone = secondsSince(undoStart);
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (g_studio && g_studio->app) {
        for (auto& t : g_studio->app->docTemplates())
            t->closeAllDocuments();
        g_studio->app->exitInstance();
    }
    delete g_studio;
    benchmark::Shutdown();
    return 0;
}
