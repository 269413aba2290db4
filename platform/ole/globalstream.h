// SPDX-License-Identifier: MIT
// Streams over global memory blocks, as clipboard blocks and undo snapshots are written and read.
//
//   ComPtr<IStream> s;
//   CreateStreamOnHGlobal(nullptr, FALSE, s.put()); // a new, empty block
//   s->Write("abc", 3, nullptr);
//   HGLOBAL block = nullptr;
//   GetHGlobalFromStream(s.get(), &block); // the caller's now: GlobalFree it when done
//
// A block is fixed, so a stream that outgrows its block moves to a bigger one (zero-filled beyond
// what was written) and the earlier handle is stale: take the block with GetHGlobalFromStream
// after the last write. A block handed in by the caller is never freed by a move unless the
// stream was made to free it. The stream's size is the block's whole size when made over a block
// (zero bytes a block may have beyond its contents end a text), and what was written otherwise.
#pragma once

#include "platform/com/stream.h"
#include "platform/ole/dataobject.h"

// A read-write stream over `block`, positioned at its start, its size the block's size; over a
// new empty block when `block` is null. With `deleteOnRelease` the stream frees its block when its
// last clone goes. E_INVALIDARG for a null `stream`, E_OUTOFMEMORY when no block can be made.
// The stream's reference is the caller's.
HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream);

// The block a stream of CreateStreamOnHGlobal (or a clone of it) holds now; not AddRef'd or
// copied: valid until the stream next grows or, for a stream that frees it, until it goes.
// E_INVALIDARG for a null argument or any other stream.
HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block);
