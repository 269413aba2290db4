// SPDX-License-Identifier: MIT
// IArAsynch: the components' outgoing interface for repaint requests and questions to the host.
// The graph, the node data and the surrogate-node collection call it on every connected sink, in
// connection order; the control's forwarder is the usual sink.
//
//   VARIANT_BOOL provide = VARIANT_FALSE;
//   for (auto& sink : asynchSinks)
//       sink->ProvideChildrenWrapper(node, &provide);   // the host's answer comes back in place
#pragma once

#include "arbrix/typelib.h"
#include "platform/com/unknown.h"

namespace arbrix {

struct IArAsynch : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid = IID_IArAsynch;

    // The node needs repainting.
    virtual HRESULT InvalidateNode(NodeId node) = 0;
    // The whole view needs repainting (after a commit).
    virtual HRESULT InvalidateView() = 0;
    // Asks the host to add the managed node's pending children; the answer (non-zero: provided)
    // is written into `provide`, which the caller initialised.
    virtual HRESULT ProvideChildrenWrapper(NodeId node, VARIANT_BOOL* provide) = 0;
    // Asks the host whether the managed node may be discarded; non-zero in `cancel` keeps it.
    virtual HRESULT RemovingNodeWrapper(NodeId node, VARIANT_BOOL* cancel) = 0;
    // Asks the host to load the subtree a surrogate node stands for.
    virtual HRESULT LoadSurrogateNode(NodeId node, LONG externalFlags) = 0;
    // The node lost its last way to the root and is about to go; its attributes and child links
    // can still be read.
    virtual HRESULT NodeOrphanedWrapper(NodeId node) = 0;
};

} // namespace arbrix
