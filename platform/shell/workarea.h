// SPDX-License-Identifier: MIT
// The part of the desktop that windows may cover.
#pragma once

#include <QRect>

namespace plat::shell {

// The primary screen's available geometry (the screen less its panels and docks), in device-
// independent pixels; an empty rectangle when there is no screen.
QRect workArea();

} // namespace plat::shell
