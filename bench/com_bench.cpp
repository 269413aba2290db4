// SPDX-License-Identifier: MIT
// Cost of the runtime's most frequent calls: QueryInterface and the reference count.
#include <benchmark/benchmark.h>

#include "platform/com/object.h"

namespace {

struct IProbe : IUnknown {
    QM_INTERFACE(IUnknown, "6B1C2A10-0000-4000-8000-0000000000B1");
    virtual HRESULT ping() = 0;
};
struct IOther : IUnknown {
    QM_INTERFACE(IUnknown, "6B1C2A10-0000-4000-8000-0000000000B2");
};
class Probe : public plat::com::Object<Probe, IOther, IProbe> {
public:
    HRESULT ping() override { return S_OK; }
};

void BM_QueryInterface(benchmark::State& state)
{
    auto p = plat::com::makeObject<Probe>();
    plat::com::ComPtr<IOther> o(p.get());
    for (auto _ : state) {
        auto q = o.as<IProbe>();
        benchmark::DoNotOptimize(q.get());
    }
}
BENCHMARK(BM_QueryInterface);

} // namespace
