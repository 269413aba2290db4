// SPDX-License-Identifier: MIT
// What the benchmarks of a program opening a large tree share: the container written once from
// a real control, and the resident sizes of the started process read from the system.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "access/qmk/qmkarx.h"
#include "bench/benchsupport.h"
#include "bench/screenstart.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"
#include "tools/support/controlfactory.h"

namespace qmbench {

// A container of `nodes` nodes, four children a node, each with a short text.
inline bool writeTreeContainer(const QString& path, LONG nodes)
{
    qmtest::TestControl control;
    if (!control.ok())
        return false;
    const std::vector<arbrix::NodeId> ids = addBreadthFirstTree(control.graph.get(), nodes);
    if (ids.empty())
        return false;
    for (std::size_t i = 0; i < ids.size(); ++i)
        control.data->put_Text(ids[i], plat::com::Bstr::fromUtf8("N" + std::to_string(i)));
    control.graph->CommitEdits();
    auto access = plat::com::makeObject<araccess::QmkArx>();
    const bool written =
        access->putref_Ar(control.dispatch()) == S_OK &&
        access->WriteFile(plat::com::Bstr::fromUtf8(path.toStdString()), 0, 0) == S_OK;
    plat::com::clearErrorInfo();
    return written;
}

// Process `pid`'s resident size now ("VmRSS") or at its highest so far ("VmHWM"), in bytes; 0
// when it cannot be read.
inline double processMemory(qint64 pid, const char* key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').front().toDouble() * 1024;
    return 0;
}

// The folders of a program's runs, the registry with the modules as the install step named by
// installArgs leaves them, and a .qmk tree of 10^5 and one of 10^6 nodes, made once per process.
struct TreeStart {
    QTemporaryDir scratch;
    QProcessEnvironment env;
    std::map<LONG, QString> trees;   // by node count
    std::map<LONG, double> resident; // the last run's resident size by node count
    std::map<LONG, double> peak;     // and its peak resident size
    bool ok = false;
};

inline TreeStart* treeStart(benchmark::State& state, const QString& binaryDir,
                            const QStringList& installArgs)
{
    static std::unique_ptr<TreeStart> s;
    if (s)
        return s->ok ? s.get() : nullptr;
    s = std::make_unique<TreeStart>();
    const QString root = s->scratch.path();
    for (const char* sub : {"registry", "data", "config", "run"})
        QDir().mkpath(root + u'/' + QLatin1String(sub));
    QFile::setPermissions(root + QStringLiteral("/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    s->env = QProcessEnvironment::systemEnvironment();
    s->env.insert(QStringLiteral("QUILLMAP_REGISTRY_DIR"), root + QStringLiteral("/registry"));
    s->env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    s->env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    s->env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
    s->env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (!registerModules(s->env, binaryDir, installArgs)) {
        state.SkipWithError("the modules could not be registered");
        return nullptr;
    }
    for (LONG nodes : {100000, 1000000}) {
        const QString path = root + QStringLiteral("/tree-%1.qmk").arg(nodes);
        if (!writeTreeContainer(path, nodes)) {
            state.SkipWithError("the tree could not be written");
            return nullptr;
        }
        s->trees[nodes] = path;
    }
    s->ok = true;
    return s.get();
}

// Starts `program` with the arguments `argsFor` gives for the tree of state.range(0) nodes, times
// it to its first and its settled frame, and reports its resident and peak sizes; at 10^6 nodes
// also the bytes a node adds over the 10^5 tree's run.
template <typename ArgsFor>
void runTreeStart(benchmark::State& state, TreeStart& s, const QString& program, ArgsFor argsFor)
{
    const LONG nodes = LONG(state.range(0));
    const QStringList args = argsFor(s.trees[nodes]);
    const QImage empty = grabScreen();
    double settledTotal = 0;
    double resident = 0;
    double peak = 0;
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(s.env);
        const StartTimes times = measureStart(process, program, args, empty, 60000);
        if (times.first < 0) {
            endStart(process, empty);
            state.SkipWithError("no window appeared");
            return;
        }
        state.SetIterationTime(times.first);
        settledTotal += times.settled;
        resident = processMemory(process.processId(), "VmRSS");
        peak = processMemory(process.processId(), "VmHWM");
        endStart(process, empty);
    }
    s.resident[nodes] = resident;
    s.peak[nodes] = peak;
    state.counters["settled_s"] = benchmark::Counter(settledTotal / double(state.iterations()));
    state.counters["rss_MB"] = benchmark::Counter(resident / (1024.0 * 1024.0));
    state.counters["peak_rss_MB"] = benchmark::Counter(peak / (1024.0 * 1024.0));
    if (nodes == 1000000 && s.resident.count(100000) && s.resident[100000] > 0 && resident > 0) {
        state.counters["bytes_per_node"] =
            benchmark::Counter((resident - s.resident[100000]) / double(1000000 - 100000));
        state.counters["peak_bytes_per_node"] =
            benchmark::Counter((peak - s.peak[100000]) / double(1000000 - 100000));
    }
}

} // namespace qmbench
