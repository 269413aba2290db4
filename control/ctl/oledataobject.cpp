// SPDX-License-Identifier: MIT
#include "control/ctl/oledataobject.h"

#include <new>

namespace arbrix {

ArOleDataObject::~ArOleDataObject()
{
    clear();
}

const ArOleDataObject::Entry* ArOleDataObject::find(const FORMATETC& request) const
{
    for (const Entry& e : m_entries)
        if (e.format.cfFormat == request.cfFormat && e.format.dwAspect == request.dwAspect &&
            (e.format.tymed & request.tymed) != 0)
            return &e;
    return nullptr;
}

void ArOleDataObject::clear()
{
    // Taken out first: releasing an owner may call back into this object.
    std::vector<Entry> entries;
    entries.swap(m_entries);
    for (Entry& e : entries)
        ReleaseStgMedium(&e.medium);
}

HRESULT ArOleDataObject::GetData(const FORMATETC* format, STGMEDIUM* medium)
{
    if (!format || !medium)
        return DV_E_FORMATETC;
    const Entry* e = find(*format);
    if (!e)
        return DV_E_FORMATETC;
    // The caller's release of the copy drops only our reference; the entry keeps the handle.
    *medium = STGMEDIUM();
    medium->tymed = e->medium.tymed;
    medium->handle = e->medium.handle;
    medium->pUnkForRelease = identity();
    AddRef();
    return S_OK;
}

HRESULT ArOleDataObject::GetDataHere(const FORMATETC*, STGMEDIUM*)
{
    return E_NOTIMPL;
}

HRESULT ArOleDataObject::QueryGetData(const FORMATETC* format)
{
    return format && find(*format) ? S_OK : DV_E_FORMATETC;
}

HRESULT ArOleDataObject::GetCanonicalFormatEtc(const FORMATETC*, FORMATETC*)
{
    return E_NOTIMPL;
}

HRESULT ArOleDataObject::SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release)
{
    if (!release)
        return E_FAIL;
    if (!format || !medium) {
        clear();
        return S_OK;
    }
    try {
        m_entries.push_back({*format, *medium});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY; // not taken: the caller still owns the medium
    }
    m_entries.back().format.ptd = nullptr; // target devices are never kept
    return S_OK;
}

HRESULT ArOleDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (direction != DATADIR_GET)
        return E_NOTIMPL;
    try {
        std::vector<FORMATETC> formats;
        formats.reserve(m_entries.size());
        for (const Entry& e : m_entries)
            formats.push_back(e.format);
        *out = plat::ole::makeEnumFormatEtc(std::move(formats)).detach();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT ArOleDataObject::DAdvise(const FORMATETC*, DWORD, IAdviseSink*, DWORD*)
{
    return E_NOTIMPL;
}

HRESULT ArOleDataObject::DUnadvise(DWORD)
{
    return E_NOTIMPL;
}

HRESULT ArOleDataObject::EnumDAdvise(IEnumSTATDATA**)
{
    return E_NOTIMPL;
}

plat::com::ComPtr<ArOleDataObject> createArOleDataObject()
{
    try {
        return plat::com::makeObject<ArOleDataObject>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace arbrix
