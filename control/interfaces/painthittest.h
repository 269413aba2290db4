// SPDX-License-Identifier: MIT
// IArPaintHitTest: points against the regions the last pass painted.
#pragma once

#include "arbrix/typelib.h"
#include "platform/com/unknown.h"

namespace arbrix {

struct IArPaintHitTest : IUnknown {
    QM_INTERFACE(IUnknown, "D94E6EF3-E650-11D2-814A-00C04F6D8726");

    // The tree node of the newest region containing (x, y) (of overlapping nodes, the one
    // painted last), or 0. Always S_OK.
    virtual HRESULT HitTest(float x, float y, TreeNodeId* node) = 0;
    // The ArHitMasks of all the node's regions that contain (x, y), ORed; a node without
    // regions gives 0 and S_FALSE.
    virtual HRESULT HitTestNode(float x, float y, TreeNodeId node, LONG* flags) = 0;
};

} // namespace arbrix
