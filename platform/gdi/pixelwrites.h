// SPDX-License-Identifier: MIT
// Internal to the canvas: the pixels it writes itself into a 32-bit image, shared by its own
// drawing roads and its band writer (which makes the same writes one band of rows at a time).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <QImage>
#include <QPoint>
#include <QRect>

namespace plat::gdi::detail {

// Where the walk of thinLinePixels starts: the major axis's first and end positions, the minor
// position in 1/65536 pixel and its step, and whether the major axis is the row.
struct ThinLineSteps {
    bool steep;
    std::int64_t inc;
    std::int64_t minor;
    int major;
    int last;
};

inline ThinLineSteps thinLineSteps(QPoint a, QPoint b)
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
    const int major = int((x1 + 32) >> 6);
    const int last = int((x2 + 32) >> 6);
    minor += ((std::int64_t(major) * 64) + (inc > 0 ? 32 : 0) - x1) * inc >> 6;
    return {steep, inc, minor, major, last};
}

// The pixels of a one-pixel line from `a` to `b`, both ends included, in the order of its major
// axis, exactly those the paint engine picks for a square-capped cosmetic pen: positions in
// 1/64 pixel, the minor axis stepped in 1/65536 pixel from half a step before the first row.
// Integer ends only; the caller keeps the line inside the image (the engine clips a line that
// leaves it first, which moves the steps).
template <typename Plot>
void thinLinePixels(QPoint a, QPoint b, Plot plot)
{
    ThinLineSteps l = thinLineSteps(a, b);
    for (; l.major < l.last; ++l.major, l.minor += l.inc) {
        if (l.steep)
            plot(int(l.minor >> 16), l.major);
        else
            plot(l.major, int(l.minor >> 16));
    }
}

// The pixels of thinLinePixels that lie in rows [top, bottom), in the same order, without
// walking the rest of the line: a band of rows takes only its own part of a long line.
template <typename Plot>
void thinLinePixelsInRows(QPoint a, QPoint b, int top, int bottom, Plot plot)
{
    ThinLineSteps l = thinLineSteps(a, b);
    if (l.steep) { // the major axis is the row: start and stop at the window's rows
        if (l.major < top) {
            l.minor += l.inc * (std::int64_t(top) - l.major);
            l.major = top;
        }
        for (const int end = std::min(l.last, bottom); l.major < end; ++l.major, l.minor += l.inc)
            plot(int(l.minor >> 16), l.major);
        return;
    }
    // The row moves one way only along the line: past the window it never comes back.
    for (; l.major < l.last; ++l.major, l.minor += l.inc) {
        const int y = int(l.minor >> 16);
        if (y >= top && y < bottom)
            plot(l.major, y);
        else if (l.inc >= 0 ? y >= bottom : y < top)
            return;
    }
}

// Rows [top, bottom) of columns [left, right) set to `value`; the caller has clipped them to the
// image.
inline void fillPixels(uchar* bits, qsizetype stride, int left, int top, int right, int bottom,
                       quint32 value)
{
    const int width = right - left;
    uchar* row = bits + top * stride + qsizetype(left) * 4;
    if (width == 1) { // the sides of frames
        for (int y = top; y < bottom; ++y, row += stride)
            *reinterpret_cast<quint32*>(row) = value;
        return;
    }
#if defined(__SSE2__)
    // Most rows are a few dozen pixels: four at a time, and the last four written again rather
    // than a tail of single pixels.
    if (width >= 4) {
        const __m128i four = _mm_set1_epi32(int(value));
        const qsizetype last = qsizetype(width - 4) * 4;
        for (int y = top; y < bottom; ++y, row += stride) {
            for (qsizetype x = 0; x < last; x += 16)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), four);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + last), four);
        }
        return;
    }
#endif
    for (int y = top; y < bottom; ++y, row += stride)
        std::fill_n(reinterpret_cast<quint32*>(row), width, value);
}

// Each rectangle of `rects` moved by `offset`, clipped to columns [0, width) and rows
// [top, bottom), set to `value`.
inline void fillPixelRects(uchar* bits, qsizetype stride, const std::vector<QRect>& rects,
                           QPoint offset, int width, int top, int bottom, quint32 value)
{
    for (const QRect& r : rects) {
        const int x = r.left() + offset.x(), y = r.top() + offset.y();
        const int left = std::max(x, 0), right = std::min(x + r.width(), width);
        const int from = std::max(y, top), to = std::min(y + r.height(), bottom);
        if (left < right && from < to)
            fillPixels(bits, stride, left, from, right, to, value);
    }
}

// Rows [top, bottom) of columns [left, right) copied from `image` (of the target's format) lying
// with its top left at `at`; the rectangle is inside both.
inline void copyPixels(uchar* bits, qsizetype stride, const QImage& image, QPoint at, int left,
                       int top, int right, int bottom)
{
    const std::size_t rowBytes = std::size_t(right - left) * 4;
    uchar* to = bits + top * stride + qsizetype(left) * 4;
    const qsizetype fromStride = image.bytesPerLine();
    const uchar* from =
        image.constBits() + (top - at.y()) * fromStride + qsizetype(left - at.x()) * 4;
    for (int y = top; y < bottom; ++y, to += stride, from += fromStride)
        std::memcpy(to, from, rowBytes);
}

} // namespace plat::gdi::detail
