// SPDX-License-Identifier: MIT
// qm-clipdump: saves every MIME type the clipboard of the display in use offers, one file each,
// so that what a program really copies can become a test fixture.
//
//   qm-clipdump --out DIR [--selection]
//
// Each type (but the X selection protocol's TARGETS, MULTIPLE, TIMESTAMP and SAVE_TARGETS) goes
// to DIR/<type>.bin, the type's characters other than letters, digits, ".", "-"
// and "_" written as "_" ("text/x-moz-url-priv" as text_x-moz-url-priv.bin), its bytes as they
// came. DIR/formats.txt lists one line per type: the file name, a tab, the type, a tab, the byte
// count. --selection reads the primary selection instead of the clipboard. Exit status: 0 saved,
// 2 bad arguments, 3 nothing offered or a file that could not be written.
#include <cstdio>
#include <cstring>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/fs/atomicfile.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: qm-clipdump --out DIR [--selection]\n");
    return 2;
}

QString fileNameOf(const QString& type)
{
    QString name;
    for (QChar c : type) {
        bool kept = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                    (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                    (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                    c == QLatin1Char('-') || c == QLatin1Char('_');
        name += kept ? c : QLatin1Char('_');
    }
    return name + QStringLiteral(".bin");
}

bool write(const QString& path, const QByteArray& bytes)
{
    return plat::fs::saveFile(QFile::encodeName(path).toStdString(),
                              std::string_view(bytes.constData(), std::size_t(bytes.size())))
        .ok();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QString out;
    QClipboard::Mode mode = QClipboard::Clipboard;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--out") && i + 1 < args.size())
            out = args.at(++i);
        else if (args.at(i) == QLatin1String("--selection"))
            mode = QClipboard::Selection;
        else
            return usage();
    }
    if (out.isEmpty())
        return usage();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(mode);
    const QStringList types = mime ? mime->formats() : QStringList();
    if (types.isEmpty()) {
        std::fprintf(stderr, "qm-clipdump: the clipboard offers nothing\n");
        return 3;
    }
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "qm-clipdump: cannot make %s\n", qPrintable(out));
        return 3;
    }
    // The X selection protocol's own targets are no data.
    const QStringList protocol = {QStringLiteral("TARGETS"), QStringLiteral("MULTIPLE"),
                                  QStringLiteral("TIMESTAMP"), QStringLiteral("SAVE_TARGETS")};
    QByteArray index;
    for (const QString& type : types) {
        if (protocol.contains(type))
            continue;
        const QByteArray bytes = mime->data(type);
        const QString name = fileNameOf(type);
        if (!write(QDir(out).filePath(name), bytes)) {
            std::fprintf(stderr, "qm-clipdump: cannot write %s\n", qPrintable(name));
            return 3;
        }
        index +=
            name.toUtf8() + '\t' + type.toUtf8() + '\t' + QByteArray::number(bytes.size()) + '\n';
        std::printf("%s\t%s\t%lld\n", qPrintable(name), qPrintable(type),
                    static_cast<long long>(bytes.size()));
    }
    if (!write(QDir(out).filePath(QStringLiteral("formats.txt")), index)) {
        std::fprintf(stderr, "qm-clipdump: cannot write formats.txt\n");
        return 3;
    }
    return 0;
}
