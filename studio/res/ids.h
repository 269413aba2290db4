// SPDX-License-Identifier: MIT
// Every id the studio's code names: resources, commands, strings, undo labels and the controls
// that more than one file reaches. The tables in this folder hold the texts and layouts under
// these numbers; code says the name, never the number, so that an id is found in one place.
// Header only, so that every library of the studio may include it.
#pragma once

namespace qm::studio {

// ---- resources (each kind has its own map, so kinds share numbers)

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
inline constexpr unsigned kImportFileDialog = 111;         // dialog: the import's file and format
inline constexpr unsigned kImportColumnsDialog = 112;      // dialog: the import's column mapping
inline constexpr unsigned kImportLinkDialog = 113;         // dialog: the import's tree type
inline constexpr unsigned kImportQuantityDialog = 171;     // dialog: the import's quantities
inline constexpr unsigned kImportColorDialog = 203;        // dialog: the import's colour names
inline constexpr unsigned kSplashBitmap = 105;             // bitmap: the splash window's face
inline constexpr int kControlId = 1020;                    // the control's id on form 101

// The status bar's document pane (as wide as its string of 24 underscores).
inline constexpr unsigned kDocumentPane = 148;

// ---- commands (framework commands the studio only routes are in plat::appfw::ids)

// File, mail and help.
inline constexpr unsigned kCmdSendMail = 57612;
inline constexpr unsigned kCmdImportXml = 32821;
inline constexpr unsigned kCmdExportXml = 32822;
inline constexpr unsigned kCmdPublish = 32793;
inline constexpr unsigned kCmdFeedback = 32802;
inline constexpr unsigned kCmdHelpFinder = 57667;
inline constexpr unsigned kCmdContextHelp = 57669;
inline constexpr unsigned kCmdHelp = 57670;
inline constexpr unsigned kCmdDefaultHelp = 57671;

// Edit: undo, clipboard, find.
inline constexpr unsigned kCmdEditUndo = 57643;
inline constexpr unsigned kCmdEditRedo = 57644;
inline constexpr unsigned kCmdEditCut = 57635;
inline constexpr unsigned kCmdEditCopy = 57634;
inline constexpr unsigned kCmdPasteAsChild = 57637;
inline constexpr unsigned kCmdPasteAsSibling = 32773;
inline constexpr unsigned kCmdPasteAsDuplicate = 32787;
inline constexpr unsigned kCmdFind = 57636;
inline constexpr unsigned kCmdReplace = 57641;

// Tree editing.
inline constexpr unsigned kCmdAddChild = 32785;
inline constexpr unsigned kCmdInsertSibling = 32786;
inline constexpr unsigned kCmdInsertParent = 32807;
inline constexpr unsigned kCmdDeleteBranch = 32789;
inline constexpr unsigned kCmdDeleteOnlySelected = 32774;
inline constexpr unsigned kCmdRemoveDuplicate = 32823;
inline constexpr unsigned kCmdImportBranch = 32791;
inline constexpr unsigned kCmdExportBranch = 32792;

// Selection and centring.
inline constexpr unsigned kCmdSelectChildren = 32776;
inline constexpr unsigned kCmdAddChildrenToSelection = 32820;
inline constexpr unsigned kCmdSelectBranch = 32777;
inline constexpr unsigned kCmdSelectParent = 32778;
inline constexpr unsigned kCmdAddParentToSelection = 32809;
inline constexpr unsigned kCmdSelectFirstChild = 32779;
inline constexpr unsigned kCmdAddFirstChildToSelection = 32810;
inline constexpr unsigned kCmdSelectPreviousSibling = 32781;
inline constexpr unsigned kCmdAddPreviousSiblingToSelection = 32808;
inline constexpr unsigned kCmdSelectNextSibling = 32780;
inline constexpr unsigned kCmdAddNextSiblingToSelection = 32811;
inline constexpr unsigned kCmdCenterOnNode = 32784;
inline constexpr unsigned kCmdCenterOnRoot = 32782;

// The property bars: the command that shows or hides each, and the bar's own id.
inline constexpr unsigned kCmdNodeProperties = 32799;
inline constexpr unsigned kCmdCaptionProperties = 32788;
inline constexpr unsigned kCmdGlobalProperties = 32772;
inline constexpr unsigned kNodePropertiesBar = 59424;
inline constexpr unsigned kCaptionPropertiesBar = 59425;
inline constexpr unsigned kGlobalPropertiesBar = 59426;

// ---- controls that several files reach

// The node properties pane's fields (Find and Replace reads their values; the frame focuses
// the Text field). The import's column page reuses 1046 and 1067 for its own lists.
inline constexpr int kNodeTextField = 1046;
inline constexpr int kNodeToolTipField = 1161;
inline constexpr int kNodeUrlField = 1162;
inline constexpr int kNodeQuantityField = 1067;
inline constexpr int kNodeGoButton = 1163;
inline constexpr int kNodeFillColorButton = 1174;
inline constexpr int kNodeTextColorButton = 1175;
inline constexpr int kNodeLinkColorButton = 1173;
inline constexpr int kNodeQuantityColorButton = 1181;
inline constexpr int kNodeIconButton = 1176;
inline constexpr int kNodeThumbnailButton = 1177;
// The caption properties pane's Text field.
inline constexpr int kCaptionTextField = 1156;

// ---- strings

// The application, its mail and its help.
inline constexpr unsigned kIdsMultipleValues = 119; // "(multiple values)"
inline constexpr unsigned kIdsUnknownError = 129;   // "Unknown error (%d)."
inline constexpr unsigned kIdsSupportAddress = 131;
inline constexpr unsigned kIdsFeedbackSubject = 132; // "Feedback on Quillmap Studio %1"
inline constexpr unsigned kIdsFeedbackBody = 133;    // "Quillmap Studio [%1, %2, %3]\n\n..."
inline constexpr unsigned kIdsMailUnableToAccess = 134;
inline constexpr unsigned kIdsMailAttachReminder = 135; // "[Don't forget to attach %1]."
inline constexpr unsigned kIdsVersionLine = 139;        // "Quillmap Studio Version %1"
inline constexpr unsigned kIdsAboutUrl = 141;
inline constexpr unsigned kIdsNotInstalled = 212;   // "This application was not installed ..."
inline constexpr unsigned kIdsImportXmlTitle = 337; // "Import QMF"
inline constexpr unsigned kIdsExportXmlTitle = 336; // "Export to QMF"
inline constexpr unsigned kIdsXmlFilter = 20059;    // "Quillmap Files (*.qmf;*.arf)|..."
// A node's link that does not open: refused, the question before a local file, a program, a
// missing file.
inline constexpr unsigned kIdsLinkRefused = 20151;
inline constexpr unsigned kIdsLinkAskLocalFile = 20152;
inline constexpr unsigned kIdsLinkNamesProgram = 20153;
inline constexpr unsigned kIdsLinkFileMissing = 20154;

// The document: caption, status pane, mail.
inline constexpr unsigned kIdsDefaultCaption = 144; // "Your Caption Here"
inline constexpr unsigned kIdsNodes = 150;          // "%1!d! node(s)\n"
inline constexpr unsigned kIdsNodesSelected = 151;  // "%1!d! nodes, %2!d! selected\n"
inline constexpr unsigned kIdsMailSubject = 152;
inline constexpr unsigned kIdsMailBody = 153;
inline constexpr unsigned kIdsSaveBeforeMail = 154;

// The bars' titles and the palettes' tabs.
inline constexpr unsigned kIdsNodePropertiesTitle = 145;
inline constexpr unsigned kIdsCaptionPropertiesTitle = 201;
inline constexpr unsigned kIdsGlobalPropertiesTitle = 202;
inline constexpr unsigned kIdsThisFileTab = 149;
inline constexpr unsigned kIdsRecentTab = 157;
inline constexpr unsigned kIdsImageDefaultExtension = 124;
inline constexpr unsigned kIdsImageFilter = 20064;
inline constexpr unsigned kIdsSelectImageTitle = 20065;
inline constexpr unsigned kIdsSelectThumbnailTitle = 20066;
inline constexpr unsigned kIdsSelectIconTitle = 20067;
inline constexpr unsigned kIdsNoThumbnailCaption = 20075;
inline constexpr unsigned kIdsNoIconCaption = 20076;

// Reading, writing and editing the tree.
inline constexpr unsigned kIdsQmkSuffix = 329;         // ".qmk"
inline constexpr unsigned kIdsFileExists = 20079;      // "The file %s already exists. ..."
inline constexpr unsigned kIdsCannotOpen = 20080;      // "Invalid FIle Format. The file %s ..."
inline constexpr unsigned kIdsNotAQuantity = 20081;    // "Please enter a number between 0 and 100."
inline constexpr unsigned kIdsBadFontSize = 335;       // "The number must be between 1 and 1638."
inline constexpr unsigned kIdsNotANumber = 338;        // "This is not a valid number."
inline constexpr unsigned kIdsOperationFailed = 20084; // "The operation failed. Internal ..."
inline constexpr unsigned kIdsCyclicDuplicate = 20085;
inline constexpr unsigned kIdsNoNodeUrl = 20086;   // "This node does not have a URL ..."
inline constexpr unsigned kIdsFileTooltip = 20087; // "Size: %ld KB, Last Modified: %s"
inline constexpr unsigned kIdsDropUnreadable = 20090;
inline constexpr unsigned kIdsPasteTooLarge = 20092; // more than 64 MB or 100,000 nodes
inline constexpr unsigned kIdsEntryMissing = 20093;  // "%1 can not be added ...\n%2"
inline constexpr unsigned kIdsClipboardUnreadable = 20094;
inline constexpr unsigned kIdsCannotWrite = 20141;     // "%1 could not be saved.\n%2"
inline constexpr unsigned kIdsNotExported = 20142;     // "These pictures were not exported: ..."
inline constexpr unsigned kIdsNotPlainName = 20143;    // "its name is not a plain file name"
inline constexpr unsigned kIdsLinkInPlace = 20144;     // "a link to another file is in its place"
inline constexpr unsigned kIdsTooLargeForJpeg = 20145; // "a side is longer than 65535 pixels ..."
inline constexpr unsigned kIdsNotEncoded = 20146;      // "the picture could not be encoded"
inline constexpr unsigned kIdsSpecialInPlace = 20147;  // "a device, FIFO or socket is in its place"

// Find and Replace.
inline constexpr unsigned kIdsNoMatch = 20061;    // "No match found."
inline constexpr unsigned kIdsTextTab = 20062;    // "Text"
inline constexpr unsigned kIdsColorTab = 20063;   // "Color"
inline constexpr unsigned kIdsReplaceColor = 262; // "Select Replace Color"
inline constexpr unsigned kIdsFindColor = 263;    // "Select Find Color"

// The import of delimited files.
inline constexpr unsigned kIdsImportCaption = 209;     // "Import"
inline constexpr unsigned kIdsImportSeveral = 142;     // "Please select one node under which ..."
inline constexpr unsigned kIdsImportNone = 143;        // "Please select a single node ..."
inline constexpr unsigned kIdsPaletteExt = 158;        // ".qmp"
inline constexpr unsigned kIdsImportBrowseTitle = 170; // "Select the file you wish to import."
inline constexpr unsigned kIdsImportFileFilter = 171;  // "Text Files  (*.csv; *.txt; *.prn)|..."
inline constexpr unsigned kIdsNoColumn = 172;          // " "
inline constexpr unsigned kIdsColumn = 173;            // "Column %d: %s"
inline constexpr unsigned kIdsLinkError = 178;         // "Error while adding a link between ..."
inline constexpr unsigned kIdsStarted = 242;           // "Started importing data from %s\n"
inline constexpr unsigned kIdsImportError = 243;       // "Error while importing: %s\n"
inline constexpr unsigned kIdsSucceeded = 244; // "Successfully imported %d lines of data.\n"
inline constexpr unsigned kIdsCannotViewLog = 245;
inline constexpr unsigned kIdsNodeError = 246;      // "Error while adding the node %s [%s]: %s\n"
inline constexpr unsigned kIdsNotSuccessful = 247;  // "The import was not successful.\n"
inline constexpr unsigned kIdsEmptyFile = 249;      // "The import file is empty. ..."
inline constexpr unsigned kIdsViewLog = 250;        // "... Would you like to view the log? "
inline constexpr unsigned kIdsNoFileName = 256;     // "File name required."
inline constexpr unsigned kIdsImportProgress = 268; // "Importing data"
inline constexpr unsigned kIdsNoIcon = 287;         // "Cannot find the icon "%s".\n"
inline constexpr unsigned kIdsNoThumbnail = 288;    // "Cannot find the thumbnail "%s".\n"
inline constexpr unsigned kIdsCannotView = 292;     // "Cannot view the file."
inline constexpr unsigned kIdsWithWarnings = 304; // "Imported %d lines of data. Some warnings ..."
inline constexpr unsigned kIdsNoKeyColumns = 325; // "You must select the columns that ..."
inline constexpr unsigned kIdsNoLevel = 326;      // "You must specify at least one level."
inline constexpr unsigned kIdsBadBounds = 327;    // "The value for "Quantity 100" should be ..."
inline constexpr unsigned kIdsBadColor = 334;     // "An invalid color has been specified ..."

// Publishing.
inline constexpr unsigned kIdsPublishBrowseTitle = 231; // "Where do you want to publish ...?"
inline constexpr unsigned kIdsNoDirectory = 232;        // "Remote directory cannot be empty."
inline constexpr unsigned kIdsPublishCaption = 233;     // "Publish"
inline constexpr unsigned kIdsCopyingCaption = 234;     // "Copying files to the host."
inline constexpr unsigned kIdsConnecting = 235; // "Attempting to connect to the destination."
inline constexpr unsigned kIdsCreatingDirectory = 236; // "Creating remote directory %1"
inline constexpr unsigned kIdsCopying = 237;           // "Copying %1 to %2"
inline constexpr unsigned kIdsNoServer = 238;          // "The server must be specified."
inline constexpr unsigned kIdsHtmlSuffix = 240;        // ".html"
inline constexpr unsigned kIdsSampleTemplate = 241;    // "sample.html"
inline constexpr unsigned kIdsSaveBeforePublish = 267; // "You must save your Quillmap before ..."
inline constexpr unsigned kIdsFramesetTemplate = 330;  // "frameset.html"
inline constexpr unsigned kIdsNetmacTemplate = 331;    // "netmac.html"
inline constexpr unsigned kIdsReadme = 332;            // "readme.txt"
inline constexpr unsigned kIdsOverwrite = 20088; // "Some files already exist in this folder. ..."

// ---- undo labels: the Edit menu's Undo and Redo items, plain and for each kind of step

inline constexpr unsigned kIdsUndo = 116;    // "&Undo"
inline constexpr unsigned kIdsRedo = 117;    // "&Redo"
inline constexpr unsigned kIdsRedoKey = 155; // "\tCtrl+Y"
inline constexpr unsigned kIdsUndoKey = 156; // "\tCtrl+Z"

// The two strings a step shows, "&Undo X" and "&Redo X".
struct UndoLabels {
    unsigned undo;
    unsigned redo;
};

inline constexpr UndoLabels kUndoPlain{kIdsUndo, kIdsRedo};
inline constexpr UndoLabels kUndoChangeUrl{146, 147};
inline constexpr UndoLabels kUndoChangeNodeColor{159, 160};
inline constexpr UndoLabels kUndoChangeTextColor{161, 165};
inline constexpr UndoLabels kUndoChangeTooltip{162, 163};
inline constexpr UndoLabels kUndoChangeText{164, 167};
inline constexpr UndoLabels kUndoChangeLinkColor{166, 175};
inline constexpr UndoLabels kUndoChangeQuantity{168, 169};
inline constexpr UndoLabels kUndoChangeQuantityColor{176, 177};
inline constexpr UndoLabels kUndoImport{179, 180};
inline constexpr UndoLabels kUndoDeleteBranch{181, 182};
inline constexpr UndoLabels kUndoCut{183, 184};
inline constexpr UndoLabels kUndoPasteAsChild{185, 186};
inline constexpr UndoLabels kUndoAddChild{187, 188};
inline constexpr UndoLabels kUndoInsertSibling{189, 190};
inline constexpr UndoLabels kUndoInsertParent{191, 192};
inline constexpr UndoLabels kUndoDeleteOnlySelected{193, 194};
inline constexpr UndoLabels kUndoPasteAsSibling{197, 198};
inline constexpr UndoLabels kUndoPasteAsDuplicates{199, 200};
inline constexpr UndoLabels kUndoChangeCaptionText{203, 204};
inline constexpr UndoLabels kUndoChangeCaptionFont{205, 206};
inline constexpr UndoLabels kUndoChangeCaptionColor{207, 208};
inline constexpr UndoLabels kUndoChangeTextFont{213, 214};
inline constexpr UndoLabels kUndoChangeLayout{215, 216};
inline constexpr UndoLabels kUndoChangeStretchFactor{217, 218};
inline constexpr UndoLabels kUndoChangeThumbnailPosition{219, 220};
inline constexpr UndoLabels kUndoChangeTextLength{221, 222};
inline constexpr UndoLabels kUndoChangeHighlightColor{223, 224};
inline constexpr UndoLabels kUndoChangeBackgroundColor{225, 226};
inline constexpr UndoLabels kUndoChangeBaseUrl{227, 228};
inline constexpr UndoLabels kUndoChangeQuantityStyle{229, 230};
inline constexpr UndoLabels kUndoReplaceText{260, 261};
inline constexpr UndoLabels kUndoReplaceColor{264, 265};
inline constexpr UndoLabels kUndoMoveSibling{20068, 20069};
inline constexpr UndoLabels kUndoChangeIcon{20070, 20071};
inline constexpr UndoLabels kUndoChangeThumbnail{20072, 20073};
inline constexpr UndoLabels kUndoRemoveDuplicate{20077, 20078};
inline constexpr UndoLabels kUndoDrop{20082, 20083};

} // namespace qm::studio
