// SPDX-License-Identifier: MIT
// The module's string table and the way its classes report their own failures.
//
//   if (!validNode(id))
//       return arbrix::reportModuleError(arInvalidNodeID, IID_IArGraph, kInstallationSource);
//   // answers 0x80042002 with error info: IID_IArGraph, "Invalid Node ID", and the source
//
// A failure code is 0x80040000 plus the id of its message; the error information names the
// failing interface, carries the message (at most 255 characters) and, as source, the ProgID
// registered for the class given as source (none when that class is not registered).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/types.h"

namespace arbrix {

// Messages of the string table that no enumerator names.
inline constexpr LONG kFirstErrorString = 8192;          // "First error string.", never reported
inline constexpr LONG kOutOfMemoryMessage = 16390;       // "Out of memory!"
inline constexpr LONG kInvalidParentNodeMessage = 16391; // "Invalid Parent Node!  "
inline constexpr LONG kInvalidChildNodeMessage = 16392;  // "Invalid Child Node!"

// The string of resource id `id` (ANSI text), or nullopt when the table has none.
std::optional<std::string_view> moduleString(LONG id);

// 0x80040000 + id.
inline constexpr HRESULT moduleErrorCode(LONG id) {
    return moduleError(static_cast<std::uint32_t>(id));
}

// Which ProgID names the source of an error: the raising class's own (its CLSID), or the
// installation's class, which the graph, its collections, the component assembly, the forwarder,
// the data objects and the setup methods of the data store, painter and walker use.
struct ErrorSource {
    CLSID clsid;
};
extern const ErrorSource kInstallationSource;
// The source of a class of the module's class table.
ErrorSource classSource(const CLSID& clsid);

// Clears the thread's error information, sets new error information for message `id` raised on
// interface `iid` (GUID_NULL from a property page) and answers 0x80040000 + id. When the string
// table has no such message the description is empty.
HRESULT reportModuleError(LONG id, REFIID iid, ErrorSource source);

// ProgIDFromCLSID as the module uses it: the ProgID registered for `clsid`, or nullopt. The
// default answers the module's registered classes (table rows that write their ProgID under the
// class key) and nothing else; the module installs a registry-backed lookup when it has one.
using ProgIdLookup = std::optional<std::u16string> (*)(const CLSID& clsid);
std::optional<std::u16string> progIdFromClsid(const CLSID& clsid);
// Replaces the lookup (nullptr restores the default); answers the previous one.
ProgIdLookup setProgIdLookup(ProgIdLookup lookup);

} // namespace arbrix
