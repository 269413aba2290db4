// SPDX-License-Identifier: MIT
// The welcome, paged-help and about windows of a started viewer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include "hostcommon/splash.h"
#include "hostcommon/staticlink.h"
#include "platform/appfw/framewnd.h"
#include "platform/appfw/resources.h"
#include "tests/viewer/viewerfixture.h"
#include "viewer/aboutdlg.h"
#include "viewer/app.h"
#include "viewer/pagedhelpdlg.h"
#include "viewer/welcomedlg.h"

namespace {

using qm::viewer::CDrifterApp;
using qmtest::Args;
using qmtest::ViewerWorld;

// Starts the whole viewer application in a ViewerWorld and checks the welcome, help and about
// windows it brings up. A world is made before its application, so settings start empty and
// launches are recorded. Each run then goes through initInstance, the window under test and
// exitInstance. Menu commands and dialog items are reached by their numbers.
constexpr char kSettingsKey[] = "Software\\Corvane\\Corvane Quillmap Viewer\\Settings";

std::optional<std::uint32_t> showWelcomeSetting()
{
    return qmtest::queryDword(plat::registry::HKEY_CURRENT_USER, kSettingsKey,
                              "Show Initial Tip Dlg");
}

TEST(ViewerWelcome, ShowsAfterTheSplashUnlessTurnedOffAndItsBoxWritesZeroAndOne)
{
    struct Case {
        const char* name;
        bool splash;
        std::optional<std::uint32_t> setting;
        bool shows;
    };
    // A missing setting counts as on, so the first start shows the window. Without a splash it
    // stays away even though nothing has turned it off.
    const Case cases[] = {
        {"splash, first start", true, std::nullopt, true},
        {"splash, turned off", true, 0, false},
        {"no splash", false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerWorld world;
        // The setting is written before the application is made, so it is in place however early
        // it is read.
        if (c.setting)
            qmtest::setDword(plat::registry::HKEY_CURRENT_USER, kSettingsKey,
                             "Show Initial Tip Dlg", *c.setting);
        Args args(c.splash ? QStringList{} : QStringList{QStringLiteral("--nosplash")});
        CDrifterApp app(args.argc, args.argv());
        app.setLibraryFolder(world.library());
        ASSERT_TRUE(app.initInstance());
        EXPECT_EQ(qm::CSplashWnd::instance() != nullptr, c.splash);
        // A key ends the splash, which brings the welcome window.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        // The key goes to the main window, not to the splash. It is sent in the case without a
        // splash too, where it must not bring the window either.
        QApplication::sendEvent(app.mainWindow(), &press);
        EXPECT_EQ(qm::CSplashWnd::instance(), nullptr);
        qm::viewer::CWelcomeDialog* welcome = app.welcomeDialog();
        // A window that was never made and one that is hidden both count as not shown.
        EXPECT_EQ(welcome && welcome->isVisible(), c.shows);
        if (c.shows) {
            auto* box = qobject_cast<QAbstractButton*>(welcome->item(1010));
            ASSERT_NE(box, nullptr);
            // The box starts ticked. Each click writes its new state at once, 0 and then 1,
            // without the window being closed.
            box->click();
            EXPECT_EQ(showWelcomeSetting(), 0u);
            box->click();
            EXPECT_EQ(showWelcomeSetting(), 1u);
        }
        app.exitInstance();
    }
}

TEST(ViewerHelp, AClickOnAnEntryOfTheFirstPageShowsItsPage)
{
    ViewerWorld world;
    Args args({QStringLiteral("--no-splash")});
    CDrifterApp app(args.argc, args.argv());
    app.setLibraryFolder(world.library());
    ASSERT_TRUE(app.initInstance());
    // F1 and Using Quillmap Viewer show the one help window.
    EXPECT_TRUE(app.mainWindow()->executeCommand(57670));
    qm::viewer::CPagedHelpDialog* help = app.pagedHelpDialog();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Using Quillmap Viewer"));
    EXPECT_EQ(help->bitmapId(), 140u);
    const QSize firstSize = help->size();

    // The entries cover x from 0 to 112 and y from 15 to 254, five bands of 48 pixels: y = 120
    // gives (120 - 15) / 48 = 2, the third entry, page 142. A click outside keeps the current
    // page, which is why the last one still finds 144.
    const std::pair<QPoint, unsigned> clicks[] = {
        {{10, 14}, 140},   // above the first entry
        {{113, 120}, 140}, // right of the entries
        {{10, 120}, 142},  // the third entry
        {{0, 15}, 140},    // the first entry's corner
        {{112, 254}, 144}, // the last entry's far corner
        {{50, 255}, 144},  // below the last entry: nothing new
    };
    for (const auto& [point, page] : clicks) {
        // A release alone is sent, with no press before it, so the release is what picks the page.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(point), help->mapToGlobal(point),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(help, &release);
        EXPECT_EQ(help->bitmapId(), page) << point.x() << "," << point.y();
    }
    // The border between the first two entries: 15 + 48 = 63 is the first row of the second.
    EXPECT_EQ(qm::viewer::CPagedHelpDialog::PageAt({112, 62}), 140u);
    EXPECT_EQ(qm::viewer::CPagedHelpDialog::PageAt({112, 63}), 141u);
    // Zero means no entry lies there, which is different from the first page, 140.
    EXPECT_EQ(qm::viewer::CPagedHelpDialog::PageAt({-1, 20}), 0u);

    EXPECT_TRUE(app.mainWindow()->executeCommand(32786));
    // The second command reuses the window the first one made, so the pointer is the same.
    EXPECT_EQ(app.pagedHelpDialog(), help);
    EXPECT_EQ(help->size().width() > 0, firstSize.width() > 0);
    app.exitInstance();
}

TEST(ViewerAbout, ShowsTheProgramsVersionAndCopyrightAndLinksTheMakersPages)
{
    ViewerWorld world;
    Args args({QStringLiteral("--no-splash")});
    CDrifterApp app(args.argc, args.argv());
    app.setLibraryFolder(world.library());
    ASSERT_TRUE(app.initInstance());
    qm::viewer::CAboutDialog about(app.mainWindow());
    ASSERT_TRUE(about.create());
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Corvane Quillmap Viewer"));
    EXPECT_EQ(about.bitmapId(), 139u);
    auto text = [&](int id) {
        auto* label = qobject_cast<QLabel*>(about.item(id));
        return label ? label->text() : QStringLiteral("<none>");
    };
    // This test program's own record stands for the program's.
    EXPECT_EQ(text(1005), QStringLiteral("Quillmap Viewer Version 3.0.0.1"));
    EXPECT_EQ(text(1006), QStringLiteral("Copyright (C) Viewer Test Makers"));
    ASSERT_NE(about.link(1002), nullptr);
    ASSERT_NE(about.link(1003), nullptr);
    EXPECT_EQ(about.link(1002)->url(), QStringLiteral("https://www.quillmap.example/"));
    EXPECT_EQ(about.link(1003)->url(), QStringLiteral("https://www.quillmap.example/help/"));
    // A click goes through the application's browser access to the desktop.
    world.launcher.requests.clear();
    about.link(1003)->open();
    ASSERT_FALSE(world.launcher.requests.empty());
    // The last request is the one looked at, since the check before asks only that there is at
    // least one.
    EXPECT_EQ(world.launcher.requests.back().target,
              QStringLiteral("https://www.quillmap.example/help/"));
    // Opening the link is also what marks it as visited.
    EXPECT_TRUE(about.link(1003)->isVisited());
    app.exitInstance();
}

} // namespace
