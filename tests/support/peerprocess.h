// SPDX-License-Identifier: MIT
// Two processes of one test program on a display of their own: the first copies and serves the
// clipboard, the second pastes.
//
//   // in the test:
//   const PeerRun r = runUnderXvfb(QStringLiteral(QM_PEER), {"pair"});
//   // in the peer program's main():
//   copy: ...; std::printf("ready\n"); return serveUntilInputCloses(app);
//   pair: return copyThenPaste(self, {"copy"}, {"paste"});
#pragma once

#include <cstdio>

#include <QApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

namespace qmtest {

// Runs the event loop until standard input closes, or for two minutes at most; 0 when the loop
// ended well, else 3.
inline int serveUntilInputCloses(QApplication& app)
{
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char c;
        if (::read(STDIN_FILENO, &c, 1) <= 0)
            app.quit();
    });
    QTimer::singleShot(120000, &app, &QApplication::quit);
    return app.exec() == 0 ? 0 : 3;
}

// Starts `self` with `copyArgs` and waits for its "ready" line, then runs `self` with `pasteArgs`
// to its end and prints what it printed; then closes the copier's input. 0 when both ran well,
// else 4 (with what went wrong printed).
inline int copyThenPaste(const QString& self, const QStringList& copyArgs,
                         const QStringList& pasteArgs)
{
    QProcess copier;
    copier.start(self, copyArgs);
    if (!copier.waitForStarted(30000))
        return 4;
    QByteArray said;
    while (!said.contains('\n') && copier.waitForReadyRead(60000))
        said += copier.readAllStandardOutput();
    if (!said.startsWith("ready")) {
        std::printf("copy failed: %s %s\n", said.constData(),
                    copier.readAllStandardError().constData());
        return 4;
    }
    QProcess paster;
    paster.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    paster.start(self, pasteArgs);
    const bool pasted = paster.waitForFinished(60000) && paster.exitCode() == 0;
    std::printf("%s", paster.readAllStandardOutput().constData());
    copier.closeWriteChannel();
    const bool copied = copier.waitForFinished(30000) && copier.exitCode() == 0;
    if (!copied)
        std::printf("copy ended badly: %s\n", copier.readAllStandardError().constData());
    std::fflush(stdout);
    return pasted && copied ? 0 : 4;
}

struct PeerRun {
    bool available = false; // xvfb-run is installed
    bool ran = false;       // the program ended in time
    int exitCode = -1;
    QString output; // standard output and error
};

// Runs `program` with `args` under `xvfb-run -a` on the X platform.
inline PeerRun runUnderXvfb(const QString& program, const QStringList& args)
{
    PeerRun result;
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty())
        return result;
    result.available = true;
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // What the X libraries keep for the life of a process is no leak of ours.
    env.insert(QStringLiteral("LSAN_OPTIONS"),
               QStringLiteral("suppressions=" QM_SOURCE_DIR "/tests/lsan.supp"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(xvfbRun, QStringList{QStringLiteral("-a"), program} + args);
    result.ran = run.waitForFinished(180000);
    result.output = QString::fromUtf8(run.readAll());
    result.exitCode = run.exitCode();
    return result;
}

} // namespace qmtest
