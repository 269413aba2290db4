// SPDX-License-Identifier: MIT
// The document's colour set counting a 10^6-node tree's colours (four per node: fill, text,
// quantity and link, and the painter's four) with 16 or 10^5 distinct colours, and releasing
// every use again; and the delimited file reader on a 64 MB file in each mode.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/benchsupport.h"
#include "studio/data/colorpalettes.h"
#include "studio/data/delimitedfilereader.h"

namespace {

constexpr int kNodes = 1000000;

// The colours of the tree in the order a count meets them: the painter's four, then four per
// node, drawn from `distinct` values.
// The colours a count meets: the painter's four, then four per node (fill, text, quantity and
// link) from `distinct` random colours. Either every use picks any colour (the worst case for
// the caches), or the nodes come in runs of eight siblings sharing their colours, as a tree
// built or imported branch by branch holds them.
std::vector<qm::studio::ColorValue> treeColours(int distinct, bool runs)
{
    std::mt19937 random(1);
    std::vector<qm::studio::ColorValue> palette;
    for (std::set<qm::studio::ColorValue> seen; int(palette.size()) < distinct;)
        if (const qm::studio::ColorValue c = 0x02000000u | (random() & 0xFFFFFF);
            seen.insert(c).second)
            palette.push_back(c);
    std::vector<qm::studio::ColorValue> colours = {0x02FFFFFF, 0x02000000, 0x02C0C0C0, 0x020000FF};
    colours.reserve(4 + 4 * std::size_t(kNodes));
    for (int node = 0; node < kNodes; ++node)
        for (int use = 0; use < 4; ++use)
            colours.push_back(runs ? palette[std::size_t((node / 8 * 4 + use) % distinct)]
                                   : palette[random() % unsigned(distinct)]);
    return colours;
}

void countColours(benchmark::State& state)
{
    const auto colours = treeColours(int(state.range(0)), state.range(1) != 0);
    std::unique_ptr<qm::studio::ColorPalettes> set;
    for (auto _ : state) {
        state.PauseTiming(); // the last set's destruction is no part of the count
        set = std::make_unique<qm::studio::ColorPalettes>();
        state.ResumeTiming();
        for (qm::studio::ColorValue c : colours)
            set->AddColorUse(c);
        benchmark::DoNotOptimize(set->count());
    }
    state.SetLabel(state.range(1) ? "runs" : "random");
}
BENCHMARK(countColours)->ArgsProduct({{16, 100000}, {0, 1}})->Unit(benchmark::kMillisecond);

void releaseColours(benchmark::State& state)
{
    const auto colours = treeColours(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        qm::studio::ColorPalettes set;
        for (qm::studio::ColorValue c : colours)
            set.AddColorUse(c);
        state.ResumeTiming();
        for (qm::studio::ColorValue c : colours)
            set.ReleaseColorUse(c, true);
        benchmark::DoNotOptimize(set.count());
        if (set.count() != 0)
            state.SkipWithError("uses left");
    }
    state.SetLabel(state.range(1) ? "runs" : "random");
}
BENCHMARK(releaseColours)->ArgsProduct({{16, 100000}, {0, 1}})->Unit(benchmark::kMillisecond);

// 64 MB of rows like an import's: ids, names with a quoted comma now and then, numbers, colours.
const std::string& delimitedFile(int mode)
{
    static std::string paths[2];
    std::string& path = paths[mode];
    if (path.empty()) {
        path =
            qmbench::removeOnExit(qmbench::scratchPath("qm-bench", mode ? "tab.txt" : "comma.csv"));
        const char sep = mode ? '\t' : ',';
        std::string text;
        for (int row = 0; text.size() < (64u << 20); ++row) {
            text += std::to_string(row) + sep + std::to_string(row / 7) + sep;
            text += (!mode && row % 5 == 0) ? "\"Smith, Jane " + std::to_string(row) + "\""
                                            : "Node number " + std::to_string(row);
            text += sep + std::to_string(row % 1000) + sep + "FF8800\r\n";
        }
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return path;
}

void readDelimited(benchmark::State& state)
{
    const int mode = int(state.range(0));
    const std::string& path = delimitedFile(mode);
    std::size_t bytes = 0;
    for (auto _ : state) {
        qm::studio::DelimitedFileReader reader;
        reader.Open(path, mode);
        std::size_t fields = 0;
        while (reader.ReadLine())
            fields += std::size_t(reader.FieldCount());
        benchmark::DoNotOptimize(fields);
        bytes += 64u << 20;
    }
    state.SetBytesProcessed(std::int64_t(bytes));
    state.SetLabel(mode ? "tab" : "comma");
}
BENCHMARK(readDelimited)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
