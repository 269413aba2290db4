// SPDX-License-Identifier: MIT
// Opening documents and addresses on the desktop. Answers follow the shell's result rules: above
// 32 is success (42), 32 or less a failure (2), so callers' "≤ 32" tests run as written. Tests put
// a recording launcher in place and see what would have been opened.
//
//   if (plat::shell::launcher().openUrl(QStringLiteral("https://example.org/")) <= 32)
//       beep();
//
//   plat::shell::RecordingLauncher rec;        // in a test
//   plat::shell::LauncherOverride use(&rec);
#pragma once

#include <vector>

#include <QString>
#include <QStringList>

namespace plat::shell {

inline constexpr int kLaunchSucceeded = 42;
inline constexpr int kLaunchFailed = 2;

class DesktopLauncher {
public:
    virtual ~DesktopLauncher() = default;
    // Opens a URL ("http:", "mailto:", "file:", ...) with the desktop's handler.
    virtual int openUrl(const QString& url) = 0;
    // Opens a local file (or folder) with the desktop's handler for its type.
    virtual int openFile(const QString& path) = 0;
    // Starts `program` with `arguments` in `folder`, detached; true when it started.
    virtual bool startDetached(const QString& program, const QStringList& arguments,
                               const QString& folder) = 0;
};

// Through QDesktopServices and QProcess::startDetached. A file that does not exist answers
// kLaunchFailed without asking the desktop.
class SystemLauncher : public DesktopLauncher {
public:
    int openUrl(const QString& url) override;
    int openFile(const QString& path) override;
    bool startDetached(const QString& program, const QStringList& arguments,
                       const QString& folder) override;
};

// Records every request and answers `answer` (or `startAnswer`).
class RecordingLauncher : public DesktopLauncher {
public:
    struct Request {
        enum class Kind { Url, File, Start };
        Kind kind;
        QString target; // the URL, path or program
        QStringList arguments;
        QString folder;
    };
    std::vector<Request> requests;
    int answer = kLaunchSucceeded;
    bool startAnswer = true;

    int openUrl(const QString& url) override;
    int openFile(const QString& path) override;
    bool startDetached(const QString& program, const QStringList& arguments,
                       const QString& folder) override;
};

// The launcher in use: the system's unless a LauncherOverride is alive.
DesktopLauncher& launcher();

// Opens a mail message: with a non-empty `attachment` and "xdg-email" on PATH, starts
// "xdg-email --attach <attachment> <mailtoUrl>" detached (kLaunchSucceeded when it started, else
// kLaunchFailed); otherwise opens `mailtoUrl` through launcher().openUrl.
int openMail(const QString& mailtoUrl, const QString& attachment);
// Whether openMail can attach a file: "xdg-email" is on PATH.
bool canAttachMail();

// Puts `replacement` (not owned) in use for the life of the object; overrides nest.
class LauncherOverride {
public:
    explicit LauncherOverride(DesktopLauncher* replacement);
    ~LauncherOverride();
    LauncherOverride(const LauncherOverride&) = delete;
    LauncherOverride& operator=(const LauncherOverride&) = delete;

private:
    DesktopLauncher* m_previous;
};

} // namespace plat::shell
