// SPDX-License-Identifier: MIT
// The access module libaraccessarx.so: a class factory for every class of the class table that is
// built, registration of all of them with the type library, and the module's lock count.
#include <array>
#include <string>

#include "access/arv/arvarx.h"
#include "access/module/classes.h"
#include "access/module/registration.h"
#include "access/qmk/qmkarx.h"
#include "araccess/typelib.h"
#include "platform/com/module.h"
#include "platform/text/utf.h"

namespace araccess {
namespace {

using plat::com::CreatorFunction;

struct Creator {
    const CLSID* clsid;
    CreatorFunction create;
};

// The creators of the rows whose class is built; the others answer CLASS_E_CLASSNOTAVAILABLE.
const Creator kCreators[] = {
    {&CLSID_ArvArx, &createArvArx},
    {&CLSID_QmkArx, &createQmkArx},
};

CreatorFunction creatorOf(const CLSID& clsid)
{
    for (const Creator& c : kCreators)
        if (*c.clsid == clsid)
            return c.create;
    return nullptr;
}

// The platform's class rows, made once from the class table; they keep the UTF-8 names the
// rows' string views point at.
struct ModuleTable {
    struct Names {
        std::string progId, versionIndependentProgId, description;
    };
    static constexpr std::size_t kRows = 4;
    std::array<Names, kRows> names;
    std::array<plat::com::ClassEntry, kRows> entries;
    plat::com::ModuleDefinition definition;

    ModuleTable(const ModuleTable&) = delete;
    ModuleTable& operator=(const ModuleTable&) = delete;
    ModuleTable()
    {
        auto rows = accessClassTable();
        for (std::size_t i = 0; i < rows.size() && i < kRows; ++i) {
            const AccessClassRow& row = rows[i];
            Names& n = names[i];
            n.progId = plat::text::utf16ToUtf8(row.progId);
            n.versionIndependentProgId = plat::text::utf16ToUtf8(row.versionIndependentProgId);
            n.description = plat::text::utf16ToUtf8(row.description);
            entries[i] = {.clsid = row.clsid,
                          .progId = n.progId,
                          .versionIndependentProgId = n.versionIndependentProgId,
                          .description = n.description,
                          .threadingModel = row.threadingModel,
                          .create = creatorOf(*row.clsid)};
        }
        definition.extraRegistration = &internal::extraRegistration;
        definition.classes = entries;
    }
};

// Built when the module is loaded, before any entry point can run.
const ModuleTable g_table;

} // namespace
} // namespace araccess

QM_MODULE_ENTRY_POINTS(araccess::g_table.definition)
