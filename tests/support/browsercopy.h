// SPDX-License-Identifier: MIT
// A browser's copy as tools/qm-clipdump saved it under tests/data/clipboard/<browser>/: every MIME
// type it offered, with its bytes. Null when the folder has no formats.txt.
//
//   QGuiApplication::clipboard()->setMimeData(qmtest::browserCopy(QStringLiteral("chromium")));
#pragma once

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QString>

namespace qmtest {

inline QMimeData* browserCopy(const QString& browser)
{
    const QDir dir(QStringLiteral(QM_SOURCE_DIR "/tests/data/clipboard/") + browser);
    QFile index(dir.filePath(QStringLiteral("formats.txt")));
    if (!index.open(QIODevice::ReadOnly))
        return nullptr;
    auto* mime = new QMimeData;
    for (const QByteArray& line : index.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 3)
            continue;
        QFile data(dir.filePath(QString::fromUtf8(fields[0])));
        if (data.open(QIODevice::ReadOnly))
            mime->setData(QString::fromUtf8(fields[1]), data.readAll());
    }
    return mime;
}

} // namespace qmtest
