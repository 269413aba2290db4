// SPDX-License-Identifier: MIT
// The viewing program's start with a tree, measured from outside as a user sees it: from starting
// the process with a container of 10^5 or 10^6 nodes (short texts) to its first painted frame on
// the X display, and what the process then holds in memory. Run it under Xvfb:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/release/bench/viewer_bench
//
// Each run starts quillmap-viewer (no splash) on the file with a registry, data folder and runtime
// folder of its own, grabs the screen every few milliseconds and stops the clock at the first
// grab that differs from the empty screen ("first frame"); "settled" is the first grab equal to
// the one before it after that. Its resident size is read then ("rss_MB"), with the highest it
// reached on the way ("peak_rss_MB"), and the larger tree's run reports the memory each further
// node costs ("bytes_per_node", "peak_bytes_per_node": the difference of the two sizes over the
// difference of the node counts). Targets at 10^6 nodes: 1.0 s to the first frame, a peak of
// 300 MiB.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "bench/screenstart.h"
#include "bench/treestart.h"

namespace {

const QString kBin = QStringLiteral(QM_BINARY_DIR);

// The application of the process on the display it is started on (the trees are made with a real
// control, which needs widgets).
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "viewer_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

void BM_ViewerStartWithTree(benchmark::State& state)
{
    ensureApplication();
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        state.SkipWithError("run under an X display (xvfb-run)");
        return;
    }
    qmbench::TreeStart* s = qmbench::treeStart(state, kBin, {QStringLiteral("--viewer-install")});
    if (!s)
        return;
    qmbench::runTreeStart(state, *s, kBin + QStringLiteral("/bin/quillmap-viewer"),
                          [](const QString& tree) {
                              return QStringList{QStringLiteral("--nosplash"), tree};
                          });
}
BENCHMARK(BM_ViewerStartWithTree)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
