// SPDX-License-Identifier: MIT
// The studio's resources as data: strings, menus, accelerator tables, the toolbar, dialog layouts,
// the splash bitmap and the program icon. The program fills its table once at start-up, after the
// QApplication exists (the splash bitmap draws text):
//
//   qm::studio::loadStudioResources(plat::appfw::programResources());
//   const plat::appfw::Menu* menu = plat::appfw::programResources().menu(qm::studio::kDocMenu);
#pragma once

#include "platform/appfw/resources.h"
#include "studio/res/ids.h"

namespace qm::studio {

// Adds every resource of the studio to `table`.
void loadStudioResources(plat::appfw::ResourceTable& table);

namespace internal {
// One per file of this folder; loadStudioResources calls them all.
void addStrings(plat::appfw::ResourceTable& table);
void addMenus(plat::appfw::ResourceTable& table);
void addAccelerators(plat::appfw::ResourceTable& table);
void addToolbar(plat::appfw::ResourceTable& table);
void addDialogs(plat::appfw::ResourceTable& table);
void addImages(plat::appfw::ResourceTable& table);

// The toolbar's image strip: one 16 × 15 cell per button (separators have none), in button order.
QImage drawToolbarStrip();
} // namespace internal

} // namespace qm::studio
