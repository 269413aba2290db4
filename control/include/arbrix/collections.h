// SPDX-License-Identifier: MIT
// The node and link collections: all nodes and all links of a graph (read-only), the
// spotlighted nodes of a graph, the selected nodes of one view, and the surrogate nodes.
//
//   ComPtr<IArSpotlightedNodes> spots;
//   graphViews->SpotlightedNodes(spots.put());
//   spots->Add(node, Variant(u"found"));             // marks the node and its ancestors
//   LONG last;
//   spots->get_Item(Variant(LONG(0)), &last);        // by 0-based position, or by key string
#pragma once

#include "arbrix/typelib.h"
#include "platform/com/dispatch.h"

namespace arbrix {

// Dispatch ids shared by the collections.
enum ArCollectionDispIds : DISPID {
    dispidCollectionAdd = 1,
    dispidCollectionClear = 113,
    dispidCollectionRemove = 112,
    dispidCollectionNewEnum = -4,
    dispidCollectionControlDefault = 0,
    dispidCollectionCount = 23,
    dispidCollectionIsItem = 58,
    dispidCollectionItem = 59,
    dispidSurrogateExternalURL = 211,
    dispidSurrogateExternalFlags = 212,
};

// All nodes (IArGraphNodes) or all links (IArGraphLinks) of a graph, oldest first.
struct IArGraphNodes : IDispatch {
    using Base = IDispatch;
    static constexpr IID iid = IID_IArGraphNodes;

    // An enumerator of VT_I4 ids, a copy of the list taken now; the caller owns it.
    virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;
    // The first id, 0 when empty.
    virtual HRESULT get_ControlDefault(LONG* id) = 0;
    virtual HRESULT get_Count(LONG* count) = 0;
    // VARIANT_TRUE when `id` names a live record, else 0.
    virtual HRESULT get_IsItem(LONG id, VARIANT_BOOL* isItem) = 0;
    // The id at 0-based `index`; "invalid argument" (87) outside 0..Count-1.
    virtual HRESULT get_Item(LONG index, LONG* id) = 0;
};

struct IArGraphLinks : IDispatch {
    using Base = IDispatch;
    static constexpr IID iid = IID_IArGraphLinks;

    virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;
    virtual HRESULT get_ControlDefault(LONG* id) = 0;
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT get_IsItem(LONG id, VARIANT_BOOL* isItem) = 0;
    virtual HRESULT get_Item(LONG index, LONG* id) = 0;
};

// A keyed list of nodes that keeps a member flag on each node (64 for the spotlighted nodes of a
// graph, 4 on every tree node for the selected nodes of a view). Keys are optional and need not
// be unique. An index is a 0-based position (VT_I2/VT_I4) or a key string (first exact match);
// anything else, or a position out of range, answers "bad index" (11).
struct IArSpotlightedNodes : IDispatch {
    using Base = IDispatch;
    static constexpr IID iid = IID_IArSpotlightedNodes;

    // Appends the node (a member moves to the end with the new key) and sets its flag. The key
    // must be a string or omitted (VT_EMPTY/VT_ERROR): "type mismatch" (5) otherwise; an invalid
    // node answers the node-flag face's error.
    virtual HRESULT Add(NodeId node, const plat::com::Variant& key) = 0;
    // Clears every member's flag and empties the list.
    virtual HRESULT Clear() = 0;
    virtual HRESULT Remove(const plat::com::Variant& index) = 0;
    // An enumerator of VT_I4 node ids in list order; the caller owns it.
    virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;
    // The node of the last item, 0 when empty.
    virtual HRESULT get_ControlDefault(NodeId* node) = 0;
    // Replaces the node of the last item (as Item put at the last position).
    virtual HRESULT put_ControlDefault(NodeId node) = 0;
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT get_IsItem(NodeId node, VARIANT_BOOL* isItem) = 0;
    // TRUE adds the node unless it is a member; FALSE removes it.
    virtual HRESULT put_IsItem(NodeId node, VARIANT_BOOL isItem) = 0;
    virtual HRESULT get_Item(const plat::com::Variant& index, NodeId* node) = 0;
    // Replaces the item's node; "already in the collection" (8210) when the new node is a member.
    virtual HRESULT put_Item(const plat::com::Variant& index, NodeId node) = 0;
};

// The same members as IArSpotlightedNodes, for the selected nodes of one view.
struct IArSelectedNodes : IDispatch {
    using Base = IDispatch;
    static constexpr IID iid = IID_IArSelectedNodes;

    virtual HRESULT Add(NodeId node, const plat::com::Variant& key) = 0;
    virtual HRESULT Clear() = 0;
    virtual HRESULT Remove(const plat::com::Variant& index) = 0;
    virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;
    virtual HRESULT get_ControlDefault(NodeId* node) = 0;
    virtual HRESULT put_ControlDefault(NodeId node) = 0;
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT get_IsItem(NodeId node, VARIANT_BOOL* isItem) = 0;
    virtual HRESULT put_IsItem(NodeId node, VARIANT_BOOL isItem) = 0;
    virtual HRESULT get_Item(const plat::com::Variant& index, NodeId* node) = 0;
    virtual HRESULT put_Item(const plat::com::Variant& index, NodeId node) = 0;
};

// The surrogate nodes of a graph: leaves that stand for a subtree kept at an external URL. Each
// carries the flag 0x100000 while it is a member.
struct IArSurrogateNodes : IDispatch {
    using Base = IDispatch;
    static constexpr IID iid = IID_IArSurrogateNodes;

    // Adds (or replaces) the node's entry. The node must be a leaf (8215) and the URL not null
    // (87); flags holding arActuateAutomatic ask the host to load the node at once.
    virtual HRESULT Add(NodeId node, const plat::com::Bstr& externalURL, LONG externFlags,
                        const plat::com::Variant& key) = 0;
    virtual HRESULT Clear() = 0;
    virtual HRESULT Remove(const plat::com::Variant& index) = 0;
    virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;
    // Answers S_OK and writes nothing.
    virtual HRESULT get_ControlDefault(NodeId* node) = 0;
    // Does nothing.
    virtual HRESULT put_ControlDefault(NodeId node) = 0;
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT get_IsItem(NodeId node, VARIANT_BOOL* isItem) = 0;
    virtual HRESULT get_Item(const plat::com::Variant& index, NodeId* node) = 0;
    virtual HRESULT put_Item(const plat::com::Variant& index, NodeId node) = 0;
    // The entry's URL and flags; "bad index" (11) when the node has no entry. The caller owns the
    // returned string.
    virtual HRESULT get_ExternalURL(NodeId node, plat::com::Bstr* url) = 0;
    virtual HRESULT put_ExternalURL(NodeId node, const plat::com::Bstr& url) = 0;
    virtual HRESULT get_ExternalFlags(NodeId node, LONG* flags) = 0;
    virtual HRESULT put_ExternalFlags(NodeId node, LONG flags) = 0;
};

} // namespace arbrix
