// SPDX-License-Identifier: MIT
// The property panes' dialog layouts.
#pragma once

#include "platform/appfw/resources.h"

namespace qm::studio {

inline constexpr unsigned kNodePropertiesDialog = 173;
inline constexpr unsigned kGlobalPropertiesDialog = 194;
inline constexpr unsigned kCaptionPropertiesDialog = 195;

namespace internal {
// Adds layouts 173, 194 and 195 to `table` (loadStudioResources calls it).
void addPaneDialogs(plat::appfw::ResourceTable& table);
} // namespace internal

} // namespace qm::studio
