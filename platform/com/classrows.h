// SPDX-License-Identifier: MIT
// A module's class table as the platform takes it (ClassEntry rows, platform/com/module.h), made
// when the module is loaded from a table that holds its names in UTF-16:
//
//   const plat::com::ClassCreator kCreators[] = {{&CLSID_ArvArx, &createArvArx}};
//
//   struct ModuleTable {
//       plat::com::ClassRows rows;
//       plat::com::ModuleDefinition definition;
//       ModuleTable()
//       {
//           for (const AccessClassRow& row : accessClassTable())
//               rows.add({.clsid = row.clsid,
//                         .threadingModel = row.threadingModel,
//                         .create = plat::com::findCreator(kCreators, *row.clsid)},
//                        {row.progId, row.versionIndependentProgId, row.description});
//           definition.classes = rows.entries();
//       }
//   };
#pragma once

#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/module.h"

namespace plat::com {

// The creator of the instances of one class a module builds.
struct ClassCreator {
    const CLSID* clsid;
    CreatorFunction create;
    // Null: the class refuses aggregation.
    AggregatingCreatorFunction createAggregated = nullptr;
};

// The creator of `clsid` among `creators`, or null: the class is registered but not served.
CreatorFunction findCreator(std::span<const ClassCreator> creators, const CLSID& clsid);
// The aggregating creator of `clsid` among `creators`, or null.
AggregatingCreatorFunction findAggregatingCreator(std::span<const ClassCreator> creators,
                                                  const CLSID& clsid);

// The names of a class as a class table holds them.
struct ClassNames {
    std::u16string_view progId;                   // "ArAccessArx.ArvArx.1"
    std::u16string_view versionIndependentProgId; // "ArAccessArx.ArvArx"
    std::u16string_view description;              // "ArvArx Class"
};

// ClassEntry rows that keep the UTF-8 text their views point at. Not copyable: the rows point
// into the object.
class ClassRows {
public:
    ClassRows() = default;
    ClassRows(const ClassRows&) = delete;
    ClassRows& operator=(const ClassRows&) = delete;

    // Appends `entry` with its progId, versionIndependentProgId and description taken from
    // `names` and, when `clsidText` is not empty, its clsidText from that.
    void add(ClassEntry entry, const ClassNames& names, std::string clsidText = {});
    // The rows in the order they were added; valid until the next add().
    std::span<const ClassEntry> entries() const { return m_entries; }

private:
    struct Text {
        std::string progId, versionIndependentProgId, description, clsid;
    };
    std::deque<Text> m_text; // a deque, so that adding leaves the earlier rows' text in place
    std::vector<ClassEntry> m_entries;
};

} // namespace plat::com
