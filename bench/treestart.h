// SPDX-License-Identifier: MIT
// What the benchmarks of a program opening a large tree share: the container written once from
// a real control, and the resident sizes of the started process read from the system.
#pragma once

#include <string>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "access/qmk/qmkarx.h"
#include "bench/benchsupport.h"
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

} // namespace qmbench
