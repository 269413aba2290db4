// SPDX-License-Identifier: MIT
#include "platform/shell/workarea.h"

#include <QGuiApplication>
#include <QScreen>

namespace plat::shell {

// Looks the primary screen up on every call and caches nothing, so callers get current geometry.
QRect workArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace plat::shell
