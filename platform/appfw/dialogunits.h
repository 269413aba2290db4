// SPDX-License-Identifier: MIT
// Dialog units and the fixed system metrics. The dialog font's base units are 6 × 13 pixels at
// 96 dpi and are never measured, so layouts come out the same on every machine:
// x = MulDiv(dlu, 6, 4), y = MulDiv(dlu, 13, 8) (rounded to nearest). Form 101 (320 × 232) is
// 480 × 377 pixels.
#pragma once

#include <cstdint>

#include <QRect>

namespace plat::appfw {

inline constexpr int kBaseUnitX = 6;
inline constexpr int kBaseUnitY = 13;

namespace internal {
// MulDiv: a * b / c rounded to nearest, halves away from zero.
constexpr int mulDiv(int a, int b, int c)
{
    const std::int64_t p = std::int64_t(a) * b;
    const std::int64_t q = p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c);
    return int(q);
}
} // namespace internal

constexpr int dluToPixelsX(int dlu)
{
    return internal::mulDiv(dlu, kBaseUnitX, 4);
}
constexpr int dluToPixelsY(int dlu)
{
    return internal::mulDiv(dlu, kBaseUnitY, 8);
}
// A rectangle at (x, y) of size cx × cy dialog units, in pixels.
inline QRect dluRect(int x, int y, int cx, int cy)
{
    return QRect(dluToPixelsX(x), dluToPixelsY(y), dluToPixelsX(cx), dluToPixelsY(cy));
}

// The fixed system metrics the programs use.
inline constexpr int SM_CXICON = 32;
inline constexpr int SM_CYICON = 32;
inline constexpr int SM_CYMENU = 20;
inline constexpr int SM_CYCAPTION = 22;
inline constexpr int SM_CXFRAME = 4;
inline constexpr int SM_CYFRAME = 4;
inline constexpr int SM_CXVSCROLL = 16;
inline constexpr int SM_CYHSCROLL = 16;

} // namespace plat::appfw
