// SPDX-License-Identifier: MIT
// IArWalkerInit: wires a walker to its view tree, painter and geometry.
//
//   ComPtr<IArWalkerInit> init = walker.as<IArWalkerInit>();
//   init->Init(viewTree, painter, math);   // then IArView::Connect(walker)
//   ...
//   init->Uninit();
#pragma once

#include "platform/com/unknown.h"

namespace arbrix {

struct IArWalkerInit : IUnknown {
    QM_INTERFACE(IUnknown, "D94E6EEC-E650-11D2-814A-00C04F6D8726");

    // Takes the view tree's IArViewTree, the painter's IArPaint (and, when offered, IArPaintBatch
    // and IArPaintHitTest) and the geometry's IArMath and IArNodeInfo. A missing required
    // interface: 0x80044002, nothing kept.
    virtual HRESULT Init(IUnknown* viewTree, IUnknown* painter, IUnknown* math) = 0;
    // Releases every wired interface.
    virtual HRESULT Uninit() = 0;
};

} // namespace arbrix
