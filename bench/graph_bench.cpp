// SPDX-License-Identifier: MIT
// The graph under load: build a tree (branching 5) through IArGraph, walk it with
// FirstChild/NextChild, remove half of it and commit.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <vector>

#include "control/graph/argraph.h"
#include "platform/com/object.h"

namespace {

using arbrix::NodeId;

// Bytes the C library's allocator has handed out and not yet taken back.
std::size_t heapInUse()
{
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}
using plat::com::Variant;

// The node data component reduced to what the graph asks of it.
class NullData : public plat::com::Object<NullData, arbrix::IArNodeInfo, IDispatch> {
public:
    HRESULT GetNodeInfoFlag(BYTE* flag) override
    {
        *flag = 0;
        return S_OK;
    }
    HRESULT ReservedQuery(arbrix::NodeInfoHandle, LONG, LONG*) override { return E_FAIL; }
    HRESULT CreateNodeInfo(arbrix::NodeInfoHandle* handle) override
    {
        *handle = 0;
        return S_OK;
    }
    HRESULT DeleteNodeInfo(arbrix::NodeInfoHandle) override { return S_OK; }
    HRESULT GetNodeInfoCount(LONG* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT ReservedTest(arbrix::NodeInfoHandle, LONG, BYTE*) override { return E_FAIL; }
    HRESULT GetTypeInfoCount(UINT* n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_FAIL; }
    HRESULT GetIDsOfNames(REFIID, const DISPIDNAME*, UINT, LCID, DISPID*) override
    {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
};

void BM_BuildWalkRemoveCommit(benchmark::State& state)
{
    const LONG total = static_cast<LONG>(state.range(0));
    double bytesPerNode = 0;
    for (auto _ : state) {
        const std::size_t heapBefore = heapInUse();
        auto graph = arbrix::createArGraph();
        auto data = plat::com::makeObject<NullData>();
        graph->ConnectData(static_cast<arbrix::IArNodeInfo*>(data.get()));
        arbrix::IArGraph* g = graph.get();
        NodeId root = 0;
        g->get_Root(&root);

        // Breadth first: every node gets five children until the tree holds `total` nodes.
        std::vector<NodeId> order{root};
        order.reserve(static_cast<std::size_t>(total));
        const Variant unmanaged;
        for (std::size_t i = 0; static_cast<LONG>(order.size()) < total; ++i)
            for (int k = 0; k < 5 && static_cast<LONG>(order.size()) < total; ++k) {
                NodeId child = 0;
                g->AddChild(order[i], unmanaged, &child);
                order.push_back(child);
            }
        g->CommitEdits();
        // Everything the graph holds on the heap, without this bench's own list of ids.
        const std::size_t held = heapInUse() - heapBefore - order.capacity() * sizeof(NodeId);
        bytesPerNode = static_cast<double>(held) / total;

        // Depth first through FirstChild/NextChild.
        LONG visited = 0;
        std::vector<std::pair<NodeId, NodeId>> stack{{0, root}};
        while (!stack.empty()) {
            auto [parent, node] = stack.back();
            stack.pop_back();
            ++visited;
            NodeId next = 0;
            if (parent)
                g->get_NextChild(parent, node, &next);
            if (next)
                stack.emplace_back(parent, next);
            NodeId first = 0;
            g->get_FirstChild(node, &first);
            if (first)
                stack.emplace_back(node, first);
        }
        benchmark::DoNotOptimize(visited);

        // The later half: the deepest nodes, leaves and their parents.
        for (std::size_t i = order.size() / 2; i < order.size(); ++i)
            g->RemoveNode(order[i]);
        g->CommitEdits();
        state.PauseTiming();
        graph = nullptr; // tearing down is not part of the measure
        state.ResumeTiming();
    }
    state.counters["nodes_per_s"] = benchmark::Counter(
        static_cast<double>(total), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes_per_node"] = bytesPerNode;
    // Time per node, to compare the cost at a million nodes with the cost at ten thousand.
    state.counters["s_per_node"] = benchmark::Counter(
        static_cast<double>(total),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_BuildWalkRemoveCommit)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

} // namespace
