// SPDX-License-Identifier: MIT
#include "platform/shell/filetypes.h"

#include <filesystem>
#include <string>
#include <system_error>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/fs/atomicfile.h"
#include "platform/shell/launcher.h"

namespace plat::shell {

namespace {

using namespace plat::registry;

QString dataHome()
{
    // Relative values are to be ignored, as if unset.
    const QString env = qEnvironmentVariable("XDG_DATA_HOME");
    if (QDir::isAbsolutePath(env))
        return QDir::cleanPath(env);
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString quoted(const QString& s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString xmlEscaped(const QString& s)
{
    return s.toHtmlEscaped(); // & < > and " (for attributes)
}

// A value of a desktop entry: backslashes and control characters written as escapes, so a
// name holding a line break cannot add a key of its own.
QString desktopValue(const QString& s)
{
    QString out;
    for (const QChar c : s) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    if (out.startsWith(QLatin1Char(' ')))
        out.replace(0, 1, QStringLiteral("\\s"));
    return out;
}

// One argument of an Exec line: double-quoted with the characters the launcher's quoting rules
// reserve escaped, and "%" doubled so that a path holding it is not read as a field code.
QString execArgument(const QString& s)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : s) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        out += c;
    }
    return out + QLatin1Char('"');
}

QByteArray mimePackageText(const FileType& t)
{
    const QString text =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\"%1\">\n"
            "    <comment>%2</comment>\n"
            "    <glob pattern=\"%3\"/>\n"
            "  </mime-type>\n"
            "</mime-info>\n")
            .arg(xmlEscaped(t.mimeType), xmlEscaped(t.description),
                 xmlEscaped(QLatin1Char('*') + t.extension));
    return text.toUtf8();
}

QByteArray desktopEntryText(const FileType& t)
{
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n");
    text += QStringLiteral("Name=") + desktopValue(t.applicationName) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") +
            desktopValue(execArgument(t.executable) + QStringLiteral(" %f")) + QLatin1Char('\n');
    text += QStringLiteral("MimeType=") + desktopValue(t.mimeType) + QStringLiteral(";\n");
    if (!t.icon.isEmpty())
        text += QStringLiteral("Icon=") + desktopValue(t.icon) + QLatin1Char('\n');
    return text.toUtf8();
}

// Replaces `path` with `bytes` unless it already holds them. Answers the errno that stopped
// it, else 0; `written` tells whether the file changed.
int writeIfDifferent(const QString& path, const QByteArray& bytes, bool& written)
{
    written = false;
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        // One byte more than needed tells a longer file apart.
        const QByteArray old = existing.read(bytes.size() + 1);
        if (old == bytes && existing.error() == QFileDevice::NoError)
            return 0;
    }
    std::error_code made;
    std::filesystem::create_directories(
        QFile::encodeName(QFileInfo(path).absolutePath()).toStdString(), made);
    if (made)
        return made.value();
    const fs::SaveResult r = fs::saveFile(QFile::encodeName(path).toStdString(),
                                          std::string_view(bytes.constData(), bytes.size()));
    written = r.ok();
    return r.error;
}

void runTool(const QString& name, const QString& folder)
{
    const QString program = QStandardPaths::findExecutable(name);
    if (!program.isEmpty())
        launcher().startDetached(program, {folder}, QString()); // its failure changes nothing
}

LONG setDefault(const QString& key, const QString& value)
{
    return setString(HKEY_CLASSES_ROOT, key.toStdString(), "", value.toStdString());
}

LONG registerKeys(const FileType& t)
{
    LONG first = ERROR_SUCCESS;
    auto keep = [&first](LONG r) {
        if (first == ERROR_SUCCESS)
            first = r;
    };
    const std::optional<std::string> current =
        queryString(HKEY_CLASSES_ROOT, t.extension.toStdString(), "");
    if (!current || current->empty() || *current == t.typeName.toStdString())
        keep(setDefault(t.extension, t.typeName));

    const QString exe = quoted(t.executable);
    keep(setDefault(t.typeName, t.description));
    keep(setDefault(t.typeName + QStringLiteral("\\DefaultIcon"),
                    t.executable + QLatin1Char(',') + QString::number(t.iconIndex)));
    keep(setDefault(t.typeName + QStringLiteral("\\shell\\open\\command"),
                    exe + QStringLiteral(" \"%1\"")));
    if (t.printCommands) {
        keep(setDefault(t.typeName + QStringLiteral("\\shell\\print\\command"),
                        exe + QStringLiteral(" -p \"%1\"")));
        keep(setDefault(t.typeName + QStringLiteral("\\shell\\printto\\command"),
                        exe + QStringLiteral(" -pt \"%1\" \"%2\"")));
    }
    return first;
}

} // namespace

FileTypeResult registerFileType(const FileType& type)
{
    FileTypeResult r;
    r.registryError = registerKeys(type);

    const QString home = dataHome();
    const QString mimeFolder = home + QStringLiteral("/mime");
    const QString appFolder = home + QStringLiteral("/applications");
    r.mimeFileError = writeIfDifferent(mimeFolder + QStringLiteral("/packages/") +
                                           type.mimePackage + QStringLiteral(".xml"),
                                       mimePackageText(type), r.mimeFileWritten);
    r.desktopFileError = writeIfDifferent(appFolder + QLatin1Char('/') + type.desktopEntry +
                                              QStringLiteral(".desktop"),
                                          desktopEntryText(type), r.desktopFileWritten);
    // The desktop reads the files through caches that these tools rebuild; an unchanged file
    // needs no rebuild, and a start that changed nothing starts nothing.
    if (type.runDesktopTools) {
        if (r.mimeFileWritten)
            runTool(QStringLiteral("update-mime-database"), mimeFolder);
        if (r.desktopFileWritten)
            runTool(QStringLiteral("update-desktop-database"), appFolder);
    }
    return r;
}

} // namespace plat::shell
