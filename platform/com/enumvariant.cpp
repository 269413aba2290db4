// SPDX-License-Identifier: MIT
#include "platform/com/enumvariant.h"

namespace plat::com {

namespace {
// Builds enumerators by moving the caller's vector into a shared const list, which SnapshotEnum
// walks with its own position, handing items out through the copy function given as template
// argument.
void copyVariant(const Variant& from, Variant& to)
{
    to = from;
}
using EnumVariant = internal::SnapshotEnum<IEnumVARIANT, Variant, Variant, &copyVariant>;
// Items stay plain LONGs in the list; a Variant is made only when Next hands one out.
void copyLong(const LONG& from, Variant& to)
{
    to = Variant(from);
}
using EnumI4 = internal::SnapshotEnum<IEnumVARIANT, LONG, Variant, &copyLong>;
} // namespace

ComPtr<IEnumVARIANT> makeEnumVariant(std::vector<Variant> items)
{
    // Clone passes this pointer on, so clones share one list and copy no items.
    auto shared = std::make_shared<const std::vector<Variant>>(std::move(items));
    return makeObject<EnumVariant>(std::move(shared));
}

HRESULT newEnumVariant(std::vector<Variant> items, IUnknown** out)
{
    if (!out)
        return E_POINTER;
    *out = makeEnumVariant(std::move(items)).detach();
    return S_OK;
}

HRESULT newEnumVariantI4(std::vector<LONG> items, IUnknown** out)
{
    if (!out)
        return E_POINTER;
    auto shared = std::make_shared<const std::vector<LONG>>(std::move(items));
    *out = makeObject<EnumI4>(std::move(shared)).detach();
    return S_OK;
}

} // namespace plat::com
