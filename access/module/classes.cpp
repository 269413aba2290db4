// SPDX-License-Identifier: MIT
#include "access/module/classes.h"

#include <array>

#include "araccess/typelib.h"

namespace araccess {

namespace {

// clang-format off
constexpr std::array<AccessClassRow, 4> kClasses{{
    {&CLSID_ArfArx, u"ArAccessArx.ArfArx.1", u"ArAccessArx.ArfArx", u"ArfArx Class", "Apartment"},
    {&CLSID_ArvArx, u"ArAccessArx.ArvArx.1", u"ArAccessArx.ArvArx", u"ArvArx Class", "Both"},
    {&CLSID_QmkArx, u"ArAccessArx.QmkArx.1", u"ArAccessArx.QmkArx", u"QmkArx Class", "Both"},
    {&CLSID_ArfColorScheme, u"ArAccessArx.ArfColorScheme.1", u"ArAccessArx.ArfColorScheme", u"ArfColorScheme Class", "Both"},
}};
// clang-format on

} // namespace

// The span views a constexpr array of static storage, so the span and any row pointer taken from
// it stay valid for as long as the module is loaded.
std::span<const AccessClassRow> accessClassTable()
{
    return kClasses;
}

const AccessClassRow* findAccessClass(const CLSID& clsid)
{
    // Compares the identifiers by value, not by address, so a caller's own copy of a CLSID finds
    // its row too.
    for (const AccessClassRow& row : kClasses)
        if (*row.clsid == clsid)
            return &row;
    return nullptr;
}

} // namespace araccess
