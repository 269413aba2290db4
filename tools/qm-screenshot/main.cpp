// SPDX-License-Identifier: MIT
// qm-screenshot: saves the whole screen of the X display in use as a PNG, for a person to look at
// what a program shows under Xvfb.
//
//   qm-screenshot --out studio.png [--wait-ms 3000] [--wait-for-window]
//
// --wait-ms lets the event loop run that long first; --wait-for-window then keeps grabbing every
// 100 ms (for at most 20 s more) until the screen is no longer one plain colour, so a program
// started just before has had time to show its window. Exit status: 0 saved, 2 bad arguments,
// 3 no screen or the file could not be written.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include "platform/fs/atomicfile.h"
#include "platform/fs/systemerror.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: qm-screenshot --out FILE.png [--wait-ms N] [--wait-for-window]\n");
    return 2;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool isPlain(const QImage& image)
{
    if (image.isNull())
        return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string out;
    int waitMs = 0;
    bool waitForWindow = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
            out = argv[++i];
        else if (!std::strcmp(argv[i], "--wait-ms") && i + 1 < argc)
            waitMs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--wait-for-window"))
            waitForWindow = true;
        else
            return usage();
    }
    if (out.empty())
        return usage();
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "qm-screenshot: no screen\n");
        return 3;
    }
    if (waitMs > 0)
        runFor(waitMs);
    QImage shot = screen->grabWindow(0).toImage();
    QElapsedTimer waited;
    waited.start();
    while (waitForWindow && isPlain(shot) && waited.elapsed() < 20000) {
        runFor(100);
        shot = screen->grabWindow(0).toImage();
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !shot.save(&buffer, "PNG")) {
        std::fprintf(stderr, "qm-screenshot: cannot encode the picture\n");
        return 3;
    }
    if (const plat::fs::SaveResult saved =
            plat::fs::saveFile(out, std::string_view(png.constData(), std::size_t(png.size())));
        !saved.ok()) {
        std::fprintf(stderr, "qm-screenshot: cannot write %s: %s\n", out.c_str(),
                     plat::fs::systemErrorText(saved.error).c_str());
        return 3;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}
