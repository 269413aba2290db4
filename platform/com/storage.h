// SPDX-License-Identifier: MIT
// IStorage: named streams and sub-storages, held in memory.
//
//   ComPtr<IStorage> storage = plat::com::makeMemoryStorage();
//   ComPtr<IStream> contents;
//   storage->CreateStream(u"Contents", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
//                         contents.put());
//   persist->Save(contents.get(), TRUE);
//
// Element names match without regard to ASCII case. Streams opened on one element share its
// bytes: what one writes, a stream opened later reads. Changes take effect at once (direct mode).
#pragma once

#include "platform/com/comptr.h"
#include "platform/com/stream.h"

struct IStorage : IUnknown {
    QM_INTERFACE(IUnknown, "0000000B-0000-0000-C000-000000000046");

    // Makes an empty stream called `name`. An element of that name is replaced with STGM_CREATE,
    // else the call answers STG_E_FILEALREADYEXISTS. STG_E_INVALIDNAME for an empty name, one
    // longer than 31 characters or one holding '\', '/', ':' or '!'; STG_E_INVALIDPOINTER for a
    // null name or out-pointer. The stream's reference is the caller's.
    virtual HRESULT CreateStream(const OLECHAR* name, DWORD mode, IStream** stream) = 0;
    // Opens the stream `name` at its start, for reading only with STGM_READ;
    // STG_E_FILENOTFOUND when there is no stream of that name.
    virtual HRESULT OpenStream(const OLECHAR* name, DWORD mode, IStream** stream) = 0;
    // As CreateStream, for an empty sub-storage.
    virtual HRESULT CreateStorage(const OLECHAR* name, DWORD mode, IStorage** storage) = 0;
    // Opens the sub-storage `name`; STG_E_FILENOTFOUND when there is none.
    virtual HRESULT OpenStorage(const OLECHAR* name, DWORD mode, IStorage** storage) = 0;
    // Removes the element `name` (a sub-storage with all it holds); streams already open on it
    // keep their bytes. STG_E_FILENOTFOUND when there is none.
    virtual HRESULT DestroyElement(const OLECHAR* name) = 0;
    // Nothing is pending in direct mode: S_OK.
    virtual HRESULT Commit(DWORD flags) = 0;
};

namespace plat::com {

// An empty storage in memory.
ComPtr<IStorage> makeMemoryStorage();

} // namespace plat::com
