// SPDX-License-Identifier: MIT
// Internal to the canvas: the pixels of a thin solid line, shared by the canvas's own line
// drawer and its band writer.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <utility>

#include <QPoint>

namespace plat::gdi::detail {

// The pixels of a one-pixel line from `a` to `b`, both ends included, in the order of its major
// axis, exactly those the paint engine picks for a square-capped cosmetic pen: positions in
// 1/64 pixel, the minor axis stepped in 1/65536 pixel from half a step before the first row.
// Integer ends only; the caller keeps the line inside the image (the engine clips a line that
// leaves it first, which moves the steps).
template <typename Plot>
void thinLinePixels(QPoint a, QPoint b, Plot plot)
{
    std::int64_t x1 = std::int64_t(a.x()) * 64, y1 = std::int64_t(a.y()) * 64;
    std::int64_t x2 = std::int64_t(b.x()) * 64, y2 = std::int64_t(b.y()) * 64;
    const bool steep = std::abs(x2 - x1) < std::abs(y2 - y1);
    if (steep) { // walk y, step x
        std::swap(x1, y1);
        std::swap(x2, y2);
    }
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const std::int64_t inc = (y2 - y1) * 65536 / (x2 - x1);
    std::int64_t minor = y1 * 1024 - (inc >> 1);
    x1 -= 32; // the square caps: half a pixel more at both ends
    x2 += 32;
    int major = int((x1 + 32) >> 6);
    const int last = int((x2 + 32) >> 6);
    minor += ((std::int64_t(major) * 64) + (inc > 0 ? 32 : 0) - x1) * inc >> 6;
    for (; major < last; ++major, minor += inc) {
        if (steep)
            plot(int(minor >> 16), major);
        else
            plot(major, int(minor >> 16));
    }
}

} // namespace plat::gdi::detail
