// SPDX-License-Identifier: MIT
// What the import of delimited files costs in a studio document: relationship trees of 10^5 and
// 10^6 lines (parents first, and shuffled) and level trees of the same sizes, each with the undo
// step it records; a chain 10^4 deep. The files come from tests/data/import/make_files.py. The
// peak heap growth while importing (read at every progress update) is reported beside what the
// finished tree and its step keep.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <string>

#include <QProcess>
#include <QString>

#include "arbrix/collections.h"
#include "arbrix/graph.h"
#include "bench/benchstudio.h"
#include "control/interfaces/bulkmemory.h"
#include "platform/com/variant.h"
#include "studio/app/importcomponent.h"
#include "studio/app/undomanager.h"

namespace {

using arbrix::NodeId;
using qm::studio::CImportComponent;
using qm::studio::CQuillmapDoc;
using qm::studio::ImportChoices;
using Clock = std::chrono::steady_clock;

// The files' folder, made once for every size asked for.
QString filesFolder(qmbench::Studio& s)
{
    static QString folder;
    if (folder.isEmpty()) {
        folder = s.scratch.path() + QStringLiteral("/import");
        const int rc = QProcess::execute(
            QStringLiteral(QM_PYTHON3),
            {QStringLiteral(QM_SOURCE_DIR "/tests/data/import/make_files.py"), folder,
             QStringLiteral("10000"), QStringLiteral("100000"), QStringLiteral("1000000")});
        if (rc != 0)
            folder.clear();
    }
    return folder;
}

// Bytes the C library's allocator has handed out and not yet taken back, and the control's
// mapped blocks of records beside them: a tree's records live in those blocks.
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd + arbrix::internal::bulkBytes();
}

// Imports the file of `pattern` and the size (a relationship tree, or with `level` a level tree)
// into a new document's root, timing the import with its undo step.
void importFile(benchmark::State& state, const char* pattern, bool level)
{
    qmbench::Studio* s = qmbench::studio(state, "import_bench");
    if (!s)
        return;
    const QString folder = filesFolder(*s);
    if (folder.isEmpty()) {
        state.SkipWithError("the files could not be made");
        return;
    }
    const QString file =
        folder + QLatin1Char('/') + QString::asprintf(pattern, int(state.range(0)));
    ImportChoices c;
    c.file = file;
    if (level) {
        c.format = 1;
        for (int i = 0; i < 5; ++i)
            c.levelCol[i] = i + 1;
        c.quantityCol = 6;
    } else {
        c.treeType = 1;
        c.childCol = 1;
        c.parentCol = 2;
        c.nodeCol = 3;
        c.quantityCol = 4;
    }
    double growth = 0;
    double kept = 0;
    for (auto _ : state) {
        CQuillmapDoc* doc = qmbench::newDocument(state, *s);
        if (!doc)
            return;
        qm::studio::sharedAnimationSteps() = plat::com::Variant(LONG(1));
        NodeId root = 0;
        doc->graph()->get_Root(&root);
        doc->SetCurrentNode(root, 0, true, true);
        malloc_trim(0);
        const std::size_t before = heapInUse();
        CImportComponent importer;
        importer.Apply(*doc, c);
        std::size_t peak = before;
        importer.setUpdateHook([&](int) { peak = std::max(peak, heapInUse()); });
        const auto start = Clock::now();
        try {
            importer.Import();
        } catch (...) {
            state.SkipWithError("the import failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        kept = double(heapInUse() - before);
        growth = double(std::max(peak, heapInUse()) - before);
        if (importer.linesHandled() != state.range(0)) {
            state.SkipWithError("lines were lost");
            break;
        }
        qmbench::closeDocuments(state, *s);
    }
    state.counters["peak_growth_MB"] = growth / 1e6;
    state.counters["kept_MB"] = kept / 1e6;
}

void BM_ImportParentsFirst(benchmark::State& state)
{
    importFile(state, "rel-first-%d.csv", false);
}
void BM_ImportShuffled(benchmark::State& state)
{
    importFile(state, "rel-shuffled-%d.csv", false);
}
void BM_ImportLevels(benchmark::State& state)
{
    importFile(state, "level-%d.txt", true);
}
void BM_ImportChain(benchmark::State& state)
{
    importFile(state, "chain-%d.csv", false);
}
BENCHMARK(BM_ImportParentsFirst)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportShuffled)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportLevels)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportChain)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return qmbench::studioBenchMain(argc, argv);
}
