// SPDX-License-Identifier: MIT
#include "tools/support/controlfactory.h"

#include "control/ctl/arx.h"
#include "control/data/datastandard.h"
#include "control/geometry/armath.h"
#include "control/graph/argraph.h"
#include "control/input/arinputhandler.h"
#include "control/painter/painterstandard.h"
#include "control/walker/arwalker.h"
#include "platform/com/activation.h"

namespace qmtest {

namespace {

// Serves the control's component classes from this process and makes a control while they are
// registered. ControlClasses pairs class ids with creators and keeps the registrations in
// m_classes. TestControl holds such a set as a member, so the classes are in place before its
// constructor body calls createArX and takes the graph, data and painter from the result.
template <auto make>
HRESULT createFrom(REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // These creators take no interface id, unlike createArWalker, so the interface is asked for
    // here; a null object becomes E_OUTOFMEMORY.
    auto object = make();
    return object ? object->QueryInterface(iid, ppv) : E_OUTOFMEMORY;
}

} // namespace

ControlClasses::ControlClasses(bool withControl)
{
    using namespace arbrix;
    const std::pair<const CLSID*, plat::com::CreatorFunction> classes[] = {
        {&CLSID_ArGraph, &createFrom<&createArGraph>},
        {&CLSID_ArDataStandard, &createFrom<&createArDataStandard>},
        {&CLSID_ArPainterStandard, &plat::com::createInstance<ArPainterStandard>},
        {&CLSID_ArWalker, &createArWalker},
        {&CLSID_ArMath, &createArMath},
        {&CLSID_ArInputHandler, &createArInputHandler},
        {&CLSID_ArX, &createArX},
    };
    for (const auto& [clsid, create] : classes)
        if (withControl || *clsid != CLSID_ArX)
            m_classes.push_back(std::make_unique<plat::com::ClassRegistration>(
                *clsid, plat::com::makeObject<plat::com::ClassFactory>(create)));
}

ControlClasses::~ControlClasses() = default;

bool ControlClasses::ok() const
{
    for (const auto& c : m_classes)
        if (c->result() != S_OK)
            return false;
    return true;
}

TestControl::TestControl()
{
    using namespace arbrix;
    plat::com::ComPtr<IArX> made;
    if (FAILED(createArX(IArX::iid, made.putVoid())) || !made)
        return;
    // A later getter can fail after an earlier one filled its pointer, so all three are cleared;
    // arx is still null, which keeps ok() false.
    if (FAILED(made->get_Graph(graph.put())) || FAILED(made->get_Data(data.put())) ||
        FAILED(made->get_Painter(painter.put()))) {
        graph = nullptr;
        data = nullptr;
        painter = nullptr;
        return;
    }
    arx = made;
}

TestControl::~TestControl()
{
    // m_classes, declared last, is destroyed first among the members, so these references are
    // dropped here while the classes are still registered.
    painter = nullptr;
    data = nullptr;
    graph = nullptr;
    arx = nullptr;
}

} // namespace qmtest
