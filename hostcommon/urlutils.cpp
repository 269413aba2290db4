// SPDX-License-Identifier: MIT
#include "hostcommon/urlutils.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>
#include <QUrlQuery>

#include "hostcommon/fileutils.h"
#include "platform/appfw/format.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "platform/shell/launcher.h"

namespace qm {

namespace {

// "https:" stands beside the older schemes, so that a secure address is never joined to a base.
constexpr const char16_t* kAbsoluteSchemes[] = {
    u"http:", u"https:",  u"ftp:",  u"afs:",    u"news:",   u"nntp:", u"mid:",
    u"cid:",  u"mailto:", u"wais:", u"telnet:", u"gopher:", u"file:",
};

// Whether `text` begins with a URL scheme: a letter, then letters, digits, "+", "-" or ".", then
// ":". One letter is not taken as a scheme.
bool hasUrlScheme(const QString& text)
{
    auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    const qsizetype colon = text.indexOf(u':');
    if (colon < 2 || !letter(text[0].unicode()))
        return false;
    for (qsizetype i = 1; i < colon; ++i) {
        const char16_t c = text[i].unicode();
        if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return false;
    }
    return true;
}

// The schemes a link may use to reach the desktop or the browser.
constexpr const char16_t* kOpenedSchemes[] = {u"http", u"https", u"ftp", u"mailto"};

// The kinds of file the desktop would run rather than show: programs, libraries, scripts and
// launcher entries, whatever their permission bits.
constexpr const char* kProgramTypes[] = {
    "application/x-executable",
    "application/x-sharedlib",
    "application/x-pie-executable",
    "application/x-shellscript",
    "application/x-desktop",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/x-perl",
    "application/x-python",
    "application/x-ruby",
    "application/x-java-archive",
    "application/x-csh",
    "application/vnd.microsoft.portable-executable",
};

bool isProgram(const QString& path, const struct stat& st)
{
    if (S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
        return true;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    for (const char* name : kProgramTypes)
        if (type.inherits(QLatin1String(name)))
            return true;
    return false;
}

LinkTarget localTarget(const QString& path)
{
    // Lexically: ".." above the root stays at the root, as the system takes it.
    const QString absolute = QString::fromStdString(
        std::filesystem::path(QFile::encodeName(path).toStdString()).lexically_normal().string());
    const QString real = QFileInfo(absolute).canonicalFilePath();
    struct stat st;
    if (real.isEmpty() || ::stat(QFile::encodeName(real).constData(), &st) != 0)
        return {LinkTarget::Kind::Missing, absolute};
    // A device, FIFO or socket is nothing to show either.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return {LinkTarget::Kind::Refused, real};
    if (!S_ISDIR(st.st_mode) && isProgram(real, st))
        return {LinkTarget::Kind::Executable, absolute};
    return {LinkTarget::Kind::LocalFile, real};
}

} // namespace

LinkTarget CheckLinkTarget(const QString& url, const QString& treePath)
{
    const QString text = url.trimmed();
    if (text.isEmpty())
        return {LinkTarget::Kind::Refused, url};
    if (hasUrlScheme(text)) {
        const QUrl parsed(text, QUrl::TolerantMode);
        const QString scheme = parsed.scheme().toLower();
        if (scheme == u"file") {
            if (!parsed.isValid() || (!parsed.host().isEmpty() && parsed.host() != u"localhost"))
                return {LinkTarget::Kind::Refused, url};
            return localTarget(parsed.path(QUrl::FullyDecoded));
        }
        if (!parsed.isValid())
            return {LinkTarget::Kind::Refused, url};
        for (const char16_t* allowed : kOpenedSchemes) {
            if (scheme != QStringView(allowed))
                continue;
            // A mail program may attach the file such a parameter names, unasked.
            if (scheme == u"mailto") {
                const QUrlQuery query(parsed);
                for (const auto& [key, value] : query.queryItems())
                    if (key.compare(u"attach", Qt::CaseInsensitive) == 0 ||
                        key.compare(u"attachment", Qt::CaseInsensitive) == 0)
                        return {LinkTarget::Kind::Refused, url};
            }
            return {LinkTarget::Kind::Address, text};
        }
        return {LinkTarget::Kind::Refused, url};
    }
    // No scheme: a path, taken inside the tree's folder unless it is absolute. The result is
    // always an absolute path, so no text reaches the desktop as an option.
    QString path = text;
    path.replace(u'\\', u'/');
    if (QDir::isAbsolutePath(path))
        return localTarget(path);
    if (treePath.isEmpty())
        return {LinkTarget::Kind::Refused, url};
    return localTarget(QDir(QFileInfo(treePath).absolutePath()).filePath(path));
}

bool OpenNodeLink(const QString& url, const QString& treePath, const LinkMessages& messages,
                  const std::function<bool(const QString&)>& openAddress)
{
    using namespace plat::appfw;
    const LinkTarget link = CheckLinkTarget(url, treePath);
    const auto say = [&](unsigned id, const QString& what, unsigned flags) {
        return messageBox(formatString1(loadString(id), QDir::toNativeSeparators(what)), flags);
    };
    switch (link.kind) {
    case LinkTarget::Kind::Address:
        if (link.target.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
            return plat::shell::launcher().openUrl(link.target) > 32;
        return openAddress(link.target);
    case LinkTarget::Kind::LocalFile:
        if (say(messages.askLocal, link.target, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
        // As a file URL: the desktop's opener never takes the path for one of its options.
        return plat::shell::launcher().openUrl(
                   QUrl::fromLocalFile(link.target).toString(QUrl::FullyEncoded)) > 32;
    case LinkTarget::Kind::Executable:
        say(messages.executable, link.target, MB_OK | MB_ICONEXCLAMATION);
        return false;
    case LinkTarget::Kind::Missing:
        say(messages.missing, link.target, MB_OK | MB_ICONEXCLAMATION);
        return false;
    case LinkTarget::Kind::Refused:
        break;
    }
    say(messages.refused, url, MB_OK | MB_ICONEXCLAMATION);
    return false;
}

namespace internal {

QString removeDotSegments(const QString& path)
{
    QString in = path;
    QString out;
    auto dropLastSegment = [&out] { out.truncate(std::max<qsizetype>(out.lastIndexOf(u'/'), 0)); };
    while (!in.isEmpty()) {
        if (in.startsWith(u"../")) {
            in.remove(0, 3);
        } else if (in.startsWith(u"./")) {
            in.remove(0, 2);
        } else if (in.startsWith(u"/./")) {
            in.remove(0, 2);
        } else if (in == u"/.") {
            in = QStringLiteral("/");
        } else if (in.startsWith(u"/../")) {
            in.remove(0, 3);
            dropLastSegment();
        } else if (in == u"/..") {
            in = QStringLiteral("/");
            dropLastSegment();
        } else if (in == u"." || in == u"..") {
            in.clear();
        } else {
            qsizetype next = in.indexOf(u'/', in.startsWith(u'/') ? 1 : 0);
            if (next < 0)
                next = in.size();
            out += QStringView(in).left(next);
            in.remove(0, next);
        }
    }
    return out;
}

} // namespace internal

QString JoinUrl(const QString& base, const QString& relative)
{
    if (relative.isEmpty())
        return {};
    for (const char16_t* scheme : kAbsoluteSchemes) {
        if (relative.startsWith(QStringView(scheme), Qt::CaseInsensitive))
            return relative;
    }
    QString joined = base;
    TrimBlanks(joined);
    if (!joined.isEmpty() && !joined.endsWith(u'/') && !joined.endsWith(u'\\'))
        joined += u'/';
    return joined + relative;
}

bool CanonicalizeUrl(const QString& url, QString& result)
{
    QUrl parsed(url, QUrl::TolerantMode);
    if (parsed.isEmpty() || !parsed.isValid())
        return false;
    // QUrl::NormalizePathSegments leaves "a//c" for "a/./b/../c" in the Qt we build with, so the
    // dot segments are removed here. A relative path is handled as if it began with "/".
    const QString path = parsed.path(QUrl::FullyEncoded);
    const bool relative = !path.startsWith(u'/');
    QString normal = internal::removeDotSegments(relative ? u'/' + path : path);
    if (relative)
        normal.remove(0, 1);
    parsed.setPath(normal, QUrl::TolerantMode);
    result = parsed.toString(QUrl::FullyEncoded);
    return true;
}

bool ShellOpen(const QString& target)
{
    plat::shell::DesktopLauncher& launcher = plat::shell::launcher();
    const int answer = hasUrlScheme(target) ? launcher.openUrl(target) : launcher.openFile(target);
    return answer > 32;
}

} // namespace qm
