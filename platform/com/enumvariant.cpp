// SPDX-License-Identifier: MIT
#include "platform/com/enumvariant.h"

namespace plat::com {

namespace {
void copyVariant(const Variant& from, Variant& to)
{
    to = from;
}
using EnumVariant = internal::SnapshotEnum<IEnumVARIANT, Variant, Variant, &copyVariant>;
} // namespace

ComPtr<IEnumVARIANT> makeEnumVariant(std::vector<Variant> items)
{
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

} // namespace plat::com
