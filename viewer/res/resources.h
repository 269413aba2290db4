// SPDX-License-Identifier: MIT
// The viewer's resources as data: strings, menus, accelerator tables, the toolbar, dialog
// layouts, bitmaps and the program icon. The program fills its table once at start-up, after the
// QApplication exists:
//
//   qm::viewer::loadViewerResources(plat::appfw::programResources());
//   QString title = plat::appfw::loadString(qm::viewer::kIdsAppTitle);
#pragma once

#include <QImage>

#include "platform/appfw/resources.h"

namespace qm::viewer {

// Ids shared by several kinds (each kind has its own map): menu, accelerators, toolbar, program
// icon and document string.
inline constexpr unsigned kMainFrame = 121;

// Dialog layouts.
inline constexpr unsigned kAboutDialog = 100;        // the about box (bitmap dialog)
inline constexpr unsigned kFormView = 101;           // the view's form with the control
inline constexpr unsigned kWelcomeDialog = 125;      // the welcome window (bitmap dialog)
inline constexpr unsigned kCheckVersionDialog = 128; // "Check for the latest version"
inline constexpr unsigned kPagedHelpDialog = 132;    // the paged help (bitmap dialog)

// Controls.
inline constexpr int kControlId = 1000;        // the tree-view control on form 101
inline constexpr int kAboutLinkHome = 1002;    // about: link to the home page
inline constexpr int kAboutLinkHelp = 1003;    // about: link to the help pages
inline constexpr int kAboutVersionText = 1005; // about: "Quillmap Viewer Version ..."
inline constexpr int kAboutLegalText = 1006;   // about: the copyright notice
inline constexpr int kCheckVersionYes = 1008;
inline constexpr int kCheckVersionLater = 1009;
inline constexpr int kCheckVersionNever = 3;
inline constexpr int kWelcomeDontShow = 1010; // welcome: "Do not show this message again."

// Bitmaps.
inline constexpr unsigned kWelcomeBitmap = 102;
inline constexpr unsigned kSplashWindowBitmap = 135;
inline constexpr unsigned kAboutBitmap = 139;
inline constexpr unsigned kFirstHelpPage = 140; // pages 140 to 144
inline constexpr unsigned kHelpPageCount = 5;
inline constexpr unsigned kLogoBitmap = 145; // the toolbar's logo button

// The status bar's document pane (its string sizes it).
inline constexpr unsigned kDocumentPane = 103;

// Commands of the viewer (the view's own commands are in viewer/view.h).
inline constexpr unsigned kCmdCreatingQuillmaps = 32772;
inline constexpr unsigned kCmdFeedback = 32774;
inline constexpr unsigned kCmdExplainSpotlight = 32778;
inline constexpr unsigned kCmdSpotlightText = 32780; // the toolbar's edit box
inline constexpr unsigned kCmdLogo = 32782;
inline constexpr unsigned kCmdUsingViewer = 32786;
inline constexpr unsigned kCmdRelatedProducts = 32787;
inline constexpr unsigned kCmdSeparator1 = 32788; // toolbar separators that carry ids
inline constexpr unsigned kCmdSeparator2 = 32789;
inline constexpr unsigned kCmdFirstLibraryTree = 32791; // also the "Trees" placeholder
inline constexpr unsigned kCmdLastLibraryTree = 32850;
inline constexpr unsigned kCmdQuillmapsOnTheWeb = 32851;
inline constexpr unsigned kCmdSend = 57612;
inline constexpr unsigned kCmdHelp = 57670; // F1

// Strings.
inline constexpr unsigned kIdsDocString = 121;       // the document template's string
inline constexpr unsigned kIdsNodes = 104;           // "%1!d! nodes\n"
inline constexpr unsigned kIdsNodesSpot = 105;       // "%1!d! nodes, %2!d! spotlighted\n"
inline constexpr unsigned kIdsCheckVersionUrl = 107; // ".../help/checkversion-%s"
inline constexpr unsigned kIdsLibraryFolder = 108;   // "Library"
inline constexpr unsigned kIdsSampleFile = 109;      // the library's sample tree
inline constexpr unsigned kIdsExplainSpotlight = 110;
inline constexpr unsigned kIdsModuleMissing = 111; // "Can't find the required %1. ..."
inline constexpr unsigned kIdsModuleTooOld = 112;  // "%1 version %2 is too old. ..."
inline constexpr unsigned kIdsNoUrlToOpen = 114;
inline constexpr unsigned kIdsNodeHasNoUrl = 115; // "This node does not have a URL"
inline constexpr unsigned kIdsMailUnavailable = 116;
inline constexpr unsigned kIdsWebQuillmaps = 117;
inline constexpr unsigned kIdsLibraryPattern = 118; // "*.qmk"
inline constexpr unsigned kIdsLibrarySuffix = 119;  // ".qmk"
inline constexpr unsigned kIdsHelpTitle = 122;      // "Using Quillmap Viewer"
inline constexpr unsigned kIdsWebHelpHome = 123;
inline constexpr unsigned kIdsSupportAddress = 124;
inline constexpr unsigned kIdsWebCreating = 125;
inline constexpr unsigned kIdsFeedbackSubject = 126; // "Feedback on Quillmap Viewer %1"
inline constexpr unsigned kIdsFeedbackBody = 127;
inline constexpr unsigned kIdsWebRelated = 128;
inline constexpr unsigned kIdsVersionLine = 129;   // "Quillmap Viewer Version %1"
inline constexpr unsigned kIdsVersionFormat = 130; // "%1!d!.%2!d!.%3!d!.%4!d!"
inline constexpr unsigned kIdsAttachReminder = 131;
inline constexpr unsigned kIdsTipClick = 132;
inline constexpr unsigned kIdsSendBody = 133;
inline constexpr unsigned kIdsSendSubject = 134;
inline constexpr unsigned kIdsTipDrag = 135;
inline constexpr unsigned kIdsTipDoubleClick = 136;
inline constexpr unsigned kIdsTipSpace = 137;
inline constexpr unsigned kIdsWebHome = 138;
inline constexpr unsigned kIdsNoFileOpened = 139; // "No file opened"
inline constexpr unsigned kIdsAppTitle = 57344;   // "Corvane Quillmap Viewer"

// Adds every resource of the viewer to `table`.
void loadViewerResources(plat::appfw::ResourceTable& table);

namespace internal {
// One per file of this folder; loadViewerResources calls them all.
void addStrings(plat::appfw::ResourceTable& table);
void addMenus(plat::appfw::ResourceTable& table);
void addAccelerators(plat::appfw::ResourceTable& table);
void addToolbar(plat::appfw::ResourceTable& table);
void addDialogs(plat::appfw::ResourceTable& table);
// The bitmaps (welcome 102, splash 135, about 139, help pages 140-144, logo 145) and the
// program icon 121.
void addImages(plat::appfw::ResourceTable& table);
// The toolbar's image strip: one 17 × 16 cell per button (separators have none), in button
// order.
QImage drawToolbarStrip();
} // namespace internal

} // namespace qm::viewer
