// SPDX-License-Identifier: MIT
#include "hostcommon/arxdrivers.h"

#include <string>

#include "platform/appfw/exceptions.h"

namespace qm {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace internal {

// The length is passed explicitly, so a QString with embedded null characters keeps all of its
// text. For a null QString, utf16() still points at a terminated empty buffer, so the view is zero
// characters long but its pointer is not null.
Variant DispArg<QString>::pack(const QString& s)
{
    // Never a null string: the control reads a null caption as "use the painter's own".
    return Variant(Bstr(
        std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size()))));
}

// Reads bstrVal without checking the type: invokeDispatch has already converted the result to
// VT_BSTR or thrown. The text is copied, since the variant is a local of invokeTyped and dies when
// the call returns.
QString DispResult<QString>::take(Variant& v)
{
    const std::u16string_view text = v.bstrVal.view();
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// The single path to Invoke for every typed row. Output arguments are by-reference variants, so
// moving them still leaves them pointing at the caller's storage or at scratch values in
// invokeTyped. A throw from here skips the finish() step there, so a bool output keeps its old
// value when the call fails.
void invokeDispatch(IDispatch* target, const DispatchCall& call, std::span<Variant> args,
                    Variant* result)
{
    if (!target)
        throw plat::appfw::DispatchException(E_UNEXPECTED, "The control has not been created.");

    // Fixed storage is enough: dispatchCall refuses rows with more than kMaxParams types, and
    // invokeTyped accepts only as many arguments as the row has. DISPPARAMS merely points into
    // this array and at putId, so both must live until Invoke returns.
    std::array<Variant, DispatchCall::kMaxParams> reversed;
    const std::size_t count = args.size();
    // IDispatch expects arguments last to first. For SetItem(index, node), node lands in slot 0
    // and index in slot 1.
    for (std::size_t i = 0; i < count; ++i)
        reversed[count - 1 - i] = std::move(args[i]);
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    params.rgvarg = count ? reversed.data() : nullptr;
    params.cArgs = UINT(count);
    // A put must label its new value with DISPID_PROPERTYPUT, and named arguments come first in
    // rgvarg. The value is declared last, so the reversal has already placed it in slot 0. The
    // same label serves putref; only the kind passed to Invoke differs.
    if (call.kind == DISPATCH_PROPERTYPUT || call.kind == DISPATCH_PROPERTYPUTREF) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }

    EXCEPINFO info;
    UINT argErr = 0;
    // Starts from VT_EMPTY, so the type checks after the call see only what this call stored.
    result->clear();
    const HRESULT h = target->Invoke(call.dispid, GUID_NULL, 0, call.kind, &params,
                                     call.result != VT_EMPTY ? result : nullptr, &info, &argErr);
    if (FAILED(h)) {
        // Only DISP_E_EXCEPTION comes with details in info. If the object left scode at 0, the
        // HRESULT itself becomes the code, so the exception never carries a success value.
        if (h == DISP_E_EXCEPTION)
            throw plat::appfw::DispatchException(info.scode ? info.scode : h,
                                                 info.bstrDescription.toUtf8(),
                                                 info.bstrSource.toUtf8());
        throw plat::appfw::DispatchException(h);
    }
    if (call.result == VT_EMPTY || result->vt == call.result)
        return;
    // A member that gives no object answers an empty pointer, not an error.
    if ((call.result == VT_DISPATCH || call.result == VT_UNKNOWN) &&
        (result->vt == VT_EMPTY || result->vt == VT_NULL)) {
        // Turns VT_NULL into VT_EMPTY as well. DispResult then sees a type other than the object
        // type and answers a null ComPtr.
        result->clear();
        return;
    }
    // Converts in place, so take() can read the union member of the row's type. For example, a
    // count answered as VT_I2 3 becomes VT_I4 3; a value that cannot be converted throws.
    if (const HRESULT c = plat::com::VariantChangeType(result, *result, 0, call.result); FAILED(c))
        throw plat::appfw::DispatchException(c);
}

namespace {

constexpr WORD kMethod = DISPATCH_METHOD;
constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr WORD kPut = DISPATCH_PROPERTYPUT;

// clang-format off
constexpr DispatchCall kListAdd = dispatchCall("Add", 1, kMethod, VT_EMPTY, {VT_I4, VT_VARIANT});
constexpr DispatchCall kListGetCount = dispatchCall("GetCount", 23, kGet, VT_I4);
// Get and put of one property share a dispatch id, here 58, and the kind tells them apart.
constexpr DispatchCall kListGetIsItem = dispatchCall("GetIsItem", 58, kGet, VT_BOOL, {VT_I4});
constexpr DispatchCall kListSetIsItem = dispatchCall("SetIsItem", 58, kPut, VT_EMPTY, {VT_I4, VT_BOOL});
constexpr DispatchCall kListGetItem = dispatchCall("GetItem", 59, kGet, VT_I4, {VT_VARIANT});
constexpr DispatchCall kListSetItem = dispatchCall("SetItem", 59, kPut, VT_EMPTY, {VT_VARIANT, VT_I4});
constexpr DispatchCall kListRemove = dispatchCall("Remove", 112, kMethod, VT_EMPTY, {VT_VARIANT});
constexpr DispatchCall kListClear = dispatchCall("Clear", 113, kMethod, VT_EMPTY);
// The standard DISPID_NEWENUM. Dropping "Get" from the member name leaves "_NewEnum", the
// property's name.
constexpr DispatchCall kListGetNewEnum = dispatchCall("Get_NewEnum", -4, kGet, VT_UNKNOWN);

// The types must follow the order of the C++ arguments in the Add member below; a mismatch fails
// the static_assert in invokeTyped.
constexpr DispatchCall kSurrogateAdd = dispatchCall("Add", 1, kMethod, VT_EMPTY, {VT_I4, VT_BSTR, VT_I4, VT_VARIANT});
constexpr DispatchCall kSurrogateGetCount = dispatchCall("GetCount", 23, kGet, VT_I4);
constexpr DispatchCall kSurrogateGetIsItem = dispatchCall("GetIsItem", 58, kGet, VT_BOOL, {VT_I4});
constexpr DispatchCall kSurrogateGetItem = dispatchCall("GetItem", 59, kGet, VT_I4, {VT_VARIANT});
constexpr DispatchCall kSurrogateSetItem = dispatchCall("SetItem", 59, kPut, VT_EMPTY, {VT_VARIANT, VT_I4});
constexpr DispatchCall kSurrogateRemove = dispatchCall("Remove", 112, kMethod, VT_EMPTY, {VT_VARIANT});
constexpr DispatchCall kSurrogateClear = dispatchCall("Clear", 113, kMethod, VT_EMPTY);
constexpr DispatchCall kSurrogateGetExternalURL = dispatchCall("GetExternalURL", 211, kGet, VT_BSTR, {VT_I4});
constexpr DispatchCall kSurrogateSetExternalURL = dispatchCall("SetExternalURL", 211, kPut, VT_EMPTY, {VT_I4, VT_BSTR});
constexpr DispatchCall kSurrogateGetExternalFlags = dispatchCall("GetExternalFlags", 212, kGet, VT_I4, {VT_I4});
constexpr DispatchCall kSurrogateSetExternalFlags = dispatchCall("SetExternalFlags", 212, kPut, VT_EMPTY, {VT_I4, VT_I4});
constexpr DispatchCall kSurrogateGetNewEnum = dispatchCall("Get_NewEnum", -4, kGet, VT_UNKNOWN);
// clang-format on

constexpr const DispatchCall* kListCalls[] = {
    &kListAdd,     &kListGetCount, &kListGetIsItem, &kListSetIsItem,  &kListGetItem,
    &kListSetItem, &kListRemove,   &kListClear,     &kListGetNewEnum,
};

// Filled by hand: a new row must be added here too, or dispatchCalls() will not report it.
constexpr const DispatchCall* kSurrogateCalls[] = {
    &kSurrogateAdd,
    &kSurrogateGetCount,
    &kSurrogateGetIsItem,
    &kSurrogateGetItem,
    &kSurrogateSetItem,
    &kSurrogateRemove,
    &kSurrogateClear,
    &kSurrogateGetExternalURL,
    &kSurrogateSetExternalURL,
    &kSurrogateGetExternalFlags,
    &kSurrogateSetExternalFlags,
    &kSurrogateGetNewEnum,
};

} // namespace

// ---- The selected and spotlighted nodes

std::span<const DispatchCall* const> NodeListDriver::dispatchCalls()
{
    return kListCalls;
}

void NodeListDriver::Add(LONG node, const Variant& key)
{
    invoke<kListAdd>(node, key);
}

LONG NodeListDriver::GetCount() const
{
    return invoke<kListGetCount, LONG>();
}

bool NodeListDriver::GetIsItem(LONG node) const
{
    return invoke<kListGetIsItem, bool>(node);
}

void NodeListDriver::SetIsItem(LONG node, bool isItem)
{
    invoke<kListSetIsItem>(node, isItem);
}

LONG NodeListDriver::GetItem(const Variant& index) const
{
    // The index travels as the variant it is, so a position and a key string use the same row.
    return invoke<kListGetItem, LONG>(index);
}

void NodeListDriver::SetItem(const Variant& index, LONG node)
{
    invoke<kListSetItem>(index, node);
}

void NodeListDriver::Remove(const Variant& index)
{
    invoke<kListRemove>(index);
}

void NodeListDriver::Clear()
{
    invoke<kListClear>();
}

ComPtr<IUnknown> NodeListDriver::Get_NewEnum() const
{
    // Null when the object answers no enumerator.
    return invoke<kListGetNewEnum, ComPtr<IUnknown>>();
}

} // namespace internal

// ---- The surrogate nodes

std::span<const DispatchCall* const> CArSurrogateNodesDriver::dispatchCalls()
{
    return internal::kSurrogateCalls;
}

void CArSurrogateNodesDriver::Add(LONG node, const QString& externalUrl, LONG flags,
                                  const Variant& key)
{
    invoke<internal::kSurrogateAdd>(node, externalUrl, flags, key);
}

LONG CArSurrogateNodesDriver::GetCount() const
{
    return invoke<internal::kSurrogateGetCount, LONG>();
}

bool CArSurrogateNodesDriver::GetIsItem(LONG node) const
{
    return invoke<internal::kSurrogateGetIsItem, bool>(node);
}

LONG CArSurrogateNodesDriver::GetItem(const Variant& index) const
{
    return invoke<internal::kSurrogateGetItem, LONG>(index);
}

void CArSurrogateNodesDriver::SetItem(const Variant& index, LONG node)
{
    invoke<internal::kSurrogateSetItem>(index, node);
}

void CArSurrogateNodesDriver::Remove(const Variant& index)
{
    invoke<internal::kSurrogateRemove>(index);
}

void CArSurrogateNodesDriver::Clear()
{
    invoke<internal::kSurrogateClear>();
}

QString CArSurrogateNodesDriver::GetExternalURL(LONG node) const
{
    return invoke<internal::kSurrogateGetExternalURL, QString>(node);
}

void CArSurrogateNodesDriver::SetExternalURL(LONG node, const QString& url)
{
    invoke<internal::kSurrogateSetExternalURL>(node, url);
}

LONG CArSurrogateNodesDriver::GetExternalFlags(LONG node) const
{
    return invoke<internal::kSurrogateGetExternalFlags, LONG>(node);
}

void CArSurrogateNodesDriver::SetExternalFlags(LONG node, LONG flags)
{
    invoke<internal::kSurrogateSetExternalFlags>(node, flags);
}

ComPtr<IUnknown> CArSurrogateNodesDriver::Get_NewEnum() const
{
    return invoke<internal::kSurrogateGetNewEnum, ComPtr<IUnknown>>();
}

} // namespace qm
