// SPDX-License-Identifier: MIT
// Property pages: the pages an object names for editing its properties.
#pragma once

#include "platform/com/unknown.h"

// A counted array of GUIDs in task memory; the receiver frees pElems with CoTaskMemFree.
struct CAUUID {
    ULONG cElems = 0;
    GUID* pElems = nullptr;
};

struct ISpecifyPropertyPages : IUnknown {
    QM_INTERFACE(IUnknown, "B196B28B-BAB4-101A-B69C-00AA00341D07");
    // The class identifiers of the object's property pages, in the order they show.
    virtual HRESULT GetPages(CAUUID* pages) = 0;
};
