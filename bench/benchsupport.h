// SPDX-License-Identifier: MIT
// What several benchmarks share: the application they run in, scratch files removed at exit,
// the nodes_per_s counter and the breadth-first tree the file benchmarks read and write.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>

#include "arbrix/graph.h"
#include "platform/com/variant.h"

namespace qmbench {

// The offscreen application of the process, made once under `name`. It stays to the end of the
// process: destroyed among the statics at exit, it would take down input devices whose registry
// has already gone.
inline void ensureApplication(const char* name)
{
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    if (QApplication::instance())
        return;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// A file named `prefix-<pid>-name` in /dev/shm where there is one, else in the temporary folder.
inline std::string scratchPath(const std::string& prefix, const std::string& name)
{
    std::error_code error;
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path dir =
        std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
    return (dir / (prefix + "-" + std::to_string(::getpid()) + "-" + name)).string();
}

// `path`, to be removed when the process exits.
inline std::string removeOnExit(std::string path)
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

inline void setNodesPerSecond(benchmark::State& state, LONG nodes)
{
    state.counters["nodes_per_s"] = benchmark::Counter(
        static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate);
}

// Grows `graph` to `nodes` nodes, root included, four children a node, breadth first, and
// answers their ids in that order (empty when a child could not be added).
inline std::vector<arbrix::NodeId> addBreadthFirstTree(arbrix::IArGraph* graph, LONG nodes)
{
    std::vector<arbrix::NodeId> ids;
    ids.reserve(static_cast<std::size_t>(nodes));
    arbrix::NodeId root = 0;
    graph->get_Root(&root);
    ids.push_back(root);
    for (LONG i = 1; i < nodes; ++i) {
        arbrix::NodeId child = 0;
        if (graph->AddChild(ids[static_cast<std::size_t>((i - 1) / 4)], plat::com::Variant(),
                            &child) != S_OK)
            return {};
        ids.push_back(child);
    }
    return ids;
}

} // namespace qmbench
