// SPDX-License-Identifier: MIT
// The test module's published interface and class: what a client of the module sees.
#pragma once

#include "platform/com/unknown.h"

struct ITally : IUnknown {
    QM_INTERFACE(IUnknown, "6B1C2A10-0000-4000-8000-000000000201");
    // Adds `amount` to the total and answers the new total.
    virtual HRESULT Add(LONG amount, LONG* total) = 0;
};

inline constexpr CLSID CLSID_Tally = plat::com::guid("6B1C2A10-0000-4000-8000-0000000002C1");
