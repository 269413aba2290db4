// SPDX-License-Identifier: MIT
// The studio's resources as data: strings, menus, accelerator tables, the toolbar, dialog layouts,
// the splash bitmap and the program icon. The program fills its table once at start-up, after the
// QApplication exists (the splash bitmap draws text):
//
//   qm::studio::loadStudioResources(plat::appfw::programResources());
//   const plat::appfw::Menu* menu = plat::appfw::programResources().menu(qm::studio::kDocMenu);
#pragma once

#include "platform/appfw/resources.h"

namespace qm::studio {

// Resource ids shared by several kinds (each kind has its own map).
inline constexpr unsigned kMainFrame = 114;           // menu and accelerators without a document,
                                                      // toolbar, program icon
inline constexpr unsigned kDocType = 115;             // menu and accelerators with a document,
                                                      // document string
inline constexpr unsigned kContextMenu = 147;         // menu: its first pop-up is the view's menu
inline constexpr unsigned kPaneAccelerators = 208;    // accelerators while a pane has the focus
inline constexpr unsigned kAboutDialog = 100;         // dialog: the about box
inline constexpr unsigned kFormView = 101;            // dialog: the view's form with the control
inline constexpr unsigned kProgressDialog = 110;      // dialog: the progress window
inline constexpr unsigned kExportReplaceDialog = 207; // dialog: replace an exported file?
inline constexpr unsigned kPublishDestinationDialog = 169; // dialog: the publish's destination
inline constexpr unsigned kPublishSamplesDialog = 172;     // dialog: the publish's sample pages
inline constexpr unsigned kImportFileDialog = 111;     // dialog: the import's file and format
inline constexpr unsigned kImportColumnsDialog = 112;  // dialog: the import's column mapping
inline constexpr unsigned kImportLinkDialog = 113;     // dialog: the import's tree type
inline constexpr unsigned kImportQuantityDialog = 171; // dialog: the import's quantities
inline constexpr unsigned kImportColorDialog = 203;    // dialog: the import's colour names
inline constexpr unsigned kSplashBitmap = 105;        // bitmap: the splash window's face
inline constexpr int kControlId = 1020;               // the control's id on form 101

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
