// SPDX-License-Identifier: MIT
// The authoring program opening a tree from its command line, measured from outside as a user
// sees it: from starting the process with a container of 10^5 or 10^6 nodes (short texts) to
// its first painted frame and to the frame settling on the X display, and what the process then
// holds in memory. Run it under Xvfb:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/release/bench/studio_open_bench
//
// Each run starts quillmap-studio (no splash) with a registry, data folder and runtime folder of
// its own. Its resident size is read once the frame settled ("rss_MB"), with the highest it
// reached on the way ("peak_rss_MB"); the larger tree's run reports the memory each further node
// costs ("bytes_per_node", "peak_bytes_per_node": the difference of the two sizes over the
// difference of the node counts). Targets at 10^6 nodes: 1.2 s, a peak of 300 MiB.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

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

// The trees are made with a real control, which needs widgets.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "studio_open_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

void BM_StudioOpenTree(benchmark::State& state)
{
    ensureApplication();
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        state.SkipWithError("run under an X display (xvfb-run)");
        return;
    }
    qmbench::TreeStart* s = qmbench::treeStart(
        state, kBin, {QStringLiteral("--studio-install"), QStringLiteral(QM_SOURCE_DIR "/data")});
    if (!s)
        return;
    qmbench::runTreeStart(state, *s, kBin + QStringLiteral("/bin/quillmap-studio"),
                          [](const QString& tree) {
                              return QStringList{tree, QStringLiteral("--no-splash")};
                          });
}
BENCHMARK(BM_StudioOpenTree)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
