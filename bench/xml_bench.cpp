// SPDX-License-Identifier: MIT
// The XML tree file beside the published container, on one generated tree of 10^5 and 10^6
// nodes: reading each into a fresh control and writing the control's tree. Counters:
// nodes_per_s, and for reads peak_over_tree, the heap's peak during the read over the heap the
// read tree holds. Every allocation of the process is counted (operator new, the C library's
// allocators in Qt, libxml2 and zlib) through the malloc wrappers of heapcount.cpp.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "access/qmk/qmkarx.h"
#include "access/xml/arfarx.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"
#include "bench/benchsupport.h"
#include "bench/heapcount.h"
#include "tools/support/controlfactory.h"

namespace {

using arbrix::NodeId;
using plat::com::Bstr;
using plat::com::ComPtr;
using qmbench::removeOnExit;
using qmbench::setNodesPerSecond;

enum class Format { Qmf, Qmk };

std::string scratchPath(const std::string& name)
{
    return qmbench::scratchPath("qm-xml-bench", name);
}

ComPtr<araccess::IArAccess> boundAccess(Format format, qmtest::TestControl& control)
{
    ComPtr<araccess::IArAccess> access;
    if (format == Format::Qmk) {
        auto qmk = plat::com::makeObject<araccess::QmkArx>();
        qmk->setSeedSource([] { return std::uint16_t(0x1234); });
        access = qmk;
    } else {
        access = plat::com::makeObject<araccess::ArfArx>();
    }
    if (access->putref_Ar(control.dispatch()) != S_OK)
        return {};
    return access;
}

// One control holding a tree of `nodes` nodes (root included, four children a node, breadth
// first), each with a label, every third with a tooltip, every fifth with its own fill colour
// and a quantity, and the files both formats wrote of it.
struct Sample {
    std::unique_ptr<qmtest::TestControl> control;
    std::map<Format, std::string> paths;
};

const char* extension(Format format)
{
    return format == Format::Qmf ? ".qmf" : ".qmk";
}

// The sizes the benchmarks run at, largest first.
constexpr LONG kSizes[] = {1000000, 100000};

Sample* makeSample(benchmark::State& state, LONG nodes, std::map<LONG, Sample>& samples)
{
    qmbench::ensureApplication("xml_bench");
    Sample s;
    s.control = std::make_unique<qmtest::TestControl>();
    if (!s.control->ok()) {
        state.SkipWithError("the control could not be made");
        return nullptr;
    }
    arbrix::IArGraph* graph = s.control->graph.get();
    arbrix::IArDataStandard* data = s.control->data.get();
    const std::vector<NodeId> ids = qmbench::addBreadthFirstTree(graph, nodes);
    if (ids.empty()) {
        state.SkipWithError("AddChild failed");
        return nullptr;
    }
    for (LONG i = 0; i < nodes; ++i) {
        const NodeId n = ids[static_cast<std::size_t>(i)];
        data->put_Text(n, Bstr::fromUtf8("Node " + std::to_string(i)));
        if (i % 3 == 0)
            data->put_ToolTipText(n, Bstr::fromUtf8("About node " + std::to_string(i)));
        if (i % 5 == 0) {
            data->put_FillColor(n, OLE_COLOR(0x204060 + i % 0x80));
            data->put_QuantityValue(n, double(i % 100) / 4);
        }
    }
    graph->CommitEdits();
    for (Format format : {Format::Qmf, Format::Qmk}) {
        const std::string path =
            removeOnExit(scratchPath("sample-" + std::to_string(nodes) + extension(format)));
        auto access = boundAccess(format, *s.control);
        if (!access || FAILED(access->WriteFile(Bstr::fromUtf8(path), 0, 0))) {
            state.SkipWithError("a sample file could not be written");
            return nullptr;
        }
        s.paths[format] = path;
    }
    // Each file read once before any timing, so that neither format's first read pays alone for
    // the process's heap growing to the size of a tree.
    for (Format format : {Format::Qmf, Format::Qmk}) {
        qmtest::TestControl warm;
        auto access = boundAccess(format, warm);
        if (!access || access->ReadURL(Bstr::fromUtf8(s.paths[format]), 0, 0) != S_OK) {
            state.SkipWithError("a sample file could not be read");
            return nullptr;
        }
    }
    plat::com::clearErrorInfo();
    return &samples.emplace(nodes, std::move(s)).first->second;
}

// Every sample is made (and read once) before the first benchmark runs, the largest first: the
// heap has then grown as far as it will, and no benchmark pays for the growth alone.
Sample* sample(benchmark::State& state, LONG nodes)
{
    static std::map<LONG, Sample> samples;
    if (samples.empty())
        for (LONG size : kSizes)
            if (!makeSample(state, size, samples))
                return nullptr;
    auto found = samples.find(nodes);
    return found == samples.end() ? nullptr : &found->second;
}

// Reads the file into a fresh control each time: the control is made outside the timing, so the
// heap before the read holds an empty tree and what the read adds is the tree's.
void readBench(benchmark::State& state, Format format)
{
    const auto nodes = static_cast<LONG>(state.range(0));
    Sample* s = sample(state, nodes);
    if (!s)
        return;
    const Bstr path = Bstr::fromUtf8(s->paths[format]);
    double ratio = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto control = std::make_unique<qmtest::TestControl>();
        auto access = boundAccess(format, *control);
        const qmbench::HeapWindow heap;
        state.ResumeTiming();

        const HRESULT hr = access->ReadURL(path, 0, 0);

        state.PauseTiming();
        ratio = heap.peakOverGrown();
        if (hr != S_OK)
            state.SkipWithError("ReadURL failed");
        access = nullptr;
        control.reset();
        plat::com::clearErrorInfo();
        state.ResumeTiming();
    }
    setNodesPerSecond(state, nodes);
    state.counters["peak_over_tree"] = ratio;
}

void writeBench(benchmark::State& state, Format format)
{
    const auto nodes = static_cast<LONG>(state.range(0));
    Sample* s = sample(state, nodes);
    if (!s)
        return;
    auto access = boundAccess(format, *s->control);
    const Bstr path =
        Bstr::fromUtf8(removeOnExit(scratchPath(std::string("written") + extension(format))));
    for (auto _ : state) {
        if (access->WriteFile(path, 0, 0) != S_OK)
            state.SkipWithError("WriteFile failed");
    }
    setNodesPerSecond(state, nodes);
}

void BM_QmfRead(benchmark::State& state)
{
    readBench(state, Format::Qmf);
}
void BM_QmfWrite(benchmark::State& state)
{
    writeBench(state, Format::Qmf);
}
void BM_QmkRead(benchmark::State& state)
{
    readBench(state, Format::Qmk);
}
void BM_QmkWrite(benchmark::State& state)
{
    writeBench(state, Format::Qmk);
}
void sizes(benchmark::internal::Benchmark* b)
{
    for (auto it = std::rbegin(kSizes); it != std::rend(kSizes); ++it)
        b->Arg(*it);
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_QmfRead)->Apply(sizes);
BENCHMARK(BM_QmkRead)->Apply(sizes);
BENCHMARK(BM_QmfWrite)->Apply(sizes);
BENCHMARK(BM_QmkWrite)->Apply(sizes);

} // namespace
