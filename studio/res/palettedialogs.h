// SPDX-License-Identifier: MIT
// The colour dialogs' layouts and texts: the custom colour dialog (130) and the two palette
// pop-ups, colours (202) and images (206).
#pragma once

#include "platform/appfw/resources.h"

namespace qm::studio {

inline constexpr unsigned kCustomColorLayout = 130;
inline constexpr unsigned kColorPaletteLayout = 202;
inline constexpr unsigned kImagePaletteLayout = 206;

namespace internal {
// Adds layouts 130, 202 and 206 and the pop-ups' strings to `table` (loadStudioResources calls
// it).
void addPaletteDialogs(plat::appfw::ResourceTable& table);
} // namespace internal

} // namespace qm::studio
