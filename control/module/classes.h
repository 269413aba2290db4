// SPDX-License-Identifier: MIT
// The module's class table: every class it serves, in registration order, with the names its
// registration writes.
#pragma once

#include <span>
#include <string_view>

#include "platform/com/types.h"

namespace arbrix {

struct ClassRow {
    const CLSID* clsid;
    int registryScript; // resource id of the class's registration script
    std::u16string_view progId;
    std::u16string_view versionIndependentProgId;
    std::u16string_view description;
    bool programmable;     // writes the "Programmable" key
    bool progIdUnderClsid; // writes "ProgID"/"VersionIndependentProgID" under its CLSID key
};

// The 17 rows, in table order.
std::span<const ClassRow> classTable();
// The row of `clsid`, or nullptr when the class is not one of the module's.
const ClassRow* findClass(const CLSID& clsid);

} // namespace arbrix
