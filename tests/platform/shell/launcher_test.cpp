// SPDX-License-Identifier: MIT
#include "platform/shell/launcher.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>

#include "tests/platform/scratch.h"
#include "tests/platform/shell/shelltest.h"

namespace {

using namespace plat::shell;
using Kind = RecordingLauncher::Request::Kind;

// Each LauncherOverride replaces what launcher() returns until its scope ends, then puts the
// previous one back. The recorders are declared outside the scope of their overrides, so their
// requests can still be read after the override has gone.
TEST(Launcher, OverridesRecordAndNest)
{
    // Kept from before the first override, to compare at the end with what launcher() returns once
    // both have gone.
    DesktopLauncher* system = &launcher();
    RecordingLauncher outer;
    {
        LauncherOverride useOuter(&outer);
        EXPECT_EQ(launcher().openUrl(QStringLiteral("mailto:a@b.example")), kLaunchSucceeded);
        RecordingLauncher inner;
        // Both answers are set to fail, so a call that reached outer by mistake would show in the
        // result as well as in the records.
        inner.answer = kLaunchFailed;
        inner.startAnswer = false;
        {
            LauncherOverride useInner(&inner);
            EXPECT_EQ(launcher().openFile(QStringLiteral("/tmp/a b.qmk")), kLaunchFailed);
            EXPECT_FALSE(launcher().startDetached(QStringLiteral("prog"),
                                                  {QStringLiteral("-x"), QStringLiteral("y")},
                                                  QStringLiteral("/work")));
        }
        EXPECT_EQ(&launcher(), &outer);
        // Refused requests are recorded too: both calls above failed and both are here, in the
        // order they were made.
        ASSERT_EQ(inner.requests.size(), 2u);
        EXPECT_EQ(inner.requests[0].kind, Kind::File);
        EXPECT_EQ(inner.requests[0].target, QStringLiteral("/tmp/a b.qmk"));
        EXPECT_EQ(inner.requests[1].kind, Kind::Start);
        EXPECT_EQ(inner.requests[1].target, QStringLiteral("prog"));
        EXPECT_EQ(inner.requests[1].arguments,
                  (QStringList{QStringLiteral("-x"), QStringLiteral("y")}));
        EXPECT_EQ(inner.requests[1].folder, QStringLiteral("/work"));
    }
    EXPECT_EQ(&launcher(), system);
    // Only the URL opened before the inner override is here; nothing sent to inner was passed on
    // to outer.
    ASSERT_EQ(outer.requests.size(), 1u);
    EXPECT_EQ(outer.requests[0].kind, Kind::Url);
    EXPECT_EQ(outer.requests[0].target, QStringLiteral("mailto:a@b.example"));
}

// Only answers that need no desktop: nothing may be opened on the machine running the tests.
TEST(SystemLauncher, RefusesWhatCannotBeOpened)
{
    SystemLauncher system;
    EXPECT_EQ(system.openFile(QStringLiteral("/nonexistent/quillmap/file.qmk")), kLaunchFailed);
    EXPECT_EQ(system.openFile(QString()), kLaunchFailed);
    EXPECT_EQ(system.openUrl(QString()), kLaunchFailed);
    EXPECT_FALSE(system.startDetached(QStringLiteral("/nonexistent/quillmap/program"), {}, {}));
}

// The shell writes its working folder to a relative name, so both the place of out.txt and its
// content show which folder the program was started in.
TEST(SystemLauncher, StartsDetachedInTheFolder)
{
    qmtest::ScratchDir scratch;
    const QString folder = QString::fromStdString(scratch.path().string());
    SystemLauncher system;
    ASSERT_TRUE(system.startDetached(QStringLiteral("/bin/sh"),
                                     {QStringLiteral("-c"), QStringLiteral("pwd > out.txt")},
                                     folder));
    const QString out = folder + QStringLiteral("/out.txt");
    // A detached process cannot be waited for, so the file is polled. The shell creates out.txt
    // before pwd writes to it, so the file may exist while still empty; the final newline shows
    // that the line is complete.
    ASSERT_TRUE(qmtest::waitFor([&] {
        QFile f(out);
        return f.open(QIODevice::ReadOnly) && f.readAll().endsWith('\n');
    }));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()).trimmed(), folder);
}

// PATH holds nothing but the scratch folder, so a mailer installed on the machine is not found,
// and the launcher requests go to rec instead of the desktop.
TEST(OpenMail, AttachesThroughXdgEmailWhenItIsOnThePath)
{
    qmtest::ScratchDir scratch;
    qmtest::EnvVar path("PATH", scratch.path().string());
    RecordingLauncher rec;
    LauncherOverride use(&rec);
    const QString url = QStringLiteral("mailto:?subject=Maps");
    const QString file = QStringLiteral("/home/u/a tree.qmk");

    // Without the mailer: the URL alone.
    EXPECT_FALSE(canAttachMail());
    EXPECT_EQ(openMail(url, file), kLaunchSucceeded);
    ASSERT_EQ(rec.requests.size(), 1u);
    EXPECT_EQ(rec.requests[0].kind, Kind::Url);
    EXPECT_EQ(rec.requests[0].target, url);

    const std::filesystem::path mailer = scratch.path() / "xdg-email";
    qmtest::ScratchDir::write(mailer, "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(::chmod(mailer.c_str(), 0755), 0);
    EXPECT_TRUE(canAttachMail());
    // Emptied so that the indexes below count the next three calls: a start with the attachment, a
    // plain URL, and a refused start.
    rec.requests.clear();
    EXPECT_EQ(openMail(url, file), kLaunchSucceeded);
    EXPECT_EQ(openMail(url, QString()), kLaunchSucceeded); // nothing to attach: the URL
    // When the mailer cannot be started, openMail() reports the failure and does not fall back to
    // the URL, which would lose the attachment without a word. The third and last request below is
    // therefore a start.
    rec.startAnswer = false;
    EXPECT_EQ(openMail(url, file), kLaunchFailed);
    ASSERT_EQ(rec.requests.size(), 3u);
    EXPECT_EQ(rec.requests[0].kind, Kind::Start);
    EXPECT_EQ(rec.requests[0].target, QFile::decodeName(mailer.c_str()));
    // The file name stays one argument despite its space, with no quoting added.
    EXPECT_EQ(rec.requests[0].arguments, (QStringList{QStringLiteral("--attach"), file, url}));
    EXPECT_EQ(rec.requests[1].kind, Kind::Url);
    EXPECT_EQ(rec.requests[2].kind, Kind::Start);
}

} // namespace
