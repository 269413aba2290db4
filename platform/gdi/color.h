// SPDX-License-Identifier: MIT
// OLE colours: RGB values, palette indices, palette-relative RGB and system colours.
//
//   COLORREF c;
//   if (SUCCEEDED(plat::gdi::OleTranslateColor(0x80000005, 0, &c)))   // the window colour
//       canvas.setBkColor(c);
#pragma once

#include "platform/gdi/gdi.h"

// System colour indices (the low byte of an OLE colour 0x800000nn).
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_ACTIVEBORDER = 10;
inline constexpr int COLOR_INACTIVEBORDER = 11;
inline constexpr int COLOR_APPWORKSPACE = 12;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
inline constexpr int COLOR_INFOTEXT = 23;
inline constexpr int COLOR_INFOBK = 24;
inline constexpr int COLOR_HOTLIGHT = 26;
inline constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
inline constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
inline constexpr int COLOR_MENUHILIGHT = 29;
inline constexpr int COLOR_MENUBAR = 30;

namespace plat::gdi {

// Number of entries of the system colour table (indices 0-30).
inline constexpr int systemColorCount = 31;
// Number of entries of the default palette that palette indices (0x0100nnnn) refer to.
inline constexpr int defaultPaletteSize = 20;

// The fixed system colour table; 0 for an index outside it.
COLORREF GetSysColor(int index);

// Turns an OLE colour into a COLORREF. `hpal` is accepted for the call's shape; there is no
// palette device, so palette indices (0x0100nnnn) name entries of the default palette.
// - 0x00BBGGRR: the value itself;
// - 0x02BBGGRR (palette-relative RGB): the value itself, top byte kept;
// - 0x800000nn: system colour nn as plain RGB;
// - 0x0100nnnn: default palette entry nnnn as plain RGB.
// Anything else, a system index above 30 or a palette index above 19, answers E_INVALIDARG and
// leaves `out` alone. `out` may be null to only check the value.
HRESULT OleTranslateColor(OLE_COLOR color, HPALETTE hpal, COLORREF* out);

// The colour a COLORREF paints with: 0x02 (palette-relative) and 0x00 values are RGB; a palette
// index (0x01) names a default palette entry.
COLORREF rgbOf(COLORREF c);

} // namespace plat::gdi
