// SPDX-License-Identifier: MIT
// IArEvents: the control's event interface ("Event interface for ArX"), the only source interface
// of its connection-point container. It is a dispinterface: a sink is any IDispatch, called with
// DISPATCH_METHOD and the arguments last to first. Some events are questions: the control passes
// its own variable by reference and reads back what the last sink left in it.
//
//   auto sink = plat::com::makeObject<plat::com::EventSink>(
//       arbrix::kArEventsTable, [&](const plat::com::DispEntry& e, auto args) {
//           if (e.dispid == arbrix::dispidEventBeforeLabelEdit)
//               *args[0]->plVal = 1; // no editing here
//           return S_OK;
//       });
//   // then Advise it on the control's connection point for IID_IArEvents
//
// A host that binds its own handlers by name finds the dispatch id and each argument's position
// through kArEventsTable (GetIDsOfNames or find()).
#pragma once

#include "arbrix/typelib.h"
#include "platform/com/dispatchtable.h"

namespace arbrix {

// Dispatch ids of IArEvents.
enum ArEventDispIds : DISPID {
    dispidEventAfterLabelEdit = 5,
    dispidEventAfterTransition = 6,
    dispidEventBeforeLabelEdit = 15,
    dispidEventClick = 18,
    dispidEventCollapse = 21,
    dispidEventDblClick = 29,
    dispidEventExpand = 32,
    dispidEventKeyDown = 60,
    dispidEventKeyPress = 61,
    dispidEventKeyUp = 62,
    dispidEventMouseDown = 82,
    dispidEventMouseMove = 83,
    dispidEventMouseUp = 84,
    dispidEventNodeClick = 87,
    dispidEventOLECompleteDrag = 90,
    dispidEventOLEDragDrop = 92,
    dispidEventOLEDragOver = 94,
    dispidEventOLEGiveFeedback = 96,
    dispidEventOLEStartDrag = 98,
    dispidEventProvideChildren = 108,
    dispidEventRemovingNode = 117,
    dispidEventStretchChanged = 176,
    dispidEventAfterStretched = 181,
    dispidEventNodeSelected = 182,
    dispidEventLoadSurrogateNode = 214,
    dispidEventDataLocatorChanged = 218,
    dispidEventNodeOrphaned = 219,
};

// The largest number of arguments an event carries (OLEDragOver).
inline constexpr int kMaxEventArgs = 7;

// The events in declaration order. Node and Parent are node ids (Parent: the node under which the
// node is shown in the view); Button is an ArMouseButtonMasks mask, Shift an ArShiftMasks mask,
// X and Y a position in the control window; Effect and AllowedEffect are
// ArOLEDropEffectConstants, State ArOLEDragOverConstants; Data is the control's data object,
// lent for the call only. Each entry's comment is the event's help text.
inline constexpr plat::com::DispEntry kArEventsEntries[] = {
    // "Fired after a label has been edited". The text is stored only if Cancel is still 0, and it
    // is what NewString holds then.
    plat::com::dispEvent(dispidEventAfterLabelEdit, u"AfterLabelEdit",
                         {VT_BYREF | VT_I4, VT_BYREF | VT_BSTR})
        .args(u"Cancel,NewString"),
    // "Fired after a view transition has taken place"
    plat::com::dispEvent(dispidEventAfterTransition, u"AfterTransition", {}),
    // "Fired after a stretch has been doned"
    plat::com::dispEvent(dispidEventAfterStretched, u"AfterStretched", {}),
    // "Fired before the user attempts to edit the text of the currently selected node"
    plat::com::dispEvent(dispidEventBeforeLabelEdit, u"BeforeLabelEdit", {VT_BYREF | VT_I4})
        .args(u"Cancel"),
    // "Fired as a result of a mouse click"
    plat::com::dispEvent(dispidEventClick, u"Click", {}),
    // "Fired after the specified node has been collapsed"
    plat::com::dispEvent(dispidEventCollapse, u"Collapse", {VT_I4, VT_I4}).args(u"Node,Parent"),
    // "Fired as a result of mouse double click"
    plat::com::dispEvent(dispidEventDblClick, u"DblClick", {}),
    // "Fired after the specified node has been expanded"
    plat::com::dispEvent(dispidEventExpand, u"Expand", {VT_I4, VT_I4}).args(u"Node,Parent"),
    // "Fired when the user presses a key"
    plat::com::dispEvent(dispidEventKeyDown, u"KeyDown", {VT_BYREF | VT_I4, VT_I4})
        .args(u"KeyCode,Shift"),
    // "Fired when the user presses and releases a key"
    plat::com::dispEvent(dispidEventKeyPress, u"KeyPress", {VT_BYREF | VT_I4}).args(u"KeyAscii"),
    // "Fired when the user releases a key"
    plat::com::dispEvent(dispidEventKeyUp, u"KeyUp", {VT_BYREF | VT_I4, VT_I4})
        .args(u"KeyCode,Shift"),
    // "Fired when the user presses a mouse button"
    plat::com::dispEvent(dispidEventMouseDown, u"MouseDown", {VT_I4, VT_I4, VT_I4, VT_I4})
        .args(u"Button,Shift,X,Y"),
    // "Fired when the user moves the mouse"
    plat::com::dispEvent(dispidEventMouseMove, u"MouseMove", {VT_I4, VT_I4, VT_I4, VT_I4})
        .args(u"Button,Shift,X,Y"),
    // "Fired when the user releases a mouse button"
    plat::com::dispEvent(dispidEventMouseUp, u"MouseUp", {VT_I4, VT_I4, VT_I4, VT_I4})
        .args(u"Button,Shift,X,Y"),
    // "Fired when the user clicks inside a node"
    plat::com::dispEvent(dispidEventNodeClick, u"NodeClick", {VT_I4, VT_I4}).args(u"Node,Parent"),
    // "Fired when the user selected a node"
    plat::com::dispEvent(dispidEventNodeSelected, u"NodeSelected", {VT_I4, VT_BOOL})
        .args(u"Node,bSelected"),
    // "This event is fired to the source component"
    plat::com::dispEvent(dispidEventOLECompleteDrag, u"OLECompleteDrag", {VT_I4}).args(u"Effect"),
    // "Fired when a source component is dropped onto a target component when the source
    // component determines that a drop can occur"
    plat::com::dispEvent(dispidEventOLEDragDrop, u"OLEDragDrop",
                         {VT_DISPATCH, VT_BYREF | VT_I4, VT_I4, VT_I4, VT_I4, VT_I4})
        .args(u"Data,Effect,Button,Shift,X,Y"),
    // "Fired when one component is dragged over another"
    plat::com::dispEvent(dispidEventOLEDragOver, u"OLEDragOver",
                         {VT_DISPATCH, VT_BYREF | VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4})
        .args(u"Data,Effect,Button,Shift,X,Y,State"),
    // "Fired after every OLEDragOver event"
    plat::com::dispEvent(dispidEventOLEGiveFeedback, u"OLEGiveFeedback",
                         {VT_I4, VT_BYREF | VT_BOOL})
        .args(u"Effect,DefaultCursors"),
    // "Fired when the OLEDrag method is called, or when a component initiates an OLE drag/drop
    // operation when the OLEDragMode property is set to automatic"
    plat::com::dispEvent(dispidEventOLEStartDrag, u"OLEStartDrag", {VT_DISPATCH, VT_BYREF | VT_I4})
        .args(u"Data,AllowedEffect"),
    // "Fired when the stretch factor changes"
    plat::com::dispEvent(dispidEventStretchChanged, u"StretchChanged", {VT_R8})
        .args(u"newStretchFactor"),
    // "Fired when a node is about to be removed due to data management"
    plat::com::dispEvent(dispidEventRemovingNode, u"RemovingNode", {VT_I4, VT_BYREF | VT_BOOL})
        .args(u"Node,Cancel"),
    // "Asks the client to load the children of the specified node"
    plat::com::dispEvent(dispidEventProvideChildren, u"ProvideChildren",
                         {VT_I4, VT_BYREF | VT_BOOL})
        .args(u"Node,ProvidedChildren"),
    // "Fired when a node is orphaned"
    plat::com::dispEvent(dispidEventNodeOrphaned, u"NodeOrphaned", {VT_I4}).args(u"Node"),
    // "Asks the client to load the surrogate node". ExternalFlags are the surrogate node's
    // arShowExternalURLMasks and arActuateSurrogateNodeMasks bits.
    plat::com::dispEvent(dispidEventLoadSurrogateNode, u"LoadSurrogateNode", {VT_I4, VT_I4})
        .args(u"Node,ExternalFlags"),
    // "Fired when the Data Locator changes"
    plat::com::dispEvent(dispidEventDataLocatorChanged, u"DataLocatorChanged", {}),
};
inline constexpr plat::com::DispatchTable kArEventsTable{IID_IArEvents, kArEventsEntries};

} // namespace arbrix
