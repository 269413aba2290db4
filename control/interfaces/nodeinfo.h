// SPDX-License-Identifier: MIT
// IArNodeInfo: a component's factory of per-node records. The node data, the walker and the
// geometry each keep their own records behind handles made and freed here; whoever asked for a
// handle owns it and hands it back through DeleteNodeInfo.
#pragma once

#include <cstdint>

#include "platform/com/unknown.h"

namespace arbrix {

// A per-node record handle: the record's address or index, pointer-sized. 0 means "no record".
using NodeInfoHandle = std::uintptr_t;

struct IArNodeInfo : IUnknown {
    QM_INTERFACE(IUnknown, "D94E6EFB-E650-11D2-814A-00C04F6D8726");

    // Whether the component reports per-node changes; every component here answers 0.
    virtual HRESULT GetNodeInfoFlag(BYTE* flag) = 0;
    // Reserved slot: answers 0 in `value` and the module's "not yet implemented" error.
    virtual HRESULT ReservedQuery(NodeInfoHandle handle, LONG what, LONG* value) = 0;
    // Makes a new record; the caller owns the handle.
    virtual HRESULT CreateNodeInfo(NodeInfoHandle* handle) = 0;
    // Frees a record made by CreateNodeInfo; 0 is accepted and frees nothing (whether it is
    // counted is each component's own rule).
    virtual HRESULT DeleteNodeInfo(NodeInfoHandle handle) = 0;
    // Number of records made and not yet deleted.
    virtual HRESULT GetNodeInfoCount(LONG* count) = 0;
    // Reserved slot: answers 1 in `flag` and the module's "not yet implemented" error.
    virtual HRESULT ReservedTest(NodeInfoHandle handle, LONG what, BYTE* flag) = 0;
};

} // namespace arbrix
