// SPDX-License-Identifier: MIT
// The event interfaces of the access objects: dispinterfaces whose sinks are any IDispatch,
// called with DISPATCH_METHOD inside ReadURL or WriteFile, in connection order. Hosts bind them
// by position (dispatch ids 1 to 4), so the three interfaces share their ids.
//
//   auto sink = plat::com::makeObject<plat::com::EventSink>(
//       araccess::kArvArxEventsTable, [&](const plat::com::DispEntry& e, auto args) {
//           if (e.dispid == araccess::dispidLoadArImage)
//               *args[1]->pboolVal = loadPicture(args[0]->pvarVal) ? VARIANT_TRUE : VARIANT_FALSE;
//           return S_OK;
//       });
//   // then Advise it on the object's connection point for IID_IArvArxEvents
//
// By-reference arguments carry the host's answer: the object presets them (loaded FALSE, bits
// null) and reads what the last sink left in them.
#pragma once

#include "araccess/typelib.h"
#include "platform/com/dispatchtable.h"

namespace araccess {

enum AccessEventDispIds : DISPID {
    // ErrorId, element, description, data (VARIANT by reference), continue (by reference).
    dispidErrorReading = 1,
    // Key (VARIANT by reference, a string), loaded (VARIANT_BOOL by reference, preset FALSE).
    dispidLoadArImage = 2,
    // Key (VARIANT by reference), the record's bytes as a byte string (by reference).
    dispidSetArImageBits = 3,
    // Key (VARIANT by reference), the bytes the host answers (a byte string, preset null).
    dispidGetArImageBits = 4,
};

// clang-format off
inline constexpr plat::com::DispEntry kArvArxEventsEntries[] = {
    plat::com::dispEvent(dispidErrorReading, u"ErrorReadingARV",
                         {VT_I4, VT_BSTR, VT_BSTR, VT_BYREF | VT_VARIANT, VT_BYREF | VT_BOOL})
        .args(u"ErrorId,szArvElement,szErrorDescription,varData,bContinue"),
    plat::com::dispEvent(dispidLoadArImage, u"LoadArImage", {VT_BYREF | VT_VARIANT, VT_BYREF | VT_BOOL})
        .args(u"Key,bImageLoaded"),
};
inline constexpr plat::com::DispEntry kQmkArxEventsEntries[] = {
    plat::com::dispEvent(dispidErrorReading, u"ErrorReadingQmk",
                         {VT_I4, VT_BSTR, VT_BSTR, VT_BYREF | VT_VARIANT, VT_BYREF | VT_BOOL})
        .args(u"ErrorId,szQmkElement,szErrorDescription,varData,bContinue"),
    plat::com::dispEvent(dispidLoadArImage, u"LoadArImage", {VT_BYREF | VT_VARIANT, VT_BYREF | VT_BOOL})
        .args(u"Key,bImageLoaded"),
    plat::com::dispEvent(dispidSetArImageBits, u"SetArImageBits", {VT_BYREF | VT_VARIANT, VT_BYREF | VT_BSTR})
        .args(u"Key,bstrImageBits"),
    plat::com::dispEvent(dispidGetArImageBits, u"GetArImageBits", {VT_BYREF | VT_VARIANT, VT_BYREF | VT_BSTR})
        .args(u"Key,pbstrImageBits"),
};
inline constexpr plat::com::DispEntry kArfArxEventsEntries[] = {
    plat::com::dispEvent(dispidErrorReading, u"ErrorReadingARF",
                         {VT_I4, VT_BSTR, VT_BSTR, VT_BYREF | VT_VARIANT, VT_BYREF | VT_BOOL})
        .args(u"ErrorId,szArfElement,szErrorDescription,varData,bContinue"),
    plat::com::dispEvent(dispidLoadArImage, u"LoadArImage", {VT_BYREF | VT_VARIANT, VT_BYREF | VT_BOOL})
        .args(u"Key,bImageLoaded"),
};
// clang-format on
inline constexpr plat::com::DispatchTable kArvArxEventsTable{IID_IArvArxEvents,
                                                             kArvArxEventsEntries};
inline constexpr plat::com::DispatchTable kQmkArxEventsTable{IID_IQmkArxEvents,
                                                             kQmkArxEventsEntries};
inline constexpr plat::com::DispatchTable kArfArxEventsTable{IID_IArfArxEvents,
                                                             kArfArxEventsEntries};

} // namespace araccess
