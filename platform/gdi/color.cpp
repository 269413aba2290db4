// SPDX-License-Identifier: MIT
#include "platform/gdi/color.h"

namespace plat::gdi {

namespace {

// A classic grey desktop scheme; fixed so that drawings do not depend on the user's theme.
constexpr COLORREF g_systemColors[systemColorCount] = {
    RGB(212, 208, 200), // scroll bar
    RGB(58, 110, 165),  // desktop
    RGB(10, 36, 106),   // active caption
    RGB(128, 128, 128), // inactive caption
    RGB(212, 208, 200), // menu
    RGB(255, 255, 255), // window
    RGB(0, 0, 0),       // window frame
    RGB(0, 0, 0),       // menu text
    RGB(0, 0, 0),       // window text
    RGB(255, 255, 255), // caption text
    RGB(212, 208, 200), // active border
    RGB(212, 208, 200), // inactive border
    RGB(128, 128, 128), // application workspace
    RGB(10, 36, 106),   // highlight
    RGB(255, 255, 255), // highlight text
    RGB(212, 208, 200), // button face
    RGB(128, 128, 128), // button shadow
    RGB(128, 128, 128), // grey text
    RGB(0, 0, 0),       // button text
    RGB(212, 208, 200), // inactive caption text
    RGB(255, 255, 255), // button highlight
    RGB(64, 64, 64),    // 3-D dark shadow
    RGB(212, 208, 200), // 3-D light
    RGB(0, 0, 0),       // tooltip text
    RGB(255, 255, 225), // tooltip background
    RGB(181, 181, 181), // (unnamed)
    RGB(0, 0, 128),     // hot-tracked item
    RGB(166, 202, 240), // active caption gradient
    RGB(192, 192, 192), // inactive caption gradient
    RGB(10, 36, 106),   // menu highlight
    RGB(212, 208, 200), // menu bar
};

constexpr COLORREF g_defaultPalette[defaultPaletteSize] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),     RGB(0, 128, 0),     RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128),   RGB(0, 128, 128),   RGB(192, 192, 192),
    RGB(192, 220, 192), RGB(166, 202, 240), RGB(255, 251, 240), RGB(160, 160, 164),
    RGB(128, 128, 128), RGB(255, 0, 0),     RGB(0, 255, 0),     RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255),   RGB(0, 255, 255),   RGB(255, 255, 255),
};

} // namespace

COLORREF GetSysColor(int index)
{
    if (index < 0 || index >= systemColorCount)
        return 0;
    return g_systemColors[index];
}

HRESULT OleTranslateColor(OLE_COLOR color, HPALETTE, COLORREF* out)
{
    COLORREF result = 0;
    switch (color >> 24) {
    case 0x00:
    case 0x02:
        result = color;
        break;
    case 0x01: {
        if ((color & 0x00FF0000u) != 0)
            return E_INVALIDARG;
        std::uint32_t index = color & 0xFFFFu;
        if (index >= defaultPaletteSize)
            return E_INVALIDARG;
        result = g_defaultPalette[index];
        break;
    }
    case 0x80: {
        std::uint32_t index = color & 0x00FFFFFFu;
        if (index >= systemColorCount)
            return E_INVALIDARG;
        result = g_systemColors[index];
        break;
    }
    default:
        return E_INVALIDARG;
    }
    if (out)
        *out = result;
    return S_OK;
}

COLORREF rgbOf(COLORREF c)
{
    if ((c >> 24) == 0x01) {
        std::uint32_t index = c & 0xFFFFu;
        return index < defaultPaletteSize ? g_defaultPalette[index] : 0;
    }
    return c & 0x00FFFFFFu;
}

LONG MulDiv(LONG a, LONG b, LONG c)
{
    if (c == 0)
        return -1;
    std::int64_t p = std::int64_t(a) * b;
    bool negative = (p < 0) != (c < 0);
    std::int64_t ap = p < 0 ? -p : p;
    std::int64_t ac = c < 0 ? -std::int64_t(c) : c;
    std::int64_t q = (ap + ac / 2) / ac;
    if (negative)
        q = -q;
    if (q > INT32_MAX || q < INT32_MIN)
        return -1;
    return static_cast<LONG>(q);
}

} // namespace plat::gdi
