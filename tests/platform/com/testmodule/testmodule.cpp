// SPDX-License-Identifier: MIT
// A module with one class, built like the real modules, for the activation tests.
#include "tests/platform/com/testmodule/testmodule.h"

#include "platform/com/module.h"

namespace {

class Tally : public plat::com::Object<Tally, ITally> {
public:
    HRESULT Add(LONG amount, LONG* total) override
    {
        if (!total)
            return E_POINTER;
        *total = m_total += amount;
        return S_OK;
    }

private:
    LONG m_total = 0;
};

const plat::com::ClassEntry kClasses[] = {
    {.clsid = &CLSID_Tally,
     .progId = "QmTest.Tally.1",
     .versionIndependentProgId = "QmTest.Tally",
     .description = "Tally Class",
     .threadingModel = "Apartment",
     .programmable = true,
     .create = &plat::com::createInstance<Tally>},
};
const plat::com::ModuleDefinition kModule{.classes = kClasses};

} // namespace

QM_MODULE_ENTRY_POINTS(kModule)
