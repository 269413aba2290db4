// SPDX-License-Identifier: MIT
// The control module libarbrix.so: a class factory for every class of the class table that is
// built, registration of all of them with the type library, and the module's lock count.
#include <new>
#include <string>

#include "arbrix/typelib.h"
#include "control/arbrix/registration.h"
#include "control/ctl/arx.h"
#include "control/ctl/dataobject.h"
#include "control/ctl/proppages/generalpage.h"
#include "control/ctl/proppages/stylepage.h"
#include "control/data/datastandard.h"
#include "control/data/images.h"
#include "control/geometry/armath.h"
#include "control/graph/argraph.h"
#include "control/graph/graphcollections.h"
#include "control/input/arinputhandler.h"
#include "control/module/classes.h"
#include "control/module/errors.h"
#include "control/painter/painterstandard.h"
#include "control/walker/arwalker.h"
#include "platform/com/activation.h"
#include "platform/com/classrows.h"
#include "platform/com/module.h"

namespace arbrix {
namespace {

using plat::com::ComPtr;

// A creator over one of the components' make functions, which answer null only when memory ran
// out.
template <auto make>
HRESULT createFrom(REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    try {
        auto object = make();
        if (!object)
            return E_OUTOFMEMORY;
        return object->QueryInterface(iid, ppv);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// The creators of the rows of the class table, every one built.
const plat::com::ClassCreator kCreators[] = {
    {&CLSID_ArX, &createArX},
    {&CLSID_ArGraph, &createFrom<&createArGraph>},
    {&CLSID_ArDataStandard, &createFrom<&createArDataStandard>},
    {&CLSID_ArPainterStandard, &plat::com::createInstance<ArPainterStandard>},
    {&CLSID_ArWalker, &createArWalker},
    {&CLSID_ArMath, &createArMath},
    {&CLSID_ArInputHandler, &createArInputHandler},
    {&CLSID_ArGraphNodes, &createFrom<&createArGraphNodes>},
    {&CLSID_ArGraphLinks, &createFrom<&createArGraphLinks>},
    {&CLSID_ArSpotlightedNodes, &createFrom<&createArSpotlightedNodes>},
    {&CLSID_ArSelectedNodes, &createFrom<&createArSelectedNodes>},
    {&CLSID_ArSurrogateNodes, &createFrom<&createArSurrogateNodes>},
    {&CLSID_ArImages, &createFrom<&createArImages>},
    {&CLSID_ArDataObject, &createFrom<&createArDataObject>},
    {&CLSID_ArDataObjectFiles, &createFrom<&createArDataObjectFiles>},
    {&CLSID_ArPropGeneral, &plat::com::createInstance<ArPropGeneral>},
    {&CLSID_ArPropStyle, &plat::com::createInstance<ArPropStyle>},
};

// The platform's class rows, made once from the class table.
struct ModuleTable {
    plat::com::ClassRows rows;
    plat::com::ModuleDefinition definition;

    ModuleTable()
    {
        for (const ClassRow& row : classTable())
            rows.add({.clsid = row.clsid,
                      .threadingModel = "Apartment",
                      .programmable = row.programmable,
                      .progIdUnderClsid = row.progIdUnderClsid,
                      .create = plat::com::findCreator(kCreators, *row.clsid)},
                     {row.progId, row.versionIndependentProgId, row.description},
                     internal::registrationGuid(*row.clsid));
        definition.extraRegistration = &internal::extraRegistration;
        definition.classes = rows.entries();
    }
};

// Error sources are the ProgIDs the registry holds, so a class that is not registered (the
// installation's, say) names no source.
std::optional<std::u16string> registeredProgId(const CLSID& clsid)
{
    plat::com::Bstr progId;
    if (FAILED(plat::com::ProgIDFromCLSID(clsid, &progId)))
        return std::nullopt;
    return std::u16string(progId.view());
}

// Built when the module is loaded, before any entry point can run.
const ModuleTable g_table = [] {
    setProgIdLookup(&registeredProgId);
    return ModuleTable();
}();

} // namespace
} // namespace arbrix

QM_MODULE_ENTRY_POINTS(arbrix::g_table.definition)
