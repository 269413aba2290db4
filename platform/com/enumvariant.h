// SPDX-License-Identifier: MIT
// IEnumVARIANT over a snapshot of values, and the snapshot enumerator the other IEnumXxx
// interfaces of the runtime share.
//
//   HRESULT Nodes::get__NewEnum(IUnknown** out)
//   {
//       std::vector<plat::com::Variant> items;
//       for (LONG id : m_ids)
//           items.emplace_back(id);
//       return plat::com::newEnumVariant(std::move(items), out);
//   }
#pragma once

#include <memory>
#include <vector>

#include "platform/com/object.h"
#include "platform/com/variant.h"

struct IEnumVARIANT : IUnknown {
    QM_INTERFACE(IUnknown, "00020404-0000-0000-C000-000000000046");
    // Copies up to `count` values into `out` (the caller owns the copies) and tells how many in
    // `fetched` (may be null); S_FALSE when fewer than asked were left.
    virtual HRESULT Next(ULONG count, plat::com::Variant* out, ULONG* fetched) = 0;
    // Passes over `count` values; S_FALSE when fewer were left (the enumerator is then at the end).
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    // A new enumerator over the same values at the same position; the caller owns it.
    virtual HRESULT Clone(IEnumVARIANT** out) = 0;
};

namespace plat::com {

// An enumerator over `items`, a snapshot: later changes to the collection do not show.
ComPtr<IEnumVARIANT> makeEnumVariant(std::vector<Variant> items);
// The same, handed out as a collection's _NewEnum answers it; E_POINTER for a null `out`.
HRESULT newEnumVariant(std::vector<Variant> items, IUnknown** out);
// The same over a snapshot of whole numbers (a quarter of the room), each handed out as VT_I4.
HRESULT newEnumVariantI4(std::vector<LONG> items, IUnknown** out);

namespace internal {

// Implements an IEnumXxx interface (Next/Skip/Reset/Clone) over a shared, unchanging list.
// `copyOut` hands one item to the caller (a copy, or an AddRef'd reference).
template <class IEnum, class Item, class Out, void (*copyOut)(const Item&, Out&)>
class SnapshotEnum : public Object<SnapshotEnum<IEnum, Item, Out, copyOut>, IEnum> {
public:
    using Items = std::shared_ptr<const std::vector<Item>>;
    explicit SnapshotEnum(Items items, std::size_t pos = 0)
        : m_items(std::move(items))
        , m_pos(pos)
    {}

    HRESULT Next(ULONG count, Out* out, ULONG* fetched) override
    {
        if (fetched)
            *fetched = 0;
        if (!out && count)
            return E_POINTER;
        ULONG n = 0;
        while (n < count && m_pos < m_items->size())
            copyOut((*m_items)[m_pos++], out[n++]);
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        std::size_t left = m_items->size() - m_pos;
        if (count > left) {
            m_pos = m_items->size();
            return S_FALSE;
        }
        m_pos += count;
        return S_OK;
    }
    HRESULT Reset() override
    {
        m_pos = 0;
        return S_OK;
    }
    HRESULT Clone(IEnum** out) override
    {
        if (!out)
            return E_POINTER;
        *out = makeObject<SnapshotEnum>(m_items, m_pos).detach();
        return S_OK;
    }

private:
    Items m_items;
    std::size_t m_pos;
};

} // namespace internal
} // namespace plat::com
