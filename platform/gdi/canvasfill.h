// SPDX-License-Identifier: MIT
// Internal to the canvas: its opaque fills into the pixels, inline for the roads that make
// most of them (a node is dozens of opaque strips).
#pragma once

#include <algorithm>

#include "platform/gdi/bandwriter.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/color.h"
#include "platform/gdi/pixelwrites.h"

namespace plat::gdi {

namespace detail {

// The image's pixel for a colour, as qRgb of rgbOf's answer; the palette's indexes are rare.
inline quint32 pixelOf(COLORREF colour)
{
    const COLORREF rgb = (colour >> 24) == 0x01 ? rgbOf(colour) : colour & 0x00FFFFFFu;
    return 0xFF000000u | ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu);
}

} // namespace detail

inline void Canvas::fillBox(int left, int top, int right, int bottom, COLORREF colour)
{
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, m_width);
    bottom = std::min(bottom, m_height);
    if (left >= right || top >= bottom)
        return;
    const quint32 value = detail::pixelOf(colour);
    if (m_bands) {
        m_bands->fill(left, top, right, bottom, value);
        return;
    }
    detail::fillPixels(m_bits, m_stride, left, top, right, bottom, value);
}

} // namespace plat::gdi
