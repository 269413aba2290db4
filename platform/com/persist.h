// SPDX-License-Identifier: MIT
// Persistence: objects that save their state into a stream or a storage and load it back.
//
//   ComPtr<IPersistStreamInit> persist = control.as<IPersistStreamInit>();
//   ComPtr<IStream> s = plat::com::makeMemoryStream();
//   persist->Save(s.get(), TRUE);
//   ...
//   LARGE_INTEGER start;
//   s->Seek(start, STREAM_SEEK_SET, nullptr);
//   other.as<IPersistStreamInit>()->Load(s.get());
#pragma once

#include "platform/com/storage.h"
#include "platform/com/stream.h"

struct IPersist : IUnknown {
    QM_INTERFACE(IUnknown, "0000010C-0000-0000-C000-000000000046");
    // The class that can load what this object saves.
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

struct IPersistStream : IPersist {
    QM_INTERFACE(IPersist, "00000109-0000-0000-C000-000000000046");
    // S_OK when the state changed since the last save that cleared the flag, else S_FALSE.
    virtual HRESULT IsDirty() = 0;
    // Reads the state from the stream's current position, leaving the position after it.
    virtual HRESULT Load(IStream* stream) = 0;
    // Writes the state at the stream's current position; `clearDirty` clears the changed flag.
    virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
    // An upper bound of the bytes Save writes.
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
};

struct IPersistStreamInit : IPersist {
    QM_INTERFACE(IPersist, "7FD52380-4E07-101B-AE2D-08002B2EC713");
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* stream) = 0;
    virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
    // Starts from the initial state instead of a saved one.
    virtual HRESULT InitNew() = 0;
};

struct IPersistStorage : IPersist {
    QM_INTERFACE(IPersist, "0000010A-0000-0000-C000-000000000046");
    virtual HRESULT IsDirty() = 0;
    // Starts from the initial state in a new storage.
    virtual HRESULT InitNew(IStorage* storage) = 0;
    virtual HRESULT Load(IStorage* storage) = 0;
    // Writes the state into `storage`; `sameAsLoad` tells it is the storage it was loaded from.
    virtual HRESULT Save(IStorage* storage, BOOL sameAsLoad) = 0;
    // The save has ended; `storage` (or null) is the storage to use from now on.
    virtual HRESULT SaveCompleted(IStorage* storage) = 0;
    // Lets go of every storage and stream it holds.
    virtual HRESULT HandsOffStorage() = 0;
};
