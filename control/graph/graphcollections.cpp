// SPDX-License-Identifier: MIT
#include "control/graph/graphcollections.h"

#include <type_traits>

#include "control/graph/argraph.h"
#include "control/module/errors.h"
#include "platform/com/enumvariant.h"

namespace arbrix {

using plat::com::Bstr;
using plat::com::Variant;

namespace {

// A key or index string as the collections keep it.
std::string keyText(const Bstr& b)
{
    return b.toUtf8();
}

// VT_EMPTY and VT_ERROR count as "no key"; VT_ERROR is how Automation passes an optional argument
// that was left out. Only a VT_BSTR is stored as a key by the Add methods, and a number is refused
// because findIn would read it as a position.
bool isKeyType(const Variant& key)
{
    return key.vt == VT_BSTR || key.vt == VT_EMPTY || key.vt == VT_ERROR;
}

// The preamble of the records' getters: E_POINTER for a null `out`; else `out` holds `empty`, and
// a collection made without a graph (or left by it) answers an error. S_OK to go on.
template <class T>
HRESULT beginGet(T* out, std::type_identity_t<T> empty, const ArGraph* graph, const IID& iid)
{
    if (!out)
        return E_POINTER;
    *out = empty;
    if (!graph)
        return reportModuleError(arObjectImproperlyInitialized, iid, kInstallationSource);
    return S_OK;
}

// Whether `node` may join a node list: an error when the list has no graph to ask, else the
// graph's answer for the node.
HRESULT checkNode(IArNodeFlags* flags, LONG node, const IID& iid)
{
    if (!flags)
        return reportModuleError(arObjectImproperlyInitialized, iid, kInstallationSource);
    return flags->IsValidNode(node);
}

// The 0-based position `index` names, or -1 when it is not a position.
long positionOf(const Variant& index)
{
    // Only the two signed integer types are positions. The value comes back unchecked, so a
    // negative one passes through and findIn does the range test.
    if (index.vt == VT_I2)
        return index.iVal;
    if (index.vt == VT_I4)
        return index.lVal;
    return -1;
}

// Resolves an index for both list classes: an integer is a 0-based position, a string is a key,
// and any other type finds nothing. With three items, 2 gives the last one and 3 gives -1. A
// string of digits is still looked up as a key, not converted to a position.
template <class Items>
long findIn(const Items& items, const Variant& index)
{
    if (index.vt == VT_I2 || index.vt == VT_I4) {
        long pos = positionOf(index);
        return pos >= 0 && pos < static_cast<long>(items.size()) ? pos : -1;
    }
    if (index.vt == VT_BSTR) {
        std::string wanted = keyText(index.bstrVal);
        // Add does not refuse a key that another item holds, so the first match in list order
        // wins. hasKey is tested first, so an item added without a key never matches.
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].hasKey && items[i].key == wanted)
                return static_cast<long>(i);
    }
    return -1;
}

} // namespace

// All records ----------------------------------------------------------------------------------

template <class Interface, bool Links>
HRESULT GraphRecords<Interface, Links>::get__NewEnum(IUnknown** enumerator)
{
    if (HRESULT h = beginGet(enumerator, nullptr, m_graph, Interface::iid); h != S_OK)
        return h;
    // The ids alone: a graph of 10^6 nodes is a snapshot of 4 MB, not of a million values.
    std::vector<LONG> items;
    // The walk follows the store's own chain of records, where id 0 marks the end. The ids are
    // copied out, so edits made to the graph later do not disturb an enumerator already handed
    // out.
    auto& store = m_graph->store();
    if constexpr (Links) {
        items.reserve(static_cast<std::size_t>(store.links.count()));
        for (LONG id = store.links.head(); id; id = store.links[id].next)
            items.push_back(id);
    } else {
        items.reserve(static_cast<std::size_t>(store.nodes.count()));
        for (LONG id = store.nodes.head(); id; id = store.nodes[id].next)
            items.push_back(id);
    }
    HRESULT hr = plat::com::newEnumVariantI4(std::move(items), enumerator);
    // Only the out-of-memory case is turned into a module error; other results go back to the
    // caller as they are.
    if (hr == E_OUTOFMEMORY)
        return reportModuleError(arOutofMemory, Interface::iid, kInstallationSource);
    return hr;
}

// The default member is the first record in the store's chain, or 0 when the chain is empty.
template <class Interface, bool Links>
HRESULT GraphRecords<Interface, Links>::get_ControlDefault(LONG* id)
{
    if (HRESULT h = beginGet(id, 0, m_graph, Interface::iid); h != S_OK)
        return h;
    auto& store = m_graph->store();
    *id = Links ? store.links.head() : store.nodes.head();
    return S_OK;
}

template <class Interface, bool Links>
HRESULT GraphRecords<Interface, Links>::get_Count(LONG* count)
{
    if (HRESULT h = beginGet(count, 0, m_graph, Interface::iid); h != S_OK)
        return h;
    auto& store = m_graph->store();
    *count = Links ? store.links.count() : store.nodes.count();
    return S_OK;
}

template <class Interface, bool Links>
HRESULT GraphRecords<Interface, Links>::get_IsItem(LONG id, VARIANT_BOOL* isItem)
{
    if (HRESULT h = beginGet(isItem, VARIANT_FALSE, m_graph, Interface::iid); h != S_OK)
        return h;
    auto& store = m_graph->store();
    // An id that is not in use is an ordinary answer here, VARIANT_FALSE with S_OK, and not an
    // error.
    bool valid = Links ? store.links.isValid(id) : store.nodes.isValid(id);
    *isItem = valid ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Finds the record at a 0-based position by stepping along the chain from its head, so the cost
// grows with the index. A caller that wants all the records does far less work through
// get__NewEnum.
template <class Interface, bool Links>
HRESULT GraphRecords<Interface, Links>::get_Item(LONG index, LONG* id)
{
    if (HRESULT h = beginGet(id, 0, m_graph, Interface::iid); h != S_OK)
        return h;
    auto& store = m_graph->store();
    LONG cur = Links ? store.links.head() : store.nodes.head();
    // With the chain 5, 9, 2, index 2 takes two steps and yields id 2; index 3 takes a third step
    // to 0, which stops the loop and is reported below.
    for (LONG i = 0; cur && i < index; ++i)
        cur = Links ? store.links[cur].next : store.nodes[cur].next;
    // A negative index never enters the loop and leaves cur at the head, so it needs a test of its
    // own.
    if (index < 0 || !cur)
        return reportModuleError(arInvalidArg, Interface::iid, kInstallationSource);
    *id = cur;
    return S_OK;
}

// The member templates are defined in this source file, so the instantiations other files link
// against must be made here. A further record interface needs its own line.
template class GraphRecords<IArGraphNodes, false>;
template class GraphRecords<IArGraphLinks, true>;

// Keyed node lists ------------------------------------------------------------------------------

template <class Interface, LONG MemberFlag>
HRESULT KeyedNodes<Interface, MemberFlag>::fail(LONG messageId)
{
    return reportModuleError(messageId, Interface::iid, kInstallationSource);
}

template <class Interface, LONG MemberFlag>
long KeyedNodes<Interface, MemberFlag>::find(const Variant& index) const
{
    return findIn(m_items, index);
}

// Restores the rule that m_positions[node] is the node's index in m_items, after the items from
// pos on have moved. Taking item 1 out of four leaves three, and the entries for 1 and 2 are
// rewritten.
template <class Interface, LONG MemberFlag>
void KeyedNodes<Interface, MemberFlag>::reindexFrom(std::size_t pos)
{
    for (std::size_t i = pos; i < m_items.size(); ++i)
        m_positions[m_items[i].node] = i;
}

// Takes one item out and keeps flag, lookup and list in step. The caller passes a position inside
// the list. The later items shift down by one, so the cost grows with the number of items behind
// pos.
template <class Interface, LONG MemberFlag>
void KeyedNodes<Interface, MemberFlag>::dropAt(std::size_t pos)
{
    // Copied first, because the erase below destroys the item while its node id is still needed
    // for the flag and the lookup.
    LONG node = m_items[pos].node;
    // The node's record may already be gone; its flag went with it.
    if (m_flags)
        m_flags->SetNodeFlags(node, MemberFlag, FALSE);
    m_positions.erase(node);
    m_items.erase(m_items.begin() + static_cast<long>(pos));
    reindexFrom(pos);
}

// Cuts the list off from its graph without touching the nodes' member flags. Afterwards the
// methods that go through checkNode answer arObjectImproperlyInitialized, while get_Count simply
// gives 0.
template <class Interface, LONG MemberFlag>
void KeyedNodes<Interface, MemberFlag>::disconnect()
{
    m_items.clear();
    m_positions.clear();
    m_flags = nullptr;
}

template <class Interface, LONG MemberFlag>
void KeyedNodes<Interface, MemberFlag>::removeNode(LONG node)
{
    // A node that is not in the list is no error, which lets Add call this unconditionally. dropAt
    // gets the position by value, so it can erase the very map entry it came from.
    auto it = m_positions.find(node);
    if (it != m_positions.end())
        dropAt(it->second);
}

// Appends a node with an optional key. Key type and node are checked before anything changes, so a
// refused call leaves the list as it was.
template <class Interface, LONG MemberFlag>
HRESULT KeyedNodes<Interface, MemberFlag>::Add(NodeId node, const Variant& key)
{
    if (!isKeyType(key))
        return fail(arTypeMismatch);
    HRESULT hr = checkNode(m_flags, node, Interface::iid);
    if (FAILED(hr))
        return hr;
    // A node is held at most once. Adding it again drops the old item, key included, and puts the
    // node at the end with the new key or none.
    removeNode(node);
    Item item;
    item.node = node;
    if (key.vt == VT_BSTR) {
        item.hasKey = true;
        item.key = keyText(key.bstrVal);
    }
    m_items.push_back(std::move(item));
    m_positions[node] = m_items.size() - 1;
    m_flags->SetNodeFlags(node, MemberFlag, TRUE);
    return S_OK;
}

template <class Interface, LONG MemberFlag>
HRESULT KeyedNodes<Interface, MemberFlag>::Clear()
{
    // The flags are cleared while the items still exist, since the items are the only record of
    // which nodes carry the flag.
    if (m_flags)
        for (const Item& item : m_items)
            m_flags->SetNodeFlags(item.node, MemberFlag, FALSE);
    m_items.clear();
    m_positions.clear();
    return S_OK;
}

template <class Interface, LONG MemberFlag>
HRESULT KeyedNodes<Interface, MemberFlag>::Remove(const Variant& index)
{
    long pos = find(index);
    if (pos < 0)
        return fail(arBadIndex);
    dropAt(static_cast<std::size_t>(pos));
    return S_OK;
}

template <class Interface, LONG MemberFlag>
HRESULT KeyedNodes<Interface, MemberFlag>::get__NewEnum(IUnknown** enumerator)
{
    if (!enumerator)
        return E_POINTER;
    // The node ids are copied in list order, so the enumerator does not follow later changes to
    // the list.
    std::vector<Variant> items;
    items.reserve(m_items.size());
    for (const Item& item : m_items)
        items.emplace_back(item.node);
    HRESULT hr = plat::com::newEnumVariant(std::move(items), enumerator);
    return hr == E_OUTOFMEMORY ? fail(arOutofMemory) : hr;
}

// The default member is the node added last, or 0 for an empty list.
template <class Interface, LONG MemberFlag>
HRESULT KeyedNodes<Interface, MemberFlag>::get_ControlDefault(NodeId* node)
{
    if (!node)
        return E_POINTER;
    *node = m_items.empty() ? 0 : m_items.back().node;
    return S_OK;
}

template <class Interface, LONG MemberFlag>
HRESULT KeyedNodes<Interface, MemberFlag>::put_ControlDefault(NodeId node)
{
    // Replaces the last item's node the way Item put does, so the member flags and the lookup
    // by node stay in step with the list.
    HRESULT hr = checkNode(m_flags, node, Interface::iid);
    if (FAILED(hr))
        return hr;
    if (m_items.empty())
        return fail(arBadIndex);
    // This has to be caught here: put_Item refuses a node that is already a member, even when it
    // is the one in the same place.
    if (m_items.back().node == node)
        return S_OK;
    // The last position goes in as an integer index, so find reads it as a position: with three
    // items it is 2. If the node is a member elsewhere in the list, put_Item answers
    // arNodeAlreadyinCollection.
    return put_Item(Variant(static_cast<LONG>(m_items.size() - 1)), node);
}

template <class Interface, LONG MemberFlag>
HRESULT KeyedNodes<Interface, MemberFlag>::get_Count(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = static_cast<LONG>(m_items.size());
    return S_OK;
}

template <class Interface, LONG MemberFlag>
HRESULT KeyedNodes<Interface, MemberFlag>::get_IsItem(NodeId node, VARIANT_BOOL* isItem)
{
    if (!isItem)
        return E_POINTER;
    *isItem = VARIANT_FALSE;
    // The result is already VARIANT_FALSE at this point, so a caller that ignores the error for a
    // bad node still reads "not a member".
    HRESULT hr = checkNode(m_flags, node, Interface::iid);
    if (FAILED(hr))
        return hr;
    *isItem = m_positions.count(node) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Adds or removes a node only when its membership really changes. Setting it on an existing member
// therefore keeps that item's key and place, where a plain Add would lose both.
template <class Interface, LONG MemberFlag>
HRESULT KeyedNodes<Interface, MemberFlag>::put_IsItem(NodeId node, VARIANT_BOOL isItem)
{
    HRESULT hr = checkNode(m_flags, node, Interface::iid);
    if (FAILED(hr))
        return hr;
    bool member = m_positions.count(node) != 0;
    // An empty Variant passes isKeyType and stores no key.
    if (isItem && !member)
        return Add(node, Variant());
    if (!isItem && member)
        removeNode(node);
    return S_OK;
}

template <class Interface, LONG MemberFlag>
HRESULT KeyedNodes<Interface, MemberFlag>::get_Item(const Variant& index, NodeId* node)
{
    if (!node)
        return E_POINTER;
    long pos = find(index);
    if (pos < 0)
        return fail(arBadIndex);
    *node = m_items[static_cast<std::size_t>(pos)].node;
    return S_OK;
}

// Puts another node into an existing item. Position and key stay, so a key that led to the old
// node now leads to the new one.
template <class Interface, LONG MemberFlag>
HRESULT KeyedNodes<Interface, MemberFlag>::put_Item(const Variant& index, NodeId node)
{
    long pos = find(index);
    if (pos < 0)
        return fail(arBadIndex);
    HRESULT hr = checkNode(m_flags, node, Interface::iid);
    if (FAILED(hr))
        return hr;
    // The lookup holds one position per node, so a second item for the same node would break it.
    if (m_positions.count(node))
        return fail(arNodeAlreadyinCollection);
    Item& item = m_items[static_cast<std::size_t>(pos)];
    // The old node's flag and lookup entry go first, because item.node is the only place its id is
    // held and is overwritten next.
    m_flags->SetNodeFlags(item.node, MemberFlag, FALSE);
    m_positions.erase(item.node);
    item.node = node;
    m_positions[node] = static_cast<std::size_t>(pos);
    m_flags->SetNodeFlags(node, MemberFlag, TRUE);
    return S_OK;
}

// The second argument is the node flag that marks membership. 64 and 4 are different bits, so a
// node can be spotlighted and selected at once, and leaving one list does not clear the mark of
// the other.
template class KeyedNodes<IArSpotlightedNodes, 64>;
template class KeyedNodes<IArSelectedNodes, 4>;

// Surrogate nodes ---------------------------------------------------------------------------------

namespace {
constexpr LONG kSurrogateFlag = 0x100000;
// A bit of the entry's external flags, not of the node flags: Add tells the sinks to load the node
// when it is set.
constexpr LONG kActuateAutomatic = 32;
} // namespace

HRESULT ArSurrogateNodes::fail(LONG messageId)
{
    return reportModuleError(messageId, IID_IArSurrogateNodes, kInstallationSource);
}

long ArSurrogateNodes::find(const Variant& index) const
{
    return findIn(m_entries, index);
}

// Surrogates have no lookup by node, so this scans the entries. In return, dropAt and put_Item
// have no positions to repair.
long ArSurrogateNodes::findNode(LONG node) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].node == node)
            return static_cast<long>(i);
    return -1;
}

void ArSurrogateNodes::dropAt(std::size_t pos)
{
    if (m_flags)
        m_flags->SetNodeFlags(m_entries[pos].node, kSurrogateFlag, FALSE);
    m_entries.erase(m_entries.begin() + static_cast<long>(pos));
}

void ArSurrogateNodes::disconnect()
{
    m_entries.clear();
    m_flags = nullptr;
    m_graph = nullptr;
}

void ArSurrogateNodes::removeNode(LONG node)
{
    long pos = findNode(node);
    if (pos >= 0)
        dropAt(static_cast<std::size_t>(pos));
}

// Makes a leaf node a surrogate with a URL, flags and an optional key. All the checks come before
// removeNode, so a refused call keeps an earlier entry for the node; an accepted one replaces it
// at the end of the list.
HRESULT ArSurrogateNodes::Add(NodeId node, const Bstr& externalURL, LONG externFlags,
                              const Variant& key)
{
    if (!isKeyType(key))
        return fail(arTypeMismatch);
    HRESULT hr = checkNode(m_flags, node, IID_IArSurrogateNodes);
    if (FAILED(hr))
        return hr;
    // Starts at 0 so that, if the call below writes nothing, the node is refused as not being a
    // leaf.
    LONG flags = 0;
    m_flags->GetNodeFlags(node, &flags);
    if (!(flags & kNodeLeaf))
        return fail(arSurrogateNodeIsAlwaysLeafNode);
    if (externalURL.isNull())
        return fail(arInvalidArg);
    removeNode(node);
    Entry e;
    e.node = node;
    e.url = externalURL.toUtf8();
    e.flags = externFlags;
    if (key.vt == VT_BSTR) {
        e.hasKey = true;
        e.key = keyText(key.bstrVal);
    }
    m_entries.push_back(std::move(e));
    m_flags->SetNodeFlags(node, kSurrogateFlag, TRUE);
    // The sinks are called last, when entry and flag are in place, so a sink that asks about the
    // node finds it. The call uses the arguments and not the stored entry, which a sink might
    // remove.
    if (externFlags & kActuateAutomatic) {
        // A sink may release the last outside reference to this collection; this one holds it
        // until the loop over the sinks has ended.
        plat::com::ComPtr<ArSurrogateNodes> keepAlive(this);
        m_asynchPoint.forEach<IArAsynch>(
            [&](IArAsynch* sink) { sink->LoadSurrogateNode(node, externFlags); });
    }
    return S_OK;
}

HRESULT ArSurrogateNodes::Clear()
{
    if (m_flags)
        for (const Entry& e : m_entries)
            m_flags->SetNodeFlags(e.node, kSurrogateFlag, FALSE);
    m_entries.clear();
    return S_OK;
}

HRESULT ArSurrogateNodes::Remove(const Variant& index)
{
    long pos = find(index);
    if (pos < 0)
        return fail(arBadIndex);
    dropAt(static_cast<std::size_t>(pos));
    return S_OK;
}

HRESULT ArSurrogateNodes::get__NewEnum(IUnknown** enumerator)
{
    if (!enumerator)
        return E_POINTER;
    std::vector<Variant> items;
    items.reserve(m_entries.size());
    for (const Entry& e : m_entries)
        items.emplace_back(e.node);
    HRESULT hr = plat::com::newEnumVariant(std::move(items), enumerator);
    return hr == E_OUTOFMEMORY ? fail(arOutofMemory) : hr;
}

HRESULT ArSurrogateNodes::get_ControlDefault(NodeId*)
{
    return S_OK;
}

HRESULT ArSurrogateNodes::put_ControlDefault(NodeId)
{
    return S_OK;
}

HRESULT ArSurrogateNodes::get_Count(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = static_cast<LONG>(m_entries.size());
    return S_OK;
}

HRESULT ArSurrogateNodes::get_IsItem(NodeId node, VARIANT_BOOL* isItem)
{
    if (!isItem)
        return E_POINTER;
    *isItem = VARIANT_FALSE;
    HRESULT hr = checkNode(m_flags, node, IID_IArSurrogateNodes);
    if (FAILED(hr))
        return hr;
    *isItem = findNode(node) >= 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT ArSurrogateNodes::get_Item(const Variant& index, NodeId* node)
{
    if (!node)
        return E_POINTER;
    long pos = find(index);
    if (pos < 0)
        return fail(arBadIndex);
    *node = m_entries[static_cast<std::size_t>(pos)].node;
    return S_OK;
}

// Hands an existing entry to another node: URL, external flags, key and position stay, and only
// the node and the surrogate marks change. A node that already has an entry is refused, so
// findNode has one match at most.
HRESULT ArSurrogateNodes::put_Item(const Variant& index, NodeId node)
{
    long pos = find(index);
    if (pos < 0)
        return fail(arBadIndex);
    HRESULT hr = checkNode(m_flags, node, IID_IArSurrogateNodes);
    if (FAILED(hr))
        return hr;
    if (findNode(node) >= 0)
        return fail(arNodeAlreadyinCollection);
    Entry& e = m_entries[static_cast<std::size_t>(pos)];
    m_flags->SetNodeFlags(e.node, kSurrogateFlag, FALSE);
    e.node = node;
    m_flags->SetNodeFlags(node, kSurrogateFlag, TRUE);
    return S_OK;
}

// This and the other URL and flag accessors are addressed by node id, not by position or key; a
// node without an entry gives arBadIndex.
HRESULT ArSurrogateNodes::get_ExternalURL(NodeId node, Bstr* url)
{
    if (!url)
        return E_POINTER;
    long pos = findNode(node);
    if (pos < 0)
        return fail(arBadIndex);
    *url = Bstr::fromUtf8(m_entries[static_cast<std::size_t>(pos)].url);
    return S_OK;
}

HRESULT ArSurrogateNodes::put_ExternalURL(NodeId node, const Bstr& url)
{
    long pos = findNode(node);
    if (pos < 0)
        return fail(arBadIndex);
    m_entries[static_cast<std::size_t>(pos)].url = url.toUtf8();
    return S_OK;
}

HRESULT ArSurrogateNodes::get_ExternalFlags(NodeId node, LONG* flags)
{
    if (!flags)
        return E_POINTER;
    long pos = findNode(node);
    if (pos < 0)
        return fail(arBadIndex);
    *flags = m_entries[static_cast<std::size_t>(pos)].flags;
    return S_OK;
}

// Only stores the new value. kActuateAutomatic is acted on in Add, so setting that bit here does
// not call the sinks.
HRESULT ArSurrogateNodes::put_ExternalFlags(NodeId node, LONG flags)
{
    long pos = findNode(node);
    if (pos < 0)
        return fail(arBadIndex);
    m_entries[static_cast<std::size_t>(pos)].flags = flags;
    return S_OK;
}

// Made without a graph, so its getters answer arObjectImproperlyInitialized once the out pointer
// has passed.
plat::com::ComPtr<ArGraphNodes> createArGraphNodes()
{
    return plat::com::makeObject<ArGraphNodes>(nullptr);
}

plat::com::ComPtr<ArGraphLinks> createArGraphLinks()
{
    return plat::com::makeObject<ArGraphLinks>(nullptr);
}

plat::com::ComPtr<ArSpotlightedNodes> createArSpotlightedNodes()
{
    return plat::com::makeObject<ArSpotlightedNodes>();
}

plat::com::ComPtr<ArSelectedNodes> createArSelectedNodes()
{
    return plat::com::makeObject<ArSelectedNodes>();
}

plat::com::ComPtr<ArSurrogateNodes> createArSurrogateNodes()
{
    return plat::com::makeObject<ArSurrogateNodes>();
}

} // namespace arbrix
