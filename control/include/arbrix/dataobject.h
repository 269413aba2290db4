// SPDX-License-Identifier: MIT
// IVBDataObject and IVBDataObjectFiles: the data of an OLE drag as a script host sees it. The
// control hands its data object to OLEStartDrag, OLEDragOver and OLEDragDrop; a host reads or
// fills it as text, pictures and file lists.
//
//   // in an OLEStartDrag handler
//   data->SetData(Variant(u"abc"), Variant::missing());      // stored as ANSI text (format 1)
//   VARIANT_BOOL has;
//   data->GetFormat(1, &has);                                 // VARIANT_TRUE
//   ComPtr<IVBDataObjectFiles> files;
//   data->get_Files(files.put());                             // the dragged file names
#pragma once

#include "arbrix/typelib.h"
#include "platform/com/dispatchtable.h"

namespace arbrix {

// Clipboard formats a host names in `sFormat`.
enum ArDataFormat : SHORT {
    arDataText = 1,
    arDataBitmap = 2,
    arDataMetafile = 3,
    arDataDIB = 8,
    arDataPalette = 9,
    arDataUnicodeText = 13,
    arDataEnhMetafile = 14,
    arDataFiles = 15,
};

enum VBDataObjectDispIds : DISPID {
    dispidDataObjectClear = 1,
    dispidDataObjectGetData = 2,
    dispidDataObjectGetFormat = 3,
    dispidDataObjectSetData = 4,
    dispidDataObjectFiles = 5,
};

enum VBDataObjectFilesDispIds : DISPID {
    dispidDataFilesItem = 0,
    dispidDataFilesCount = 1,
    dispidDataFilesAdd = 2,
    dispidDataFilesClear = 3,
    dispidDataFilesRemove = 4,
    dispidDataFilesNewEnum = -4,
};

// The file names of a file-list drag, in order, positions 0-based. Failures carry error
// information with the source "ArDataObjectFiles".
struct IVBDataObjectFiles : IDispatch {
    using Base = IDispatch;
    static constexpr IID iid = IID_IVBDataObjectFiles;

    // A copy of the name at `lIndex`; "bad index" (0x8004000B) outside 0..Count-1.
    virtual HRESULT get_Item(LONG lIndex, plat::com::Bstr* bstrItem) = 0;
    virtual HRESULT get_Count(LONG* plCount) = 0;
    // Stores a copy of the name at `vIndex` (0..Count; Count, missing or empty appends, others
    // insert before). "Type mismatch" (0x80040005) for an index that is no number, "bad index"
    // (0x8004000B) outside 0..Count.
    virtual HRESULT Add(const plat::com::Bstr& bstrFilename, const plat::com::Variant& vIndex) = 0;
    virtual HRESULT Clear() = 0;
    // Removes the name at `vIndex` (0..Count-1); later names move down. "Type mismatch" or "bad
    // index" as for Add.
    virtual HRESULT Remove(const plat::com::Variant& vIndex) = 0;
    // An enumerator over copies of the names as VT_BSTR, taken now; the caller owns it.
    virtual HRESULT get__NewEnum(IUnknown** ppUnk) = 0;
};

// The control's data object. It wraps the data of the drag under way (none between drags);
// IDataObject, asked of it, answers that data itself, and fails with 0x80044002 when there is
// none. Failures carry error information with the source "ArDataObject".
struct IVBDataObject : IDispatch {
    using Base = IDispatch;
    static constexpr IID iid = IID_IVBDataObject;

    // Empties the wrapped data; nothing without any.
    virtual HRESULT Clear() = 0;
    // The data in format `sFormat` (ArDataFormat): text as a string, pictures as a picture
    // object, the file list as an IVBDataObjectFiles. VT_EMPTY, with S_OK, when there is no such
    // data or the format is not one of these; the caller owns the value.
    virtual HRESULT GetData(SHORT sFormat, plat::com::Variant* pvData) = 0;
    // VARIANT_TRUE when the wrapped data offers `sFormat`, one of ArDataFormat but the palette.
    virtual HRESULT GetFormat(SHORT sFormat, VARIANT_BOOL* pbFormat) = 0;
    // Stores a picture, a file collection or anything that converts to text (ANSI, format 1);
    // `vFormat` is not used, the value decides. E_UNEXPECTED without wrapped data; E_FAIL with
    // "Unrecognized format" or "Invalid picture type"; S_FALSE for an empty file collection.
    virtual HRESULT SetData(const plat::com::Variant& vValue, const plat::com::Variant& vFormat) = 0;
    // A new collection of the file names the data holds (empty without a file list); the caller
    // owns it.
    virtual HRESULT get_Files(IVBDataObjectFiles** pFiles) = 0;
};

using VBDataObjectB = plat::com::DispBuilder<IVBDataObject>;
inline constexpr plat::com::DispEntry kVBDataObjectEntries[] = {
    VBDataObjectB::method<&IVBDataObject::Clear>(dispidDataObjectClear, u"Clear"),
    VBDataObjectB::method<&IVBDataObject::GetData>(dispidDataObjectGetData, u"GetData")
        .type(0, VT_I2)
        .withRetval()
        .args(u"sFormat"),
    VBDataObjectB::method<&IVBDataObject::GetFormat>(dispidDataObjectGetFormat, u"GetFormat")
        .type(0, VT_I2)
        .withRetval()
        .args(u"sFormat"),
    VBDataObjectB::method<&IVBDataObject::SetData>(dispidDataObjectSetData, u"SetData")
        .args(u"vValue,vFormat"),
    VBDataObjectB::get<&IVBDataObject::get_Files>(dispidDataObjectFiles, u"Files"),
};
inline constexpr plat::com::DispatchTable kVBDataObjectTable{IID_IVBDataObject,
                                                             kVBDataObjectEntries};

using VBDataFilesB = plat::com::DispBuilder<IVBDataObjectFiles>;
inline constexpr plat::com::DispEntry kVBDataObjectFilesEntries[] = {
    VBDataFilesB::get<&IVBDataObjectFiles::get_Item>(dispidDataFilesItem, u"Item")
        .args(u"lIndex"),
    VBDataFilesB::get<&IVBDataObjectFiles::get_Count>(dispidDataFilesCount, u"Count"),
    VBDataFilesB::method<&IVBDataObjectFiles::Add>(dispidDataFilesAdd, u"Add")
        .optionalFrom(1)
        .args(u"bstrFilename,vIndex"),
    VBDataFilesB::method<&IVBDataObjectFiles::Clear>(dispidDataFilesClear, u"Clear"),
    VBDataFilesB::method<&IVBDataObjectFiles::Remove>(dispidDataFilesRemove, u"Remove")
        .args(u"vIndex"),
    VBDataFilesB::get<&IVBDataObjectFiles::get__NewEnum>(dispidDataFilesNewEnum, u"_NewEnum"),
};
inline constexpr plat::com::DispatchTable kVBDataObjectFilesTable{IID_IVBDataObjectFiles,
                                                                  kVBDataObjectFilesEntries};

} // namespace arbrix
