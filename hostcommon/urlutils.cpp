// SPDX-License-Identifier: MIT
#include "hostcommon/urlutils.h"

#include <algorithm>

#include <QUrl>

#include "hostcommon/fileutils.h"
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

} // namespace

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
