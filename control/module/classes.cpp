// SPDX-License-Identifier: MIT
#include "control/module/classes.h"

#include <array>

#include "arbrix/typelib.h"

namespace arbrix {

namespace {

// clang-format off
constexpr std::array<ClassRow, 17> kClasses{{
    {&CLSID_ArX, 1101, u"Arbrix2.ArX.1", u"Arbrix2.ArX", u"Corvane Arbrix Control 2.1", true, true},
    {&CLSID_ArGraph, 1102, u"Arbrix2.ArGraph.1", u"Arbrix2.ArGraph", u"ArGraph Class 2.1", true, true},
    {&CLSID_ArDataStandard, 1103, u"Arbrix2.ArDataStandard.1", u"Arbrix2.ArDataStandard", u"ArDataStandard Class 2.1", true, true},
    {&CLSID_ArPainterStandard, 1104, u"Arbrix2.ArPainterStandard.1", u"Arbrix2.ArPainterStandard", u"ArPainterStandard Class 2.1", true, true},
    {&CLSID_ArWalker, 1105, u"Arbrix2.ArWalker.1", u"Arbrix2.ArWalker", u"ArWalker Class 2.1", false, true},
    {&CLSID_ArMath, 1106, u"Arbrix2.ArMath.1", u"Arbrix2.ArMath", u"ArMath Class 2.1", false, true},
    {&CLSID_ArInputHandler, 1107, u"Arbrix2.ArInputHandler.1", u"Arbrix2.ArInputHandler", u"ArInputHandler Class 2.1", false, true},
    {&CLSID_ArGraphNodes, 1207, u"Arbrix2.ArGraphNodes.1", u"Arbrix2.ArGraphNodes", u"ArGraphNodes Class 2.1", true, true},
    {&CLSID_ArGraphLinks, 1206, u"Arbrix2.ArGraphLinks.1", u"Arbrix2.ArGraphLinks", u"ArGraphLinks Class 2.1", true, true},
    {&CLSID_ArSpotlightedNodes, 1209, u"Arbrix2.ArSpotlightedNodes.1", u"Arbrix2.ArSpotlightedNodes", u"ArSpotlightedNodes Class 2.1", true, true},
    {&CLSID_ArSelectedNodes, 1208, u"Arbrix2.ArSelectedNodes.1", u"Arbrix2.ArSelectedNodes", u"ArSelectedNodes Class 2.1", true, true},
    {&CLSID_ArSurrogateNodes, 1226, u"Arbrix2.ArSurrogateNodes.1", u"Arbrix2.ArSurrogateNodes", u"ArSurrogateNodes Class 2.1", true, true},
    {&CLSID_ArImages, 1108, u"Arbrix2.ArImages.1", u"Arbrix2.ArImages", u"ArImages Class 2.1", true, true},
    {&CLSID_ArDataObject, 1109, u"Arbrix2.ArDataObject.1", u"Arbrix2.ArDataObject", u"ArDataObject Class 2.1", true, true},
    {&CLSID_ArDataObjectFiles, 1110, u"Arbrix2.ArDataObjectFiles.1", u"Arbrix2.ArDataObjectFiles", u"ArDataObjectFiles Class 2.1", true, true},
    {&CLSID_ArPropGeneral, 1114, u"ArPropGeneral.ArPropGeneral.2", u"ArPropGeneral.ArPropGeneral2", u"ArPropGeneral Class 2.1", true, false},
    {&CLSID_ArPropStyle, 1124, u"ArPropStyle.ArPropStyle.1", u"ArPropStyle.ArPropStyle", u"ArPropStyle Class", true, false},
}};
// clang-format on

} // namespace

// The span views the constexpr table above, which has static storage, so the rows stay valid for
// the life of the module and a caller neither copies nor frees them. Row order is part of the
// result: the header promises registration order, so moving a row changes the order in which
// callers walk the classes.
std::span<const ClassRow> classTable() {
    return kClasses;
}

// Compares the GUIDs by value through the pointer in each row, so a caller's own copy of a CLSID
// matches as well. The first match wins: CLSID_ArMath passes five rows and stops at the sixth,
// script 1106. Keep one row per CLSID, since a second would not be reached.
const ClassRow* findClass(const CLSID& clsid) {
    for (const ClassRow& row : kClasses)
        if (*row.clsid == clsid)
            return &row;
    // A class outside the table is an ordinary answer, not a failure; defaultProgIdLookup turns
    // this null into "no ProgID".
    return nullptr;
}

} // namespace arbrix
