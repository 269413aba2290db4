// SPDX-License-Identifier: MIT
// Another running instance for the instance-peer tests: listens as `className` and answers every
// question with `mode` ("yes" or "no"), or, as "hung", stops serving its event loop. It prints
// "ready" once it listens and "asked <path>" (the path percent-encoded) for every question, and
// ends when its standard input closes.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "platform/shell/instancepeers.h"

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    QCoreApplication app(argc, argv);
    const QString mode = QString::fromUtf8(argv[2]);
    plat::shell::InstanceListener listener(QString::fromUtf8(argv[1]));
    listener.setQueryHandler([&](const QString& path) {
        std::printf("asked %s\n", path.toUtf8().toPercentEncoding().constData());
        std::fflush(stdout);
        return mode == QStringLiteral("yes");
    });
    if (!listener.listen())
        return 3;
    std::printf("ready\n");
    std::fflush(stdout);

    char buffer[64];
    if (mode == QStringLiteral("hung")) {
        // Blocked outside the event loop: questions wait in the socket's queue unanswered.
        while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
        }
        return 0;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}
