// SPDX-License-Identifier: MIT
// The profile in a scratch registry, the recent-file list and the command line.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMenu>

#include "platform/appfw/commandline.h"
#include "platform/appfw/profile.h"
#include "platform/appfw/recentfiles.h"
#include "platform/registry/registry.h"
#include "tests/platform/scratch.h"

using namespace plat::appfw;

namespace {

// Exercises a registry-backed profile, a recent-file list and a command-line parser through their
// public calls, against literal expected values. The profile test writes through one Profile and
// reads back through a second one and through the registry functions, so a value held only in
// memory would not pass. The recent-file test carries one list through adding, removing, saving,
// loading and showing in a menu, so each stage relies on what the stage before left. The
// command-line test walks a table of argument lists.
QString q(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

TEST(Profile, ValuesRoundTripWithTheirRegistryTypes)
{
    // Declared first so that it is destroyed last, after the profiles and the open key below.
    qmtest::ScratchDir scratch;
    // Until a registry key is set, reads answer the caller's default and writes report false.
    Profile unset;
    EXPECT_EQ(unset.profileInt(q("S"), q("x"), 7), 7);
    EXPECT_FALSE(unset.writeProfileInt(q("S"), q("x"), 1));

    Profile profile;
    ASSERT_TRUE(profile.setRegistryKey(q("Corvane"), q("Quillmap Studio")));
    EXPECT_EQ(profile.keyPath(), q("Software\\Corvane\\Quillmap Studio"));
    namespace reg = plat::registry;
    reg::Key key;
    EXPECT_EQ(reg::RegOpenKeyEx(reg::HKEY_CURRENT_USER, "Software\\Corvane\\Quillmap Studio", 0,
                                reg::KEY_READ, key.put()),
              reg::ERROR_SUCCESS); // made at once

    EXPECT_TRUE(profile.writeProfileInt(q("Settings"), q("Left"), -5));
    EXPECT_TRUE(profile.writeProfileString(q("Settings"), q("Folder"), q("/tmp/Grüße")));
    // The explicit length matters: the first byte is zero, so a length taken from the text would
    // be 0.
    const QByteArray bytes("\x00\x01\xff", 3);
    EXPECT_TRUE(profile.writeProfileBinary(q("Bars"), q("State"), bytes));

    // A second profile on the same key reads what the first wrote, from the files.
    Profile again;
    ASSERT_TRUE(again.setRegistryKey(q("Corvane"), q("Quillmap Studio")));
    EXPECT_EQ(again.profileInt(q("Settings"), q("Left"), 0), -5);
    EXPECT_EQ(again.profileString(q("Settings"), q("Folder")), q("/tmp/Grüße"));
    EXPECT_EQ(again.profileBinary(q("Bars"), q("State")), bytes);
    // Goes round Profile to pin the stored layout: the section is a subkey, the entry a value in
    // it, and the text UTF-8.
    EXPECT_EQ(*reg::queryString(reg::HKEY_CURRENT_USER,
                                "Software\\Corvane\\Quillmap Studio\\Settings", "Folder"),
              "/tmp/Grüße");

    // Missing values and values of another type answer the default.
    EXPECT_EQ(again.profileInt(q("Settings"), q("Folder"), 3), 3);
    EXPECT_EQ(again.profileString(q("Settings"), q("Left"), q("d")), q("d"));
    EXPECT_EQ(again.profileInt(q("Nowhere"), q("Left"), 9), 9);
    EXPECT_TRUE(again.removeProfileEntry(q("Settings"), q("Left")));
    // Removing from a section that was never written still counts as success.
    EXPECT_TRUE(again.removeProfileEntry(q("Nowhere"), q("Left")));
    EXPECT_EQ(again.profileInt(q("Settings"), q("Left"), 4), 4);
}

TEST(RecentFileList, AddMovesToFrontRemoveAndPersist)
{
    qmtest::ScratchDir scratch;
    RecentFileList list(3);
    list.add(q("/a/one.qmk"));
    list.add(q("/a/two.qmk"));
    list.add(q("/a/../a/one.qmk")); // the same file: moves to the front
    EXPECT_EQ(list.paths(), (QStringList{q("/a/one.qmk"), q("/a/two.qmk")}));
    list.add(q("/a/ONE.qmk")); // another name: paths compare exactly
    // The fourth distinct path in a list of three pushes out the oldest, /a/two.qmk.
    list.add(q("/b/R&D.qmk"));
    EXPECT_EQ(list.paths(), (QStringList{q("/b/R&D.qmk"), q("/a/ONE.qmk"), q("/a/one.qmk")}));
    // A relative name is stored absolute, against the current directory; this one pushes out
    // /a/one.qmk.
    list.add(q("relative.qmk"));
    EXPECT_EQ(list.at(0), QDir::current().absoluteFilePath(q("relative.qmk")));
    EXPECT_EQ(list.count(), 3);
    list.remove(0);
    // Only two entries are left, so index 7 is ignored.
    list.remove(7);
    EXPECT_EQ(list.at(0), q("/b/R&D.qmk"));
    // The number is the index plus one, with a mnemonic; the ampersand in the name is doubled so
    // that the menu shows it.
    EXPECT_EQ(list.menuText(0), q("&1 /b/R&&D.qmk"));
    EXPECT_EQ(list.menuText(1), q("&2 /a/ONE.qmk"));
    EXPECT_EQ(list.menuText(2), QString());

    Profile profile;
    ASSERT_TRUE(profile.setRegistryKey(q("Corvane"), q("Test")));
    // A leftover from a longer list: writing two paths must also clear File3, or it would come
    // back on the next read.
    profile.writeProfileString(q("Recent File List"), q("File3"), q("/stale.qmk"));
    ASSERT_TRUE(list.writeList(profile));
    EXPECT_EQ(profile.profileString(q("Recent File List"), q("File1")), q("/b/R&D.qmk"));
    EXPECT_EQ(profile.profileString(q("Recent File List"), q("File3"), q("gone")), q("gone"));

    RecentFileList read(3);
    read.readList(profile);
    EXPECT_EQ(read.paths(), list.paths());

    // The menu: the list's actions stand where the first stood; an empty list shows the
    // disabled placeholder.
    QMenu menu;
    QAction open(q("Open")), exitAction(q("Exit"));
    std::vector<std::unique_ptr<QAction>> mru;
    for (int i = 0; i < 3; ++i)
        mru.push_back(std::make_unique<QAction>());
    // Turns a command id into an index, which needs consecutive ids from ID_FILE_MRU_FILE1.
    auto actionFor = [&](unsigned id) { return mru[id - ID_FILE_MRU_FILE1].get(); };
    menu.addAction(&open);
    // Only the first action is put in; it marks the place where updateMenu adds the others.
    menu.addAction(mru[0].get());
    menu.addAction(&exitAction);
    read.updateMenu(&menu, actionFor);
    // Open, two files and Exit.
    ASSERT_EQ(menu.actions().size(), 4);
    EXPECT_EQ(menu.actions()[1]->text(), q("&1 /b/R&&D.qmk"));
    EXPECT_EQ(menu.actions()[2], mru[1].get());
    EXPECT_EQ(menu.actions()[3], &exitAction);
    RecentFileList empty(3);
    // Run on the same menu, so the second file's action must go while the first stays as the
    // placeholder.
    empty.updateMenu(&menu, actionFor);
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions()[1]->text(), q("Recent File"));
    EXPECT_FALSE(menu.actions()[1]->isEnabled());
}

TEST(CommandLine, ShellCommandsAndErrors)
{
    using C = CommandLineInfo;
    struct Row {
        QStringList args;
        bool ok;
        C::ShellCommand command;
        QString file, printer;
        bool splash;
        QString error;
    };
    // The failing rows also fix what stays set: a bad option or a short -pt leaves FileNew, while
    // a second file name leaves FileOpen with the first name. A lone dash is a file name, and
    // options may follow the arguments of -pt.
    const Row rows[] = {
        {{}, true, C::FileNew, {}, {}, true, {}},
        {{q("a.qmk")}, true, C::FileOpen, q("a.qmk"), {}, true, {}},
        {{q("--no-splash"), q("a.qmk")}, true, C::FileOpen, q("a.qmk"), {}, false, {}},
        {{q("-p"), q("a.qmk")}, true, C::FilePrint, q("a.qmk"), {}, true, {}},
        {{q("-pt"), q("a.qmk"), q("Laser 1"), q("--no-splash")},
         true,
         C::FilePrintTo,
         q("a.qmk"),
         q("Laser 1"),
         false,
         {}},
        {{q("-")}, true, C::FileOpen, q("-"), {}, true, {}},
        {{q("-x")}, false, C::FileNew, {}, {}, true, q("Unknown option: -x")},
        {{q("-pt"), q("a.qmk")},
         false,
         C::FileNew,
         {},
         {},
         true,
         q("The option -pt lacks its arguments.")},
        {{q("a"), q("b")}, false, C::FileOpen, q("a"), {}, true, q("Unexpected argument: b")},
    };
    for (const Row& row : rows) {
        // Names the row in a failure message, since all rows share the checks below.
        SCOPED_TRACE(row.args.join(u' ').toStdString());
        C info;
        QString error;
        EXPECT_EQ(info.parse(row.args, &error), row.ok);
        EXPECT_EQ(info.shellCommand, row.command);
        EXPECT_EQ(info.fileName, row.file);
        EXPECT_EQ(info.printerName, row.printer);
        EXPECT_EQ(info.showSplash, row.splash);
        EXPECT_EQ(error, row.error);
    }
}
