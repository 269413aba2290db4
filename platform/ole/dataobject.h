// SPDX-License-Identifier: MIT
// Data objects: data offered in several clipboard formats, each in a storage medium, as drag and
// drop and the clipboard hand it around.
//
//   FORMATETC fe{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
//   STGMEDIUM medium;
//   if (data->GetData(&fe, &medium) == S_OK) {
//       std::string_view ansi(static_cast<const char*>(GlobalLock(medium.hGlobal)));
//       ...
//       ReleaseStgMedium(&medium);
//   }
//
// Media: TYMED_HGLOBAL carries a global memory block; TYMED_GDI a bitmap (CF_BITMAP, CF_DIB) or
// palette (CF_PALETTE) handle; TYMED_MFPICT and TYMED_ENHMF a metafile handle of the drawing
// layer. A medium with an owner (`pUnkForRelease`) is freed by releasing the owner; one without
// is freed by deleting its handle.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/unknown.h"
#include "platform/gdi/gdi.h"

using CLIPFORMAT = WORD;
using HGLOBAL = void*;
using HANDLE = std::uintptr_t;

// Standard clipboard formats.
inline constexpr CLIPFORMAT CF_TEXT = 1;
inline constexpr CLIPFORMAT CF_BITMAP = 2;
inline constexpr CLIPFORMAT CF_METAFILEPICT = 3;
inline constexpr CLIPFORMAT CF_DIB = 8;
inline constexpr CLIPFORMAT CF_PALETTE = 9;
inline constexpr CLIPFORMAT CF_UNICODETEXT = 13;
inline constexpr CLIPFORMAT CF_ENHMETAFILE = 14;
inline constexpr CLIPFORMAT CF_HDROP = 15;

inline constexpr DWORD TYMED_NULL = 0;
inline constexpr DWORD TYMED_HGLOBAL = 1;
inline constexpr DWORD TYMED_FILE = 2;
inline constexpr DWORD TYMED_ISTREAM = 4;
inline constexpr DWORD TYMED_ISTORAGE = 8;
inline constexpr DWORD TYMED_GDI = 16;
inline constexpr DWORD TYMED_MFPICT = 32;
inline constexpr DWORD TYMED_ENHMF = 64;

inline constexpr DWORD DVASPECT_CONTENT = 1;
inline constexpr DWORD DVASPECT_THUMBNAIL = 2;
inline constexpr DWORD DVASPECT_ICON = 4;
inline constexpr DWORD DVASPECT_DOCPRINT = 8;

inline constexpr DWORD DATADIR_GET = 1;
inline constexpr DWORD DATADIR_SET = 2;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;

inline constexpr HRESULT DV_E_FORMATETC = hr(0x80040064);
inline constexpr HRESULT DV_E_TYMED = hr(0x80040069);
inline constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = hr(0x80040003);

struct DVTARGETDEVICE; // target devices are not offered: always null here
struct IAdviseSink;
struct IEnumSTATDATA;

struct FORMATETC {
    CLIPFORMAT cfFormat = 0;
    DVTARGETDEVICE* ptd = nullptr;
    DWORD dwAspect = DVASPECT_CONTENT;
    LONG lindex = -1;
    DWORD tymed = TYMED_NULL;
};

struct STGMEDIUM {
    DWORD tymed = TYMED_NULL;
    union {
        HBITMAP hBitmap;
        HMETAFILE hMetaFilePict; // the metafile handle itself
        HENHMETAFILE hEnhMetaFile;
        HGLOBAL hGlobal;
        HANDLE handle;
    };
    // Released instead of freeing the handle; null when the medium owns its handle.
    IUnknown* pUnkForRelease = nullptr;

    STGMEDIUM()
        : handle(0)
    {}
};

struct IEnumFORMATETC : IUnknown {
    QM_INTERFACE(IUnknown, "00000103-0000-0000-C000-000000000046");
    // Copies up to `count` entries into `out`; S_FALSE when fewer were left.
    virtual HRESULT Next(ULONG count, FORMATETC* out, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    // A new enumerator at the same position; the caller owns it.
    virtual HRESULT Clone(IEnumFORMATETC** out) = 0;
};

struct IDataObject : IUnknown {
    QM_INTERFACE(IUnknown, "0000010E-0000-0000-C000-000000000046");
    // Fills `medium` with the data in the requested format; the caller releases it with
    // ReleaseStgMedium. DV_E_FORMATETC when the object has no such data.
    virtual HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT GetDataHere(const FORMATETC* format, STGMEDIUM* medium) = 0;
    // S_OK when GetData would succeed for `format`, else DV_E_FORMATETC.
    virtual HRESULT QueryGetData(const FORMATETC* format) = 0;
    virtual HRESULT GetCanonicalFormatEtc(const FORMATETC* in, FORMATETC* out) = 0;
    // Stores data; with `release` the object takes ownership of the medium.
    virtual HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
    // The formats offered (DATADIR_GET); the caller owns the enumerator.
    virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) = 0;
    virtual HRESULT DAdvise(const FORMATETC* format, DWORD flags, IAdviseSink* sink,
                            DWORD* connection) = 0;
    virtual HRESULT DUnadvise(DWORD connection) = 0;
    virtual HRESULT EnumDAdvise(IEnumSTATDATA** out) = 0;
};

// Global memory. Every block is fixed: the handle is the address of its bytes, and
// GlobalLock/GlobalUnlock only hand it back. GlobalAlloc answers null when memory runs out.
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
// Null on success, else the handle.
HGLOBAL GlobalFree(HGLOBAL block);
std::size_t GlobalSize(HGLOBAL block);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);

// Frees a medium: releases its owner when it has one, else frees or deletes its handle by its
// medium type. Leaves the medium TYMED_NULL.
void ReleaseStgMedium(STGMEDIUM* medium);

// A copy of a handle of data in `format` (a new global block, bitmap or metafile), owned by the
// caller; 0 for a format without a copyable handle (palettes) or when memory runs out.
HANDLE OleDuplicateData(HANDLE source, CLIPFORMAT format, UINT flags);

// The format id of a named private format: the same id for the same name (compared without
// regard to case) for the life of the process, from 0xC000 up. 0 for an empty name.
UINT RegisterClipboardFormat(std::u16string_view name);
// The name a private format was registered with; nullopt for standard or unknown ids.
std::optional<std::u16string> clipboardFormatName(UINT format);

namespace plat::ole {

// An enumerator over a copy of `formats`; the caller owns it.
com::ComPtr<IEnumFORMATETC> makeEnumFormatEtc(std::vector<FORMATETC> formats);

// The file-list block (CF_HDROP): a 20-byte header, then the names, each followed by a zero,
// and one more zero.
struct DROPFILES {
    DWORD pFiles = 20; // offset of the names
    LONG ptX = 0;
    LONG ptY = 0;
    BOOL fNC = FALSE;
    BOOL fWide = FALSE; // names in UTF-16 rather than the ANSI code page
};

// A file-list block of `names`. The names are written in the ANSI code page when every one fits
// it, else the whole list in UTF-16 with the wide flag, so that no character is lost. Null when
// memory runs out. The block is sized from the encoded names.
HGLOBAL createDropFiles(std::span<const std::u16string> names);
// The names of a file-list block, ANSI or wide as its flag says. A block too short for its
// header or with its names outside the block gives the names that lie wholly inside it.
std::vector<std::u16string> readDropFiles(HGLOBAL block);

} // namespace plat::ole
