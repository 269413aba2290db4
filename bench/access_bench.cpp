// SPDX-License-Identifier: MIT
// The published container at 10^4 to 10^6 nodes: reading it into a fresh control, writing a
// control's tree, and the container layer alone (inflating the payload and splitting its lines).
// Counters: nodes_per_s, and for reads peak_over_tree, the heap's peak during the read over the
// heap the read tree holds, and tree_bytes_per_node, that heap over the nodes read. Every
// allocation of the process is counted (operator new, the C library's allocators in Qt and zlib)
// through the malloc wrappers below.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <QApplication>

#include "access/qmk/containerreader.h"
#include "access/qmk/payload.h"
#include "access/qmk/qmkarx.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"
#include "tests/support/controlfactory.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}

namespace {

// Bytes in live heap blocks (their usable sizes) and the highest value since the last reset.
std::atomic<std::int64_t> g_heapNow{0};
std::atomic<std::int64_t> g_heapPeak{0};

void noteAllocated(void* p)
{
    if (!p)
        return;
    const auto size = static_cast<std::int64_t>(malloc_usable_size(p));
    const std::int64_t now = g_heapNow.fetch_add(size, std::memory_order_relaxed) + size;
    std::int64_t peak = g_heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void noteFreed(void* p)
{
    if (p)
        g_heapNow.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)),
                            std::memory_order_relaxed);
}

} // namespace

// The process's allocators, counted. operator new reaches them through malloc.
extern "C" {
void* malloc(std::size_t size)
{
    void* p = __libc_malloc(size);
    noteAllocated(p);
    return p;
}
void* calloc(std::size_t count, std::size_t size)
{
    void* p = __libc_calloc(count, size);
    noteAllocated(p);
    return p;
}
void* realloc(void* old, std::size_t size)
{
    noteFreed(old);
    void* p = __libc_realloc(old, size);
    // A failed realloc keeps the old block.
    noteAllocated(p ? p : (size ? old : nullptr));
    return p;
}
void free(void* p)
{
    noteFreed(p);
    __libc_free(p);
}
void* memalign(std::size_t alignment, std::size_t size)
{
    void* p = __libc_memalign(alignment, size);
    noteAllocated(p);
    return p;
}
void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    return memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    void* p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(std::size_t size)
{
    return memalign(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), size);
}
void* pvalloc(std::size_t size)
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return memalign(page, (size + page - 1) / page * page);
}
}

namespace {

using plat::com::Bstr;
using plat::com::ComPtr;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "access_bench";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance())
        return;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
}

std::string scratchPath(const std::string& name)
{
    std::error_code error;
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path dir =
        std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
    return (dir / ("qm-access-bench-" + std::to_string(::getpid()) + "-" + name)).string();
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
// first), each with a label, and the container it was written to.
struct Sample {
    std::unique_ptr<qmtest::TestControl> control;
    std::string path;
};

std::string removeOnExit(std::string path)
{
    static std::vector<std::string>* paths = [] {
        auto* p = new std::vector<std::string>;
        std::atexit([] {
            for (const std::string& f : *paths)
                std::remove(f.c_str());
        });
        return p;
    }();
    paths->push_back(path);
    return path;
}

Sample* sample(benchmark::State& state, LONG nodes)
{
    static std::map<LONG, Sample> samples;
    auto found = samples.find(nodes);
    if (found != samples.end())
        return &found->second;
    ensureApplication();
    Sample s;
    s.control = std::make_unique<qmtest::TestControl>();
    if (!s.control->ok()) {
        state.SkipWithError("the control could not be made");
        return nullptr;
    }
    arbrix::IArGraph* graph = s.control->graph.get();
    std::vector<arbrix::NodeId> ids;
    ids.reserve(static_cast<std::size_t>(nodes));
    arbrix::NodeId root = 0;
    graph->get_Root(&root);
    ids.push_back(root);
    for (LONG i = 1; i < nodes; ++i) {
        arbrix::NodeId child = 0;
        if (graph->AddChild(ids[static_cast<std::size_t>((i - 1) / 4)], plat::com::Variant(),
                            &child) != S_OK) {
            state.SkipWithError("AddChild failed");
            return nullptr;
        }
        ids.push_back(child);
    }
    for (LONG i = 0; i < nodes; ++i)
        s.control->data->put_Text(ids[static_cast<std::size_t>(i)],
                                  Bstr::fromUtf8("Node " + std::to_string(i)));
    graph->CommitEdits();
    s.path = removeOnExit(scratchPath("sample-" + std::to_string(nodes) + ".qmk"));
    auto access = boundAccess(*s.control);
    if (!access || FAILED(access->WriteFile(Bstr::fromUtf8(s.path), 0, 0))) {
        state.SkipWithError("the sample container could not be written");
        return nullptr;
    }
    return &samples.emplace(nodes, std::move(s)).first->second;
}

void setNodesPerSecond(benchmark::State& state, LONG nodes)
{
    state.counters["nodes_per_s"] = benchmark::Counter(
        static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate);
}

// Reads the container into a fresh control each time: the control is made outside the timing,
// so the heap before the read holds an empty tree and what the read adds is the tree's.
void BM_QmkRead(benchmark::State& state)
{
    const auto nodes = static_cast<LONG>(state.range(0));
    Sample* s = sample(state, nodes);
    if (!s)
        return;
    const Bstr path = Bstr::fromUtf8(s->path);
    double ratio = 0;
    double treeBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto control = std::make_unique<qmtest::TestControl>();
        auto access = boundAccess(*control);
        const std::int64_t before = g_heapNow.load();
        g_heapPeak.store(before);
        state.ResumeTiming();

        const HRESULT hr = access->ReadURL(path, 0, 0);

        state.PauseTiming();
        const std::int64_t peak = g_heapPeak.load();
        const std::int64_t tree = g_heapNow.load() - before;
        ratio = tree > 0 ? double(peak - before) / double(tree) : 0;
        treeBytes = double(tree);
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
BENCHMARK(BM_QmkRead)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_QmkWrite)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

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
