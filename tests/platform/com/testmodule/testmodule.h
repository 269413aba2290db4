// SPDX-License-Identifier: MIT
// The test module's published interfaces and class: what a client of the module sees.
#pragma once

#include "platform/com/dispatchtable.h"

// A dual interface: callable through its vtable and through IDispatch.
struct ITally : IDispatch {
    QM_INTERFACE(IDispatch, "6B1C2A10-0000-4000-8000-000000000201");
    // Adds `amount` to the total, answers the new total and fires Changed.
    virtual HRESULT Add(LONG amount, LONG* total) = 0;
    virtual HRESULT get_Total(LONG* total) = 0;
    // Always fails with kTallyRefused and error information (description and source).
    virtual HRESULT Refuse() = 0;
};

inline constexpr CLSID CLSID_Tally = plat::com::guid("6B1C2A10-0000-4000-8000-0000000002C1");
// The events of a tally, an event interface (dispinterface).
inline constexpr IID DIID_ITallyEvents = plat::com::guid("6B1C2A10-0000-4000-8000-000000000202");

inline constexpr HRESULT kTallyRefused = moduleError(0x2001);
inline constexpr char16_t kTallyRefusedText[] = u"The tally refuses";

inline constexpr DISPID kDispAdd = 1;
inline constexpr DISPID kDispTotal = 2;
inline constexpr DISPID kDispRefuse = 3;
inline constexpr DISPID kDispChanged = 1;

using TallyBuilder = plat::com::DispBuilder<ITally>;
inline constexpr plat::com::DispEntry kTallyEntries[] = {
    TallyBuilder::method<&ITally::Add>(kDispAdd, u"Add").withRetval().args(u"Amount"),
    TallyBuilder::get<&ITally::get_Total>(kDispTotal, u"Total"),
    TallyBuilder::method<&ITally::Refuse>(kDispRefuse, u"Refuse"),
};
inline constexpr plat::com::DispatchTable kTallyTable{ITally::iid, kTallyEntries};

inline constexpr plat::com::DispEntry kTallyEventEntries[] = {
    plat::com::dispEvent(kDispChanged, u"Changed", {VT_I4}),
};
inline constexpr plat::com::DispatchTable kTallyEventsTable{DIID_ITallyEvents, kTallyEventEntries};
