// SPDX-License-Identifier: MIT
#include "viewer/library.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>

#include "platform/appfw/framewnd.h"
#include "viewer/app.h"
#include "tests/viewer/viewerfixture.h"

namespace {

using qm::viewer::CDrifterApp;
using qm::viewer::CLibraryTreeList;
using qmtest::Args;
using qmtest::ViewerWorld;

// Checks how the .qmk files of a folder become a sorted list with command ids, and how that list
// appears in the Trees menu. The first test drives the list class alone; the second starts a whole
// viewer on a scratch library for each case and reads the menu through treesMenu. The library
// files are empty ones made by touch, since only their names matter here. The folder must be
// filled and set before initInstance, as the cases do.
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

TEST(ViewerLibrary, TreesAreListedInByteOrderWithoutFoldersOrOtherFiles)
{
    ViewerWorld world;
    const QString folder = world.library();
    // The names cover the edges of the match: a bare ".qmk" counts as a tree, "notes.txt" does
    // not, and the directory made next is left out despite its suffix.
    for (const char* name : {"a.qmk", "B.qmk", "A&B.qmk", "x.QMK", "notes.txt", ".qmk"})
        touch(folder + QString::fromUtf8(name));
    QDir(folder).mkdir(QStringLiteral("folder.qmk"));

    CLibraryTreeList list;
    list.Build(folder);
    QStringList names;
    for (const QString& path : list.paths()) {
        EXPECT_TRUE(path.startsWith(folder)) << path.toStdString();
        names << path.mid(folder.size());
    }
    // Upper case before lower case; any case of the extension matches.
    EXPECT_EQ(names, (QStringList{QStringLiteral(".qmk"), QStringLiteral("A&B.qmk"),
                                  QStringLiteral("B.qmk"), QStringLiteral("a.qmk"),
                                  QStringLiteral("x.QMK")}));
    // Ids follow the list order from 32791. The second path, A&B.qmk, is therefore 32792, the
    // fifth and last is 32795, and 32796 lies one past the end and gives an empty path.
    EXPECT_EQ(list.pathOf(32792), folder + QStringLiteral("A&B.qmk"));
    EXPECT_EQ(list.pathOf(32796), QString());

    // The suffix goes only as written; "&" is doubled.
    EXPECT_EQ(CLibraryTreeList::MenuText(folder + QStringLiteral("A&B.qmk")),
              QStringLiteral("A&&B"));
    EXPECT_EQ(CLibraryTreeList::MenuText(folder + QStringLiteral("x.QMK")),
              QStringLiteral("x.QMK"));

    // A missing folder gives an empty list.
    list.Build(world.file(QStringLiteral("nowhere/")));
    EXPECT_EQ(list.count(), 0);
}

// The Trees menu of a started viewer, after the frame has updated it.
QStringList treesMenu(CDrifterApp& app, bool* placeholderEnabled)
{
    plat::appfw::FrameWnd* frame = app.mainWindow();
    QMenu* trees = nullptr;
    // The text is compared with its mnemonic mark, so a changed access key would also count as a
    // missing menu.
    for (QAction* a : frame->menuBar()->actions())
        if (a->menu() && a->text() == QLatin1String("&Trees"))
            trees = a->menu();
    // The marker makes a list of one, while the caller expects at least three texts, so its size
    // check fails and prints the marker.
    if (!trees)
        return {QStringLiteral("<no Trees menu>")};
    frame->updateMenuItems(trees);
    QStringList texts;
    for (QAction* a : trees->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // value(0) gives null for an empty menu, so the flag becomes false without indexing past the
    // end.
    if (placeholderEnabled)
        *placeholderEnabled = trees->actions().value(0) && trees->actions()[0]->isEnabled();
    return texts;
}

TEST(ViewerLibrary, TheTreesMenuShowsTheLibraryOrItsDisabledPlaceholder)
{
    struct Case {
        const char* name;
        int files;      // "tree00.qmk".. ; -1: no folder at all
        bool ampersand; // also "A&B.qmk"
        int items;      // library items shown
    };
    const Case cases[] = {
        {"missing folder", -1, false, 0},
        {"empty folder", 0, false, 0},
        {"one tree with an ampersand", 0, true, 1},
        {"61 trees show 60", 61, false, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerWorld world;
        const QString folder = world.library();
        // With -1 the loop below makes no files either, so the viewer starts with the folder gone.
        if (c.files < 0)
            QDir(folder).removeRecursively();
        for (int i = 0; i < c.files; ++i)
            touch(folder + QStringLiteral("tree%1.qmk").arg(i, 2, 10, QLatin1Char('0')));
        if (c.ampersand)
            touch(folder + QStringLiteral("A&B.qmk"));
        // The sample is missing: its failed open is reported and the window stays empty.
        Args args({QStringLiteral("--no-splash")});
        CDrifterApp app(args.argc, args.argv());
        app.setLibraryFolder(folder);
        ASSERT_TRUE(app.initInstance());
        // Starts as true, so the placeholder cases pass only if treesMenu really found the first
        // item disabled.
        bool enabled = true;
        QStringList texts = treesMenu(app, &enabled);
        // The placeholder takes one place when there are no trees, and the separator and web item
        // add two: 0 trees give 3 texts, 1 tree also gives 3, and 61 files give 60 + 2 = 62.
        ASSERT_EQ(texts.size(), std::max(c.items, 1) + 2) << texts.join(u'|').toStdString();
        EXPECT_EQ(texts.mid(texts.size() - 2),
                  (QStringList{QStringLiteral("-"), QStringLiteral("&Quillmaps on the Web")}));
        if (c.items == 0) {
            EXPECT_EQ(texts[0], QStringLiteral("Trees"));
            EXPECT_FALSE(enabled);
        } else {
            EXPECT_TRUE(enabled);
            // The 61 files run from tree00 to tree60; the menu stops after sixty, at tree59, so
            // the last in order is the one left out.
            EXPECT_EQ(texts[0], c.ampersand ? QStringLiteral("A&&B") : QStringLiteral("tree00"));
            EXPECT_EQ(texts[c.items - 1],
                      c.ampersand ? QStringLiteral("A&&B") : QStringLiteral("tree59"));
        }
        // Updating again shows the same items.
        EXPECT_EQ(treesMenu(app, nullptr), texts);
        app.exitInstance();
    }
}

} // namespace
