// SPDX-License-Identifier: MIT
// IArDataText: how a tree reader hands a node's texts to the node data as the UTF-8 bytes it
// read, without making a UTF-16 string of each only for the data to turn it back into UTF-8.
// The node data offers it beside IArDataStandard; a host's own node data need not.
//
//   ComPtr<IArDataText> texts = data.as<IArDataText>();   // null: use put_Text and the like
//   texts->PutNodeTextUtf8(node, dispidDataText, bytes.data(), LONG(bytes.size()));
#pragma once

#include "arbrix/data.h"
#include "arbrix/typelib.h"
#include "platform/com/unknown.h"

namespace arbrix {

struct IArDataText : IUnknown {
    QM_INTERFACE(IUnknown, "8A1FFBEF-D1B5-449E-B292-F08927301E93");

    // Does what the put of the text property `property` (dispidDataText, dispidDataText2,
    // dispidDataToolTipText or dispidDataTag) does with the text the `length` bytes decode to:
    // well-formed UTF-8 is kept as it is, each byte of a malformed sequence becomes U+FFFD, as
    // Bstr::fromUtf8 decodes. "Invalid Node ID" for a node the graph refuses; E_INVALIDARG for
    // another dispatch id or a negative length; E_POINTER for null bytes with a length.
    virtual HRESULT PutNodeTextUtf8(NodeId node, DISPID property, const char* bytes,
                                    LONG length) = 0;
};

} // namespace arbrix
