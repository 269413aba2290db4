// SPDX-License-Identifier: MIT
// The module's class table: every class it serves, in registration order, with the names its
// registration writes.
#pragma once

#include <span>
#include <string_view>

#include "platform/com/types.h"

namespace araccess {

struct AccessClassRow {
    const CLSID* clsid;
    std::u16string_view progId;                   // "ArAccessArx.ArvArx.1", the error source
    std::u16string_view versionIndependentProgId; // "ArAccessArx.ArvArx"
    std::u16string_view description;              // "ArvArx Class"
    std::string_view threadingModel;              // "Apartment" or "Both"
};

// The four rows, in table order: ArfArx, ArvArx, QmkArx, ArfColorScheme.
std::span<const AccessClassRow> accessClassTable();
// The row of `clsid`, or nullptr when the class is not one of the module's.
const AccessClassRow* findAccessClass(const CLSID& clsid);

} // namespace araccess
