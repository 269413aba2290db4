// SPDX-License-Identifier: MIT
// IArPaint: the painter's drawing face, driven by the walker. A frame is drawn on one canvas in
// this order: DrawBackground, then (IArPaintBatch) BeginDraw, DrawLink and DrawNode for each
// link and node, EndDraw. Coordinates are floats in device units.
//
//   painter->DrawBackground(hdc, 0, 0, 640, 480);   // also fixes the view rectangle
//   batch->BeginDraw(hdc, inMotion ? 1 : 0);
//   painter->DrawLink(hdc, child, bx, by, bw, bh, x1, y1, x2, y2, linkFlags);
//   painter->DrawNode(hdc, child, x, y, sx, sy, sw, sh, nodeFlags);
//   batch->EndDraw(hdc);                            // top-order nodes come last
#pragma once

#include "arbrix/typelib.h"
#include "platform/com/unknown.h"
#include "platform/gdi/gdi.h"

namespace arbrix {

struct IArPaint : IUnknown {
    QM_INTERFACE(IUnknown, "D94E6EF1-E650-11D2-814A-00C04F6D8726");

    // Fills the view rectangle with the background colour and draws the caption; the rectangle
    // becomes the view of the following DrawNode and DrawLink calls (its inscribed ellipse is the
    // display disc).
    virtual HRESULT DrawBackground(HDC hdc, float x, float y, float w, float h) = 0;
    // The newest text region recorded for the node in this pass: S_OK; a node without one gives
    // zeros and S_FALSE; without the text style bit the module's "There are no labels" (8207).
    virtual HRESULT GetTextRect(TreeNodeId node, float* x, float* y, float* w, float* h) = 0;
    // Draws the link that leads to tree node `link` as a line or as an arc of the circle whose
    // bounding box is (boxX, boxY, boxW, boxH), from (x1, y1) to (x2, y2). Flags: 1 the view is
    // in motion, 2 the child end is outside the visible region, 4 the parent is the top node.
    // Fails with the node data's error when the link's paint data can't be had.
    virtual HRESULT DrawLink(HDC hdc, TreeNodeId link, float boxX, float boxY, float boxW,
                             float boxH, float x1, float y1, float x2, float y2, LONG flags) = 0;
    // Draws one node centred on (x, y) in the space (spaceX, spaceY, spaceW, spaceH) the layout
    // grants it, by its draw flags (2 expanded, 4 selected, 8 highlighted, 64/128/256 spotlight
    // bits, 512 tiny, 2048 drawn in full, 4096 no plus/minus box, 65536/131072 duplicate cues,
    // 262144 patterned text box, 1048576 surrogate cue), and records its hit regions. A node
    // the data marks top order is queued and drawn by EndDraw. Fails with the node data's error
    // when the node's paint data can't be had (nothing drawn).
    virtual HRESULT DrawNode(HDC hdc, TreeNodeId node, float x, float y, float spaceX, float spaceY,
                             float spaceW, float spaceH, LONG flags) = 0;
};

} // namespace arbrix
