// SPDX-License-Identifier: MIT
// The access module libaraccessarx.so: a class factory for every class of the class table that is
// built, registration of all of them with the type library, and the module's lock count.
#include "access/arv/arvarx.h"
#include "access/module/classes.h"
#include "access/module/registration.h"
#include "access/qmk/qmkarx.h"
#include "access/xml/arfarx.h"
#include "access/xml/colorscheme.h"
#include "araccess/typelib.h"
#include "platform/com/classrows.h"
#include "platform/com/module.h"

namespace araccess {
namespace {

// The creators of the rows whose class is built; the others answer CLASS_E_CLASSNOTAVAILABLE.
const plat::com::ClassCreator kCreators[] = {
    {&CLSID_ArfArx, &createArfArx},
    {&CLSID_ArvArx, &createArvArx},
    {&CLSID_QmkArx, &createQmkArx},
    {&CLSID_ArfColorScheme, &createArfColorScheme, &createArfColorSchemeAggregated},
};

// The platform's class rows, made once from the class table.
struct ModuleTable {
    plat::com::ClassRows rows;
    plat::com::ModuleDefinition definition;

    ModuleTable()
    {
        for (const AccessClassRow& row : accessClassTable())
            rows.add({.clsid = row.clsid,
                      .threadingModel = row.threadingModel,
                      .create = plat::com::findCreator(kCreators, *row.clsid),
                      .createAggregated = plat::com::findAggregatingCreator(kCreators, *row.clsid)},
                     {row.progId, row.versionIndependentProgId, row.description});
        definition.extraRegistration = &internal::extraRegistration;
        definition.classes = rows.entries();
    }
};

// Built when the module is loaded, before any entry point can run.
const ModuleTable g_table;

} // namespace
} // namespace araccess

QM_MODULE_ENTRY_POINTS(araccess::g_table.definition)
