// SPDX-License-Identifier: MIT
// ArDataObject: the control's IVBDataObject, which translates between a host's values and the
// clipboard formats of the IDataObject it wraps; and ArDataObjectFiles, the file-name list.
//
//   auto data = arbrix::createArDataObject();
//   data->attach(arbrix::createArOleDataObject().get());   // starting a drag of our own
//   events.fireOLEStartDrag(data.get(), &allowed);         // the host fills it
//   data->detach();
#pragma once

#include <vector>

#include "arbrix/dataobject.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"
#include "platform/ole/dataobject.h"

struct IPicture;

namespace arbrix {

class ArDataObjectFiles final
    : public plat::com::Object<
          ArDataObjectFiles,
          plat::com::DispatchImpl<ArDataObjectFiles, IVBDataObjectFiles, kVBDataObjectFilesTable>,
          ISupportErrorInfo> {
public:
    ArDataObjectFiles() = default;

    // IVBDataObjectFiles
    HRESULT get_Item(LONG lIndex, plat::com::Bstr* bstrItem) override;
    HRESULT get_Count(LONG* plCount) override;
    HRESULT Add(const plat::com::Bstr& bstrFilename, const plat::com::Variant& vIndex) override;
    HRESULT Clear() override;
    HRESULT Remove(const plat::com::Variant& vIndex) override;
    HRESULT get__NewEnum(IUnknown** ppUnk) override;

    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

private:
    std::vector<plat::com::Bstr> m_names;
};

class ArDataObject final
    : public plat::com::Object<
          ArDataObject, plat::com::DispatchImpl<ArDataObject, IVBDataObject, kVBDataObjectTable>,
          ISupportErrorInfo> {
public:
    ArDataObject() = default;

    // Wraps `data` (one reference taken; null wraps nothing), letting the one held before go.
    void attach(IDataObject* data);
    // Lets the wrapped data go.
    void detach() { m_data = nullptr; }
    // The wrapped data, or null; not AddRef'd.
    IDataObject* wrapped() const { return m_data.get(); }

    // IVBDataObject
    HRESULT Clear() override;
    HRESULT GetData(SHORT sFormat, plat::com::Variant* pvData) override;
    HRESULT GetFormat(SHORT sFormat, VARIANT_BOOL* pbFormat) override;
    HRESULT SetData(const plat::com::Variant& vValue, const plat::com::Variant& vFormat) override;
    HRESULT get_Files(IVBDataObjectFiles** pFiles) override;

    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

protected:
    // IDataObject: the wrapped object's own.
    HRESULT queryExtra(REFIID riid, void** ppv) override;

private:
    HRESULT getPicture(SHORT format, const STGMEDIUM& medium, plat::com::Variant* out);
    HRESULT storeText(const plat::com::Bstr& text);
    HRESULT storePicture(IPicture* picture);
    HRESULT storeFiles(IVBDataObjectFiles* files);
    // Hands a medium to the wrapped object, which takes it; frees it when refused.
    HRESULT store(CLIPFORMAT format, DWORD tymed, HANDLE handle, IUnknown* owner);

    plat::com::ComPtr<IDataObject> m_data;
};

namespace internal {
// The request the data object makes for `format`: no target device, DVASPECT_CONTENT, index -1
// and the medium the format travels in (all media for a format without a fixed one).
FORMATETC dataRequest(CLIPFORMAT format);
} // namespace internal

// Make the objects on their own (the class factories' path); the caller owns the reference.
// Null only when memory ran out.
plat::com::ComPtr<ArDataObject> createArDataObject();
plat::com::ComPtr<ArDataObjectFiles> createArDataObjectFiles();

} // namespace arbrix
