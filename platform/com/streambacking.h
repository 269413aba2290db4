// SPDX-License-Identifier: MIT
// What a stream reads and writes: the bytes that a stream and its clones share.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/stream.h"

namespace plat::com::internal {

class Backing {
public:
    virtual ~Backing() = default;
    virtual HRESULT size(ULONGLONG& out) = 0;
    // Reads up to `cb` bytes at `pos`; `got` is what was read (0 at or past the end).
    virtual HRESULT read(ULONGLONG pos, void* pv, ULONG cb, ULONG& got) = 0;
    // Writes `cb` bytes at `pos`, growing the bytes as needed.
    virtual HRESULT write(ULONGLONG pos, const void* pv, ULONG cb) = 0;
    virtual HRESULT resize(ULONGLONG size) = 0;
    virtual HRESULT commit() { return S_OK; }
    virtual HRESULT revert() { return S_OK; }
    // The file's path, or empty.
    virtual std::string name() const { return {}; }
    // True for bytes that live only in memory (memoryStreamBytes hands them out).
    virtual bool isMemory() const { return false; }
};

// Growable bytes in memory.
class MemoryBacking : public Backing {
public:
    HRESULT size(ULONGLONG& out) override;
    HRESULT read(ULONGLONG pos, void* pv, ULONG cb, ULONG& got) override;
    HRESULT write(ULONGLONG pos, const void* pv, ULONG cb) override;
    HRESULT resize(ULONGLONG size) override;
    bool isMemory() const override { return true; }

    std::vector<BYTE>& bytes() { return m_bytes; }

protected:
    std::vector<BYTE> m_bytes;
};

// A new stream over `backing`, positioned at its start, that may write only when `mode` (the
// STGM_ access: STGM_READ, STGM_WRITE or STGM_READWRITE) allows it.
ComPtr<IStream> streamOver(std::shared_ptr<Backing> backing, DWORD mode);

} // namespace plat::com::internal
