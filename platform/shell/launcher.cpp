// SPDX-License-Identifier: MIT
#include "platform/shell/launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace plat::shell {

namespace {

// Requests to open things on the desktop go through launcher(), which answers the replacement held
// in this pointer, or the one system object while it is null. openMail goes through it too, so an
// override sees mail requests as well. The pointer is shared by the whole process and has no lock,
// so overrides must be set and ended while no other thread uses the launcher.
DesktopLauncher* g_override = nullptr;

SystemLauncher& systemLauncher()
{
    static SystemLauncher s;
    return s;
}

} // namespace

int SystemLauncher::openUrl(const QString& url)
{
    const QUrl u(url, QUrl::TolerantMode);
    if (url.isEmpty() || !u.isValid())
        return kLaunchFailed;
    // True means only that a handler took the URL, not that the page or message appeared.
    return QDesktopServices::openUrl(u) ? kLaunchSucceeded : kLaunchFailed;
}

int SystemLauncher::openFile(const QString& path)
{
    // The desktop's opener is started whether or not the file exists and reports nothing back;
    // a missing file is the caller's "file not found" here, as the shell answers it.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return kLaunchFailed;
    // The path is made absolute because fromLocalFile turns a relative path into a relative URL,
    // which names no file to the handler.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()))
               ? kLaunchSucceeded
               : kLaunchFailed;
}

bool SystemLauncher::startDetached(const QString& program, const QStringList& arguments,
                                   const QString& folder)
{
    if (program.isEmpty())
        return false;
    // An empty folder leaves the new process in this one's working directory.
    return QProcess::startDetached(program, arguments, folder);
}

int RecordingLauncher::openUrl(const QString& url)
{
    requests.push_back({Request::Kind::Url, url, {}, {}});
    return answer;
}

int RecordingLauncher::openFile(const QString& path)
{
    requests.push_back({Request::Kind::File, path, {}, {}});
    return answer;
}

bool RecordingLauncher::startDetached(const QString& program, const QStringList& arguments,
                                      const QString& folder)
{
    requests.push_back({Request::Kind::Start, program, arguments, folder});
    return startAnswer;
}

DesktopLauncher& launcher()
{
    return g_override ? *g_override : systemLauncher();
}

namespace {

QString mailer()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
}

} // namespace

bool canAttachMail()
{
    return !mailer().isEmpty();
}

int openMail(const QString& mailtoUrl, const QString& attachment)
{
    if (!attachment.isEmpty()) {
        // The qualified name is needed, since the local variable hides the function.
        const QString mailer = plat::shell::mailer();
        if (!mailer.isEmpty())
            return launcher().startDetached(
                       mailer, {QStringLiteral("--attach"), attachment, mailtoUrl}, QString())
                       ? kLaunchSucceeded
                       : kLaunchFailed;
    }
    // Also reached when an attachment was given but xdg-email is not installed: the message then
    // opens without it, so callers ask canAttachMail first if that matters.
    return launcher().openUrl(mailtoUrl);
}

LauncherOverride::LauncherOverride(DesktopLauncher* replacement)
    : m_previous(g_override)
{
    g_override = replacement;
}

LauncherOverride::~LauncherOverride()
{
    // Overrides must end in reverse order: with A then B alive, ending B brings back A, and ending
    // A the system's.
    g_override = m_previous;
}

} // namespace plat::shell
