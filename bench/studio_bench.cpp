// SPDX-License-Identifier: MIT
// The authoring program's start, measured from outside as a user sees it: from starting the
// process to its first painted frame on the X display. Run it under Xvfb:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/release/bench/studio_bench
//
// Each run starts quillmap-studio (no splash) with a registry, data folder and runtime folder of
// its own, grabs the screen every few milliseconds and stops the clock at the first grab that
// differs from the empty screen ("first frame"); "settled" is the first grab equal to the one
// before it after that. The process is then ended.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "bench/screenstart.h"

namespace {

const QString kBin = QStringLiteral(QM_BINARY_DIR);

QGuiApplication& application()
{
    static int argc = 1;
    static char name[] = "studio_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

// A registry with the modules and the install paths, as the install step leaves it.
bool prepareRegistry(const QString& folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLMAP_REGISTRY_DIR"), folder);
    return qmbench::registerModules(
        env, kBin, {QStringLiteral("--studio-install"), QStringLiteral(QM_SOURCE_DIR "/data")});
}

void BM_StudioStartToFirstFrame(benchmark::State& state)
{
    application();
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        state.SkipWithError("run under an X display (xvfb-run)");
        return;
    }
    QTemporaryDir scratch;
    const QString registry = scratch.filePath(QStringLiteral("registry"));
    QDir().mkpath(registry);
    if (!prepareRegistry(registry)) {
        state.SkipWithError("the modules could not be registered");
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLMAP_REGISTRY_DIR"), registry);
    env.insert(QStringLiteral("XDG_DATA_HOME"), scratch.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QDir().mkpath(scratch.filePath(QStringLiteral("run")));
    QFile::setPermissions(scratch.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QImage empty = qmbench::grabScreen();
    double settledTotal = 0;
    for (auto _ : state) {
        QProcess studio;
        studio.setProcessEnvironment(env);
        const qmbench::StartTimes times =
            qmbench::measureStart(studio, kBin + QStringLiteral("/bin/quillmap-studio"),
                                  {QStringLiteral("--no-splash")}, empty, 30000);
        if (times.first < 0) {
            qmbench::endStart(studio, empty);
            state.SkipWithError("no window appeared");
            return;
        }
        state.SetIterationTime(times.first);
        settledTotal += times.settled;
        qmbench::endStart(studio, empty);
    }
    state.counters["settled_s"] = benchmark::Counter(settledTotal / double(state.iterations()));
}
BENCHMARK(BM_StudioStartToFirstFrame)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
