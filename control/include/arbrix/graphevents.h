// SPDX-License-Identifier: MIT
// IArGraphEvents: the graph's event interface, as a dispatch table that hosts build their sinks
// from.
//
//   auto sink = plat::com::makeObject<plat::com::EventSink>(
//       arbrix::kArGraphEventsTable, [&](const plat::com::DispEntry& e, auto args) {
//           if (e.dispid == arbrix::dispidNodeOrphaned)
//               forget(args[0]->lVal);
//           return S_OK;
//       });
//   // then Advise it on the graph's connection point for IID_IArGraphEvents
#pragma once

#include "arbrix/graph.h"
#include "platform/com/dispatchtable.h"

namespace arbrix {

// RemovingNode(Node, *Cancel), ProvideChildren(Node, *ProvideChildren), NodeOrphaned(Node).
inline constexpr plat::com::DispEntry kArGraphEventsEntries[] = {
    plat::com::dispEvent(dispidRemovingNode, u"RemovingNode", {VT_I4, VT_BYREF | VT_BOOL})
        .args(u"Node,Cancel"),
    plat::com::dispEvent(dispidProvideChildren, u"ProvideChildren", {VT_I4, VT_BYREF | VT_BOOL})
        .args(u"Node,ProvideChildren"),
    plat::com::dispEvent(dispidNodeOrphaned, u"NodeOrphaned", {VT_I4}).args(u"Node"),
};
inline constexpr plat::com::DispatchTable kArGraphEventsTable{IID_IArGraphEvents,
                                                              kArGraphEventsEntries};

} // namespace arbrix
