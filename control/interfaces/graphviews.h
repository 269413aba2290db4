// SPDX-License-Identifier: MIT
// IArGraphViews: how the control wires the graph to its node data and its views.
//
//   ComPtr<IArGraphViews> views = graph.as<IArGraphViews>();
//   views->ConnectData(data);            // binds IArNodeInfo and IDispatch, creates the root
//   ComPtr<IUnknown> view;
//   views->CreateView(view.put());       // one view tree per control view
#pragma once

#include "arbrix/collections.h"
#include "platform/com/unknown.h"

namespace arbrix {

struct IArGraphViews : IUnknown {
    QM_INTERFACE(IUnknown, "D94E6EED-E650-11D2-814A-00C04F6D8726");

    // The graph's collections; the caller owns the references.
    virtual HRESULT SpotlightedNodes(IArSpotlightedNodes** nodes) = 0;
    virtual HRESULT SurrogateNodes(IArSurrogateNodes** nodes) = 0;
    // Binds the data component (its IArNodeInfo and IDispatch, else 16386 and nothing bound) and
    // creates the root.
    virtual HRESULT ConnectData(IUnknown* data) = 0;
    // A new view tree at the end of the view list; the caller owns the reference.
    virtual HRESULT CreateView(IUnknown** view) = 0;
    // Clears the store and lets the data go; 16389 while view trees remain.
    virtual HRESULT DisconnectData() = 0;
};

} // namespace arbrix
