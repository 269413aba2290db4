// SPDX-License-Identifier: MIT
// A control's tree as the dump shows it, for comparing trees that went through snapshot text:
// less what the text does not keep (an empty text for a null one, the flags of values that follow
// the globals, which are read back as the node's own, and which of a node's parents shows it
// expanded), one line per node so that a difference shows where it is.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "arbrix/arx.h"
#include "tools/qm-dump/dump.h"

namespace qmtest {

inline QString snapshotDump(arbrix::IArX* control, bool ids)
{
    QJsonObject tree = qm::dump::describeControl(control, ids);
    QJsonArray nodes = tree[QStringLiteral("nodes")].toArray();
    for (auto&& value : nodes) {
        QJsonObject node = value.toObject();
        node.remove(QStringLiteral("UseGlobals"));
        for (auto it = node.begin(); it != node.end(); ++it)
            if (it.value().isNull() && it.key() != QLatin1String("ClientNodeData") &&
                !it.key().contains(QLatin1String("Icon")) && it.key() != QLatin1String("Thumbnail"))
                it.value() = QString();
        QJsonArray links = node[QStringLiteral("links")].toArray();
        for (auto&& l : links) {
            QJsonObject link = l.toObject();
            link.remove(QStringLiteral("UseGlobals"));
            const int child = link[QStringLiteral("child")].toInt();
            if (nodes[child].toObject()[QStringLiteral("parents")].toArray().size() > 1)
                link.remove(QStringLiteral("Expanded"));
            l = link;
        }
        node[QStringLiteral("links")] = links;
        value = node;
    }
    QString out;
    for (const auto& node : nodes)
        out += QString::fromUtf8(QJsonDocument(node.toObject()).toJson(QJsonDocument::Compact)) +
               QLatin1Char('\n');
    tree.remove(QStringLiteral("nodes"));
    return out + QString::fromUtf8(QJsonDocument(tree).toJson(QJsonDocument::Compact));
}

} // namespace qmtest
