// SPDX-License-Identifier: MIT
// Byte streams: ISequentialStream, IStream, and streams over memory or a file.
//
//   ComPtr<IStream> s = plat::com::makeMemoryStream();
//   s->Write("abc", 3, nullptr);
//   std::vector<BYTE> bytes;
//   plat::com::memoryStreamBytes(s.get(), &bytes); // "abc"
//
//   ComPtr<IStream> out;
//   if (SUCCEEDED(plat::com::openFileStream(path, STGM_CREATE | STGM_WRITE, out.put())) &&
//       SUCCEEDED(writeTree(out.get())))
//       hr = out->Commit(STGC_DEFAULT); // only now does `path` change
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/comptr.h"

struct LARGE_INTEGER {
    LONGLONG QuadPart = 0;
};
struct ULARGE_INTEGER {
    ULONGLONG QuadPart = 0;
};

// Seek origins.
inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

// Access and creation modes of streams and storages.
inline constexpr DWORD STGM_READ = 0x0;
inline constexpr DWORD STGM_WRITE = 0x1;
inline constexpr DWORD STGM_READWRITE = 0x2;
inline constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x10;
inline constexpr DWORD STGM_SHARE_DENY_WRITE = 0x20;
inline constexpr DWORD STGM_SHARE_DENY_NONE = 0x40;
inline constexpr DWORD STGM_CREATE = 0x1000;
inline constexpr DWORD STGM_FAILIFTHERE = 0x0;
inline constexpr DWORD STGM_DIRECT = 0x0;

inline constexpr DWORD STGC_DEFAULT = 0;

// Element types and Stat flags.
inline constexpr DWORD STGTY_STORAGE = 1;
inline constexpr DWORD STGTY_STREAM = 2;
inline constexpr DWORD STATFLAG_DEFAULT = 0;
inline constexpr DWORD STATFLAG_NONAME = 1;

// What Stat answers about a stream or storage.
struct STATSTG {
    plat::com::Bstr pwcsName; // null when asked with STATFLAG_NONAME or when it has no name
    DWORD type = 0;           // STGTY_STREAM or STGTY_STORAGE
    ULARGE_INTEGER cbSize;    // bytes of a stream
    DWORD grfMode = 0;        // the STGM_ access it was opened with
    DWORD grfLocksSupported = 0;
    CLSID clsid{};
    DWORD grfStateBits = 0;
};

struct ISequentialStream : IUnknown {
    QM_INTERFACE(IUnknown, "0C733A30-2A1C-11CE-ADE5-00AA0044773D");

    // Reads up to `cb` bytes from the position; fewer at the end of the stream (S_OK either way,
    // `*pcbRead` tells how many). STG_E_INVALIDPOINTER for a null `pv`; `pcbRead` may be null.
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    // Writes at the position, growing the stream (zero bytes fill a gap left by a seek past the
    // end). STG_E_ACCESSDENIED on a stream opened for reading, STG_E_MEDIUMFULL when the bytes
    // cannot be held; `pcbWritten` may be null.
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};

struct IStream : ISequentialStream {
    QM_INTERFACE(ISequentialStream, "0000000C-0000-0000-C000-000000000046");

    // Moves the position; past the end is allowed, before the start answers
    // STG_E_INVALIDFUNCTION (as does an unknown origin) and leaves it unchanged.
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
    // Truncates or extends with zero bytes; the position stays where it is.
    virtual HRESULT SetSize(ULARGE_INTEGER newSize) = 0;
    // Reads up to `cb` bytes from here and writes them to `target` at its position; the counts
    // tell what was read and written. A failure of the target's Write is answered as it is.
    virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                           ULARGE_INTEGER* written) = 0;
    // Memory streams have nothing to commit. A file stream opened for writing replaces its file
    // with its bytes now, atomically; on failure the file is left as it was.
    virtual HRESULT Commit(DWORD flags) = 0;
    // A file stream opened for writing drops its changes since the last Commit; others: S_OK.
    virtual HRESULT Revert() = 0;
    // Region locks are not offered (Stat reports none): STG_E_INVALIDFUNCTION.
    virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) = 0;
    // Size, mode and, unless STATFLAG_NONAME, the file's path (memory streams have no name).
    // STG_E_INVALIDFLAG for another flag.
    virtual HRESULT Stat(STATSTG* stat, DWORD flag) = 0;
    // A second stream over the same bytes with its own position, starting at this one's.
    virtual HRESULT Clone(IStream** ppstm) = 0;
};

namespace plat::com {

// A growable stream in memory holding a copy of `initial`, positioned at its start.
ComPtr<IStream> makeMemoryStream(std::string_view initial = {});
// The bytes of a memory stream (of makeMemoryStream, or of a storage's stream);
// E_INVALIDARG for any other stream.
HRESULT memoryStreamBytes(IStream* stream, std::vector<BYTE>* bytes);

// Opens a stream over the file at `path` (UTF-8):
//   STGM_READ: reads the file as it is; STG_E_FILENOTFOUND, STG_E_PATHNOTFOUND or
//     STG_E_ACCESSDENIED when it cannot be opened.
//   STGM_WRITE or STGM_READWRITE, with STGM_CREATE: starts empty; without: starts from the
//     file's bytes (which must exist). Nothing reaches the file until Commit, which writes a
//     temporary file in the same folder and renames it over `path`; releasing the stream without
//     a Commit leaves the file as it was. The folder must exist and be writable.
// The stream's reference is the caller's.
HRESULT openFileStream(const std::string& path, DWORD mode, IStream** stream);

} // namespace plat::com
