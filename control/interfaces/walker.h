// SPDX-License-Identifier: MIT
// IArWalker: the walker of one view. It decides which tree nodes are laid out, mapped and drawn,
// in which order, and answers position and hit-test questions about the last drawing pass.
// Tree nodes are the view's link ids (the root's is the root link). The control draws a frame so:
//
//   walker->SetViewRect(0, 0, 640, 480, tagSIZEL{1, 1});
//   walker->DrawBackground(hdc);
//   walker->ShowSelection(hasFocus);
//   walker->DrawTree(hdc, 0.0);                  // 0.0 keeps the current stretch
//   TreeNodeId hit = 0;
//   walker->HitTest(x, y, &hit);                 // the node painted last under (x, y), or 0
//
// Positions are floats in device units of the view rectangle. Every member returns an HRESULT;
// failures of the view tree, the geometry or the painter are passed on as they come.
#pragma once

#include "arbrix/typelib.h"
#include "platform/com/unknown.h"
#include "platform/gdi/gdi.h"

namespace arbrix {

struct IArWalker : IUnknown {
    QM_INTERFACE(IUnknown, "D94E6EEB-E650-11D2-814A-00C04F6D8726");

    // ---- Animations: each Begin prepares every frame and answers their number; each Next draws
    // one frame into `hdc`. The caller owns the loop and the clock.

    // Prepares the shrink and grow phases of the edits made since the last commit. In: frames
    // wanted; out: frames prepared (0 when nothing changed).
    virtual HRESULT AnimateEditsBegin(LONG* steps) = 0;
    // Draws the next frame of the edit animation and sets the in-motion flag. In: frames still
    // wanted including this one; set to 0 when no phase is active.
    virtual HRESULT AnimateEditsNext(HDC hdc, LONG* stepsLeft) = 0;
    // Prepares the move of `node` to the point (x, y); `stretch` 0.0 keeps the current stretch.
    // In: frames wanted; out: frames prepared. Out of memory: 0x8004000E.
    virtual HRESULT AnimateNodeToPointBegin(TreeNodeId node, float x, float y, double stretch,
                                            LONG* steps) = 0;
    // Draws the next frame of a node-to-point or point-to-point move; S_FALSE when none is
    // running. A negative `stepsLeft` advances a frame without drawing.
    virtual HRESULT AnimateNodeToPointNext(HDC hdc, LONG* stepsLeft) = 0;
    // Prepares a drag of the tree from (x1, y1) to (x2, y2). Fails with 0x80044005 for
    // *steps <= 0 or when the node under the start point was not drawn in the last pass.
    virtual HRESULT AnimatePointToPointBegin(float x1, float y1, float x2, float y2, double stretch,
                                             LONG* steps) = 0;
    // As AnimateNodeToPointNext (both moves share one stepper).
    virtual HRESULT AnimatePointToPointNext(HDC hdc, LONG* stepsLeft) = 0;
    // The stretch a stretch drag from (px, py) to (x, y) gives, times the current stretch.
    virtual HRESULT CalcStretch(float x, float y, float px, float py, double* stretch) = 0;

    // ---- Drawing

    // Has the painter fill the view rectangle with the background.
    virtual HRESULT DrawBackground(HDC hdc) = 0;
    // Paints one tree node with its walker state bits (selection, highlight, clones, paintable).
    virtual HRESULT DrawNode(HDC hdc, TreeNodeId node) = 0;
    // The drawing pass: lays out what is pending, maps from the anchored initial node and paints
    // links and nodes. `hdc` 0 lays out and maps only; a non-zero `newStretch` becomes the
    // current stretch.
    virtual HRESULT DrawTree(HDC hdc, double newStretch) = 0;

    // ---- Structure

    // Expands or collapses the tree node (the view tree's refusals are passed on).
    virtual HRESULT ExpandNode(TreeNodeId node, bool expand) = 0;
    // Makes the tree node reachable: expands its path and maps again (no painting) when the last
    // pass did not reach it; `visible` tells whether it is reached now.
    virtual HRESULT ExpandPath(TreeNodeId node, bool* visible) = 0;

    // ---- Settings and questions

    virtual HRESULT GetFirstToLast(bool* firstToLast) = 0;
    virtual HRESULT GetHighlight(TreeNodeId* node) = 0;
    // The anchored node and the point it is anchored at (0 before the first pass).
    virtual HRESULT GetInitialNode(TreeNodeId* node, float* x, float* y) = 0;
    virtual HRESULT GetInMotion(bool* inMotion) = 0;
    // The share of the full circle the root's children get, and the circle mode.
    virtual HRESULT GetLayout(double* fraction, bool* circleMode) = 0;
    // The node's position in the last pass (a node not reached answers for its nearest reached
    // ancestor, else the top node) and the current stretch.
    virtual HRESULT GetNodePosition(TreeNodeId node, float* x, float* y, double* stretch) = 0;
    // The drawn tree node nearest to (x, y); 0 before any pass.
    virtual HRESULT GetNearestNode(float x, float y, TreeNodeId* node) = 0;
    // The space the last pass granted the node; zeros when it was not reached.
    virtual HRESULT GetNodeSpace(TreeNodeId node, float* x, float* y, float* w, float* h) = 0;
    // The root's orientation in radians.
    virtual HRESULT GetOrientation(double* angle) = 0;
    // The node's text rectangle in the last pass (the painter's answer).
    virtual HRESULT GetTextRect(TreeNodeId node, float* x, float* y, float* w, float* h) = 0;
    virtual HRESULT GetViewRect(float* x, float* y, float* w, float* h, tagSIZEL* dot) = 0;
    // The tree node painted last under (x, y), or 0. Without the painter's hit tests: S_OK and
    // the output untouched.
    virtual HRESULT HitTest(float x, float y, TreeNodeId* node) = 0;
    // The ArHitMasks of the node's parts under (x, y). Without the painter's hit tests: S_OK and
    // the output untouched.
    virtual HRESULT HitTestNode(float x, float y, TreeNodeId node, LONG* hitFlags) = 0;
    // Whether the last drawing pass reached the node.
    virtual HRESULT IsNodeVisible(TreeNodeId node, bool* visible) = 0;
    // Whether the node is shown itself (not through a clone) and expanded.
    virtual HRESULT IsNodeExpanded(TreeNodeId node, bool* expanded) = 0;
    // Child order; a change schedules a full relayout that keeps the initial node in place.
    virtual HRESULT SetFirstToLast(bool firstToLast) = 0;
    virtual HRESULT SetHighlight(TreeNodeId node) = 0;
    // Anchors `node` at (x, y) from the next pass on.
    virtual HRESULT SetInitialNode(TreeNodeId node, float x, float y) = 0;
    virtual HRESULT SetInMotion(bool inMotion) = 0;
    // A change of either value schedules a full relayout.
    virtual HRESULT SetLayout(double fraction, bool circleMode) = 0;
    // Takes effect at the next pass.
    virtual HRESULT SetOrientation(double angle) = 0;
    // Sets the view rectangle and dot size; the anchor point moves in proportion (to the centre
    // when the old rectangle had no width or height).
    virtual HRESULT SetViewRect(float x, float y, float w, float h, tagSIZEL dot) = 0;
    // Marks or unmarks every clone of the node's node.
    virtual HRESULT ShowCloneNodes(TreeNodeId node, bool show) = 0;
    // Off: selected nodes are painted as unselected.
    virtual HRESULT ShowSelection(bool show) = 0;
    // Does nothing; its parameters carry the published enumerations.
    virtual HRESULT SecretFunc(ArHitMasks hitMasks, ArErrorConstants errors,
                               ArOLEDragOverConstants dragOver, ArOLEDropEffectConstants dropEffect,
                               ArMouseButtonMasks buttons, ArShiftMasks shifts,
                               ArSpotlightMasks spotlights, ArStyleMasks styles,
                               ArUseGlobalMasks useGlobals, ArMiscConstants misc,
                               arShowExternalURLMasks showUrl,
                               arActuateSurrogateNodeMasks actuate) = 0;
};

} // namespace arbrix
