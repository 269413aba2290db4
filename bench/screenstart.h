// SPDX-License-Identifier: MIT
// What the benchmarks of a program's start share, measured from outside as a user sees it under
// an X display: the modules registered with qm-regsvr, the screen grabbed, the clock from the
// process's start to its first painted frame and to the frame settling, and the run ended.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QString>
#include <QStringList>

namespace qmbench {

inline QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// Runs `program` with `args` in `env` to its end; whether it ended well within a minute.
inline bool runToEnd(const QProcessEnvironment& env, const QString& program,
                     const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Registers the modules built under `bin` in the registry `env` names, then runs qm-regsvr once
// more with `installArgs` (the install step's machine key).
inline bool registerModules(const QProcessEnvironment& env, const QString& bin,
                            const QStringList& installArgs)
{
    QStringList modules =
        QDir(bin + QStringLiteral("/modules")).entryList({QStringLiteral("*.so")}, QDir::Files);
    for (QString& m : modules)
        m = bin + QStringLiteral("/modules/") + m;
    const QString regsvr = bin + QStringLiteral("/tools/qm-regsvr");
    return runToEnd(env, regsvr, modules) && runToEnd(env, regsvr, installArgs);
}

// Seconds from a start to its first painted frame (negative: none appeared) and to the first
// grab equal to the one before it after that.
struct StartTimes {
    double first = -1;
    double settled = -1;
};

// Starts `program` with `args` in `process` and grabs the screen until a grab differs from
// `empty` (the first frame), then until one equals the grab before it; `limitMs` bounds both.
inline StartTimes measureStart(QProcess& process, const QString& program, const QStringList& args,
                               const QImage& empty, qint64 limitMs)
{
    StartTimes times;
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    QImage shot = empty;
    while (clock.elapsed() < limitMs && process.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents();
        shot = grabScreen();
        if (shot != empty) {
            times.first = clock.nsecsElapsed() / 1e9;
            break;
        }
    }
    if (times.first < 0)
        return times;
    QImage before = shot;
    times.settled = times.first;
    while (clock.elapsed() < limitMs) {
        QCoreApplication::processEvents();
        shot = grabScreen();
        if (shot == before) {
            times.settled = clock.nsecsElapsed() / 1e9;
            break;
        }
        before = shot;
    }
    return times;
}

// Ends `process` and lets the screen go back to `empty` before the next start.
inline void endStart(QProcess& process, const QImage& empty)
{
    process.kill();
    process.waitForFinished();
    QElapsedTimer gone;
    gone.start();
    while (grabScreen() != empty && gone.elapsed() < 5000)
        QCoreApplication::processEvents();
}

} // namespace qmbench
