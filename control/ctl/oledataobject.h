// SPDX-License-Identifier: MIT
// ArOleDataObject: the data the control offers when it is the drag source, a store of
// (format, medium) entries in the order they were set.
//
//   auto offered = arbrix::createArOleDataObject();
//   dataObject->attach(offered.get());      // the host fills it through IVBDataObject
//   ... DoDragDrop(offered.get(), ...)
#pragma once

#include <vector>

#include "platform/com/object.h"
#include "platform/ole/dataobject.h"

namespace arbrix {

class ArOleDataObject final : public plat::com::Object<ArOleDataObject, IDataObject> {
public:
    ArOleDataObject() = default;
    ~ArOleDataObject() override;

    // The first entry of the format and aspect whose medium type is among the requested ones,
    // as a shallow copy: the same handle, owned by this object (one reference). DV_E_FORMATETC
    // when none matches or an argument is null.
    HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT GetDataHere(const FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT QueryGetData(const FORMATETC* format) override;
    HRESULT GetCanonicalFormatEtc(const FORMATETC* in, FORMATETC* out) override;
    // Appends an entry and takes the medium (with its owner); an entry of the same format never
    // replaces an earlier one. A null format or medium frees every entry. E_FAIL unless
    // `release`: the store only ever takes ownership.
    HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    // The entries' formats in order (DATADIR_GET only); the caller owns the enumerator.
    HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
    HRESULT DAdvise(const FORMATETC* format, DWORD flags, IAdviseSink* sink,
                    DWORD* connection) override;
    HRESULT DUnadvise(DWORD connection) override;
    HRESULT EnumDAdvise(IEnumSTATDATA** out) override;

private:
    struct Entry {
        FORMATETC format;
        STGMEDIUM medium; // owned; its pUnkForRelease is the owner that came with it
    };
    const Entry* find(const FORMATETC& request) const;
    void clear();

    std::vector<Entry> m_entries;
};

// Makes an empty store; the caller owns the reference. Null only when memory ran out.
plat::com::ComPtr<ArOleDataObject> createArOleDataObject();

} // namespace arbrix
