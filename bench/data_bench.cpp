// SPDX-License-Identifier: MIT
// The node data at scale: a graph of N nodes with the node data connected, every text and
// colour attribute set on every node (texts empty), then read back through the vtable.
// bytes_per_node: heap bytes of graph plus node data per node; reads_per_s: attribute reads.
// Then the node data's own tree file of 10^5 and 10^6 nodes read into a new graph, beside the same
// tree built through the same calls in memory.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "control/data/datastandard.h"
#include "control/graph/argraph.h"
#include "control/interfaces/bulkmemory.h"
#include "control/interfaces/datasource.h"
#include "control/interfaces/graphviews.h"

namespace {

using namespace arbrix;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

// Bytes the C library's allocator has handed out and not yet taken back, and the control's
// mapped blocks of records beside them: a tree's records live in those blocks.
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd + arbrix::internal::bulkBytes();
}

// Sets every text (empty) and colour attribute of `node`, reached through `link`.
void setAll(IArDataStandard* data, NodeId node, LinkId link, OLE_COLOR c)
{
    const Bstr empty(u"");
    data->put_Text(node, empty);
    data->put_Text2(node, empty);
    data->put_ToolTipText(node, empty);
    data->put_Tag(node, empty);
    data->put_FillColor(node, c);
    data->put_TextColor(node, c + 1);
    data->put_QuantityColor(node, c + 2);
    data->put_LinkColor(link, c + 3);
}

void BM_Attributes(benchmark::State& state)
{
    const auto count = static_cast<LONG>(state.range(0));
    const std::size_t before = heapInUse();

    ComPtr<ArGraph> graph = createArGraph();
    ComPtr<IArDataStandard> data = createArDataStandard();
    auto views = graph.as<IArGraphViews>();
    views->ConnectData(data.get());
    data.as<IArDataSource>()->Connect(graph->identity());

    // A tree of fan-out 8, built breadth first.
    std::vector<NodeId> nodes{0};
    std::vector<LinkId> links{0};
    graph->get_Root(&nodes[0]);
    graph->GetLinkBetween(0, nodes[0], &links[0]);
    nodes.reserve(count);
    links.reserve(count);
    for (LONG i = 1; i < count; ++i) {
        NodeId parent = nodes[(i - 1) / 8], child = 0;
        LinkId link = 0;
        graph->AddChild(parent, Variant(), &child);
        graph->GetLinkBetween(parent, child, &link);
        nodes.push_back(child);
        links.push_back(link);
    }
    graph->CommitEdits();
    for (LONG i = 0; i < count; ++i)
        setAll(data.get(), nodes[i], links[i], static_cast<OLE_COLOR>(i % 200));
    const std::size_t after = heapInUse();
    // The two id lists are the benchmark's own.
    const std::size_t own = (nodes.capacity() + links.capacity()) * sizeof(LONG);

    std::int64_t reads = 0;
    for (auto _ : state) {
        for (LONG i = 0; i < count; ++i) {
            Bstr s;
            OLE_COLOR c = 0;
            data->get_Text(nodes[i], &s);
            data->get_Text2(nodes[i], &s);
            data->get_ToolTipText(nodes[i], &s);
            data->get_Tag(nodes[i], &s);
            data->get_FillColor(nodes[i], &c);
            data->get_TextColor(nodes[i], &c);
            data->get_QuantityColor(nodes[i], &c);
            data->get_LinkColor(links[i], &c);
            benchmark::DoNotOptimize(c);
            benchmark::DoNotOptimize(s);
        }
        reads += 8 * std::int64_t(count);
    }
    state.counters["bytes_per_node"] = double(after - before - own) / count;
    state.counters["reads_per_s"] = benchmark::Counter(double(reads), benchmark::Counter::kIsRate);

    views->DisconnectData();
}
BENCHMARK(BM_Attributes)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A graph with its node data connected, as a control makes them.
struct Tree {
    ComPtr<ArGraph> graph = createArGraph();
    ComPtr<IArDataStandard> data = createArDataStandard();
    Tree()
    {
        graph.as<IArGraphViews>()->ConnectData(data.get());
        data.as<IArDataSource>()->Connect(graph->identity());
    }
    ~Tree() { graph.as<IArGraphViews>()->DisconnectData(); }
};

// The tree both benchmarks make: fan-out 8, breadth first, each node with a text and two colours
// and each link with its colour, style and thickness, as the file's reader puts them.
void buildTree(Tree& t, LONG count)
{
    std::vector<NodeId> nodes{0};
    t.graph->get_Root(&nodes[0]);
    nodes.reserve(std::size_t(count));
    const auto attributes = [&](NodeId node, LONG i) {
        t.data->put_FillColor(node, 0x02000000u | OLE_COLOR(i % 200) << 8);
        t.data->put_Text(node, Bstr::fromUtf8("Node " + std::to_string(i)));
        t.data->put_TextColor(node, 0x02000000u | OLE_COLOR(i % 50));
    };
    attributes(nodes[0], 0);
    for (LONG i = 1; i < count; ++i) {
        NodeId parent = nodes[std::size_t(i - 1) / 8], child = 0;
        LinkId link = 0;
        t.graph->AddChild(parent, Variant::fromBool(VARIANT_FALSE), &child);
        nodes.push_back(child);
        attributes(child, i);
        t.graph->GetLinkBetween(parent, child, &link);
        t.data->put_LinkColor(link, 0x02000000u | OLE_COLOR(i % 30) << 16);
        t.data->put_LinkStyle(link, i % 2);
        t.data->put_LinkThickness(link, 1);
    }
}

// The files written, removed when the benchmark ends.
struct ScratchFiles {
    std::map<LONG, std::string> paths;
    ~ScratchFiles()
    {
        for (const auto& [count, path] : paths)
            std::remove(path.c_str());
    }
};

const std::string& dataFile(LONG count)
{
    static ScratchFiles files;
    std::string& path = files.paths[count];
    if (path.empty()) {
        path = (std::filesystem::temp_directory_path() /
                ("qm-bench-" + std::to_string(::getpid()) + "-tree" + std::to_string(count) + ".xml"))
                   .string();
        Tree t;
        buildTree(t, count);
        t.data->WriteFile(Bstr::fromUtf8(path));
    }
    return path;
}

void BM_DataFileRead(benchmark::State& state)
{
    const auto count = static_cast<LONG>(state.range(0));
    const std::string& path = dataFile(count);
    for (auto _ : state) {
        state.PauseTiming(); // the last tree's release is no part of the read
        auto t = std::make_unique<Tree>();
        state.ResumeTiming();
        const HRESULT read = t->data->ReadFile(Bstr::fromUtf8(path));
        state.PauseTiming();
        ComPtr<IArGraphNodes> all;
        LONG nodes = 0;
        t->graph->get_Nodes(all.put());
        all->get_Count(&nodes);
        t.reset();
        if (read != S_OK || nodes != count) {
            state.SkipWithError(read != S_OK ? "the file did not read"
                                             : "the file read another tree");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["nodes_per_s"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DataFileRead)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_DataFileBuiltInMemory(benchmark::State& state)
{
    const auto count = static_cast<LONG>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<Tree>();
        state.ResumeTiming();
        buildTree(*t, count);
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
    state.counters["nodes_per_s"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DataFileBuiltInMemory)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
