// SPDX-License-Identifier: MIT
// The published container at 10^4 to 10^6 nodes: reading it into a fresh control, writing a
// control's tree, and the container layer alone (inflating the payload and splitting its lines).
// Counters: nodes_per_s, and for reads peak_over_tree, the heap's peak during the read over the
// heap the read tree holds, and tree_bytes_per_node, that heap over the nodes read. Every
// allocation of the process is counted (operator new, the C library's allocators in Qt and zlib)
// through the malloc wrappers of heapcount.cpp, and the control's mapped blocks of records
// beside them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "access/arv/arvarx.h"
#include "access/qmk/containerreader.h"
#include "access/qmk/payload.h"
#include "access/qmk/qmkarx.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"
#include "bench/benchsupport.h"
#include "bench/heapcount.h"
#include "control/interfaces/bulkmemory.h"
#include "tools/support/controlfactory.h"

namespace {

using plat::com::Bstr;
using plat::com::ComPtr;
using qmbench::removeOnExit;
using qmbench::setNodesPerSecond;

std::string scratchPath(const std::string& name)
{
    return qmbench::scratchPath("qm-access-bench", name);
}

ComPtr<araccess::QmkArx> boundAccess(qmtest::TestControl& control)
{
    auto access = plat::com::makeObject<araccess::QmkArx>();
    access->setSeedSource([] { return std::uint16_t(0x1234); });
    if (access->putref_Ar(control.dispatch()) != S_OK)
        return {};
    return access;
}

// A control holding a tree of `nodes` nodes (root included, four children a node, breadth
// first, or one chain as deep as the tree is large), each with a label, and the container it was
// written to.
struct Sample {
    std::unique_ptr<qmtest::TestControl> control;
    std::string path;
};

enum class Shape { Bushy, Chain };

std::vector<arbrix::NodeId> addChain(arbrix::IArGraph* graph, LONG nodes)
{
    std::vector<arbrix::NodeId> ids;
    ids.reserve(static_cast<std::size_t>(nodes));
    arbrix::NodeId node = 0;
    graph->get_Root(&node);
    ids.push_back(node);
    for (LONG i = 1; i < nodes; ++i) {
        if (graph->AddChild(ids.back(), plat::com::Variant(), &node) != S_OK)
            return {};
        ids.push_back(node);
    }
    return ids;
}

Sample* sample(benchmark::State& state, LONG nodes, Shape shape = Shape::Bushy)
{
    static std::map<std::pair<LONG, Shape>, Sample> samples;
    auto found = samples.find({nodes, shape});
    if (found != samples.end())
        return &found->second;
    qmbench::ensureApplication("access_bench");
    Sample s;
    s.control = std::make_unique<qmtest::TestControl>();
    if (!s.control->ok()) {
        state.SkipWithError("the control could not be made");
        return nullptr;
    }
    arbrix::IArGraph* graph = s.control->graph.get();
    const std::vector<arbrix::NodeId> ids = shape == Shape::Chain
                                                ? addChain(graph, nodes)
                                                : qmbench::addBreadthFirstTree(graph, nodes);
    if (ids.empty()) {
        state.SkipWithError("AddChild failed");
        return nullptr;
    }
    for (LONG i = 0; i < nodes; ++i)
        s.control->data->put_Text(ids[static_cast<std::size_t>(i)],
                                  Bstr::fromUtf8("Node " + std::to_string(i)));
    graph->CommitEdits();
    s.path = removeOnExit(scratchPath((shape == Shape::Chain ? "chain-" : "sample-") +
                                      std::to_string(nodes) + ".qmk"));
    auto access = boundAccess(*s.control);
    if (!access || FAILED(access->WriteFile(Bstr::fromUtf8(s.path), 0, 0))) {
        state.SkipWithError("the sample container could not be written");
        return nullptr;
    }
    return &samples.emplace(std::pair{nodes, shape}, std::move(s)).first->second;
}

// Reads the container into a fresh control each time: the control is made outside the timing,
// so the heap before the read holds an empty tree and what the read adds is the tree's.
void readSample(benchmark::State& state, Shape shape)
{
    const auto nodes = static_cast<LONG>(state.range(0));
    Sample* s = sample(state, nodes, shape);
    if (!s)
        return;
    const Bstr path = Bstr::fromUtf8(s->path);
    double ratio = 0;
    double treeBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto control = std::make_unique<qmtest::TestControl>();
        auto access = boundAccess(*control);
        const qmbench::HeapWindow heap;
        const std::size_t bulkBefore = arbrix::internal::bulkBytes();
        state.ResumeTiming();

        const HRESULT hr = access->ReadURL(path, 0, 0);

        state.PauseTiming();
        // The control's per-node tables are mapped blocks beside the heap; a read only adds
        // to them, so their growth counts at the heap's peak as well as at its end.
        const double bulk = double(arbrix::internal::bulkBytes()) - double(bulkBefore);
        const double grown = double(heap.grown());
        ratio = grown + bulk > 0 ? (heap.peakOverGrown() * grown + bulk) / (grown + bulk) : 0;
        treeBytes = grown + bulk;
        if (hr != S_OK)
            state.SkipWithError("ReadURL failed");
        access = nullptr;
        control.reset();
        plat::com::clearErrorInfo();
        state.ResumeTiming();
    }
    setNodesPerSecond(state, nodes);
    state.counters["peak_over_tree"] = ratio;
    state.counters["tree_bytes_per_node"] = treeBytes / double(nodes);
}

void BM_QmkRead(benchmark::State& state)
{
    readSample(state, Shape::Bushy);
}
// Real time: the container's text is inflated and split on a thread of its own, which the
// benchmark thread's CPU time leaves out.
BENCHMARK(BM_QmkRead)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same number of nodes in one chain: a reader linear in the file reads it within a small
// factor of the bushy tree, however deep it goes.
void BM_QmkReadChain(benchmark::State& state)
{
    readSample(state, Shape::Chain);
}
// Real time, as for BM_QmkRead.
BENCHMARK(BM_QmkReadChain)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A chain as an ARV text file, its links top down (order 0) or every other link first and then
// the rest (order 1), where each later link puts a node that has a child under the deepest node
// so far: the read stays linear in the file either way.
void BM_ArvReadChain(benchmark::State& state)
{
    const auto nodes = static_cast<LONG>(state.range(0));
    const bool hostile = state.range(1) != 0;
    qmbench::ensureApplication("access_bench");
    const std::string path = removeOnExit(
        scratchPath("chain-" + std::to_string(nodes) + (hostile ? "-hostile" : "") + ".arv"));
    {
        std::string text = "ARV=1.0\n[nodes]\n";
        for (LONG i = 0; i < nodes; ++i)
            text += "N" + std::to_string(i) + ",,,,,,,,,,\n";
        text += "[links]\n";
        auto link = [&](LONG i) { text += std::to_string(i) + "," + std::to_string(i + 1) + "\n"; };
        for (LONG i = 0; i + 1 < nodes; i += hostile ? 2 : 1)
            link(i);
        for (LONG i = 1; hostile && i + 1 < nodes; i += 2)
            link(i);
        text += "[externalnodes]\n";
        std::ofstream(path, std::ios::binary) << text;
    }
    const Bstr url = Bstr::fromUtf8(path);
    for (auto _ : state) {
        state.PauseTiming();
        auto control = std::make_unique<qmtest::TestControl>();
        auto access = plat::com::makeObject<araccess::ArvArx>();
        if (access->putref_Ar(control->dispatch()) != S_OK) {
            state.SkipWithError("the access object could not be bound");
            break;
        }
        state.ResumeTiming();

        const HRESULT hr = access->ReadURL(url, 0, 0);

        state.PauseTiming();
        if (hr != S_OK) {
            state.SkipWithError("ReadURL failed");
            break;
        }
        access = nullptr;
        control.reset();
        plat::com::clearErrorInfo();
        state.ResumeTiming();
    }
    setNodesPerSecond(state, nodes);
}
BENCHMARK(BM_ArvReadChain)->ArgsProduct({{100000, 1000000}, {0, 1}})->Unit(benchmark::kMillisecond);

// What a dump of the read tree asks of every link: whether the child is expanded under its
// parent, each question walking toward the root unless an earlier walk is remembered. The
// container is read into a fresh control outside the timing; the chain must take no longer than
// a small factor of the bushy tree.
void askExpanded(benchmark::State& state, Shape shape)
{
    const auto nodes = static_cast<LONG>(state.range(0));
    Sample* s = sample(state, nodes, shape);
    if (!s)
        return;
    const Bstr path = Bstr::fromUtf8(s->path);
    for (auto _ : state) {
        state.PauseTiming();
        auto control = std::make_unique<qmtest::TestControl>();
        auto access = boundAccess(*control);
        if (access->ReadURL(path, 0, 0) != S_OK) {
            state.SkipWithError("ReadURL failed");
            break;
        }
        std::vector<std::pair<arbrix::NodeId, arbrix::NodeId>> links;
        std::vector<arbrix::NodeId> queue;
        arbrix::NodeId root = 0;
        control->graph->get_Root(&root);
        queue.push_back(root);
        for (std::size_t head = 0; head < queue.size(); ++head) {
            arbrix::NodeId child = 0;
            control->graph->get_FirstChild(queue[head], &child);
            while (child) {
                links.emplace_back(queue[head], child);
                queue.push_back(child);
                control->graph->get_NextChild(queue[head], child, &child);
            }
        }
        std::size_t expanded = 0;
        state.ResumeTiming();

        for (const auto& [parent, child] : links) {
            VARIANT_BOOL value = VARIANT_FALSE;
            control->arx->get_Expanded(child, plat::com::Variant(LONG(parent)), &value);
            expanded += value ? 1 : 0;
        }

        state.PauseTiming();
        benchmark::DoNotOptimize(expanded);
        access = nullptr;
        control.reset();
        plat::com::clearErrorInfo();
        state.ResumeTiming();
    }
    setNodesPerSecond(state, nodes);
}

void BM_ExpandedEveryLink(benchmark::State& state)
{
    askExpanded(state, Shape::Bushy);
}
BENCHMARK(BM_ExpandedEveryLink)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ExpandedEveryLinkChain(benchmark::State& state)
{
    askExpanded(state, Shape::Chain);
}
BENCHMARK(BM_ExpandedEveryLinkChain)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

void BM_QmkWrite(benchmark::State& state)
{
    const auto nodes = static_cast<LONG>(state.range(0));
    Sample* s = sample(state, nodes);
    if (!s)
        return;
    auto access = boundAccess(*s->control);
    const Bstr path = Bstr::fromUtf8(removeOnExit(scratchPath("written.qmk")));
    for (auto _ : state) {
        if (access->WriteFile(path, 0, 0) != S_OK)
            state.SkipWithError("WriteFile failed");
    }
    setNodesPerSecond(state, nodes);
}
// Real time: the text is compressed on a thread of its own, which the benchmark thread's CPU
// time leaves out.
BENCHMARK(BM_QmkWrite)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The container layer's share of a read: the same file opened, its records passed and its text
// inflated and split into lines, with nothing done to them.
void BM_InflateSplit(benchmark::State& state)
{
    const auto nodes = static_cast<LONG>(state.range(0));
    Sample* s = sample(state, nodes);
    if (!s)
        return;
    std::size_t lines = 0;
    for (auto _ : state) {
        auto opened = araccess::qmk::ContainerReader::openFile(s->path);
        if (!opened.reader) {
            state.SkipWithError("the container did not open");
            break;
        }
        araccess::qmk::PayloadReader records(*opened.reader);
        if (records.readImages([](std::u16string_view, std::string_view) {})) {
            state.SkipWithError("the records did not read");
            break;
        }
        std::string line;
        lines = 0;
        while (opened.reader->readLine(line)) {
            benchmark::DoNotOptimize(line.data());
            line.clear();
            ++lines;
        }
        if (opened.reader->errorNumber())
            state.SkipWithError("the container failed");
    }
    setNodesPerSecond(state, nodes);
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_InflateSplit)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
