// SPDX-License-Identifier: MIT
// IArMath: the geometry component. It lays a tree out in the Poincaré disk and maps it onto the
// control's rectangle around a focus, working on per-node records that its IArNodeInfo makes.
// The caller walks the tree itself and hands the geometry one node, or one parent and its
// children, at a time:
//
//   NodeInfoHandle root, kids[3];                      // from IArNodeInfo::CreateNodeInfo
//   math->LayoutRoot(2 * pi, 1, root);
//   double angles[3], radii[3];
//   for (int i = 0; i < 3; ++i)
//       math->GetRequestedSpace(grandChildren[i], &angles[i], &radii[i]);
//   BYTE again = 0;
//   math->LayoutChildren(root, 3, angles, radii, kids, &again); // radii are overwritten
//   math->SetMapRect(0, 0, 400, 300, tagSIZEL{1, 1});
//   math->OrientRoot(0.0, root);
//   math->MapNode(200, 150, 0.0, root, root, &visible);       // the root at the centre
//   for (NodeInfoHandle k : kids)
//       math->MapChild(root, k, &visible, &precise);
//
// Handles are the addresses of the records; the caller keeps them alive while it uses them.
// Screen values are in the map rectangle's units. Flags (BYTE) are 0 or 1.
#pragma once

#include "arbrix/typelib.h"
#include "control/interfaces/nodeinfo.h"

namespace arbrix {

// The geometry's record factory. It answers to IArNodeInfo's identifier and adds two members
// after IArNodeInfo's six.
struct IArMathNodeInfo : IArNodeInfo {
    QM_INTERFACE(IArNodeInfo, "D94E6EFB-E650-11D2-814A-00C04F6D8726");

    // Sets the coarse resolution, which bounds the disk inside which nodes are paintable.
    virtual HRESULT SetSecondaryResolution(double resolution) = 0;
    virtual HRESULT GetSecondaryResolution(double* resolution) = 0;
};

// A running nearest-node search (FnnBegin .. FnnNext with Done set).
using FnnIteratorHandle = std::uintptr_t;

struct IArMath : IUnknown {
    QM_INTERFACE(IUnknown, "D94E6EF9-E650-11D2-814A-00C04F6D8726");

    // Stretch factor of a stretch drag from (px, py) to (x, y): 1 for two points at one radius.
    virtual HRESULT CalcStretch(float x, float y, float px, float py, double* stretch) = 0;
    // Starts a search for the node nearest to the screen point (x, y) from `root`, whose record
    // is `rootInfo`. The iterator belongs to the geometry; FnnNext frees it when it sets Done.
    // Out of memory answers error 14.
    virtual HRESULT FnnBegin(TreeNodeId root, NodeInfoHandle rootInfo, float x, float y,
                             FnnIteratorHandle* iterator) = 0;
    // Takes the children of the node the search answered last (ids and records, `count` of
    // them) and answers the next node to expand in `next`; `done` set means `next` is the
    // result. An iterator that is not running answers E_HANDLE.
    virtual HRESULT FnnNext(FnnIteratorHandle iterator, const TreeNodeId* children,
                            const NodeInfoHandle* childInfos, LONG count, BYTE* done,
                            TreeNodeId* next) = 0;
    // Bounding box (x, y, w, h) of the circle whose arc joins the two mapped nodes, and the two
    // ends on screen.
    virtual HRESULT GetLinkPosition(NodeInfoHandle fromInfo, NodeInfoHandle toInfo, float* x,
                                    float* y, float* w, float* h, float* srcX, float* srcY,
                                    float* dstX, float* dstY) = 0;
    // The node's mapped position on screen and, when it is paintable, the rectangle it may
    // fill (the space outputs are left alone otherwise).
    virtual HRESULT GetNodeGeometry(NodeInfoHandle info, BYTE* paintable, float* x, float* y,
                                    float* spaceX, float* spaceY, float* spaceW, float* spaceH) = 0;
    // The wedge angle and radius a node with `childCount` children asks of its parent.
    virtual HRESULT GetRequestedSpace(LONG childCount, double* angle, double* radius) = 0;
    virtual HRESULT GetVisibleResolution(double* resolution) = 0;
    // Whether the node maps inside the visible disk.
    virtual HRESULT IsNodeVisible(NodeInfoHandle info, BYTE* visible) = 0;
    // Spreads `count` children over the parent's wedge. `angles` and `radii` hold each child's
    // requested space; `radii` is overwritten with working values. `again` is set when a
    // child's wedge changed, so the caller must lay out below that child again.
    virtual HRESULT LayoutChildren(NodeInfoHandle parentInfo, LONG count, const double* angles,
                                   double* radii, const NodeInfoHandle* childInfos,
                                   BYTE* again) = 0;
    // Makes the record the root, with a wedge of `angleWidth` radians. `circleMode` is unused.
    virtual HRESULT LayoutRoot(double angleWidth, BYTE circleMode, NodeInfoHandle rootInfo) = 0;
    // Places the child from its parent's position and maps it; `precise` clear means the child
    // lies too near the rim to place anything from it.
    virtual HRESULT MapChild(NodeInfoHandle parentInfo, NodeInfoHandle childInfo, BYTE* visible,
                             BYTE* precise) = 0;
    // Anchors the node at the screen point (x, y) and maps it; `rootInfo` is the record of the
    // tree's top node. A non-zero `newStretch` becomes the stretch factor.
    virtual HRESULT MapNode(float x, float y, double newStretch, NodeInfoHandle info,
                            NodeInfoHandle rootInfo, BYTE* visible) = 0;
    // Frames of the node's move to the screen point (x, y). With *steps <= 0 it only answers
    // the number of frames the move needs (at least 1). Otherwise it fills the *steps records
    // of `frames` (made by the caller through IArNodeInfo) with the node at each frame, the
    // last at the point, and resets the stretch factor to 1.
    virtual HRESULT MapNodeTrajectory(NodeInfoHandle info, float x, float y, double newStretch,
                                      LONG* steps, const NodeInfoHandle* frames) = 0;
    // Places the parent from its child's position and maps it (the inverse of MapChild).
    virtual HRESULT MapParent(NodeInfoHandle childInfo, NodeInfoHandle parentInfo, BYTE* visible,
                              BYTE* precise) = 0;
    // Frames of a drag from (x1, y1) to (x2, y2) that carries the node `nearInfo` along, as
    // MapNodeTrajectory. A drag that goes on from where the last one ended keeps its grip.
    virtual HRESULT MapPointTrajectory(float x1, float y1, float x2, float y2, double newStretch,
                                       NodeInfoHandle nearInfo, LONG* steps,
                                       const NodeInfoHandle* frames) = 0;
    // Layout position and orientation of the child from its parent's.
    virtual HRESULT OrientChild(NodeInfoHandle parentInfo, NodeInfoHandle childInfo) = 0;
    // Puts the root at the centre, its orientation turned counter-clockwise by `angle` radians
    // from the positive imaginary axis (down the screen).
    virtual HRESULT OrientRoot(double angle, NodeInfoHandle rootInfo) = 0;
    virtual HRESULT GetMapRect(float* x, float* y, float* w, float* h, tagSIZEL* dot) = 0;
    // Sets the rectangle the disk is stretched to and the size of a screen dot, from which the
    // visible and paintable resolutions follow. A rectangle too small to hold the disk shows
    // nothing.
    virtual HRESULT SetMapRect(float x, float y, float w, float h, tagSIZEL dot) = 0;
    virtual HRESULT SetVisibleResolution(double resolution) = 0;
    // Forgets the node's mapped state (its view data).
    virtual HRESULT ClearViewData(NodeInfoHandle info) = 0;
};

} // namespace arbrix
