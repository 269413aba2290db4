// SPDX-License-Identifier: MIT
// What the tools that run a program and photograph it share: the screen saved as a PNG.
#pragma once

#include <cstdio>
#include <string>

#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QString>

namespace qmtools {

// Grabs the screen and saves it as a PNG at `out`, printing the name; whether it was saved. A
// pop-up menu may use a visual of its own, whose pixels a grab of the screen's root leaves out:
// `menu`, when given, is drawn from its own picture where it stands.
inline bool saveScreen(const std::string& out, QMenu* menu = nullptr)
{
    QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    if (menu) {
        QPainter painter(&shot);
        painter.drawPixmap(menu->pos(), menu->grab());
    }
    if (!shot.save(QString::fromLocal8Bit(out.c_str()), "PNG"))
        return false;
    std::printf("%s\n", out.c_str());
    return true;
}

} // namespace qmtools
