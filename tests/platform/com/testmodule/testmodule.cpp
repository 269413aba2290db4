// SPDX-License-Identifier: MIT
// A module with one class, built like the real modules, for the activation tests: a dual
// interface, an event connection point and error information.
#include "tests/platform/com/testmodule/testmodule.h"

#include "platform/com/activation.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/com/module.h"

namespace {

using namespace plat::com;

class Tally : public Object<Tally, DispatchImpl<Tally, ITally, kTallyTable>,
                            ConnectionPointContainerImpl, ISupportErrorInfo> {
public:
    Tally() { addConnectionPoint(&m_events); }

    HRESULT Add(LONG amount, LONG* total) override
    {
        if (!total)
            return E_POINTER;
        *total = m_total += amount;
        m_events.fire(kDispChanged, {Variant(m_total)});
        return S_OK;
    }
    HRESULT get_Total(LONG* total) override
    {
        if (!total)
            return E_POINTER;
        *total = m_total;
        return S_OK;
    }
    HRESULT Refuse() override
    {
        // The source is the ProgID the registry holds for the class, as the real modules do.
        Bstr source;
        ProgIDFromCLSID(CLSID_Tally, &source);
        return reportError(kTallyRefused, ITally::iid, kTallyRefusedText, source.view());
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return riid == ITally::iid ? S_OK : S_FALSE;
    }

private:
    LONG m_total = 0;
    ConnectionPoint m_events{this, DIID_ITallyEvents, &kTallyEventsTable};
};

const ClassEntry kClasses[] = {
    {.clsid = &CLSID_Tally,
     .progId = "QmTest.Tally.1",
     .versionIndependentProgId = "QmTest.Tally",
     .description = "Tally Class",
     .threadingModel = "Apartment",
     .programmable = true,
     .create = &createInstance<Tally>},
};
const ModuleDefinition kModule{.classes = kClasses};

} // namespace

QM_MODULE_ENTRY_POINTS(kModule)
