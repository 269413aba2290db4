// SPDX-License-Identifier: MIT
#include "studio/app/app.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include "hostcommon/splash.h"
#include "platform/appfw/frameworkstrings.h"
#include "platform/appfw/recentfiles.h"
#include "platform/appfw/resources.h"
#include "platform/registry/registry.h"
#include "platform/shell/workarea.h"
#include "studio/app/doc.h"
#include "studio/app/mainframe.h"
#include "studio/data/settings.h"
#include "tests/studio/studiofixture.h"
#include "tests/support/splashbox.h"

namespace {

using namespace plat::registry;
using qm::studio::CQuillmapStudioApp;
using qmtest::Args;
using qmtest::StudioWorld;

constexpr char kProfileKey[] = "Software\\Corvane Quillmap Studio\\QuillmapStudio";
constexpr char kRecentKey[] = "Software\\Corvane Quillmap Studio\\QuillmapStudio\\Recent File List";

// Takes a QString and stores it as UTF-8 through the overload for std::string. A failed ASSERT
// returns from this helper alone: the calling test is marked as failed but runs on.
void setString(HKEY root, const char* key, const char* name, const QString& value)
{
    ASSERT_EQ(setString(root, key, name, value.toStdString()), ERROR_SUCCESS);
}

// Gives the value names in the order the registry enumerates them, which the settings test
// compares as a sequence. A key that can't be opened gives an empty list, the same as a key
// without values.
QStringList valueNames(HKEY root, const char* keyPath)
{
    QStringList names;
    Key key;
    if (RegOpenKeyEx(root, keyPath, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return names;
    // There is no count to run to: the first index that yields no name ends the loop.
    for (DWORD i = 0;; ++i) {
        char name[256];
        // The length goes in as the room in the buffer and comes back as the length of the name,
        // so it has to be set again on each round. Otherwise a short name would leave too little
        // room for a longer one after it.
        DWORD length = sizeof name;
        if (RegEnumValue(key.get(), i, name, &length, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names << QString::fromUtf8(name, length);
    }
    return names;
}

// A studio whose documents open by name: files called "good..." open, any other fails. It
// records every path it was asked to open.
class NamedOpenStudio : public CQuillmapStudioApp {
public:
    using CQuillmapStudioApp::CQuillmapStudioApp;
    // File names without their folder, because the scratch folder's path is not known when the
    // expected lists are written.
    QStringList opened;
    plat::appfw::Document* openDocumentFile(const QString& path) override
    {
        opened << QFileInfo(path).fileName();
        // All "good" names share one document, a member of the studio. A null result is how a
        // failed open is reported to the caller.
        return QFileInfo(path).fileName().startsWith(QLatin1String("good")) ? &m_document : nullptr;
    }

private:
    qm::studio::CQuillmapDoc m_document;
};

TEST(StudioStart, PlainStartOpensNothingAndCoversTheWorkArea)
{
    // Declared before the studio, so that the registry, folders and presenter it supplies are
    // still there when the studio is destroyed.
    StudioWorld world;
    Args args({QStringLiteral("--no-splash")});
    CQuillmapStudioApp app(args.argc, args.argv());
    ASSERT_TRUE(app.initInstance());
    ASSERT_NE(app.mainFrame(), nullptr);
    EXPECT_TRUE(app.mainFrame()->isVisible());
    // The frame geometry includes the window's borders and title bar, so the whole window has to
    // match the work area, not just its inside.
    EXPECT_EQ(app.mainFrame()->frameGeometry(), plat::shell::workArea());
    EXPECT_EQ(app.mainFrame()->activeDocument(), nullptr);
    // The status bar's last pane belongs to the document; without one it is empty.
    app.mainFrame()->updateControlBars();
    ASSERT_NE(app.mainFrame()->pane(qm::studio::kDocumentPane), nullptr);
    EXPECT_EQ(app.mainFrame()->pane(qm::studio::kDocumentPane)->text(), QString());
    for (unsigned id : {59137u, 59138u, 59139u})
        EXPECT_NE(app.mainFrame()->pane(id), nullptr) << id;
    // About, Send Feedback, the help and Import QMF File work.
    plat::appfw::CommandRouter& router = app.mainFrame()->router();
    // Here the commands are just asked whether they are enabled. The StudioCommands tests below
    // execute feedback and help.
    EXPECT_TRUE(router.isEnabled(57664));
    EXPECT_TRUE(router.isEnabled(32802));
    EXPECT_TRUE(router.isEnabled(57670));
    EXPECT_TRUE(router.isEnabled(32821));
    EXPECT_TRUE(world.boxTexts().isEmpty()) << world.boxTexts().join(u'|').toStdString();
    // The file type is registered for the desktop.
    EXPECT_EQ(queryString(HKEY_CLASSES_ROOT, ".qmk", ""), "QuillmapStudio.Document");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(world.scratch().path() / "XDG_DATA_HOME" /
                                                     "applications/quillmap-studio.desktop")));
    // The test calls initInstance() itself instead of run(), so it also has to end the studio
    // itself.
    app.exitInstance();
}

TEST(StudioStart, TheSplashShowsUnlessTurnedOffAndTheFirstKeyEndsIt)
{
    // Each round builds a new world and a new studio, so a splash from one round can't be counted
    // in the other.
    for (const bool off : {true, false}) {
        SCOPED_TRACE(off ? "--no-splash" : "splash");
        StudioWorld world;
        Args args(off ? QStringList{QStringLiteral("--no-splash")} : QStringList{});
        CQuillmapStudioApp app(args.argc, args.argv());
        ASSERT_TRUE(app.initInstance());
        // With the option the splash must be absent, without it present: off is true, so the
        // expected value is false, and the other way round.
        EXPECT_EQ(qm::CSplashWnd::instance() != nullptr, !off);
        // The first key press ends the splash.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        // The key goes to the main frame and not to the splash, as it would when the frame has the
        // focus. sendEvent() delivers it before returning, so the next line can check at once. In
        // the --no-splash round the same key must simply do no harm.
        QApplication::sendEvent(app.mainFrame(), &press);
        EXPECT_EQ(qm::CSplashWnd::instance(), nullptr);
        app.exitInstance();
    }
}

// The list is tried from its first entry on. Entries that name no file are dropped without an
// attempt to open them, and the first real file is the single one tried, whether it opens or not.
TEST(StudioStart, TheRecentFileListReopensItsFirstFileThatStillExists)
{
    struct Case {
        const char* name;
        QStringList recent;      // "dir:" makes a folder, "missing:" nothing, else a file
        QStringList commandLine; // besides --no-splash
        QStringList opened;      // what the studio tried to open, in order
        QStringList recentAfter; // file names left in the list
    };
    // In the second case gone.qmk and good-folder.qmk leave the list unopened, good1.qmk opens and
    // good2.qmk stays behind it untouched. In the third bad.qmk is tried, fails and is removed,
    // while good.qmk is kept but not opened. In the last the named file is expected twice because
    // openDocumentFile() is called for it twice during the start. It is missing from the remaining
    // list since the override above adds nothing there.
    const Case cases[] = {
        {"empty list", {}, {}, {}, {}},
        {"missing and folder entries dropped on the way",
         {QStringLiteral("missing:gone.qmk"), QStringLiteral("dir:good-folder.qmk"),
          QStringLiteral("good1.qmk"), QStringLiteral("good2.qmk")},
         {},
         {QStringLiteral("good1.qmk")},
         {QStringLiteral("good1.qmk"), QStringLiteral("good2.qmk")}},
        {"a failing entry is dropped and nothing more is tried",
         {QStringLiteral("bad.qmk"), QStringLiteral("good.qmk")},
         {},
         {QStringLiteral("bad.qmk")},
         {QStringLiteral("good.qmk")}},
        {"a file on the command line suppresses the list",
         {QStringLiteral("good-recent.qmk")},
         {QStringLiteral("good-named.qmk")},
         {QStringLiteral("good-named.qmk"), QStringLiteral("good-named.qmk")},
         {QStringLiteral("good-recent.qmk")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StudioWorld world;
        const QDir files(QString::fromStdString(world.scratch().path()));
        // The list's values are File1, File2 and so on without gaps. Missing files and folders
        // take a number too, since the studio has to meet them in the list.
        int index = 1;
        for (const QString& entry : c.recent) {
            // The part after the last colon: "dir:good-folder.qmk" gives "good-folder.qmk", and a
            // name without a colon is taken whole. The names in the table therefore can't contain
            // a colon themselves.
            QString name = entry.section(u':', -1);
            const QString path = files.filePath(name);
            if (entry.startsWith(QLatin1String("dir:")))
                files.mkdir(name);
            else if (!entry.startsWith(QLatin1String("missing:"))) {
                // Opening for writing creates an empty file, which is enough: the overridden open
                // looks at the name and never at the content.
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            }
            // Written before the studio is built, because the list is read during its start. The
            // path is stored in full, while the checks below compare file names.
            setString(HKEY_CURRENT_USER, kRecentKey, ("File" + std::to_string(index++)).c_str(),
                      path);
        }
        QStringList argList{QStringLiteral("--no-splash")};
        for (const QString& name : c.commandLine) {
            // A file named on the command line has to exist as well, or the case would mix in a
            // missing file.
            QFile f(files.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            argList << files.filePath(name);
        }
        Args args(argList);
        NamedOpenStudio app(args.argc, args.argv());
        ASSERT_TRUE(app.initInstance());
        EXPECT_EQ(app.opened, c.opened);
        QStringList left;
        // The list in memory is read before exitInstance(), so this shows what the start left and
        // not what the exit saved.
        for (const QString& path : app.recentFileList()->paths())
            left << QFileInfo(path).fileName();
        EXPECT_EQ(left, c.recentAfter);
        app.exitInstance();
    }
}

// Both rounds spoil one of the install key's palette paths. They use different values, so one
// round covers a wrong type in the first and the other an absent second one.
TEST(StudioStart, AnInstallPathMissingOrNotAStringShowsMessage212AndEnds)
{
    for (const bool asNumber : {false, true}) {
        SCOPED_TRACE(asNumber ? "not a string" : "missing");
        StudioWorld world;
        Key key;
        // The key is opened and not created: StudioWorld has to have set up a complete
        // installation, of which one value is then spoiled.
        ASSERT_EQ(
            RegOpenKeyEx(HKEY_LOCAL_MACHINE, qm::studio::kInstallKey, 0, KEY_ALL_ACCESS, key.put()),
            ERROR_SUCCESS);
        if (asNumber) {
            // Writing under the same name replaces the path by a number, so the value is present
            // but can't be read as a string. The 4 is the size of a DWORD.
            const DWORD value = 1;
            RegSetValueEx(key.get(), "Color Palettes Path", REG_DWORD,
                          reinterpret_cast<const BYTE*>(&value), 4);
        } else {
            RegDeleteValue(key.get(), "Image Palettes Path");
        }
        Args args({QStringLiteral("--no-splash")});
        CQuillmapStudioApp app(args.argc, args.argv());
        // run() gives 1 for a start that failed. The main window must still be null: the check
        // comes before it is made, and nothing flashes up behind the message.
        EXPECT_EQ(app.run(), 1);
        EXPECT_EQ(app.mainWindow(), nullptr);
        // The comparison takes the whole list, so a second message after this one would fail the
        // test too.
        EXPECT_EQ(world.boxTexts(),
                  QStringList{QStringLiteral(
                      "This application was not installed properly.  Please re-install.")});
    }
}

TEST(StudioStart, AMissingFileOnTheCommandLineShowsTheOpenFailureAndEnds)
{
    StudioWorld world;
    // Nothing creates this file; its folder exists, so the name alone is what fails.
    const QString missing = QString::fromStdString(world.scratch().path() / "nothing.qmk");
    Args args({QStringLiteral("--no-splash"), missing});
    CQuillmapStudioApp app(args.argc, args.argv());
    EXPECT_EQ(app.run(), 1);
    ASSERT_FALSE(world.boxTexts().isEmpty());
    // The message has to be among those shown. Further boxes about the same file are allowed,
    // unlike in the install test above.
    EXPECT_TRUE(
        world.boxTexts().contains(plat::appfw::loadString(plat::appfw::IDS_FW_FAILED_TO_OPEN_DOC)))
        << world.boxTexts().join(u'|').toStdString();
}

// The splash goes by itself: a box about the file that failed to open must not belong to it.
TEST(StudioStart, AFileThatFailsToOpenUnderTheSplashShowsItsMessageAndEnds)
{
    StudioWorld world;
    const std::filesystem::path scratch = world.scratch().path();
    // The sample comes from the source tree, so the half file below starts as a real document and
    // breaks off inside it, instead of failing on its first bytes like the text file.
    QFile sample(QStringLiteral(QM_SOURCE_DIR "/data/sample.qmk"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray whole = sample.readAll();
    // Empty bytes stand for a file that is not written at all. The half is rounded down: a sample
    // of 1001 bytes would give the first 500.
    const std::pair<const char*, QByteArray> files[] = {
        {"truncated.qmk", whole.left(whole.size() / 2)},
        {"text.qmk", QByteArray("just some text\n")},
        {"missing.qmk", QByteArray()},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const QString path = QString::fromStdString(scratch / name);
        if (!bytes.isEmpty()) {
            // The file is closed at the end of this block. Its bytes are on disk before the studio
            // starts to read them.
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        // For this round the message boxes go to a presenter that looks at the splash while a box
        // is up. It is declared before the override that points to it and so outlives it.
        qmtest::SplashUnderBoxPresenter boxes;
        plat::appfw::PresenterOverride use(&boxes);
        // No --no-splash here: the splash has to be showing when the open fails.
        Args args({path});
        CQuillmapStudioApp app(args.argc, args.argv());
        EXPECT_EQ(app.run(), 1);
        // The first check makes sure the case arose at all; without a splash the other two would
        // prove nothing. Qt destroys a child widget with its parent, so a box owned by the splash
        // would vanish with it before the user could answer.
        EXPECT_TRUE(boxes.splashWasUp);
        EXPECT_FALSE(boxes.splashWasParent);
        EXPECT_TRUE(boxes.boxSurvived);
        ASSERT_FALSE(boxes.boxes.empty());
    }
}

// Two values are planted before the start. They show that the start reads the stored settings, and
// their place at the front of the list shows that the exit writes into the same key.
TEST(StudioStart, SettingsAreWrittenAtExitInTheirOrderAndMaxUndoStepsIsKept)
{
    StudioWorld world;
    const std::string settingsKey = std::string(kProfileKey) + "\\Settings";
    {
        // The block closes the key before the studio opens it for itself.
        Key key;
        ASSERT_EQ(
            RegCreateKeyEx(HKEY_CURRENT_USER, settingsKey.c_str(), 0, KEY_ALL_ACCESS, key.put()),
            ERROR_SUCCESS);
        const DWORD seven = 7;
        const DWORD colour = 0x00123456;
        RegSetValueEx(key.get(), "MaxUndoSteps", REG_DWORD, reinterpret_cast<const BYTE*>(&seven),
                      4);
        RegSetValueEx(key.get(), "RootColor", REG_DWORD, reinterpret_cast<const BYTE*>(&colour), 4);
    }
    Args args({QStringLiteral("--no-splash")});
    {
        CQuillmapStudioApp app(args.argc, args.argv());
        ASSERT_TRUE(app.initInstance());
        EXPECT_EQ(qm::studio::settings().maxUndoSteps, 7);
        EXPECT_EQ(qm::studio::settings().rootColor, 0x00123456u);
        // The change is made in memory alone. If the exit saved this setting, the value read at
        // the end would be 50 instead of the planted 7.
        qm::studio::settings().maxUndoSteps = 50; // never written back
        // This is the call that writes the settings, so the registry is examined after it.
        app.exitInstance();
    }
    // Only the profile's own key was made.
    Key stray;
    // The last part of this path has a space, where the key in use ends in "QuillmapStudio". A
    // studio that built its profile path from the title would leave this one behind.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Corvane Quillmap Studio\\Quillmap Studio",
                           0, KEY_READ, stray.put()),
              ERROR_FILE_NOT_FOUND);
    const QStringList names = valueNames(HKEY_CURRENT_USER, settingsKey.c_str());
    // The order is part of what is tested: the two planted values first, then the others as the
    // exit writes them. A new setting has to be added here at the place where it is written.
    const QStringList expected = {QStringLiteral("MaxUndoSteps"),
                                  QStringLiteral("RootColor"),
                                  QStringLiteral("AppletWindowParam"),
                                  QStringLiteral("PublishFrameType"),
                                  QStringLiteral("NeedSamplePage"),
                                  QStringLiteral("PublishDestinationType"),
                                  QStringLiteral("FtpUserName"),
                                  QStringLiteral("RemoteDirectory"),
                                  QStringLiteral("FtpHostName"),
                                  QStringLiteral("FtpDirectory"),
                                  QStringLiteral("BackgroundColor"),
                                  QStringLiteral("CaptionColor"),
                                  QStringLiteral("ImportFile"),
                                  QStringLiteral("ImportFormat"),
                                  QStringLiteral("ImportHasHeader"),
                                  QStringLiteral("TreeType"),
                                  QStringLiteral("NodeCol"),
                                  QStringLiteral("TooltipCol"),
                                  QStringLiteral("URLCol"),
                                  QStringLiteral("QuantityCol"),
                                  QStringLiteral("NodeClrCol"),
                                  QStringLiteral("TextClrCol"),
                                  QStringLiteral("LinkClrCol"),
                                  QStringLiteral("IconCol"),
                                  QStringLiteral("ThumbnailCol"),
                                  QStringLiteral("AutoQuantityConvert"),
                                  QStringLiteral("MinQuantityValue"),
                                  QStringLiteral("MaxQuantityValue"),
                                  QStringLiteral("ImportColorPalette"),
                                  QStringLiteral("ParentCol"),
                                  QStringLiteral("ChildCol"),
                                  QStringLiteral("Level1"),
                                  QStringLiteral("Level2"),
                                  QStringLiteral("Level3"),
                                  QStringLiteral("Level4"),
                                  QStringLiteral("Level5")};
    EXPECT_EQ(names, expected);
    Key key;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, settingsKey.c_str(), 0, KEY_READ, key.put()),
              ERROR_SUCCESS);
    DWORD value = 0;
    // The size goes in as the room for the value and comes back as its length.
    DWORD size = 4;
    ASSERT_EQ(
        RegQueryValueEx(key.get(), "MaxUndoSteps", nullptr, reinterpret_cast<BYTE*>(&value), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
}

// Node links come with trees from elsewhere: only mail addresses and, after a question, local
// files reach the desktop from here; a program, another scheme or an option never does.
TEST(StudioLinks, OnlyMailAddressesAndLocalFilesTheUserAcceptsAreOpened)
{
    StudioWorld world;
    const QString folder = QString::fromStdString(world.scratch().path() / "trees");
    QDir().mkpath(folder);
    // The tree file itself is not created. Its path just supplies the folder that relative links
    // are joined to.
    const QString tree = folder + QStringLiteral("/tree.qmk");
    const QString page = folder + QStringLiteral("/page.html");
    {
        QFile out(page);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    }
    const QString pageUrl = QUrl::fromLocalFile(page).toString();
    struct Case {
        QString url;
        QString treePath;
        // Cases that must not ask have 0 here, which is neither IDYES nor IDNO.
        int answer; // to the question before a local file
        int result;
        QString launched; // empty: nothing
        QString box;      // the start of the one message shown; empty: none
    };
    const QString refused = QStringLiteral("This link is not opened: ");
    const QString asked = QStringLiteral("This link opens a file on this computer:");
    const QString program = QStringLiteral("This link names a program");
    const QString missing = QStringLiteral("The file this link names does not exist:");
    const Case cases[] = {
        {QString(), tree, 0, 0, {}, {}},
        {QStringLiteral("MailTo:ann@example.org"),
         tree,
         0,
         0,
         QStringLiteral("MailTo:ann@example.org"),
         {}},
        {QStringLiteral("FILE://") + page, tree, plat::appfw::IDYES, 0, pageUrl, asked},
        {QStringLiteral("page.html"), tree, plat::appfw::IDYES, 0, pageUrl, asked},
        {QStringLiteral("page.html"), tree, plat::appfw::IDNO, 1, {}, asked},
        // Without a tree's folder a relative link has nothing to be joined to.
        {QStringLiteral("page.html"), QString(), 0, 1, {}, refused},
        {QStringLiteral("file:///bin/sh"), tree, 0, 1, {}, program},
        {QStringLiteral("../../../../../../../../../bin/sh"), tree, 0, 1, {}, program},
        {QStringLiteral("-e /bin/sh"), tree, 0, 1, {}, missing},
        {QStringLiteral("-e /bin/sh"), QString(), 0, 1, {}, refused},
        {QStringLiteral("javascript:alert(1)"), tree, 0, 1, {}, refused},
        {QStringLiteral("smb://host/share"), tree, 0, 1, {}, refused},
        // Without a running studio there is no browser access for a web address.
        {QStringLiteral("http://example.org/"), tree, 0, 1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // One world serves all cases, so what the last one launched, showed or left unanswered is
        // cleared first.
        world.launcher.requests.clear();
        world.presenter.boxes.clear();
        world.presenter.boxAnswers = {c.answer};
        EXPECT_EQ(CQuillmapStudioApp::OpenLink(c.url, c.treePath), c.result);
        // This has to be an ASSERT: the next lines index the first request.
        ASSERT_EQ(world.launcher.requests.size(), c.launched.isEmpty() ? 0u : 1u);
        if (!c.launched.isEmpty()) {
            EXPECT_EQ(world.launcher.requests[0].target, c.launched);
        }
        if (c.box.isEmpty()) {
            EXPECT_TRUE(world.boxTexts().isEmpty()) << world.boxTexts().join(u'|').toStdString();
        } else {
            // Exactly one box: a refused link isn't asked about first, and an accepted one brings
            // no second message.
            ASSERT_EQ(world.boxTexts().size(), 1);
            EXPECT_TRUE(world.boxTexts()[0].startsWith(c.box)) << world.boxTexts()[0].toStdString();
        }
    }
}

TEST(StudioLinks, WebAddressesGoThroughTheBrowserAccessOfTheRunningStudio)
{
    StudioWorld world;
    Args args({QStringLiteral("--no-splash")});
    CQuillmapStudioApp app(args.argc, args.argv());
    ASSERT_TRUE(app.initInstance());
    ASSERT_NE(app.browserAccess(), nullptr);
    // Drops whatever the start may have launched, so the count below is this link's alone.
    world.launcher.requests.clear();
    // No browser is registered here: browser access hands the address to the desktop.
    EXPECT_NE(CQuillmapStudioApp::OpenLink(QStringLiteral("http://example.org/")), 0);
    ASSERT_EQ(world.launcher.requests.size(), 1u);
    EXPECT_EQ(world.launcher.requests[0].target, QStringLiteral("http://example.org/"));
    app.exitInstance();
    // Browser access ends with the studio. A pointer to it must not be kept past exitInstance().
    EXPECT_EQ(app.browserAccess(), nullptr);
}

TEST(StudioCommands, FeedbackOpensAMailWithTheVersions)
{
    StudioWorld world;
    Args args({QStringLiteral("--no-splash")});
    CQuillmapStudioApp app(args.argc, args.argv());
    ASSERT_TRUE(app.initInstance());
    world.launcher.requests.clear();
    // The command goes through the frame as a menu choice would, so its routing is tested together
    // with the address it builds.
    EXPECT_TRUE(app.mainFrame()->executeCommand(32802));
    ASSERT_EQ(world.launcher.requests.size(), 1u);
    const QString url = world.launcher.requests[0].target;
    // Each part escaped, so the body's line ends and brackets arrive as written.
    static const QRegularExpression expected(QStringLiteral(
        "^mailto:support@corvane\\.example\\?subject=Feedback%20on%20Quillmap%20Studio%20"
        "[0-9.]*&body=Quillmap%20Studio%20%5B[0-9.]*%2C%20[0-9.]*%2C%20[0-9.]*%5D%0A%0A"
        "My%20comments%3A$"));
    EXPECT_TRUE(expected.match(url).hasMatch()) << url.toStdString();
    EXPECT_TRUE(world.boxTexts().isEmpty());
    app.exitInstance();
}

TEST(StudioCommands, HelpOpensTheInstalledHelpPage)
{
    StudioWorld world;
    Args args({QStringLiteral("--no-splash")});
    CQuillmapStudioApp app(args.argc, args.argv());
    ASSERT_TRUE(app.initInstance());
    const QString page = QString::fromStdString(
        (world.scratch().path() / "data" / "support" / qm::studio::kHelpPage).string());
    // Without the page nothing is opened.
    world.launcher.requests.clear();
    // The command counts as executed even when there is no page to open, so the result says that
    // it was handled and not that anything appeared.
    EXPECT_TRUE(app.mainFrame()->executeCommand(qm::studio::kCmdHelp));
    EXPECT_TRUE(world.launcher.requests.empty());
    // With it, every help command opens it in the browser.
    QDir().mkpath(QFileInfo(page).path());
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (unsigned id : {qm::studio::kCmdHelpFinder, qm::studio::kCmdContextHelp,
                        qm::studio::kCmdHelp, qm::studio::kCmdDefaultHelp}) {
        // Cleared for each command, so that each has to make its own request.
        world.launcher.requests.clear();
        EXPECT_TRUE(app.mainFrame()->executeCommand(id)) << id;
        ASSERT_EQ(world.launcher.requests.size(), 1u) << id;
        EXPECT_EQ(world.launcher.requests[0].target, QUrl::fromLocalFile(page).toString());
    }
    app.exitInstance();
}

// A second studio asks the first to come forward and ends at once, also when it names a file.
TEST(StudioProcesses, ASecondStudioBringsTheFirstForwardAndEnds)
{
    StudioWorld world;
    // The built program is run as separate processes, since one studio finding another can't be
    // shown with objects inside this test.
    const QString program = QStringLiteral(QM_BINARY_DIR "/bin/quillmap-studio");
    ASSERT_TRUE(QFileInfo::exists(program));
    // A socket's path has room for about 100 bytes: the runtime folder gets a short name.
    QTemporaryDir runtime(QStringLiteral("/tmp/qmrt-XXXXXX"));
    ASSERT_TRUE(runtime.isValid());
    // The lookahead keeps each entry that doesn't start with XDG_RUNTIME_DIR=, so XDG_DATA_HOME
    // stays and the world's own runtime folder goes. Left in, the variable would stand in the list
    // twice. Both processes get the same list, as they have to meet at the same socket.
    QStringList env = world.processEnvironment().filter(
        QRegularExpression(QStringLiteral("^(?!XDG_RUNTIME_DIR=)")));
    env << QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path()
        << QStringLiteral("QUILLMAP_STUDIO_REPORT_ACTIVATION=1");

    QProcess first;
    // A failed ASSERT returns from the test at once, and this still ends the first studio, which
    // would otherwise run on. It is declared after the process and so destroyed before it. Waiting
    // after the kill makes sure the process is gone when its object is destroyed.
    struct Stop {
        QProcess& process;
        ~Stop()
        {
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished();
            }
        }
    } stopFirst{first};
    first.setEnvironment(env);
    first.start(program, {QStringLiteral("--no-splash")});
    ASSERT_TRUE(first.waitForStarted());
    // The first studio listens once its socket stands.
    const QString socket = runtime.path() + QStringLiteral("/quillmap/QuillmapStudioClass");
    QElapsedTimer waited;
    waited.start();
    // Ends when the socket appears, after 30 seconds, or as soon as the studio has died.
    // waitForReadyRead() serves as the pause of up to 50 ms and also lets QProcess notice the
    // exit, since no event loop runs here.
    while (!QFileInfo::exists(socket) && waited.elapsed() < 30000 &&
           first.state() == QProcess::Running)
        first.waitForReadyRead(50);
    ASSERT_TRUE(QFileInfo::exists(socket)) << first.readAllStandardError().toStdString();

    QProcess second;
    second.setEnvironment(env);
    // The named file is not created. A failed open would also end with 1, so the exit code alone
    // doesn't show that the first studio was found; the word in its output does.
    second.start(program, {QStringLiteral("--no-splash"),
                           QString::fromStdString(world.scratch().path() / "named.qmk")});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);

    // The first studio may have reported while the test waited for the second, so what has already
    // arrived is read before waiting for more.
    QByteArray output = first.readAllStandardOutput();
    waited.restart();
    while (!output.contains("activated") && waited.elapsed() < 30000 &&
           first.state() == QProcess::Running) {
        first.waitForReadyRead(1000);
        // Added to what came before, since the word can arrive in two pieces, "acti" and then
        // "vated".
        output += first.readAllStandardOutput();
    }
    EXPECT_TRUE(output.contains("activated")) << output.toStdString();
    // Coming forward must not end the first studio.
    EXPECT_EQ(first.state(), QProcess::Running);
}

} // namespace
