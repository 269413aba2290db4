// SPDX-License-Identifier: MIT
// IArX: the control's default dual interface. Hosts drive the view through it (view state, hit
// tests, animations, selection, spotlights, printing, OLE drag and drop, the interaction table of
// the client UI mode) and reach the graph, the node data and the painter through its Graph, Data
// and Painter properties.
//
//   ComPtr<IArX> arx = control.as<IArX>();
//   NodeId node = 0;
//   Variant parent(LONG(0));
//   LONG flags = 0;
//   arx->HitTest(x, y, &node, &parent, &flags);   // node 0: nothing there
//   if (node)
//       arx->CenterNode(node, nullptr, parent);    // animates; returns when it is over
//
// Hosts that call by dispatch id find every member in kArXTable (the flags of HitTest are its
// [out, retval], as the hosts' wrapper expects). Coordinates are container units. A node is shown
// under one parent: members that take a Node take an optional Parent VARIANT, read as a number
// (missing or 0: the node's first parent). Errors carry IID_IArX and the module's message.
#pragma once

#include "arbrix/collections.h"
#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "arbrix/painter.h"
#include "arbrix/typelib.h"
#include "platform/com/dispatchtable.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/picture.h"
#include "platform/ole/font.h"

namespace arbrix {

// Dispatch ids of IArX: the library's ids, the stock ids for the standard properties, and ids of
// this library's own (250 and up) for the five members no host reaches by a fixed id.
enum ArXDispIds : DISPID {
    dispidArXAppearance = -520,
    dispidArXBackColor = -501,
    dispidArXBorderStyle = -504,
    dispidArXCaption = -518,
    dispidArXEnabled = -514,
    dispidArXFont = -512,
    dispidArXFillColor = -510,
    dispidArXForeColor = -513,
    dispidArXWindow = -515,
    dispidArXTabStop = -516,
    dispidArXMousePointer = -521,
    dispidArXMouseIcon = -522,
    dispidArXAboutBox = -552,
    dispidArXAnimateEdits = 7,
    dispidArXAnimateNodeToPoint = 8,
    dispidArXAnimationSpeed = 11,
    dispidArXData = 25,
    dispidArXDataGUID = 26,
    dispidArXDataHost = 27,
    dispidArXDataLocator = 28,
    dispidArXDropHighlight = 30,
    dispidArXEnsureVisible = 31,
    dispidArXExpanded = 33,
    dispidArXGetNodePosition = 42,
    dispidArXGetViewState = 45,
    dispidArXGraph = 46,
    dispidArXGraphGUID = 47,
    dispidArXGraphHost = 48,
    dispidArXHideSelection = 49,
    dispidArXHitTest = 52,
    dispidArXInputHandlerGUID = 55,
    dispidArXInputHandlerHost = 56,
    dispidArXLabelEdit = 63,
    dispidArXLayoutFirstToLast = 68,
    dispidArXLayoutFraction = 69,
    dispidArXLayoutOrientation = 70,
    dispidArXLayoutStyle = 71,
    dispidArXLinkShape = 73,
    dispidArXLinkStyle = 74,
    dispidArXMathGUID = 79,
    dispidArXMathHost = 80,
    dispidArXOLEDrag = 91,
    dispidArXOLEDragMode = 93,
    dispidArXOLEDropMode = 95,
    dispidArXPainter = 99,
    dispidArXPainterGUID = 100,
    dispidArXPathSeparator = 103,
    dispidArXPrintView = 107,
    dispidArXRefresh = 110,
    dispidArXSelected = 120,
    dispidArXSelectedItem = 122,
    dispidArXSelectedNodes = 123,
    dispidArXSetViewState = 124,
    dispidArXSpotlighted = 133,
    dispidArXSpotlightedNodes = 134,
    dispidArXStyle = 136,
    dispidArXToolTips = 142,
    dispidArXQuantityColor = 146,
    dispidArXWalkerGUID = 148,
    dispidArXWalkerHost = 149,
    dispidArXUIMode = 154,
    dispidArXCenterNode = 158,
    dispidArXTextSizeMode = 161,
    dispidArXStretchFactor = 165,
    dispidArXInteractionClearAll = 174,
    dispidArXInteractionAdd = 175,
    dispidArXSurrogateNodes = 213,
    dispidArXStartLabelEdit = 135,
    dispidArXAnimatePointToPoint = 9,
    dispidArXCenterPoint = 159,
    dispidArXMoveToCenter = 253,
    dispidArXStretchDrag = 177,
    dispidArXSetInMotion = 183,
    dispidArXAnimateRelayout = 10,
    dispidArXGetViewStateVariant = 187,
    dispidArXHitTestVariant = 184,
    dispidArXGetNearestNode = 41,
    dispidArXGetNodePositionVariant = 185,
    dispidArXGetNodeArea = 43,
    dispidArXGetNodeAreaVariant = 186,
    dispidArXVisibleNode = 145,
    dispidArXFullPath = 39,
    dispidArXShowDuplicateNodes = 265,
    dispidArXToggleSelection = 266,
    dispidArXClearSelection = 267,
    dispidArXDoProperties = 153,
    dispidArXReinitializeComponents = 269,
};

// Every member returns an HRESULT. Failures of the graph (invalid node 8194, no link 8197) and of
// the walker pass through unchanged; the control's own codes are named per member. NSteps is an
// optional in/out VARIANT: missing or 0 asks for the control's own frame count (about half a
// second at AnimationSpeed 1), a negative count fails with 87, and the count played is written
// back in the VARIANT's numeric type (16389 when it cannot take a number).
struct IArX : IDispatch {
    QM_INTERFACE(IDispatch, "E21EE2FE-E606-11D2-814A-00C04F6D8726");

    // ---- Drawing
    // Commits pending edits and redraws the view now when Force is true, else marks it stale.
    virtual HRESULT Refresh(const plat::com::Variant& Force) = 0;

    // ---- Label editing
    // Opens the label editor over the node's text. 8208 without a node.
    virtual HRESULT StartLabelEdit(const plat::com::Variant& Node,
                                   const plat::com::Variant& Parent) = 0;

    // ---- Animations (each fires AfterTransition when it ends)
    // Plays the structural edits made since the last commit.
    virtual HRESULT AnimateEdits(plat::com::Variant* NSteps) = 0;
    // Moves the view until the node stands at (X, Y); a non-zero Stretch becomes the current one.
    virtual HRESULT AnimateNodeToPoint(NodeId Node, float X, float Y,
                                       const plat::com::Variant& Stretch,
                                       plat::com::Variant* NSteps,
                                       const plat::com::Variant& Parent) = 0;
    // Moves the view so that the point under (X1, Y1) comes to (X2, Y2).
    virtual HRESULT AnimatePointToPoint(float X1, float Y1, float X2, float Y2,
                                        const plat::com::Variant& Stretch,
                                        plat::com::Variant* NSteps) = 0;
    // Brings the node to the centre of the view.
    virtual HRESULT CenterNode(NodeId Node, plat::com::Variant* NSteps,
                               const plat::com::Variant& Parent) = 0;
    // Brings the point (X, Y) to the centre of the view.
    virtual HRESULT CenterPoint(float X, float Y, plat::com::Variant* NSteps) = 0;
    // Centres the node (Node 0: the point) unless it is centred already, then highlights the
    // node under (X, Y) with its duplicates.
    virtual HRESULT MoveToCenter(NodeId Node, LONG X, LONG Y, const plat::com::Variant& Parent) = 0;
    // Sets the stretch from a drag from (PX, PY) to (X, Y), held within 0.05 to 20; no frames.
    virtual HRESULT StretchDrag(float X, float Y, float PX, float PY) = 0;
    // Declares the host's motion: while true, animations leave the view in motion.
    virtual HRESULT SetInMotion(VARIANT_BOOL InMotion) = 0;
    // Accepted and ignored.
    virtual HRESULT AnimateRelayout(LONG Style, double LayoutOrientation, double AngleWidth,
                                    plat::com::Variant* NSteps) = 0;

    // ---- View state, hit tests and node geometry
    // The node at the view's anchor point, that point and the current stretch.
    virtual HRESULT GetViewState(NodeId* Node, float* X, float* Y, double* Stretch,
                                 plat::com::Variant* Parent) = 0;
    virtual HRESULT GetViewStateVariant(plat::com::Variant* Node, plat::com::Variant* X,
                                        plat::com::Variant* Y, plat::com::Variant* Stretch,
                                        plat::com::Variant* Parent) = 0;
    // Puts the node at (X, Y) without animation; Stretch 0 keeps the current one, a negative one
    // fails with 87. The view is not redrawn until Refresh.
    virtual HRESULT SetViewState(NodeId Node, float X, float Y, double Stretch,
                                 const plat::com::Variant& Parent) = 0;
    // Node 0 in: the node under (X, Y) and its parent are written (0 over empty space). HitFlags:
    // the ArHitMasks of the part of the node under the point.
    virtual HRESULT HitTest(float X, float Y, NodeId* Node, plat::com::Variant* Parent,
                            LONG* HitFlags) = 0;
    virtual HRESULT HitTestVariant(float X, float Y, plat::com::Variant* Node,
                                   plat::com::Variant* Parent, LONG* HitFlags) = 0;
    // The drawn node nearest to (X, Y).
    virtual HRESULT GetNearestNode(float X, float Y, plat::com::Variant* Parent, NodeId* Node) = 0;
    // Visible: VARIANT_TRUE when the node was drawn in the last pass.
    virtual HRESULT GetNodePosition(NodeId Node, float* X, float* Y, VARIANT_BOOL* Visible,
                                    const plat::com::Variant& Parent) = 0;
    virtual HRESULT GetNodePositionVariant(NodeId Node, plat::com::Variant* X,
                                           plat::com::Variant* Y, VARIANT_BOOL* Visible,
                                           const plat::com::Variant& Parent) = 0;
    // The rectangle the node may use.
    virtual HRESULT GetNodeArea(NodeId Node, float* X, float* Y, float* W, float* H,
                                const plat::com::Variant& Parent) = 0;
    virtual HRESULT GetNodeAreaVariant(NodeId Node, plat::com::Variant* X, plat::com::Variant* Y,
                                       plat::com::Variant* W, plat::com::Variant* H,
                                       const plat::com::Variant& Parent) = 0;
    // Expands the node's path; when it is still not visible it is drawn at the centre and
    // ChangedView is VARIANT_TRUE.
    virtual HRESULT EnsureVisible(NodeId Node, const plat::com::Variant& Parent,
                                  VARIANT_BOOL* ChangedView) = 0;
    // Putting expands or collapses; 8203 on a graph cycle. Expand and Collapse are fired only
    // for the values VARIANT_TRUE and 0.
    virtual HRESULT get_Expanded(NodeId Node, const plat::com::Variant& Parent,
                                 VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_Expanded(NodeId Node, const plat::com::Variant& Parent,
                                 VARIANT_BOOL Value) = 0;
    virtual HRESULT get_VisibleNode(NodeId Node, const plat::com::Variant& Parent,
                                    VARIANT_BOOL* Value) = 0;
    // The texts from the root down to the node joined by PathSeparator; "" on a cycle of first
    // parents. The caller owns the string.
    virtual HRESULT get_FullPath(NodeId Node, plat::com::Bstr* Value) = 0;
    // Shows or hides the marks on the node's other occurrences.
    virtual HRESULT ShowDuplicateNodes(NodeId Node, VARIANT_BOOL Show,
                                       const plat::com::Variant& Parent) = 0;
    // The highlighted node (0: none) and its parent, written into Parent.
    virtual HRESULT get_DropHighlight(plat::com::Variant* Parent, NodeId* Node) = 0;
    virtual HRESULT put_DropHighlight(plat::com::Variant* Parent, NodeId Node) = 0;

    // ---- Selection and spotlights
    // Putting clears the selection first, so a node put selected is the only one selected.
    virtual HRESULT get_Selected(NodeId Node, VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_Selected(NodeId Node, VARIANT_BOOL Value) = 0;
    virtual HRESULT get_SelectedItem(NodeId* Node) = 0;
    virtual HRESULT put_SelectedItem(NodeId Node) = 0;
    // The caller owns the reference.
    virtual HRESULT get_SelectedNodes(IArSelectedNodes** Nodes) = 0;
    virtual HRESULT ToggleSelection(NodeId Node) = 0;
    // Fires NodeSelected(arAllNodes, FALSE) only when something was selected.
    virtual HRESULT ClearSelection() = 0;
    // ArSpotlightMasks of the node.
    virtual HRESULT get_Spotlighted(NodeId Node, LONG* Flags) = 0;
    virtual HRESULT put_Spotlighted(NodeId Node, LONG Flags) = 0;
    virtual HRESULT get_SpotlightedNodes(IArSpotlightedNodes** Nodes) = 0;
    virtual HRESULT get_SurrogateNodes(IArSurrogateNodes** Nodes) = 0;

    // ---- Interactions of the client UI mode (8213 in any other mode)
    virtual HRESULT InteractionClearAll() = 0;
    // ArInteractions, ArMouseEvents and a key-state mask; 8211 for a refused combination, 8214
    // when the gesture has an action already.
    virtual HRESULT InteractionAdd(LONG Action, LONG TriggerEvent, LONG KeyState) = 0;

    // ---- Printing, OLE drag and drop, dialogs
    // Prints the current view onto a printer device context; all four of X, Y, W, H 0 or
    // missing: the whole page. 8200 for a device that is not a printer.
    virtual HRESULT PrintView(HDC hDC, const plat::com::Variant& X, const plat::com::Variant& Y,
                              const plat::com::Variant& W, const plat::com::Variant& H) = 0;
    // Starts an OLE drag with the control as its source; returns when it has ended.
    virtual HRESULT OLEDrag() = 0;
    virtual HRESULT DoProperties() = 0;
    virtual HRESULT AboutBox() = 0;
    // Always FALSE.
    virtual HRESULT ReinitializeComponents(VARIANT_BOOL* Reinitialized) = 0;

    // ---- Properties. Gets never fail unless stated; a refused put keeps the old value.
    // ArAppearanceConstants.
    virtual HRESULT get_Appearance(LONG* Value) = 0;
    virtual HRESULT put_Appearance(LONG Value) = 0;
    // Colours read back as palette-relative RGB (0x02BBGGRR).
    virtual HRESULT get_BackColor(OLE_COLOR* Value) = 0;
    virtual HRESULT put_BackColor(OLE_COLOR Value) = 0;
    virtual HRESULT get_ForeColor(OLE_COLOR* Value) = 0;
    virtual HRESULT put_ForeColor(OLE_COLOR Value) = 0;
    virtual HRESULT get_FillColor(OLE_COLOR* Value) = 0;
    virtual HRESULT put_FillColor(OLE_COLOR Value) = 0;
    virtual HRESULT get_QuantityColor(OLE_COLOR* Value) = 0;
    virtual HRESULT put_QuantityColor(OLE_COLOR Value) = 0;
    // ArBorderStyleConstants.
    virtual HRESULT get_BorderStyle(LONG* Value) = 0;
    virtual HRESULT put_BorderStyle(LONG Value) = 0;
    // The caller owns the string; a null caption shows the painter's own.
    virtual HRESULT get_Caption(plat::com::Bstr* Value) = 0;
    virtual HRESULT put_Caption(const plat::com::Bstr& Value) = 0;
    // While false the control ignores mouse and keys and refuses drops.
    virtual HRESULT get_Enabled(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_Enabled(VARIANT_BOOL Value) = 0;
    // The get hands out a reference the caller owns; putref keeps a clone, put the font itself.
    virtual HRESULT get_Font(IFontDisp** Value) = 0;
    virtual HRESULT putref_Font(IFontDisp* Value) = 0;
    virtual HRESULT put_Font(IFontDisp* Value) = 0;
    // The control window's handle.
    virtual HRESULT get_Window(ULONGLONG* Value) = 0;
    // Only an icon picture is taken; anything else answers S_FALSE and changes nothing.
    virtual HRESULT get_MouseIcon(IPictureDisp** Value) = 0;
    virtual HRESULT putref_MouseIcon(IPictureDisp* Value) = 0;
    // ArMousePointerConstants; arCustom shows MouseIcon.
    virtual HRESULT get_MousePointer(LONG* Value) = 0;
    virtual HRESULT put_MousePointer(LONG Value) = 0;
    virtual HRESULT get_TabStop(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_TabStop(VARIANT_BOOL Value) = 0;
    // Greater than 0, else 8201.
    virtual HRESULT get_AnimationSpeed(double* Value) = 0;
    virtual HRESULT put_AnimationSpeed(double Value) = 0;
    // The node data; 8193 without one. The caller owns the reference.
    virtual HRESULT get_Data(IArDataStandard** Value) = 0;
    // Putting reads the data file; its failure is returned and nothing is stored.
    virtual HRESULT get_DataLocator(plat::com::Bstr* Value) = 0;
    virtual HRESULT put_DataLocator(const plat::com::Bstr& Value) = 0;
    // The graph; 8193 without one. Putref replaces the graph with the given object's.
    virtual HRESULT get_Graph(IArGraph** Value) = 0;
    virtual HRESULT putref_Graph(IDispatch* Value) = 0;
    virtual HRESULT get_HideSelection(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_HideSelection(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_LayoutFirstToLast(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_LayoutFirstToLast(VARIANT_BOOL Value) = 0;
    // 0 to 1 in arClientDefined (else 8201); a fixed style takes only its own value (else 8202).
    virtual HRESULT get_LayoutFraction(double* Value) = 0;
    virtual HRESULT put_LayoutFraction(double Value) = 0;
    // Degrees; a fixed style takes only its own orientation (else 8202).
    virtual HRESULT get_LayoutOrientation(double* Value) = 0;
    virtual HRESULT put_LayoutOrientation(double Value) = 0;
    // ArLayoutStyleConstants; anything else fails with 8201.
    virtual HRESULT get_LayoutStyle(LONG* Value) = 0;
    virtual HRESULT put_LayoutStyle(LONG Value) = 0;
    // ArLabelEditConstants.
    virtual HRESULT get_LabelEdit(LONG* Value) = 0;
    virtual HRESULT put_LabelEdit(LONG Value) = 0;
    // ArLinkShapeConstants, ArLinkStyleConstants, ArStyleMasks bits.
    virtual HRESULT get_LinkShape(LONG* Value) = 0;
    virtual HRESULT put_LinkShape(LONG Value) = 0;
    virtual HRESULT get_LinkStyle(LONG* Value) = 0;
    virtual HRESULT put_LinkStyle(LONG Value) = 0;
    virtual HRESULT get_Style(LONG* Value) = 0;
    virtual HRESULT put_Style(LONG Value) = 0;
    // ArOLEDragConstants, ArOLEDropConstants.
    virtual HRESULT get_OLEDragMode(LONG* Value) = 0;
    virtual HRESULT put_OLEDragMode(LONG Value) = 0;
    virtual HRESULT get_OLEDropMode(LONG* Value) = 0;
    virtual HRESULT put_OLEDropMode(LONG Value) = 0;
    // The painter. The caller owns the reference.
    virtual HRESULT get_Painter(IArPainterStandard** Value) = 0;
    virtual HRESULT get_PathSeparator(plat::com::Bstr* Value) = 0;
    virtual HRESULT put_PathSeparator(const plat::com::Bstr& Value) = 0;
    // Greater than 0, else 8201; a change fires StretchChanged.
    virtual HRESULT get_StretchFactor(double* Value) = 0;
    virtual HRESULT put_StretchFactor(double Value) = 0;
    virtual HRESULT get_ToolTips(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_ToolTips(VARIANT_BOOL Value) = 0;
    // ArUIModeConstants. Putting empties the client mode's interaction table.
    virtual HRESULT get_UIMode(LONG* Value) = 0;
    virtual HRESULT put_UIMode(LONG Value) = 0;
    // ArTextSizeModeConstants.
    virtual HRESULT get_TextSizeMode(LONG* Value) = 0;
    virtual HRESULT put_TextSizeMode(LONG Value) = 0;
    // Class identifiers of the components for their next assembly; a string that is not one
    // fails with the parse error and changes nothing.
    virtual HRESULT get_DataGUID(plat::com::Bstr* Value) = 0;
    virtual HRESULT put_DataGUID(const plat::com::Bstr& Value) = 0;
    virtual HRESULT get_GraphGUID(plat::com::Bstr* Value) = 0;
    virtual HRESULT put_GraphGUID(const plat::com::Bstr& Value) = 0;
    virtual HRESULT get_InputHandlerGUID(plat::com::Bstr* Value) = 0;
    virtual HRESULT put_InputHandlerGUID(const plat::com::Bstr& Value) = 0;
    virtual HRESULT get_MathGUID(plat::com::Bstr* Value) = 0;
    virtual HRESULT put_MathGUID(const plat::com::Bstr& Value) = 0;
    virtual HRESULT get_PainterGUID(plat::com::Bstr* Value) = 0;
    virtual HRESULT put_PainterGUID(const plat::com::Bstr& Value) = 0;
    virtual HRESULT get_WalkerGUID(plat::com::Bstr* Value) = 0;
    virtual HRESULT put_WalkerGUID(const plat::com::Bstr& Value) = 0;
    // Stored and persisted only.
    virtual HRESULT get_DataHost(plat::com::Bstr* Value) = 0;
    virtual HRESULT put_DataHost(const plat::com::Bstr& Value) = 0;
    virtual HRESULT get_GraphHost(plat::com::Bstr* Value) = 0;
    virtual HRESULT put_GraphHost(const plat::com::Bstr& Value) = 0;
    virtual HRESULT get_InputHandlerHost(plat::com::Bstr* Value) = 0;
    virtual HRESULT put_InputHandlerHost(const plat::com::Bstr& Value) = 0;
    virtual HRESULT get_MathHost(plat::com::Bstr* Value) = 0;
    virtual HRESULT put_MathHost(const plat::com::Bstr& Value) = 0;
    virtual HRESULT get_WalkerHost(plat::com::Bstr* Value) = 0;
    virtual HRESULT put_WalkerHost(const plat::com::Bstr& Value) = 0;
};

namespace internal {
using ArXB = plat::com::DispBuilder<IArX>;
} // namespace internal

// clang-format off
inline constexpr plat::com::DispEntry kArXEntries[] = {
    internal::ArXB::method<&IArX::Refresh>(dispidArXRefresh, u"Refresh").optionalFrom(0).args(u"Force"),
    internal::ArXB::method<&IArX::StartLabelEdit>(dispidArXStartLabelEdit, u"StartLabelEdit").optionalFrom(1).args(u"Node,Parent"),
    internal::ArXB::method<&IArX::AnimateEdits>(dispidArXAnimateEdits, u"AnimateEdits").optionalFrom(0).args(u"NSteps"),
    internal::ArXB::method<&IArX::AnimateNodeToPoint>(dispidArXAnimateNodeToPoint, u"AnimateNodeToPoint").optionalFrom(3).args(u"Node,X,Y,Stretch,NSteps,Parent"),
    internal::ArXB::method<&IArX::AnimatePointToPoint>(dispidArXAnimatePointToPoint, u"AnimatePointToPoint").optionalFrom(4).args(u"X1,Y1,X2,Y2,Stretch,NSteps"),
    internal::ArXB::method<&IArX::CenterNode>(dispidArXCenterNode, u"CenterNode").optionalFrom(1).args(u"Node,NSteps,Parent"),
    internal::ArXB::method<&IArX::CenterPoint>(dispidArXCenterPoint, u"CenterPoint").optionalFrom(2).args(u"X,Y,NSteps"),
    internal::ArXB::method<&IArX::MoveToCenter>(dispidArXMoveToCenter, u"MoveToCenter").optionalFrom(3).args(u"Node,X,Y,Parent"),
    internal::ArXB::method<&IArX::StretchDrag>(dispidArXStretchDrag, u"StretchDrag").args(u"X,Y,PX,PY"),
    internal::ArXB::method<&IArX::SetInMotion>(dispidArXSetInMotion, u"SetInMotion").args(u"InMotion"),
    internal::ArXB::method<&IArX::AnimateRelayout>(dispidArXAnimateRelayout, u"AnimateRelayout").optionalFrom(3).args(u"Style,LayoutOrientation,AngleWidth,NSteps"),
    internal::ArXB::method<&IArX::GetViewState>(dispidArXGetViewState, u"GetViewState").args(u"Node,X,Y,Stretch,Parent"),
    internal::ArXB::method<&IArX::GetViewStateVariant>(dispidArXGetViewStateVariant, u"GetViewStateVariant").args(u"Node,X,Y,Stretch,Parent"),
    internal::ArXB::method<&IArX::SetViewState>(dispidArXSetViewState, u"SetViewState").optionalFrom(4).args(u"Node,X,Y,Stretch,Parent"),
    internal::ArXB::method<&IArX::HitTest>(dispidArXHitTest, u"HitTest").withRetval().args(u"X,Y,Node,Parent"),
    internal::ArXB::method<&IArX::HitTestVariant>(dispidArXHitTestVariant, u"HitTestVariant").withRetval().optionalFrom(3).args(u"X,Y,Node,Parent"),
    internal::ArXB::method<&IArX::GetNearestNode>(dispidArXGetNearestNode, u"GetNearestNode").withRetval().args(u"X,Y,Parent,Node"),
    internal::ArXB::method<&IArX::GetNodePosition>(dispidArXGetNodePosition, u"GetNodePosition").optionalFrom(4).args(u"Node,X,Y,Visible,Parent"),
    internal::ArXB::method<&IArX::GetNodePositionVariant>(dispidArXGetNodePositionVariant, u"GetNodePositionVariant").optionalFrom(4).args(u"Node,X,Y,Visible,Parent"),
    internal::ArXB::method<&IArX::GetNodeArea>(dispidArXGetNodeArea, u"GetNodeArea").optionalFrom(5).args(u"Node,X,Y,W,H,Parent"),
    internal::ArXB::method<&IArX::GetNodeAreaVariant>(dispidArXGetNodeAreaVariant, u"GetNodeAreaVariant").optionalFrom(5).args(u"Node,X,Y,W,H,Parent"),
    internal::ArXB::method<&IArX::EnsureVisible>(dispidArXEnsureVisible, u"EnsureVisible").withRetval().optionalFrom(1).args(u"Node,Parent"),
    internal::ArXB::get<&IArX::get_Expanded>(dispidArXExpanded, u"Expanded").optionalFrom(1).args(u"Node,Parent"),
    internal::ArXB::put<&IArX::put_Expanded>(dispidArXExpanded, u"Expanded").optionalFrom(1).args(u"Node,Parent"),
    internal::ArXB::get<&IArX::get_VisibleNode>(dispidArXVisibleNode, u"VisibleNode").optionalFrom(1).args(u"Node,Parent"),
    internal::ArXB::get<&IArX::get_FullPath>(dispidArXFullPath, u"FullPath").args(u"Node"),
    internal::ArXB::method<&IArX::ShowDuplicateNodes>(dispidArXShowDuplicateNodes, u"ShowDuplicateNodes").optionalFrom(2).args(u"Node,Show,Parent"),
    internal::ArXB::get<&IArX::get_DropHighlight>(dispidArXDropHighlight, u"DropHighlight").args(u"Parent"),
    internal::ArXB::put<&IArX::put_DropHighlight>(dispidArXDropHighlight, u"DropHighlight").args(u"Parent"),
    internal::ArXB::get<&IArX::get_Selected>(dispidArXSelected, u"Selected").args(u"Node"),
    internal::ArXB::put<&IArX::put_Selected>(dispidArXSelected, u"Selected").args(u"Node"),
    internal::ArXB::get<&IArX::get_SelectedItem>(dispidArXSelectedItem, u"SelectedItem"),
    internal::ArXB::put<&IArX::put_SelectedItem>(dispidArXSelectedItem, u"SelectedItem"),
    internal::ArXB::get<&IArX::get_SelectedNodes>(dispidArXSelectedNodes, u"SelectedNodes"),
    internal::ArXB::method<&IArX::ToggleSelection>(dispidArXToggleSelection, u"ToggleSelection").args(u"Node"),
    internal::ArXB::method<&IArX::ClearSelection>(dispidArXClearSelection, u"ClearSelection"),
    internal::ArXB::get<&IArX::get_Spotlighted>(dispidArXSpotlighted, u"Spotlighted").args(u"Node"),
    internal::ArXB::put<&IArX::put_Spotlighted>(dispidArXSpotlighted, u"Spotlighted").args(u"Node"),
    internal::ArXB::get<&IArX::get_SpotlightedNodes>(dispidArXSpotlightedNodes, u"SpotlightedNodes"),
    internal::ArXB::get<&IArX::get_SurrogateNodes>(dispidArXSurrogateNodes, u"SurrogateNodes"),
    internal::ArXB::method<&IArX::InteractionClearAll>(dispidArXInteractionClearAll, u"InteractionClearAll"),
    internal::ArXB::method<&IArX::InteractionAdd>(dispidArXInteractionAdd, u"InteractionAdd").args(u"action,triggerEvent,keystate"),
    internal::ArXB::method<&IArX::PrintView>(dispidArXPrintView, u"PrintView").optionalFrom(1).args(u"hDC,X,Y,W,H"),
    internal::ArXB::method<&IArX::OLEDrag>(dispidArXOLEDrag, u"OLEDrag"),
    internal::ArXB::method<&IArX::DoProperties>(dispidArXDoProperties, u"DoProperties"),
    internal::ArXB::method<&IArX::AboutBox>(dispidArXAboutBox, u"AboutBox"),
    internal::ArXB::method<&IArX::ReinitializeComponents>(dispidArXReinitializeComponents, u"ReinitializeComponents").args(u"Reinitialized"),
    internal::ArXB::get<&IArX::get_Appearance>(dispidArXAppearance, u"Appearance"),
    internal::ArXB::put<&IArX::put_Appearance>(dispidArXAppearance, u"Appearance"),
    internal::ArXB::get<&IArX::get_BackColor>(dispidArXBackColor, u"BackColor"),
    internal::ArXB::put<&IArX::put_BackColor>(dispidArXBackColor, u"BackColor"),
    internal::ArXB::get<&IArX::get_ForeColor>(dispidArXForeColor, u"ForeColor"),
    internal::ArXB::put<&IArX::put_ForeColor>(dispidArXForeColor, u"ForeColor"),
    internal::ArXB::get<&IArX::get_FillColor>(dispidArXFillColor, u"FillColor"),
    internal::ArXB::put<&IArX::put_FillColor>(dispidArXFillColor, u"FillColor"),
    internal::ArXB::get<&IArX::get_QuantityColor>(dispidArXQuantityColor, u"QuantityColor"),
    internal::ArXB::put<&IArX::put_QuantityColor>(dispidArXQuantityColor, u"QuantityColor"),
    internal::ArXB::get<&IArX::get_BorderStyle>(dispidArXBorderStyle, u"BorderStyle"),
    internal::ArXB::put<&IArX::put_BorderStyle>(dispidArXBorderStyle, u"BorderStyle"),
    internal::ArXB::get<&IArX::get_Caption>(dispidArXCaption, u"Caption"),
    internal::ArXB::put<&IArX::put_Caption>(dispidArXCaption, u"Caption"),
    internal::ArXB::get<&IArX::get_Enabled>(dispidArXEnabled, u"Enabled"),
    internal::ArXB::put<&IArX::put_Enabled>(dispidArXEnabled, u"Enabled"),
    internal::ArXB::get<&IArX::get_Font>(dispidArXFont, u"Font"),
    internal::ArXB::putref<&IArX::putref_Font>(dispidArXFont, u"Font"),
    internal::ArXB::put<&IArX::put_Font>(dispidArXFont, u"Font"),
    internal::ArXB::get<&IArX::get_Window>(dispidArXWindow, u"Window"),
    internal::ArXB::get<&IArX::get_MouseIcon>(dispidArXMouseIcon, u"MouseIcon"),
    internal::ArXB::putref<&IArX::putref_MouseIcon>(dispidArXMouseIcon, u"MouseIcon"),
    internal::ArXB::get<&IArX::get_MousePointer>(dispidArXMousePointer, u"MousePointer"),
    internal::ArXB::put<&IArX::put_MousePointer>(dispidArXMousePointer, u"MousePointer"),
    internal::ArXB::get<&IArX::get_TabStop>(dispidArXTabStop, u"TabStop"),
    internal::ArXB::put<&IArX::put_TabStop>(dispidArXTabStop, u"TabStop"),
    internal::ArXB::get<&IArX::get_AnimationSpeed>(dispidArXAnimationSpeed, u"AnimationSpeed"),
    internal::ArXB::put<&IArX::put_AnimationSpeed>(dispidArXAnimationSpeed, u"AnimationSpeed"),
    internal::ArXB::get<&IArX::get_Data>(dispidArXData, u"Data"),
    internal::ArXB::get<&IArX::get_DataLocator>(dispidArXDataLocator, u"DataLocator"),
    internal::ArXB::put<&IArX::put_DataLocator>(dispidArXDataLocator, u"DataLocator"),
    internal::ArXB::get<&IArX::get_Graph>(dispidArXGraph, u"Graph"),
    internal::ArXB::putref<&IArX::putref_Graph>(dispidArXGraph, u"Graph"),
    internal::ArXB::get<&IArX::get_HideSelection>(dispidArXHideSelection, u"HideSelection"),
    internal::ArXB::put<&IArX::put_HideSelection>(dispidArXHideSelection, u"HideSelection"),
    internal::ArXB::get<&IArX::get_LayoutFirstToLast>(dispidArXLayoutFirstToLast, u"LayoutFirstToLast"),
    internal::ArXB::put<&IArX::put_LayoutFirstToLast>(dispidArXLayoutFirstToLast, u"LayoutFirstToLast"),
    internal::ArXB::get<&IArX::get_LayoutFraction>(dispidArXLayoutFraction, u"LayoutFraction"),
    internal::ArXB::put<&IArX::put_LayoutFraction>(dispidArXLayoutFraction, u"LayoutFraction"),
    internal::ArXB::get<&IArX::get_LayoutOrientation>(dispidArXLayoutOrientation, u"LayoutOrientation"),
    internal::ArXB::put<&IArX::put_LayoutOrientation>(dispidArXLayoutOrientation, u"LayoutOrientation"),
    internal::ArXB::get<&IArX::get_LayoutStyle>(dispidArXLayoutStyle, u"LayoutStyle"),
    internal::ArXB::put<&IArX::put_LayoutStyle>(dispidArXLayoutStyle, u"LayoutStyle"),
    internal::ArXB::get<&IArX::get_LabelEdit>(dispidArXLabelEdit, u"LabelEdit"),
    internal::ArXB::put<&IArX::put_LabelEdit>(dispidArXLabelEdit, u"LabelEdit"),
    internal::ArXB::get<&IArX::get_LinkShape>(dispidArXLinkShape, u"LinkShape"),
    internal::ArXB::put<&IArX::put_LinkShape>(dispidArXLinkShape, u"LinkShape"),
    internal::ArXB::get<&IArX::get_LinkStyle>(dispidArXLinkStyle, u"LinkStyle"),
    internal::ArXB::put<&IArX::put_LinkStyle>(dispidArXLinkStyle, u"LinkStyle"),
    internal::ArXB::get<&IArX::get_Style>(dispidArXStyle, u"Style"),
    internal::ArXB::put<&IArX::put_Style>(dispidArXStyle, u"Style"),
    internal::ArXB::get<&IArX::get_OLEDragMode>(dispidArXOLEDragMode, u"OLEDragMode"),
    internal::ArXB::put<&IArX::put_OLEDragMode>(dispidArXOLEDragMode, u"OLEDragMode"),
    internal::ArXB::get<&IArX::get_OLEDropMode>(dispidArXOLEDropMode, u"OLEDropMode"),
    internal::ArXB::put<&IArX::put_OLEDropMode>(dispidArXOLEDropMode, u"OLEDropMode"),
    internal::ArXB::get<&IArX::get_Painter>(dispidArXPainter, u"Painter"),
    internal::ArXB::get<&IArX::get_PathSeparator>(dispidArXPathSeparator, u"PathSeparator"),
    internal::ArXB::put<&IArX::put_PathSeparator>(dispidArXPathSeparator, u"PathSeparator"),
    internal::ArXB::get<&IArX::get_StretchFactor>(dispidArXStretchFactor, u"StretchFactor"),
    internal::ArXB::put<&IArX::put_StretchFactor>(dispidArXStretchFactor, u"StretchFactor"),
    internal::ArXB::get<&IArX::get_ToolTips>(dispidArXToolTips, u"ToolTips"),
    internal::ArXB::put<&IArX::put_ToolTips>(dispidArXToolTips, u"ToolTips"),
    internal::ArXB::get<&IArX::get_UIMode>(dispidArXUIMode, u"UIMode"),
    internal::ArXB::put<&IArX::put_UIMode>(dispidArXUIMode, u"UIMode"),
    internal::ArXB::get<&IArX::get_TextSizeMode>(dispidArXTextSizeMode, u"TextSizeMode"),
    internal::ArXB::put<&IArX::put_TextSizeMode>(dispidArXTextSizeMode, u"TextSizeMode"),
    internal::ArXB::get<&IArX::get_DataGUID>(dispidArXDataGUID, u"DataGUID"),
    internal::ArXB::put<&IArX::put_DataGUID>(dispidArXDataGUID, u"DataGUID"),
    internal::ArXB::get<&IArX::get_GraphGUID>(dispidArXGraphGUID, u"GraphGUID"),
    internal::ArXB::put<&IArX::put_GraphGUID>(dispidArXGraphGUID, u"GraphGUID"),
    internal::ArXB::get<&IArX::get_InputHandlerGUID>(dispidArXInputHandlerGUID, u"InputHandlerGUID"),
    internal::ArXB::put<&IArX::put_InputHandlerGUID>(dispidArXInputHandlerGUID, u"InputHandlerGUID"),
    internal::ArXB::get<&IArX::get_MathGUID>(dispidArXMathGUID, u"MathGUID"),
    internal::ArXB::put<&IArX::put_MathGUID>(dispidArXMathGUID, u"MathGUID"),
    internal::ArXB::get<&IArX::get_PainterGUID>(dispidArXPainterGUID, u"PainterGUID"),
    internal::ArXB::put<&IArX::put_PainterGUID>(dispidArXPainterGUID, u"PainterGUID"),
    internal::ArXB::get<&IArX::get_WalkerGUID>(dispidArXWalkerGUID, u"WalkerGUID"),
    internal::ArXB::put<&IArX::put_WalkerGUID>(dispidArXWalkerGUID, u"WalkerGUID"),
    internal::ArXB::get<&IArX::get_DataHost>(dispidArXDataHost, u"DataHost"),
    internal::ArXB::put<&IArX::put_DataHost>(dispidArXDataHost, u"DataHost"),
    internal::ArXB::get<&IArX::get_GraphHost>(dispidArXGraphHost, u"GraphHost"),
    internal::ArXB::put<&IArX::put_GraphHost>(dispidArXGraphHost, u"GraphHost"),
    internal::ArXB::get<&IArX::get_InputHandlerHost>(dispidArXInputHandlerHost, u"InputHandlerHost"),
    internal::ArXB::put<&IArX::put_InputHandlerHost>(dispidArXInputHandlerHost, u"InputHandlerHost"),
    internal::ArXB::get<&IArX::get_MathHost>(dispidArXMathHost, u"MathHost"),
    internal::ArXB::put<&IArX::put_MathHost>(dispidArXMathHost, u"MathHost"),
    internal::ArXB::get<&IArX::get_WalkerHost>(dispidArXWalkerHost, u"WalkerHost"),
    internal::ArXB::put<&IArX::put_WalkerHost>(dispidArXWalkerHost, u"WalkerHost"),
};
// clang-format on
inline constexpr plat::com::DispatchTable kArXTable{IID_IArX, kArXEntries};

} // namespace arbrix
