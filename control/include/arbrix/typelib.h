// SPDX-License-Identifier: MIT
// The control module's type library ARBRIXLib2: its identity, the class and interface
// identifiers, the id aliases and every enumeration with its values. The access module and the
// programs include this header alone.
#pragma once

#include "platform/com/types.h"

namespace arbrix {

using plat::com::guid;

// Library identity: version 1.1, locale 1033, help string "Arbrix 2.1 Type Library".
inline constexpr GUID LIBID_ARBRIXLib2 = guid("E21EE2E2-E606-11D2-814A-00C04F6D8726");
inline constexpr WORD kTypeLibMajor = 1;
inline constexpr WORD kTypeLibMinor = 1;
inline constexpr LCID kTypeLibLocale = 1033;

// Node and link ids: 1-based handles into the graph's tables, 0 for none. A tree node (one
// occurrence of a node under one parent) is named by the id of the link that leads to it.
using NodeId = LONG;
using LinkId = LONG;
using TreeNodeId = LinkId;
inline constexpr GUID kNodeIdAliasGuid = guid("A61D2890-0179-11D2-88DD-006008901CC6");
inline constexpr GUID kLinkIdAliasGuid = guid("A61D2891-0179-11D2-88DD-006008901CC6");

struct tagSIZEL {
    LONG cx = 0;
    LONG cy = 0;
};

// Classes, in the order of the module's class table.
inline constexpr CLSID CLSID_ArX = guid("E21EE2E3-E606-11D2-814A-00C04F6D8726");
inline constexpr CLSID CLSID_ArGraph = guid("4E9C3A44-E6F8-11D2-814B-00C04F6D8726");
inline constexpr CLSID CLSID_ArDataStandard = guid("4E9C3A41-E6F8-11D2-814B-00C04F6D8726");
inline constexpr CLSID CLSID_ArPainterStandard = guid("4E9C3A47-E6F8-11D2-814B-00C04F6D8726");
inline constexpr CLSID CLSID_ArWalker = guid("4E9C3A48-E6F8-11D2-814B-00C04F6D8726");
inline constexpr CLSID CLSID_ArMath = guid("4E9C3A46-E6F8-11D2-814B-00C04F6D8726");
inline constexpr CLSID CLSID_ArInputHandler = guid("4E9C3A45-E6F8-11D2-814B-00C04F6D8726");
inline constexpr CLSID CLSID_ArGraphNodes = guid("00635AE1-E708-11D2-814B-00C04F6D8726");
inline constexpr CLSID CLSID_ArGraphLinks = guid("00635AE2-E708-11D2-814B-00C04F6D8726");
inline constexpr CLSID CLSID_ArSpotlightedNodes = guid("00635AE3-E708-11D2-814B-00C04F6D8726");
inline constexpr CLSID CLSID_ArSelectedNodes = guid("00635AE4-E708-11D2-814B-00C04F6D8726");
inline constexpr CLSID CLSID_ArSurrogateNodes = guid("00635AE5-E708-11D2-814B-00C04F6D8726");
inline constexpr CLSID CLSID_ArImages = guid("592A4003-34B7-11D3-9EF4-00C04F6D87D4");
inline constexpr CLSID CLSID_ArDataObject = guid("00635AE6-E708-11D2-814B-00C04F6D8726");
inline constexpr CLSID CLSID_ArDataObjectFiles = guid("00635AE7-E708-11D2-814B-00C04F6D8726");
inline constexpr CLSID CLSID_ArPropGeneral = guid("D94E6ED6-E650-11D2-814A-00C04F6D8726");
inline constexpr CLSID CLSID_ArPropStyle = guid("422C776D-C790-11D2-8135-00C04F6D8726");

// The installation's class whose registration names the source of part of the module's error
// information and locates the installation folder. It is not one of the module's classes.
inline constexpr CLSID CLSID_ArInstallation = guid("A871F91F-52FA-11D1-AFDD-E4F6B4000000");

// Interfaces of the type library (kind in the comment).
inline constexpr IID IID_IArX = guid("E21EE2FE-E606-11D2-814A-00C04F6D8726");           // dual
inline constexpr IID IID_IArEvents = guid("CD26BDE1-E70A-11D2-814B-00C04F6D8726");      // events
inline constexpr IID IID_IArGraphEvents = guid("CD26BDE2-E70A-11D2-814B-00C04F6D8726"); // events
inline constexpr IID IID_IArAsynch = guid("CD26BDE3-E70A-11D2-814B-00C04F6D8726");      // custom
inline constexpr IID IID_IVBDataObjectFiles = guid("D94E6EE0-E650-11D2-814A-00C04F6D8726");  // dual
inline constexpr IID IID_IVBDataObject = guid("D94E6EE1-E650-11D2-814A-00C04F6D8726");       // dual
inline constexpr IID IID_IArGraphNodes = guid("D94E6EE2-E650-11D2-814A-00C04F6D8726");       // dual
inline constexpr IID IID_IArGraphLinks = guid("D94E6EE3-E650-11D2-814A-00C04F6D8726");       // dual
inline constexpr IID IID_IArImages = guid("D94E6EE4-E650-11D2-814A-00C04F6D8726");           // dual
inline constexpr IID IID_IArSelectedNodes = guid("D94E6EE5-E650-11D2-814A-00C04F6D8726");    // dual
inline constexpr IID IID_IArSpotlightedNodes = guid("D94E6EE6-E650-11D2-814A-00C04F6D8726"); // dual
inline constexpr IID IID_IArGraph = guid("D94E6EE7-E650-11D2-814A-00C04F6D8726");            // dual
inline constexpr IID IID_IArDataStandard = guid("D94E6EE8-E650-11D2-814A-00C04F6D8726");     // dual
inline constexpr IID IID_IArPainterStandard = guid("D94E6EE9-E650-11D2-814A-00C04F6D8726");  // dual
inline constexpr IID IID_IArWalker = guid("D94E6EEB-E650-11D2-814A-00C04F6D8726");         // custom
inline constexpr IID IID_IArMath = guid("D94E6EF9-E650-11D2-814A-00C04F6D8726");           // custom
inline constexpr IID IID_IArInputHandler = guid("D94E6EFA-E650-11D2-814A-00C04F6D8726");   // custom
inline constexpr IID IID_IArSurrogateNodes = guid("592A4001-34B7-11D3-9EF4-00C04F6D87D4"); // dual

// The graph's extended interface; not in the type library, queried from the graph object.
inline constexpr IID IID_IArGraph2 = guid("32E8EC3B-9BCC-497E-A168-3A44A9206876");

// Enumerations, in library order. All are 32-bit signed.
enum ArAppearanceConstants : LONG { arFlat = 0, ar3D = 1 };

enum ArBorderStyleConstants : LONG { arNone = 0, arFixedSingle = 1 };

enum ArMousePointerConstants : LONG {
    arDefault = 0,
    arArrow = 1,
    arCross = 2,
    arlBeam = 3,
    arIcon = 4,
    arSize = 5,
    arSizeNESW = 6,
    arSizeNS = 7,
    arSizeNWSE = 8,
    arSizeEW = 9,
    arUpArrow = 10,
    arHourglass = 11,
    arNoDrop = 12,
    arArrowHourglass = 13,
    arArrowQuestion = 14,
    arSizeAll = 15,
    arCustom = 99,
};

enum ArLayoutStyleConstants : LONG {
    arRadial = 0,
    arTop = 1,
    arLeft = 2,
    arRight = 3,
    arBottom = 4,
    arClientDefined = 5,
};

enum ArInteractions : LONG {
    arDragTree = 0,
    arDragAndDrop = 1,
    arStretchChange = 2,
    arSelection = 3,
    arExtendSelection = 4,
    arMoveToCenter = 5,
};

enum ArMouseEvents : LONG {
    arLeftClick = 0,
    arRightClick = 1,
    arDoubleClick = 2,
    arMouseMove = 3,
    arNoInteraction = 4,
};

enum ArLabelEditConstants : LONG { arManual = 0, arAutomatic = 1 };

enum ArLinkShapeConstants : LONG { arAlwaysCurves = 0, arAlwaysLines = 1, arLinesInMotion = 2 };

enum ArLinkStyleConstants : LONG { arSolid = 0, arDotted = 1 };

enum ArOLEDragConstants : LONG { arOleDragManual = 0, arOleDragAutomatic = 1 };

enum ArOLEDropConstants : LONG { arOleDropNone = 0, arOleDropManual = 1 };

enum ArStyleConstants : LONG {
    arTextOnly = 1025,
    arIconText = 1027,
    arPlusMinusText = 1029,
    arPlusMinusIconText = 1031,
    arLinksText = 1041,
    arLinksIconText = 1043,
    arLinksPlusMinusText = 1045,
    arLinksPlusMinusIconText = 1047,
    arLinksPlusMinusIconTextTinyNodes = 1559,
    arThumbnailsLinksPlusText = 1053,
    arQuantityLinksPlusText = 1077,
    arAll = 4095,
};

enum ArUIModeConstants : LONG { arWindowsMode = 0, arTesselMode = 1, arClientMode = 2 };

enum ArTextSizeModeConstants : LONG {
    arUpToMaxChars = 0,
    arExactlyNChars = 1,
    arFitToNodeArea = 2,
    arFitToThumbnail = 3,
};

enum ArNodeArrangementConstants : LONG { arHorizTop = 0, arHorizBottom = 1 };

enum ArQuantityStyleConstants : LONG { arThermometer = 0, arWafer = 1 };

enum ArTextToDisplayConstants : LONG { arDisplayText = 0, arDisplayText2 = 1 };

enum ArHitMasks : LONG {
    arHitNodeArea = 1,
    arHitText = 2,
    arHitIcon = 4,
    arHitThumbnail = 8,
    arHitPlusMinus = 16,
    arHitQuantity = 32,
    arHitSpotlight = 64,
    arHitSurrogateCue = 256,
};

// Each value is also the id of its message in the module's string table; the failure HRESULT is
// 0x80040000 plus the value (see control/module/errors.h).
enum ArErrorConstants : LONG {
    arTypeMismatch = 5,
    arBadIndex = 11,
    arOutofMemory = 14,
    arInvalidArg = 87,
    arInvalidFORMATETCstructure = 100,
    arObjectImproperlyInitialized = 8193,
    arInvalidNodeID = 8194,
    arInvalidLinkID = 8195,
    arLinkAlreadyExists = 8196,
    arMissingLink = 8197,
    arCantRemoveRootNode = 8198,
    arCantRemoveRootLink = 8199,
    arInvalidPrintDC = 8200,
    arInvalidPropertyValue = 8201,
    arLayoutstyleIsnotClientDefined = 8202,
    arCircularDependency = 8203,
    arXmlBadFormat = 8204,
    arNotNumeric = 8205,
    arFileNotFound = 8206,
    arNoTextData = 8207,
    arUnspecifiedNode = 8208,
    arCantUseRoot = 8209,
    arNodeAlreadyinCollection = 8210,
    arInvalidInteraction = 8211,
    arCantMoveRootLink = 8212,
    arUIModeIsNotClientMode = 8213,
    arInteractionAlreadyDefined = 8214,
    arSurrogateNodeIsAlwaysLeafNode = 8215,
    arUnicodeVersionNotUsed = 8216,
    arCyclicOrphanSubtreeNotAllowed = 8217,
    arNotImpl = 16385,
    arNoInterface = 16386,
    arFail = 16389,
};

enum ArOLEDragOverConstants : LONG { arEnter = 0, arLeave = 1, arOver = 2 };

enum ArOLEDropEffectConstants : LONG {
    arDropEffectNone = 0,
    arDropEffectCopy = 1,
    arDropEffectMove = 2,
};

enum ArMouseButtonMasks : LONG { arLeftButton = 1, arRightButton = 2, arMiddleButton = 16 };

enum ArShiftMasks : LONG { arShift = 4, arCtrl = 8, arAlt = 32 };

enum ArSpotlightMasks : LONG {
    arSpotlightedNode = 64,
    arSpotlightedChildren = 128,
    arSpotlightedPending = 256,
};

enum ArStyleMasks : LONG {
    arText = 1,
    arIcons = 2,
    arPlusMinus = 4,
    arThumbnails = 8,
    arLinks = 16,
    arQuantity = 32,
    arBackground = 64,
    arSpotlights = 128,
    arDuplication = 256,
    arTinyNodes = 512,
    arHighlighting = 1024,
    arSurrogateCue = 2048,
};

enum ArUseGlobalMasks : LONG {
    arUseGlobalFillColor = 1,
    arUseGlobalTextColor = 2,
    arUseGlobalQuantityColor = 4,
    arUseGlobalLinkColor = 8,
    arUseGlobalLinkStyle = 16,
    arUseGlobalLinkThickness = 32,
};

enum ArMiscConstants : LONG { arAllNodes = -1 };

enum arShowExternalURLMasks : LONG { arShowNew = 1, arShowEmbed = 2, arShowReplace = 4 };

enum arActuateSurrogateNodeMasks : LONG { arActuateManual = 16, arActuateAutomatic = 32 };

} // namespace arbrix
