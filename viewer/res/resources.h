// SPDX-License-Identifier: MIT
// The viewer's resources as data: strings, menus, accelerator tables, the toolbar, dialog
// layouts, bitmaps and the program icon. The program fills its table once at start-up, after the
// QApplication exists:
//
//   qm::viewer::loadViewerResources(plat::appfw::programResources());
#pragma once

#include <QImage>

#include "platform/appfw/resources.h"

namespace qm::viewer {

// Adds every resource of the viewer to `table`.
void loadViewerResources(plat::appfw::ResourceTable& table);

namespace internal {
// The bitmaps (welcome 102, splash 135, about 139, help pages 140-144, logo 145) and the
// program icon 121.
void addImages(plat::appfw::ResourceTable& table);
// The toolbar's image strip: one 17 × 16 cell per button (separators have none), in button
// order.
QImage drawToolbarStrip();
} // namespace internal

} // namespace qm::viewer
