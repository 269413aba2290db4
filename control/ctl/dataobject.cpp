// SPDX-License-Identifier: MIT
#include "control/ctl/dataobject.h"

#include <cstring>
#include <new>
#include <string>

#include "control/module/errors.h"
#include "platform/com/enumvariant.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/picture.h"
#include "platform/text/windows1252.h"

namespace arbrix {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

// The two source names go into the error information, so a host can tell whether the file list or
// the data object failed.
constexpr std::u16string_view kFilesSource = u"ArDataObjectFiles";
constexpr std::u16string_view kDataSource = u"ArDataObject";

// Builds a file-list failure from one module message number, which yields both the error code and
// the text. A number without a string still reports, with an empty description.
HRESULT filesError(LONG message)
{
    std::optional<std::string_view> text = moduleString(message);
    return plat::com::reportError(moduleErrorCode(message), IID_IVBDataObjectFiles,
                                  plat::text::ansiToUtf16(text.value_or("")), kFilesSource);
}

// Unlike filesError, the description comes from the caller and the code is E_FAIL for every
// failure; no interface is named.
HRESULT dataError(std::u16string_view description)
{
    return plat::com::reportError(E_FAIL, GUID_NULL, description, kDataSource);
}

// A position argument as a 32-bit integer; false when it converts to none.
bool positionOf(const Variant& v, LONG& out)
{
    // The conversion goes into a separate variant, so the caller's argument is untouched and `out`
    // is written only on success.
    Variant n;
    if (FAILED(plat::com::VariantChangeType(&n, v, 0, VT_I4)))
        return false;
    out = n.lVal;
    return true;
}

// GetData and GetFormat ask this before casting to CLIPFORMAT; an unlisted format counts as "not
// there" and not as an error.
bool isKnownFormat(SHORT format)
{
    switch (format) {
    case arDataText:
    case arDataBitmap:
    case arDataMetafile:
    case arDataDIB:
    case arDataUnicodeText:
    case arDataEnhMetafile:
    case arDataFiles:
        return true;
    default:
        return false;
    }
}

// The text of a global block, read no further than the block reaches whether or not it ends
// with a zero.
Bstr textOf(HGLOBAL block, bool wide)
{
    std::size_t size = GlobalSize(block);
    const auto* bytes = static_cast<const unsigned char*>(GlobalLock(block));
    if (wide) {
        std::u16string s;
        // Only whole pairs are read: in a block of 5 bytes the units start at 0 and 2, and the odd
        // last byte is ignored.
        for (std::size_t i = 0; i + 1 < size; i += 2) {
            // The low byte comes first: AC 20 becomes 0x20AC. Building the unit from bytes asks no
            // alignment of the block.
            char16_t c = char16_t(bytes[i] | bytes[i + 1] << 8);
            if (c == 0)
                break;
            s.push_back(c);
        }
        return Bstr(s);
    }
    // ANSI text ends at the first zero or at the block's end, whichever comes first.
    std::size_t n = 0;
    while (n < size && bytes[n] != 0)
        ++n;
    return Bstr(plat::text::ansiToUtf16(std::string_view(reinterpret_cast<const char*>(bytes), n)));
}

} // namespace

// ---- ArDataObjectFiles

HRESULT ArDataObjectFiles::get_Item(LONG lIndex, Bstr* bstrItem)
{
    if (!bstrItem)
        return E_POINTER;
    // Positions count from zero: with three names 0 to 2 are valid, while 3 and -1 fail with
    // arBadIndex.
    if (lIndex < 0 || std::size_t(lIndex) >= m_names.size())
        return filesError(arBadIndex);
    *bstrItem = m_names[std::size_t(lIndex)];
    return S_OK;
}

HRESULT ArDataObjectFiles::get_Count(LONG* plCount)
{
    if (!plCount)
        return E_POINTER;
    *plCount = LONG(m_names.size());
    return S_OK;
}

HRESULT ArDataObjectFiles::Add(const Bstr& bstrFilename, const Variant& vIndex)
{
    // Without an index the name goes to the end.
    LONG at = LONG(m_names.size());
    if (!vIndex.isMissing() && vIndex.vt != VT_EMPTY) {
        if (!positionOf(vIndex, at))
            return filesError(arTypeMismatch);
        // A position equal to the size is allowed here, unlike in get_Item and Remove, because it
        // appends. With two names, 1 inserts between them, 2 appends and 3 fails.
        if (at < 0 || std::size_t(at) > m_names.size())
            return filesError(arBadIndex);
    }
    try {
        m_names.insert(m_names.begin() + at, bstrFilename);
    } catch (const std::bad_alloc&) {
        return filesError(arOutofMemory);
    }
    return S_OK;
}

HRESULT ArDataObjectFiles::Clear()
{
    m_names.clear();
    return S_OK;
}

HRESULT ArDataObjectFiles::Remove(const Variant& vIndex)
{
    // There is no default position as in Add: the index goes straight to the conversion, and it
    // must name an existing entry.
    LONG at = 0;
    if (!positionOf(vIndex, at))
        return filesError(arTypeMismatch);
    if (at < 0 || std::size_t(at) >= m_names.size())
        return filesError(arBadIndex);
    m_names.erase(m_names.begin() + at);
    return S_OK;
}

HRESULT ArDataObjectFiles::get__NewEnum(IUnknown** ppUnk)
{
    if (!ppUnk)
        return E_POINTER;
    *ppUnk = nullptr;
    // The enumerator gets its own copy of the names, so adding or removing names during an
    // enumeration does not disturb it. Running out of memory becomes an error code, since no
    // exception may cross a COM call.
    try {
        std::vector<Variant> items(m_names.begin(), m_names.end());
        return plat::com::newEnumVariant(std::move(items), ppUnk);
    } catch (const std::bad_alloc&) {
        return filesError(arOutofMemory);
    }
}

HRESULT ArDataObjectFiles::InterfaceSupportsErrorInfo(REFIID riid)
{
    // Must name the same interface that filesError puts in its reports, or hosts would not look
    // for the error information.
    return riid == IID_IVBDataObjectFiles ? S_OK : S_FALSE;
}

// ---- ArDataObject

FORMATETC internal::dataRequest(CLIPFORMAT format)
{
    DWORD tymed;
    switch (format) {
    case CF_TEXT:
    case CF_UNICODETEXT:
    case CF_HDROP:
        tymed = TYMED_HGLOBAL;
        break;
    case CF_BITMAP:
    case CF_DIB:
    case CF_PALETTE:
        tymed = TYMED_GDI;
        break;
    case CF_METAFILEPICT:
        tymed = TYMED_MFPICT;
        break;
    // Enhanced metafiles land here too, so they are requested in all media; getPicture then checks
    // which one arrived.
    default:
        tymed = DWORD(-1);
        break;
    }
    return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, tymed};
}

void ArDataObject::attach(IDataObject* data)
{
    m_data = data;
}

HRESULT ArDataObject::queryExtra(REFIID riid, void** ppv)
{
    // Only IDataObject is passed on, and the caller receives the wrapped object's interface, not
    // one implemented here. With nothing wrapped the module's own code is returned.
    if (riid != IDataObject::iid)
        return E_NOINTERFACE;
    if (!m_data)
        return moduleErrorCode(arNoInterface);
    return m_data->QueryInterface(riid, ppv);
}

HRESULT ArDataObject::Clear()
{
    // Clearing is left to the wrapped object, asked through SetData with a null format. With
    // nothing wrapped the call still succeeds.
    if (m_data) {
        STGMEDIUM empty;
        m_data->SetData(nullptr, &empty, TRUE); // what the data answers changes nothing here
    }
    return S_OK;
}

HRESULT ArDataObject::GetData(SHORT sFormat, Variant* pvData)
{
    if (!pvData)
        return E_POINTER;
    // Emptied first because the quiet exits below return S_OK without a value: nothing wrapped, an
    // unknown format, data not offered or an unexpected medium. A host sees absent data as an
    // empty value.
    pvData->clear();
    if (!m_data || !isKnownFormat(sFormat))
        return S_OK;
    // Files come back as a list object, not as text or a picture. The list is empty, and the value
    // still an object, when the data holds no files.
    if (sFormat == arDataFiles) {
        ComPtr<IVBDataObjectFiles> files;
        HRESULT h = get_Files(files.put());
        if (FAILED(h))
            return h;
        *pvData = Variant(static_cast<IDispatch*>(files.get()));
        return S_OK;
    }
    // The host's format constants serve directly as clipboard format numbers, so no mapping table
    // is needed.
    FORMATETC request = internal::dataRequest(CLIPFORMAT(sFormat));
    STGMEDIUM medium;
    if (FAILED(m_data->GetData(&request, &medium)))
        return S_OK;
    HRESULT h = S_OK;
    switch (sFormat) {
    case arDataText:
    case arDataUnicodeText:
        if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal)
            *pvData = Variant(textOf(medium.hGlobal, sFormat == arDataUnicodeText));
        break;
    default:
        h = getPicture(sFormat, medium, pvData);
        break;
    }
    // The value no longer needs the medium: text was copied, and a picture is either the owner
    // with its own reference or built on a duplicated handle.
    ReleaseStgMedium(&medium);
    return h;
}

HRESULT ArDataObject::getPicture(SHORT format, const STGMEDIUM& medium, Variant* out)
{
    // storePicture passes the picture as the medium's owner. When that owner comes back, the same
    // picture object is handed out and no handle is duplicated.
    ComPtr<IPicture> picture;
    if (medium.pUnkForRelease)
        medium.pUnkForRelease->QueryInterface(IPicture::iid, picture.putVoid());
    if (!picture) {
        PICTDESC desc;
        HANDLE palette = 0;
        switch (format) {
        case arDataBitmap:
        case arDataDIB: {
            if (medium.tymed != TYMED_GDI)
                return S_OK;
            // The palette is a separate clipboard format, so it takes a second request. Its
            // absence is no failure: the picture is then made with a zero palette.
            FORMATETC request = internal::dataRequest(CF_PALETTE);
            STGMEDIUM pal;
            if (m_data->GetData(&request, &pal) == S_OK) {
                if (pal.tymed == TYMED_GDI)
                    palette = pal.handle;
                ReleaseStgMedium(&pal);
            }
            desc.picType = PICTYPE_BITMAP;
            desc.bmp.hpal = palette;
            break;
        }
        case arDataMetafile:
            if (medium.tymed != TYMED_MFPICT)
                return S_OK;
            desc.picType = PICTYPE_METAFILE;
            desc.wmf.xExt = 5000;
            desc.wmf.yExt = 5000;
            break;
        // GetData has already dealt with text, files and unknown formats, so this is the one
        // format left.
        default: // enhanced metafile
            if (medium.tymed != TYMED_ENHMF)
                return S_OK;
            desc.picType = PICTYPE_ENHMETAFILE;
            break;
        }
        // The picture gets a handle of its own: the medium's stays with the data it came from,
        // so neither frees the other's.
        HANDLE own = OleDuplicateData(medium.handle, CLIPFORMAT(format), GMEM_FIXED);
        if (!own)
            return S_OK;
        // The handle's field depends on the picture type, and it is filled only now because the
        // duplicate exists only after the medium was accepted.
        switch (desc.picType) {
        case PICTYPE_BITMAP:
            desc.bmp.hbitmap = own;
            break;
        case PICTYPE_METAFILE:
            desc.wmf.hmeta = own;
            break;
        default:
            desc.emf.hemf = own;
            break;
        }
        if (FAILED(plat::gdi::OleCreatePictureIndirect(&desc, IPicture::iid, TRUE,
                                                       picture.putVoid()))) {
            // TRUE above gives the handle to the picture, but only if one is created; after a
            // failure it is still ours to free.
            plat::gdi::deleteObject(own);
            return S_OK;
        }
        if (desc.picType == PICTYPE_BITMAP && palette)
            picture->set_hPal(palette); // pictures keep the palette they are told, not the desc's
    }
    // A value can carry the picture only as IDispatch; without that interface the result stays
    // empty and the call succeeds.
    ComPtr<IDispatch> disp = picture.as<IDispatch>();
    if (disp)
        *out = Variant(disp.get());
    return S_OK;
}

HRESULT ArDataObject::GetFormat(SHORT sFormat, VARIANT_BOOL* pbFormat)
{
    if (!pbFormat)
        return E_POINTER;
    *pbFormat = VARIANT_FALSE;
    if (m_data && isKnownFormat(sFormat)) {
        FORMATETC request = internal::dataRequest(CLIPFORMAT(sFormat));
        // Asks whether the format is offered without fetching it. The comparison is with S_OK
        // because S_FALSE also counts as success but means no.
        if (m_data->QueryGetData(&request) == S_OK)
            *pbFormat = VARIANT_TRUE;
    }
    return S_OK;
}

// The format argument is ignored; the value's own type decides what is stored.
HRESULT ArDataObject::SetData(const Variant& vValue, const Variant&)
{
    if (!m_data)
        return E_UNEXPECTED;
    // Objects are tried before text, since an object might also convert to a string. One that is
    // neither a picture nor a file list falls through to the text conversion.
    Variant object;
    if (SUCCEEDED(plat::com::VariantChangeType(&object, vValue, 0, VT_DISPATCH)) &&
        object.pdispVal) {
        ComPtr<IDispatch> disp(object.pdispVal);
        if (auto picture = disp.as<IPicture>())
            return storePicture(picture.get());
        if (auto files = disp.as<IVBDataObjectFiles>())
            return storeFiles(files.get());
    }
    Variant text;
    if (FAILED(plat::com::VariantChangeType(&text, vValue, 0, VT_BSTR)))
        return dataError(u"Unrecognized format");
    return storeText(text.bstrVal);
}

HRESULT ArDataObject::store(CLIPFORMAT format, DWORD tymed, HANDLE handle, IUnknown* owner)
{
    FORMATETC fe = internal::dataRequest(format);
    // A stored medium is of exactly one kind, so the request's medium is replaced; for an enhanced
    // metafile it would otherwise name all of them.
    fe.tymed = tymed;
    STGMEDIUM medium;
    medium.tymed = tymed;
    medium.handle = handle;
    medium.pUnkForRelease = owner;
    // This reference belongs to the medium. Releasing a medium with an owner releases the owner
    // and leaves the handle alone; without an owner the handle itself is freed.
    if (owner)
        owner->AddRef();
    HRESULT h = m_data->SetData(&fe, &medium, TRUE);
    if (FAILED(h))
        ReleaseStgMedium(&medium); // refused: the medium is still ours
    return h;
}

HRESULT ArDataObject::storeText(const Bstr& text)
{
    std::size_t lost = 0;
    std::string ansi = plat::text::utf16ToAnsi(text.view(), lost);
    // One byte more for the closing zero: "abc" takes 4. A GMEM_FIXED handle is the memory's
    // address, so the copy needs no lock.
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, ansi.size() + 1);
    if (!block)
        return E_OUTOFMEMORY;
    std::memcpy(block, ansi.c_str(), ansi.size() + 1);
    HRESULT h = store(CF_TEXT, TYMED_HGLOBAL, reinterpret_cast<HANDLE>(block), nullptr);
    if (FAILED(h) || lost == 0)
        return h;
    // The ANSI copy lost characters: the exact text goes beside it as Unicode text, so that a
    // reader asking for that format still gets every character.
    std::size_t bytes = (std::size_t(text.length()) + 1) * 2;
    // Three UTF-16 units and the zero take (3 + 1) * 2 = 8 bytes. If this allocation fails, the
    // ANSI text stored above remains.
    HGLOBAL wide = GlobalAlloc(GMEM_FIXED, bytes);
    if (!wide)
        return E_OUTOFMEMORY;
    std::memcpy(wide, text.c_str(), bytes);
    return store(CF_UNICODETEXT, TYMED_HGLOBAL, reinterpret_cast<HANDLE>(wide), nullptr);
}

HRESULT ArDataObject::storePicture(IPicture* picture)
{
    // The handles are not duplicated: the picture goes along as owner and keeps them alive for as
    // long as the data holds the medium.
    SHORT type = PICTYPE_NONE;
    HRESULT h = picture->get_Type(&type);
    if (FAILED(h))
        return h;
    OLE_HANDLE handle = 0;
    h = picture->get_Handle(&handle);
    if (FAILED(h))
        return h;
    switch (type) {
    case PICTYPE_BITMAP: {
        OLE_HANDLE palette = 0;
        // The palette is stored before the bitmap, and a refusal stops here, so the bitmap is not
        // stored without the palette it needs.
        if (SUCCEEDED(picture->get_hPal(&palette)) && palette) {
            h = store(CF_PALETTE, TYMED_GDI, palette, picture);
            if (FAILED(h))
                return h;
        }
        return store(CF_BITMAP, TYMED_GDI, handle, picture);
    }
    case PICTYPE_METAFILE:
        return store(CF_METAFILEPICT, TYMED_MFPICT, handle, picture);
    case PICTYPE_ENHMETAFILE:
        return store(CF_ENHMETAFILE, TYMED_ENHMF, handle, picture);
    default:
        return dataError(u"Invalid picture type");
    }
}

HRESULT ArDataObject::storeFiles(IVBDataObjectFiles* files)
{
    LONG count = 0;
    HRESULT h = files->get_Count(&count);
    if (FAILED(h))
        return h;
    // An empty list stores nothing, leaves the wrapped data as it was and answers S_FALSE, which
    // is not a failure.
    if (count <= 0)
        return S_FALSE;
    ComPtr<IUnknown> unknown;
    h = files->get__NewEnum(unknown.put());
    if (FAILED(h))
        return h;
    ComPtr<IEnumVARIANT> items = unknown.as<IEnumVARIANT>();
    if (!items)
        return E_NOINTERFACE;
    std::vector<std::u16string> names;
    try {
        std::vector<Variant> fetched;
        fetched.resize(std::size_t(count));
        // The loop goes by the number actually fetched, which may be below the count the list
        // announced.
        ULONG n = 0;
        items->Next(ULONG(count), fetched.data(), &n);
        for (ULONG i = 0; i < n; ++i) {
            // One entry that is not a string rejects the whole list before anything has been
            // stored.
            if (fetched[i].vt != VT_BSTR)
                return DISP_E_TYPEMISMATCH;
            names.emplace_back(fetched[i].bstrVal.view());
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    HGLOBAL block = plat::ole::createDropFiles(names);
    if (!block)
        return E_OUTOFMEMORY;
    return store(CF_HDROP, TYMED_HGLOBAL, reinterpret_cast<HANDLE>(block), nullptr);
}

HRESULT ArDataObject::get_Files(IVBDataObjectFiles** pFiles)
{
    if (!pFiles)
        return E_POINTER;
    *pFiles = nullptr;
    // Each call builds a new list. A host's changes to it reach the wrapped data only when the
    // list is passed to SetData.
    ComPtr<ArDataObjectFiles> files = createArDataObjectFiles();
    if (!files)
        return E_OUTOFMEMORY;
    if (m_data) {
        FORMATETC request = internal::dataRequest(CF_HDROP);
        STGMEDIUM medium;
        if (m_data->GetData(&request, &medium) == S_OK) {
            if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
                for (const std::u16string& name : plat::ole::readDropFiles(medium.hGlobal)) {
                    // The missing index makes Add append, which keeps the names in the order of
                    // the drop block.
                    HRESULT h = files->Add(Bstr(name), Variant::missing());
                    if (FAILED(h)) {
                        // The medium must be released on this early exit too; the partial list
                        // goes with its pointer and the caller's stays null.
                        ReleaseStgMedium(&medium);
                        return h;
                    }
                }
            }
            ReleaseStgMedium(&medium);
        }
    }
    *pFiles = files.detach();
    return S_OK;
}

HRESULT ArDataObject::InterfaceSupportsErrorInfo(REFIID riid)
{
    return riid == IID_IVBDataObject ? S_OK : S_FALSE;
}

ComPtr<ArDataObject> createArDataObject()
{
    // Exhausted memory becomes a null pointer, so callers test the result and need no handler.
    try {
        return plat::com::makeObject<ArDataObject>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

ComPtr<ArDataObjectFiles> createArDataObjectFiles()
{
    try {
        return plat::com::makeObject<ArDataObjectFiles>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace arbrix
