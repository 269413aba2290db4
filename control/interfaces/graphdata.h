// SPDX-License-Identifier: MIT
// IArGraphData: the graph's face for the node data component, which keeps one record per node
// and per link and reaches it through the handle the graph stored at creation.
//
//   NodeInfoHandle h;
//   if (SUCCEEDED(graphData->GetNodeDataHandle(node, &h)))
//       record = fromHandle(h);
#pragma once

#include "control/interfaces/nodeinfo.h"

namespace arbrix {

struct IArGraphData : IUnknown {
    QM_INTERFACE(IUnknown, "D94E6EEE-E650-11D2-814A-00C04F6D8726");

    // The data record handle of the link; "Invalid Link ID" (8195) for an invalid id.
    virtual HRESULT GetLinkDataHandle(LONG link, NodeInfoHandle* handle) = 0;
    // The data record handle of the node; "Invalid Node ID" (8194) for an invalid id.
    virtual HRESULT GetNodeDataHandle(LONG node, NodeInfoHandle* handle) = 0;
};

} // namespace arbrix
