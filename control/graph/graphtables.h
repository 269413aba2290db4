// SPDX-License-Identifier: MIT
// Dispatch tables of the graph's dual interfaces and of its collections.
#pragma once

#include "arbrix/collections.h"
#include "arbrix/graph.h"
#include "platform/com/dispatchtable.h"

namespace arbrix::internal {

using GraphB = plat::com::DispBuilder<IArGraph>;

// clang-format off
inline constexpr plat::com::DispEntry kArGraphEntries[] = {
    GraphB::method<&IArGraph::AddChild>(dispidAddChild, u"AddChild").withRetval().optionalFrom(1).args(u"Parent,Managed"),
    GraphB::method<&IArGraph::AddLink>(dispidAddLink, u"AddLink").withRetval().args(u"FromNode,ToNode"),
    GraphB::method<&IArGraph::Clear>(dispidClear, u"Clear"),
    GraphB::method<&IArGraph::CommitEdits>(dispidCommitEdits, u"CommitEdits"),
    GraphB::method<&IArGraph::GetLinkBetween>(dispidGetLinkBetween, u"GetLinkBetween").withRetval().args(u"FromNode,ToNode"),
    GraphB::method<&IArGraph::GetParentChild>(dispidGetParentChild, u"GetParentChild").args(u"Link,FromNode,ToNode"),
    GraphB::method<&IArGraph::InsertChild>(dispidInsertChild, u"InsertChild").withRetval().optionalFrom(2).args(u"Parent,Sibling,Managed"),
    GraphB::method<&IArGraph::RemoveDescendents>(dispidRemoveDescendents, u"RemoveDescendents").args(u"Node"),
    GraphB::method<&IArGraph::RemoveLink>(dispidRemoveLink, u"RemoveLink").args(u"Link"),
    GraphB::method<&IArGraph::RemoveNode>(dispidRemoveNode, u"RemoveNode").args(u"Node"),
    GraphB::method<&IArGraph::MoveChild>(dispidMoveChild, u"MoveChild").args(u"Parent,Child1,Child2"),
    GraphB::method<&IArGraph::MoveParent>(dispidMoveParent, u"MoveParent").args(u"Child,Parent1,Parent2"),
    GraphB::method<&IArGraph::MoveParentToFront>(dispidMoveParentToFront, u"MoveParentToFront").args(u"Child,Parent"),
    GraphB::get<&IArGraph::get_FirstChild>(dispidFirstChild, u"FirstChild").args(u"Parent"),
    GraphB::get<&IArGraph::get_ChildCount>(dispidChildCount, u"ChildCount").args(u"Parent"),
    GraphB::get<&IArGraph::get_Data>(dispidData, u"Data"),
    GraphB::get<&IArGraph::get_LastChild>(dispidLastChild, u"LastChild").args(u"Parent"),
    GraphB::get<&IArGraph::get_LastParent>(dispidLastParent, u"LastParent").args(u"Child"),
    GraphB::get<&IArGraph::get_Links>(dispidLinks, u"Links"),
    GraphB::get<&IArGraph::get_MainParentMode>(dispidMainParentMode, u"MainParentMode"),
    GraphB::put<&IArGraph::put_MainParentMode>(dispidMainParentMode, u"MainParentMode"),
    GraphB::get<&IArGraph::get_MaxManagedNodes>(dispidMaxManagedNodes, u"MaxManagedNodes"),
    GraphB::put<&IArGraph::put_MaxManagedNodes>(dispidMaxManagedNodes, u"MaxManagedNodes"),
    GraphB::get<&IArGraph::get_NextChild>(dispidNextChild, u"NextChild").args(u"Parent,CurChild"),
    GraphB::get<&IArGraph::get_NextParent>(dispidNextParent, u"NextParent").args(u"Child,CurParent"),
    GraphB::get<&IArGraph::get_Nodes>(dispidNodes, u"Nodes"),
    GraphB::get<&IArGraph::get_FirstParent>(dispidFirstParent, u"FirstParent").args(u"Child"),
    GraphB::get<&IArGraph::get_ParentCount>(dispidParentCount, u"ParentCount").args(u"Child"),
    GraphB::get<&IArGraph::get_PendingChildren>(dispidPendingChildren, u"PendingChildren").args(u"Node"),
    GraphB::put<&IArGraph::put_PendingChildren>(dispidPendingChildren, u"PendingChildren").args(u"Node"),
    GraphB::get<&IArGraph::get_PrevChild>(dispidPrevChild, u"PrevChild").args(u"Parent,CurChild"),
    GraphB::get<&IArGraph::get_PrevParent>(dispidPrevParent, u"PrevParent").args(u"Child,CurParent"),
    GraphB::get<&IArGraph::get_Root>(dispidRoot, u"Root"),
    GraphB::method<&IArGraph::MoveLink>(dispidMoveLink, u"MoveLink").args(u"Link,FromNode"),
    GraphB::method<&IArGraph::GetLinkBetweenVariant>(dispidGetLinkBetweenVariant, u"GetLinkBetweenVariant").args(u"FromNode,ToNode,Link"),
    GraphB::method<&IArGraph::GetParentChildVariant>(dispidGetParentChildVariant, u"GetParentChildVariant").args(u"Link,FromNode,ToNode"),
    GraphB::method<&IArGraph::IsManagedNode>(dispidIsManagedNode, u"IsManagedNode").withRetval().args(u"Node"),
    GraphB::method<&IArGraph::GetManagedNodeCount>(dispidGetManagedNodeCount, u"GetManagedNodeCount").withRetval(),
    GraphB::method<&IArGraph::CopySubTree>(dispidCopySubTree, u"CopySubTree").optionalFrom(2).args(u"srcNode,destParentNodeId,destGraph"),
};
// clang-format on
inline constexpr plat::com::DispatchTable kArGraphTable{IID_IArGraph, kArGraphEntries};

// All nodes and all links.
template <class I>
inline constexpr plat::com::DispEntry kRecordsEntries[] = {
    plat::com::DispBuilder<I>::template get<&I::get__NewEnum>(dispidCollectionNewEnum, u"_NewEnum"),
    plat::com::DispBuilder<I>::template get<&I::get_ControlDefault>(dispidCollectionControlDefault,
                                                                    u"ControlDefault"),
    plat::com::DispBuilder<I>::template get<&I::get_Count>(dispidCollectionCount, u"Count"),
    plat::com::DispBuilder<I>::template get<&I::get_IsItem>(dispidCollectionIsItem, u"IsItem")
        .args(u"Id"),
    plat::com::DispBuilder<I>::template get<&I::get_Item>(dispidCollectionItem, u"Item")
        .args(u"Index"),
};
// One table per collection interface, made from the list above when it is first named for that
// `I`. `I` has to supply a static `iid` and the five getters the list takes the address of; if one
// is missing, the build fails where the table is used. The interface id comes from `I::iid` rather
// than a fixed constant, as in `kArGraphTable`, so the id and the entries always belong to the
// same interface. The list holds property gets alone: a caller that goes through these entries can
// count, look up and enumerate, but has no entry to add, remove or assign with.
template <class I>
inline constexpr plat::com::DispatchTable kRecordsTable{I::iid, kRecordsEntries<I>};

// The spotlighted and the selected nodes.
template <class I>
inline constexpr plat::com::DispEntry kKeyedEntries[] = {
    plat::com::DispBuilder<I>::template method<&I::Add>(dispidCollectionAdd, u"Add")
        .optionalFrom(1)
        .args(u"Node,Key"),
    plat::com::DispBuilder<I>::template method<&I::Clear>(dispidCollectionClear, u"Clear"),
    plat::com::DispBuilder<I>::template method<&I::Remove>(dispidCollectionRemove, u"Remove")
        .args(u"Index"),
    plat::com::DispBuilder<I>::template get<&I::get__NewEnum>(dispidCollectionNewEnum, u"_NewEnum"),
    plat::com::DispBuilder<I>::template get<&I::get_ControlDefault>(dispidCollectionControlDefault,
                                                                    u"ControlDefault"),
    plat::com::DispBuilder<I>::template put<&I::put_ControlDefault>(dispidCollectionControlDefault,
                                                                    u"ControlDefault"),
    plat::com::DispBuilder<I>::template get<&I::get_Count>(dispidCollectionCount, u"Count"),
    plat::com::DispBuilder<I>::template get<&I::get_IsItem>(dispidCollectionIsItem, u"IsItem")
        .args(u"Node"),
    plat::com::DispBuilder<I>::template put<&I::put_IsItem>(dispidCollectionIsItem, u"IsItem")
        .args(u"Node"),
    plat::com::DispBuilder<I>::template get<&I::get_Item>(dispidCollectionItem, u"Item")
        .args(u"Index"),
    plat::com::DispBuilder<I>::template put<&I::put_Item>(dispidCollectionItem, u"Item")
        .args(u"Index"),
};
// As with `kRecordsTable`, the id and the entries both follow from `I`, which here must also have
// `Add`, `Clear`, `Remove` and the setters of `ControlDefault`, `IsItem` and `Item`. Each of those
// three properties has two entries under one dispid, so the dispid alone does not identify an
// entry: the kind of call, get or put, has to be matched too. The puts of `IsItem` and `Item` name
// only the key argument, since IDispatch passes the new value under DISPID_PROPERTYPUT and not by
// name. `IArSurrogateNodes` has a separate list because its `Add` names four arguments and its
// `IsItem` is listed for get only.
template <class I>
inline constexpr plat::com::DispatchTable kKeyedTable{I::iid, kKeyedEntries<I>};

using SurrogateB = plat::com::DispBuilder<IArSurrogateNodes>;
using S = IArSurrogateNodes;
// clang-format off
inline constexpr plat::com::DispEntry kSurrogateEntries[] = {
    SurrogateB::method<&S::Add>(dispidCollectionAdd, u"Add").optionalFrom(3).args(u"Node,ExternalURL,ExternFlags,Key"),
    SurrogateB::method<&S::Clear>(dispidCollectionClear, u"Clear"),
    SurrogateB::method<&S::Remove>(dispidCollectionRemove, u"Remove").args(u"Index"),
    SurrogateB::get<&S::get__NewEnum>(dispidCollectionNewEnum, u"_NewEnum"),
    SurrogateB::get<&S::get_ControlDefault>(dispidCollectionControlDefault, u"ControlDefault"),
    SurrogateB::put<&S::put_ControlDefault>(dispidCollectionControlDefault, u"ControlDefault"),
    SurrogateB::get<&S::get_Count>(dispidCollectionCount, u"Count"),
    SurrogateB::get<&S::get_IsItem>(dispidCollectionIsItem, u"IsItem").args(u"Node"),
    SurrogateB::get<&S::get_Item>(dispidCollectionItem, u"Item").args(u"Index"),
    SurrogateB::put<&S::put_Item>(dispidCollectionItem, u"Item").args(u"Index"),
    SurrogateB::get<&S::get_ExternalURL>(dispidSurrogateExternalURL, u"ExternalURL").args(u"Node"),
    SurrogateB::put<&S::put_ExternalURL>(dispidSurrogateExternalURL, u"ExternalURL").args(u"Node"),
    SurrogateB::get<&S::get_ExternalFlags>(dispidSurrogateExternalFlags, u"ExternalFlags").args(u"Node"),
    SurrogateB::put<&S::put_ExternalFlags>(dispidSurrogateExternalFlags, u"ExternalFlags").args(u"Node"),
};
// clang-format on
inline constexpr plat::com::DispatchTable kSurrogateTable{IID_IArSurrogateNodes, kSurrogateEntries};

} // namespace arbrix::internal
