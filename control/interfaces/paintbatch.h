// SPDX-License-Identifier: MIT
// IArPaintBatch: the bracket of one drawing pass (see paint.h for the order of calls).
#pragma once

#include "platform/com/unknown.h"
#include "platform/gdi/gdi.h"

namespace arbrix {

struct IArPaintBatch : IUnknown {
    QM_INTERFACE(IUnknown, "D94E6EF4-E650-11D2-814A-00C04F6D8726");

    // Starts a pass on the canvas: forgets the previous pass (ResetDraw) and prepares the fonts,
    // brushes and part sizes for this canvas. With bit 0 of `mode` set the pass records no hit
    // regions. Answers the first failure of the preparation.
    virtual HRESULT BeginDraw(HDC hdc, LONG mode) = 0;
    // Empties the top-order queue, the hit regions and the link memory.
    virtual HRESULT ResetDraw() = 0;
    // Draws the queued top-order nodes in the order they came; stops at the first failure and
    // answers it.
    virtual HRESULT EndDraw(HDC hdc) = 0;
};

} // namespace arbrix
