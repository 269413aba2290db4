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

#include <cstdlib>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>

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

QImage grab()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// A registry with the modules and the install paths, as the install step leaves it.
bool prepareRegistry(const QString& folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLMAP_REGISTRY_DIR"), folder);
    QStringList modules =
        QDir(kBin + QStringLiteral("/modules")).entryList({QStringLiteral("*.so")}, QDir::Files);
    for (QString& m : modules)
        m = kBin + QStringLiteral("/modules/") + m;
    const QString regsvr = kBin + QStringLiteral("/tools/qm-regsvr");
    for (const QStringList& args : {modules, QStringList{QStringLiteral("--studio-install"),
                                                         QStringLiteral(QM_SOURCE_DIR "/data")}}) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(regsvr, args);
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return false;
    }
    return true;
}

void BM_StudioStartToFirstFrame(benchmark::State& state)
{
    QGuiApplication& app = application();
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
    const QImage empty = grab();
    double settledTotal = 0;
    for (auto _ : state) {
        QProcess studio;
        studio.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        studio.start(kBin + QStringLiteral("/bin/quillmap-studio"),
                     {QStringLiteral("--no-splash")});
        QImage shot = empty;
        double first = -1;
        while (clock.elapsed() < 30000 && studio.state() != QProcess::NotRunning) {
            app.processEvents();
            shot = grab();
            if (shot != empty) {
                first = clock.nsecsElapsed() / 1e9;
                break;
            }
        }
        if (first < 0) {
            studio.kill();
            studio.waitForFinished();
            state.SkipWithError("no window appeared");
            return;
        }
        QImage before = shot;
        double settled = first;
        while (clock.elapsed() < 30000) {
            app.processEvents();
            shot = grab();
            if (shot == before) {
                settled = clock.nsecsElapsed() / 1e9;
                break;
            }
            before = shot;
        }
        state.SetIterationTime(first);
        settledTotal += settled;
        studio.kill();
        studio.waitForFinished();
        // Let the screen go back to empty before the next start.
        QElapsedTimer gone;
        gone.start();
        while (grab() != empty && gone.elapsed() < 5000)
            app.processEvents();
    }
    state.counters["settled_s"] = benchmark::Counter(settledTotal / double(state.iterations()));
}
BENCHMARK(BM_StudioStartToFirstFrame)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
