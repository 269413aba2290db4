// SPDX-License-Identifier: MIT
// Cost of the geometry component on complete trees (branching 5) of 10^3 to 10^6 nodes, driven
// through IArMath as the walker drives it: a full relayout (the root, then every parent's
// children from their requested space), and one drawing pass's mapping around a focus (orient
// the path down to the focus, anchor it at the centre, map its ancestors, then every node from
// its parent).
#include <benchmark/benchmark.h>

#include <numbers>
#include <vector>

#include "control/geometry/armath.h"

namespace {

using namespace arbrix;

constexpr int kBranching = 5;

// A complete tree in heap order: the children of node i are 5i + 1 .. 5i + 5.
class BenchTree {
public:
    explicit BenchTree(int nodes)
    {
        createArMath(IArMath::iid, m_math.putVoid());
        m_records = m_math.as<IArNodeInfo>();
        m_h.resize(static_cast<std::size_t>(nodes));
        for (NodeInfoHandle& h : m_h)
            m_records->CreateNodeInfo(&h);
        m_math->SetMapRect(0, 0, 800, 600, tagSIZEL{1, 1});
    }
    ~BenchTree()
    {
        for (NodeInfoHandle h : m_h)
            m_records->DeleteNodeInfo(h);
    }

    int size() const { return static_cast<int>(m_h.size()); }
    int firstChild(int i) const { return kBranching * i + 1; }
    int childCount(int i) const
    {
        const int first = firstChild(i);
        return first >= size() ? 0 : std::min(kBranching, size() - first);
    }
    int parent(int i) const { return (i - 1) / kBranching; }

    void layOut()
    {
        m_math->LayoutRoot(2 * std::numbers::pi, 1, m_h[0]);
        double angles[kBranching], radii[kBranching];
        for (int i = 0; i < size(); ++i) {
            const int n = childCount(i);
            if (n == 0)
                continue;
            const int first = firstChild(i);
            for (int k = 0; k < n; ++k)
                m_math->GetRequestedSpace(childCount(first + k), &angles[k], &radii[k]);
            BYTE again = 0;
            m_math->LayoutChildren(m_h[i], n, angles, radii, &m_h[first], &again);
        }
    }

    // Orients the path from the root down to `node`, as a drawing pass does.
    void orientPath(int node)
    {
        if (node == 0) {
            m_math->OrientRoot(0.0, m_h[0]);
            return;
        }
        orientPath(parent(node));
        m_math->OrientChild(m_h[parent(node)], m_h[node]);
    }

    void mapAround(int focus)
    {
        orientPath(focus);
        BYTE visible = 0, precise = 0;
        m_math->MapNode(400, 300, 0.0, m_h[focus], m_h[0], &visible);
        for (int i = focus; i != 0; i = parent(i))
            m_math->MapParent(m_h[i], m_h[parent(i)], &visible, &precise);
        for (int i = 1; i < size(); ++i)
            m_math->MapChild(m_h[parent(i)], m_h[i], &visible, &precise);
    }

    NodeInfoHandle record(int i) const { return m_h[static_cast<std::size_t>(i)]; }

private:
    plat::com::ComPtr<IArMath> m_math;
    plat::com::ComPtr<IArNodeInfo> m_records;
    std::vector<NodeInfoHandle> m_h;
};

void BM_Layout(benchmark::State& state)
{
    BenchTree tree(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        tree.layOut();
        benchmark::DoNotOptimize(mathRecord(tree.record(tree.size() - 1))->angle);
    }
    state.counters["nodes_per_s"] = benchmark::Counter(
        static_cast<double>(tree.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Layout)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(
    benchmark::kMicrosecond);

void BM_Map(benchmark::State& state)
{
    BenchTree tree(static_cast<int>(state.range(0)));
    tree.layOut();
    // A focus two levels down, so the pass maps a path up to the root as well.
    const int focus = tree.firstChild(tree.firstChild(0)) + 2;
    for (auto _ : state) {
        tree.mapAround(focus);
        benchmark::DoNotOptimize(mathRecord(tree.record(tree.size() - 1))->view()->mappedX);
    }
    state.counters["nodes_per_s"] = benchmark::Counter(
        static_cast<double>(tree.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Map)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

} // namespace
