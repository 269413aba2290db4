// SPDX-License-Identifier: MIT
#include "control/data/images.h"

#include "control/module/errors.h"
#include "platform/com/enumvariant.h"
#include "platform/com/safearray.h"
#include "platform/gdi/picture.h"

namespace arbrix {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace internal {

// Tests the type tag alone, so a null object pointer or an empty array still passes. By-reference
// objects fail here, although pictureObject can unwrap them.
bool isPictureVariant(const Variant& v)
{
    return v.vt == VT_DISPATCH || v.vt == (VT_ARRAY | VT_DISPATCH);
}

// An array is represented by its first element, fetched at lowerBound() because a SAFEARRAY need
// not start at 0. The result is null for an empty array, a failed fetch or any other type, so
// callers must test it.
ComPtr<IDispatch> pictureObject(const Variant& v)
{
    if (v.vt == VT_DISPATCH)
        return ComPtr<IDispatch>(v.pdispVal);
    if (v.vt == (VT_BYREF | VT_DISPATCH))
        return v.ppdispVal ? ComPtr<IDispatch>(*v.ppdispVal) : nullptr;
    if (v.vt == (VT_ARRAY | VT_DISPATCH) && v.parray && v.parray->count() > 0) {
        ComPtr<IDispatch> first;
        if (SUCCEEDED(v.parray->getElement(v.parray->lowerBound(), first.put())))
            return first;
    }
    return nullptr;
}

} // namespace internal

HRESULT ArImages::raise(LONG message) const
{
    return reportModuleError(message, IID_IArImages, classSource(CLSID_ArImages));
}

HRESULT ArImages::InterfaceSupportsErrorInfo(REFIID riid)
{
    return riid == IID_IArImages ? S_OK : S_FALSE;
}

// A null owner, or one without IArDataStandard, leaves the present owner in place.
void ArImages::setOwner(IUnknown* owner)
{
    if (!owner)
        return;
    ComPtr<IArDataStandard> data;
    if (SUCCEEDED(owner->QueryInterface(IArDataStandard::iid, data.putVoid())))
        m_owner = std::move(data);
}

// Answers a zero-based position or -1, and never raises. With three entries, 0 to 2 are found,
// while 3 and -1 both give -1. A string is always a key, so "2" is not position 2. Keys compare
// exactly as UTF-8, and since Add accepts duplicates, the first match wins.
LONG ArImages::find(const Variant& index) const
{
    LONG position = -1;
    switch (index.vt) {
    case VT_I2:
        position = index.iVal;
        break;
    case VT_I4:
        position = index.lVal;
        break;
    case VT_BSTR: {
        if (index.bstrVal.isNull())
            return -1;
        const std::string key = index.bstrVal.toUtf8();
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].key && *m_entries[i].key == key)
                return static_cast<LONG>(i);
        return -1;
    }
    default:
        return -1;
    }
    return position >= 0 && position < static_cast<LONG>(m_entries.size()) ? position : -1;
}

HRESULT ArImages::Add(const Variant& picture, const Variant& key)
{
    // VT_ERROR is how Automation passes an omitted optional argument, so it counts as no key.
    if (key.vt != VT_BSTR && key.vt != VT_EMPTY && key.vt != VT_ERROR)
        return raise(arTypeMismatch);
    if (!internal::isPictureVariant(picture))
        return raise(arTypeMismatch);
    Entry e;
    if (key.vt == VT_BSTR && !key.bstrVal.isNull())
        e.key = key.bstrVal.toUtf8();
    // A failed copy still adds an entry, holding the error code in place of the picture. Add
    // succeeds and later positions stay as the caller expects; get_Item on that entry raises a
    // type mismatch.
    if (HRESULT h = plat::com::VariantCopy(&e.picture, picture); FAILED(h))
        e.picture = Variant::error(h);
    m_entries.push_back(std::move(e));
    return S_OK;
}

HRESULT ArImages::Clear()
{
    m_entries.clear();
    return S_OK;
}

HRESULT ArImages::Remove(const Variant& index)
{
    // find has to come first: TranslateIndex accepts -1 and a null string as valid and answers -1
    // for them, which is no entry to erase.
    if (find(index) < 0)
        return raise(arBadIndex);
    LONG position = -1;
    if (FAILED(TranslateIndex(index, &position)) || position < 0)
        return raise(arBadIndex);
    // Later entries move down by one: removing 1 of four turns 2 and 3 into 1 and 2. The owner is
    // called after the erase, with the old position, so it sees the shortened collection.
    m_entries.erase(m_entries.begin() + position);
    // The owner's renumbering is best effort: the entry is gone either way.
    if (ComPtr<IArDataStandard> owner = m_owner)
        owner->ImageIndexReset(position);
    return S_OK;
}

HRESULT ArImages::get__NewEnum(IUnknown** enumerator)
{
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    // The enumerator gets its own copies, so adding or removing images during a loop does not
    // disturb it.
    std::vector<Variant> copies;
    try {
        copies.reserve(m_entries.size());
        for (const Entry& e : m_entries)
            copies.push_back(e.picture);
    } catch (const std::bad_alloc&) {
        return raise(arOutofMemory);
    }
    ComPtr<IEnumVARIANT> e = plat::com::makeEnumVariant(std::move(copies));
    if (!e)
        return raise(arOutofMemory);
    *enumerator = e.detach();
    return S_OK;
}

HRESULT ArImages::get_ControlDefault(Variant* picture)
{
    if (!picture)
        return E_POINTER;
    if (m_entries.empty())
        return raise(arBadIndex);
    return plat::com::VariantCopy(picture, m_entries.front().picture);
}

// The default is entry 0, so this fails on an empty collection instead of adding one.
HRESULT ArImages::put_ControlDefault(const Variant& picture)
{
    return put_Item(Variant(LONG(0)), picture);
}

HRESULT ArImages::get_Count(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = static_cast<LONG>(m_entries.size());
    return S_OK;
}

HRESULT ArImages::get_Item(const Variant& index, Variant* picture)
{
    if (!picture)
        return E_POINTER;
    const LONG i = find(index);
    if (i < 0)
        return raise(arBadIndex);
    if (!internal::isPictureVariant(m_entries[i].picture))
        return raise(arTypeMismatch);
    return plat::com::VariantCopy(picture, m_entries[i].picture);
}

HRESULT ArImages::put_Item(const Variant& index, const Variant& picture)
{
    const LONG i = find(index);
    if (i < 0)
        return raise(arBadIndex);
    // Copying first keeps the old picture if the copy fails. The entry's key and position do not
    // change, so the owner needs no call.
    Variant copy;
    if (HRESULT h = plat::com::VariantCopy(&copy, picture); FAILED(h))
        return h;
    m_entries[i].picture = std::move(copy);
    return S_OK;
}

// Converts in place: if entry 2 has the key "open", 2 becomes "open" and "open" becomes 2. Other
// variant types come back unchanged with S_OK.
HRESULT ArImages::FindKey(Variant* key)
{
    if (!key)
        return E_POINTER;
    if (key->vt == VT_I2 || key->vt == VT_I4) {
        Variant keyword;
        if (HRESULT h = TranslateKey(*key, &keyword); FAILED(h))
            return h;
        *key = std::move(keyword);
    } else if (key->vt == VT_BSTR) {
        LONG position = -1;
        if (HRESULT h = TranslateIndex(*key, &position); FAILED(h))
            return h;
        *key = Variant(position);
    }
    return S_OK;
}

// Failures return a bare E_FAIL without error info, unlike get_Item. On success the caller owns
// the reference from QueryInterface.
HRESULT ArImages::PainterGetImage(const Variant& index, IPicture** image)
{
    if (!image)
        return E_POINTER;
    *image = nullptr;
    const LONG i = find(index);
    if (i < 0)
        return E_FAIL;
    ComPtr<IDispatch> object = internal::pictureObject(m_entries[i].picture);
    if (!object)
        return E_FAIL;
    return object->QueryInterface(IPicture::iid, reinterpret_cast<void**>(image));
}

HRESULT ArImages::TranslateIndex(const Variant& keyword, LONG* index)
{
    if (!index)
        return E_POINTER;
    switch (keyword.vt) {
    case VT_I2:
    case VT_I4: {
        const LONG n = keyword.vt == VT_I2 ? LONG(keyword.iVal) : keyword.lVal;
        // -1 passes through as itself, matching the answer for a null string below. With three
        // entries, -1 to 2 succeed and 3 fails, leaving *index untouched.
        if (n == -1 || (n >= 0 && n < static_cast<LONG>(m_entries.size()))) {
            *index = n;
            return S_OK;
        }
        return E_FAIL;
    }
    case VT_BSTR: {
        if (keyword.bstrVal.isNull()) {
            *index = -1;
            return S_OK;
        }
        const LONG i = find(keyword);
        if (i < 0)
            return E_FAIL;
        *index = i;
        return S_OK;
    }
    default:
        return E_FAIL;
    }
}

HRESULT ArImages::TranslateKey(const Variant& index, Variant* keyword)
{
    if (!keyword)
        return E_POINTER;
    const LONG i = find(index);
    if (i < 0)
        return raise(arBadIndex);
    if (!internal::isPictureVariant(m_entries[i].picture))
        return raise(arTypeMismatch);
    // An entry without a key answers an empty string, not an error.
    const std::optional<std::string>& key = m_entries[i].key;
    *keyword = Variant(key ? Bstr::fromUtf8(*key) : Bstr(std::u16string_view()));
    return S_OK;
}

// The new collection has no owner until setOwner is called; until then Remove skips the
// renumbering.
ComPtr<IArImages> createArImages()
{
    return plat::com::makeObject<ArImages>();
}

} // namespace arbrix
