// SPDX-License-Identifier: MIT
#include "platform/ole/globalstream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "platform/com/object.h"
#include "platform/com/streambacking.h"

namespace {

using plat::com::ComPtr;

// The bytes of a global block. Invariant: every byte of the block beyond `m_size` is zero, so a
// write past the end leaves a zero gap and the block's tail ends a text.
class GlobalBacking : public plat::com::internal::Backing {
public:
    // The whole block counts as contents here, so the zero-tail rule holds from the start: there
    // are no bytes beyond m_size until a move makes a larger block.
    GlobalBacking(HGLOBAL block, bool ownsBlock)
        : m_block(block)
        , m_size(GlobalSize(block))
        , m_ownsBlock(ownsBlock)
    {}
    // A block the stream made itself is left alive unless release was asked for, because its
    // handle may have been taken through GetHGlobalFromStream. m_ownsBlock plays no part here.
    ~GlobalBacking() override
    {
        if (m_deleteOnRelease)
            GlobalFree(m_block);
    }
    // Two copies would hold the same handle, and both could free it.
    GlobalBacking(const GlobalBacking&) = delete;
    GlobalBacking& operator=(const GlobalBacking&) = delete;

    HGLOBAL block() const { return m_block; }
    void setDeleteOnRelease(bool on) { m_deleteOnRelease = on; }

    HRESULT size(ULONGLONG& out) override
    {
        out = m_size;
        return S_OK;
    }
    HRESULT read(ULONGLONG pos, void* pv, ULONG cb, ULONG& got) override
    {
        // The position is tested first because m_size - pos is unsigned and would wrap past the
        // end. With 10 bytes held, 4 asked for at position 8 give 2; at position 10 or later the
        // answer is 0 bytes and still S_OK.
        got = pos < m_size ? static_cast<ULONG>(std::min<ULONGLONG>(cb, m_size - pos)) : 0;
        if (got)
            std::memcpy(pv, static_cast<const char*>(m_block) + pos, got);
        return S_OK;
    }
    HRESULT write(ULONGLONG pos, const void* pv, ULONG cb) override
    {
        if (pos > kMaxBytes - cb)
            return E_OUTOFMEMORY;
        const ULONGLONG end = pos + cb;
        // Growth is measured against the block's real size, not m_size. From a capacity of 100, a
        // write ending at 101 moves to 150 bytes, while one ending at 400 moves to exactly 400.
        const std::size_t capacity = GlobalSize(m_block);
        // Half as much again each time, so that many small writes copy each byte a few times only.
        if (end > capacity)
            if (HRESULT h = moveTo(std::max<ULONGLONG>(end, capacity + capacity / 2)); FAILED(h))
                return h;
        if (cb)
            std::memcpy(static_cast<char*>(m_block) + pos, pv, cb);
        // A write inside the contents leaves the size alone; only one that ends beyond them raises
        // it.
        m_size = std::max(m_size, end);
        return S_OK;
    }
    // A block of exactly `size` bytes, so that a writer can trim the block it hands out.
    HRESULT resize(ULONGLONG size) override
    {
        if (size > kMaxBytes)
            return E_OUTOFMEMORY;
        // Comparing with the block rather than m_size is what trims spare room: 101 bytes in a
        // block of 150, resized to 101, still move. When the sizes match, the tail is already
        // zero, so raising m_size is enough.
        if (size != GlobalSize(m_block))
            if (HRESULT h = moveTo(size); FAILED(h))
                return h;
        m_size = size;
        return S_OK;
    }

private:
    // Half the range keeps the growth by one half in write from overflowing.
    static constexpr ULONGLONG kMaxBytes = std::numeric_limits<std::size_t>::max() / 2;

    // The new block is allocated and filled before the old one is let go, so a failure leaves
    // handle, size and contents as they were. GMEM_ZEROINIT is what keeps the zero-tail rule after
    // a move.
    HRESULT moveTo(ULONGLONG capacity)
    {
        HGLOBAL bigger =
            GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<std::size_t>(capacity));
        if (!bigger)
            return E_OUTOFMEMORY;
        // The smaller value matters when shrinking: 100 bytes moved to a block of 40 keep the
        // first 40.
        const ULONGLONG kept = std::min(m_size, capacity);
        if (kept)
            std::memcpy(bigger, m_block, static_cast<std::size_t>(kept));
        // A caller's block without delete-on-release stays with the caller. The replacement is the
        // stream's own, so the next move frees it.
        if (m_ownsBlock || m_deleteOnRelease)
            GlobalFree(m_block);
        m_block = bigger;
        m_size = kept;
        m_ownsBlock = true;
        return S_OK;
    }

    HGLOBAL m_block;
    ULONGLONG m_size;
    bool m_ownsBlock;               // made by the stream: a move frees it
    bool m_deleteOnRelease = false; // the stream frees its block at the end
};

// How GetHGlobalFromStream finds the block behind a stream.
struct IGlobalStreamBlock : IUnknown {
    QM_INTERFACE(IUnknown, "3B1F6C52-8E0D-4A57-9C2B-61D74E0A93F5");
    virtual HGLOBAL CurrentBlock() = 0;
};

// The platform's stream over the backing, with the block made reachable.
class GlobalStream : public plat::com::Object<GlobalStream, IStream, IGlobalStreamBlock> {
public:
    GlobalStream(ComPtr<IStream> inner, std::shared_ptr<GlobalBacking> backing)
        : m_inner(std::move(inner))
        , m_backing(std::move(backing))
    {}

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        return m_inner->Read(pv, cb, pcbRead);
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        return m_inner->Write(pv, cb, pcbWritten);
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        return m_inner->Seek(move, origin, newPosition);
    }
    HRESULT SetSize(ULARGE_INTEGER newSize) override { return m_inner->SetSize(newSize); }
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                   ULARGE_INTEGER* written) override
    {
        return m_inner->CopyTo(target, cb, read, written);
    }
    HRESULT Commit(DWORD flags) override { return m_inner->Commit(flags); }
    HRESULT Revert() override { return m_inner->Revert(); }
    HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) override
    {
        return m_inner->LockRegion(offset, cb, lockType);
    }
    HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) override
    {
        return m_inner->UnlockRegion(offset, cb, lockType);
    }
    HRESULT Stat(STATSTG* stat, DWORD flag) override { return m_inner->Stat(stat, flag); }
    // The inner clone is wrapped again with the same backing. Returned bare, it would not answer
    // IGlobalStreamBlock, and GetHGlobalFromStream would refuse it.
    HRESULT Clone(IStream** ppstm) override
    {
        if (!ppstm)
            return STG_E_INVALIDPOINTER;
        *ppstm = nullptr;
        ComPtr<IStream> inner;
        if (HRESULT h = m_inner->Clone(inner.put()); FAILED(h))
            return h;
        try {
            *ppstm = plat::com::makeObject<GlobalStream>(std::move(inner), m_backing).detach();
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    // The handle is asked of the backing at each call, since a write or resize through any clone
    // may have moved the block.
    HGLOBAL CurrentBlock() override { return m_backing->block(); }

private:
    ComPtr<IStream> m_inner;
    std::shared_ptr<GlobalBacking> m_backing;
};

} // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream)
{
    if (!stream)
        return E_INVALIDARG;
    *stream = nullptr;
    // Remembered because `block` is overwritten next: it decides both whether a move may free the
    // block and whether a failure below must.
    const bool made = block == nullptr;
    if (made && !(block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 0)))
        return E_OUTOFMEMORY;
    try {
        // The backing frees the block only once the stream stands: a failure hands it back.
        auto backing = std::make_shared<GlobalBacking>(block, made);
        ComPtr<IStream> inner = plat::com::internal::streamOver(backing, STGM_READWRITE);
        *stream = plat::com::makeObject<GlobalStream>(inner, backing).detach();
        backing->setDeleteOnRelease(deleteOnRelease != FALSE);
        return S_OK;
    } catch (const std::bad_alloc&) {
        // Nothing has been written yet, so `block` is still the current handle. A block passed in
        // by the caller is left untouched.
        if (made)
            GlobalFree(block);
        return E_OUTOFMEMORY;
    }
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block)
{
    if (!block)
        return E_INVALIDARG;
    *block = nullptr;
    if (!stream)
        return E_INVALIDARG;
    // Asking for the private interface tells these streams from other IStream implementations
    // without a cast. The reference is dropped on return, and the handle carries none of its own.
    ComPtr<IGlobalStreamBlock> access;
    if (FAILED(stream->QueryInterface(IGlobalStreamBlock::iid, access.putVoid())))
        return E_INVALIDARG;
    *block = access->CurrentBlock();
    return S_OK;
}
