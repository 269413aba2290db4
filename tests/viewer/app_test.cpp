// SPDX-License-Identifier: MIT
// The viewer's start-up, single instance per file, module check, usage tips and feedback mail.
// This test program carries a version record of its own, which stands for the program's.
#include "viewer/app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/appfw/document.h"
#include "platform/appfw/frameworkstrings.h"
#include "platform/appfw/framewnd.h"
#include "platform/appfw/recentfiles.h"
#include "platform/appfw/resources.h"
#include "platform/registry/registry.h"
#include "platform/shell/instancepeers.h"
#include "platform/shell/versionrecord.h"
#include "tests/support/splashbox.h"
#include "tests/viewer/viewerfixture.h"

namespace {

constexpr std::uint16_t kVersion[4] = {3, 0, 0, 1};
// Names and values alternate, each ended by a NUL. It has to be an array: through a plain char
// pointer the text would seem to end after the first name.
constexpr char kStrings[] = "FileVersion\0"
                            "3.0.0.1\0"
                            "LegalCopyright\0Copyright (C) Viewer Test Makers\0";
QM_VERSION_RECORD(kVersion, kStrings);

using namespace plat::registry;
using qm::viewer::CDrifterApp;
using qmtest::Args;
using qmtest::ViewerWorld;

// A good tree file. The tests copy it wherever they need a document that opens.
const QString kSample = QStringLiteral(QM_SOURCE_DIR "/data/sample.qmk");
constexpr char kRecentKey[] = "Software\\Corvane\\Corvane Quillmap Viewer\\Recent File List";
constexpr char kSettingsKey[] = "Software\\Corvane\\Corvane Quillmap Viewer\\Settings";

// Loaded by its id so that the tests follow the string table. They compare it with the start of a
// box's text, since more may follow it.
QString failedToOpen()
{
    return plat::appfw::loadString(plat::appfw::IDS_FW_FAILED_TO_OPEN_DOC);
}

// Tells three states apart: a path for an open file, an empty string for a document without a
// file, and the marker text when there is no window or no document.
QString openPath(const CDrifterApp& app)
{
    const plat::appfw::Document* doc =
        app.mainWindow() ? app.mainWindow()->activeDocument() : nullptr;
    return doc ? doc->pathName() : QStringLiteral("<no document>");
}

// A viewer that records what it was asked to open before opening it.
class RecordingViewer : public CDrifterApp {
public:
    using CDrifterApp::CDrifterApp;
    QStringList opened;
    plat::appfw::Document* openDocumentFile(const QString& path) override
    {
        opened << QFileInfo(path).fileName();
        return CDrifterApp::openDocumentFile(path);
    }
};

// The recent list holds a missing file, a folder and a good file, in that order. The start must
// pass over the first two without a box, open the third and leave it as the list's one entry.
TEST(ViewerStart, RecentEntriesThatAreGoneOrFoldersLeaveAndTheFirstFileOpens)
{
    ViewerWorld world;
    ASSERT_TRUE(QFile::copy(kSample, world.file(QStringLiteral("kept.qmk"))));
    // The folder carries the tree files' extension and does exist, so neither its name nor a check
    // for existence rules it out. It has to be recognised as a folder.
    QDir(world.file({})).mkdir(QStringLiteral("folder.qmk"));
    const QStringList recent = {world.file(QStringLiteral("gone.qmk")),
                                world.file(QStringLiteral("folder.qmk")),
                                world.file(QStringLiteral("kept.qmk"))};
    // The list's values are named from 1, so index 0 becomes File1 and index 2 File3. They are
    // written before the viewer starts, because the start reads them.
    for (int i = 0; i < recent.size(); ++i)
        ASSERT_EQ(setString(HKEY_CURRENT_USER, kRecentKey, "File" + std::to_string(i + 1),
                            recent[i].toStdString()),
                  ERROR_SUCCESS);
    // Declared before the viewer so that it outlives it: a Qt application object needs argc and
    // argv for its whole life.
    Args args({QStringLiteral("--no-splash")});
    RecordingViewer app(args.argc, args.argv());
    // Has to come before initInstance, which looks in this folder for the sample tree when no
    // other file is there to open.
    app.setLibraryFolder(world.library());
    ASSERT_TRUE(app.initInstance());
    EXPECT_TRUE(world.boxTexts().isEmpty()) << world.boxTexts().join(u'|').toStdString();
    EXPECT_EQ(openPath(app), world.file(QStringLiteral("kept.qmk")));
    EXPECT_EQ(app.recentFileList()->paths(), QStringList{world.file(QStringLiteral("kept.qmk"))});
    EXPECT_TRUE(app.mainWindow()->isVisible());
    app.exitInstance();
}

TEST(ViewerStart, WithoutRecentFilesTheSampleOpensAndWithoutItOneMessageAndAnEmptyWindow)
{
    for (const bool sample : {true, false}) {
        SCOPED_TRACE(sample ? "sample present" : "sample missing");
        ViewerWorld world;
        // The library path ends with a slash, so the file name is appended directly.
        const QString path = world.library() + QStringLiteral("Quillmap Tour.qmk");
        if (sample) {
            ASSERT_TRUE(QFile::copy(kSample, path));
        }
        Args args({QStringLiteral("--no-splash")});
        CDrifterApp app(args.argc, args.argv());
        app.setLibraryFolder(world.library());
        ASSERT_TRUE(app.initInstance());
        EXPECT_TRUE(app.mainWindow()->isVisible());
        if (sample) {
            EXPECT_TRUE(world.boxTexts().isEmpty()) << world.boxTexts().join(u'|').toStdString();
            EXPECT_EQ(openPath(app), path);
        } else {
            // The missing sample is reported once but does not stop the start. The window stays up
            // with a document that has no path, which openPath returns as an empty string and not
            // as its marker text.
            ASSERT_EQ(world.boxTexts().size(), 1) << world.boxTexts().join(u'|').toStdString();
            EXPECT_TRUE(world.boxTexts()[0].startsWith(failedToOpen()));
            EXPECT_EQ(openPath(app), QString());
        }
        app.exitInstance();
    }
}

// Unlike a missing sample, a file asked for by name that can't be opened ends the program with
// exit code 1, after one message.
TEST(ViewerStart, AFileThatFailsToOpenOnTheCommandLineEndsTheStart)
{
    ViewerWorld world;
    Args args({QStringLiteral("--no-splash"), world.file(QStringLiteral("missing.qmk"))});
    CDrifterApp app(args.argc, args.argv());
    app.setLibraryFolder(world.library());
    // run() covers the whole life of the program, so no exitInstance call follows as it does after
    // initInstance.
    EXPECT_EQ(app.run(), 1);
    ASSERT_EQ(world.boxTexts().size(), 1) << world.boxTexts().join(u'|').toStdString();
    EXPECT_TRUE(world.boxTexts()[0].startsWith(failedToOpen()));
}

// The splash goes by itself: a box about the file that failed to open must not belong to it.
TEST(ViewerStart, AFileThatFailsToOpenUnderTheSplashShowsItsMessageAndEnds)
{
    QFile sample(kSample);
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray whole = sample.readAll();
    // Half of a good file, a file of another kind, and no file at all. Empty bytes mark the last
    // case: the loop below then writes nothing.
    const std::pair<const char*, QByteArray> files[] = {
        {"truncated.qmk", whole.left(whole.size() / 2)},
        {"text.qmk", QByteArray("just some text\n")},
        {"missing.qmk", QByteArray()},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        ViewerWorld world;
        const QString path = world.file(QString::fromUtf8(name));
        if (!bytes.isEmpty()) {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        // Takes the place of the world's presenter for this round. It is declared before the
        // override that points to it, so the override is undone first and never points to a dead
        // object.
        qmtest::SplashUnderBoxPresenter boxes;
        plat::appfw::PresenterOverride use(&boxes);
        // No --no-splash here: the splash has to be up when the box appears.
        Args args({path});
        CDrifterApp app(args.argc, args.argv());
        app.setLibraryFolder(world.library());
        EXPECT_EQ(app.run(), 1);
        // Proves that the round tested what it should: had the splash never been up, the next
        // check would pass without meaning anything.
        EXPECT_TRUE(boxes.splashWasUp);
        EXPECT_FALSE(boxes.splashWasParent);
        EXPECT_TRUE(boxes.boxSurvived);
        EXPECT_FALSE(boxes.boxes.empty());
    }
}

// The print switch must need no user: no box, no file dialog and exit code 0. The PDF takes the
// tree's folder and base name, so My Tree.qmk gives My Tree.pdf.
TEST(ViewerStart, PrintFromTheCommandLineWritesAPdfBesideTheTreeWithoutAPrinterAndEnds)
{
    ViewerWorld world;
    const QString tree = world.file(QStringLiteral("My Tree.qmk"));
    ASSERT_TRUE(QFile::copy(kSample, tree));
    Args args({QStringLiteral("/p"), tree});
    CDrifterApp app(args.argc, args.argv());
    app.setLibraryFolder(world.library());
    EXPECT_EQ(app.run(), 0);
    EXPECT_TRUE(world.boxTexts().isEmpty()) << world.boxTexts().join(u'|').toStdString();
    EXPECT_TRUE(world.presenter.fileRequests.empty());
    QFile pdf(world.file(QStringLiteral("My Tree.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A PDF file begins with these five bytes, so an empty or foreign file fails here.
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
}

// Follows the settings both ways: the start enters the stored directory, and the end stores the
// directory then current along with the gesture counts.
TEST(ViewerStart, SettingsAndCountersAreKeptUnderTheProgramsKey)
{
    ViewerWorld world;
    ASSERT_EQ(setString(HKEY_CURRENT_USER, kSettingsKey, "Current Directory",
                        world.file(QStringLiteral("XDG_DATA_HOME")).toStdString()),
              ERROR_SUCCESS);
    Args args({QStringLiteral("--no-splash")});
    {
        // The viewer lives in a block of its own so that it has ended and been destroyed before
        // the registry is read.
        CDrifterApp app(args.argc, args.argv());
        app.setLibraryFolder(world.library());
        ASSERT_TRUE(app.initInstance());
        EXPECT_EQ(QDir::currentPath(), world.file(QStringLiteral("XDG_DATA_HOME")));
        // True means a click on empty space: it raises Clicks On Space to 1 and must leave Clicks
        // To Center at 0.
        app.CountClick(true);
        app.CountDrag(false);
        app.CountDoubleClick(false);
        // Moves away from the directory that was seeded, so the value found later must have been
        // written at exit and can't be the old one.
        QDir::setCurrent(world.library());
        app.exitInstance();
    }
    const std::pair<const char*, std::uint32_t> expected[] = {
        {"Clicks To Center", 0}, {"Clicks And Drag", 1},  {"Clicks On Space", 1},
        {"Double Clicks", 1},    {"Click Tips Given", 0},
    };
    // A value that is missing reads as 99, so it fails even where 0 is expected.
    for (const auto& [name, value] : expected)
        EXPECT_EQ(qmtest::queryDword(HKEY_CURRENT_USER, kSettingsKey, name).value_or(99), value)
            << name;
    // The directory is stored without the slash that ends the library path, hence the chop.
    EXPECT_EQ(queryString(HKEY_CURRENT_USER, kSettingsKey, "Current Directory").value_or(""),
              world.library().chopped(1).toStdString());
}

// Started with no control module installed: the one message names the module, not a document.
TEST(ViewerModules, AMissingControlModuleIsNamedAtStartAndNoWindowIsMade)
{
    // The surroundings are set up piece by piece here, and the control's class is registered to a
    // path where nothing exists.
    qmtest::ScratchDir scratch;
    qmtest::DesktopFolders desktop{scratch.path()};
    plat::appfw::RecordingPresenter presenter;
    plat::appfw::PresenterOverride use{&presenter};
    const QString gone = QString::fromStdString((scratch.path() / "gone/libarbrix.so").string());
    qmtest::registerServer(qmtest::kControlClsid, gone);
    // The tree named here exists, so the one box about the module shows that the modules are
    // checked before a document is opened.
    Args args({QStringLiteral("--no-splash"), kSample});
    CDrifterApp app(args.argc, args.argv());
    EXPECT_FALSE(app.initInstance());
    EXPECT_EQ(qmtest::boxTexts(presenter),
              QStringList{QStringLiteral("Can't find the required ") + gone +
                          QStringLiteral(".  Try re-installing Quillmap Viewer.")});
    EXPECT_EQ(app.mainWindow(), nullptr);
    // The end is run after a refused start too, so it has to cope with there being no main window.
    app.exitInstance();
}

TEST(ViewerModules, AModuleTooOldShowsMessage112AndTheViewerCloses)
{
    ViewerWorld world;
    // Exactly the oldest control that serves passes; the control's file is older than any access
    // module that serves.
    const QString control = QStringLiteral(QM_TEST_CONTROL_MODULE);
    qmtest::registerServer(qmtest::kAccessClsid, control);
    // With the sample in place the start has no document to complain about, so the list of boxes
    // holds the version message alone.
    ASSERT_TRUE(QFile::copy(kSample, world.library() + QStringLiteral("Quillmap Tour.qmk")));
    Args args({QStringLiteral("--no-splash")});
    CDrifterApp app(args.argc, args.argv());
    app.setLibraryFolder(world.library());
    // A module that is too old does not make the start fail. It returns true, and the viewer
    // closes once the event loop runs.
    ASSERT_TRUE(app.initInstance());
    EXPECT_EQ(world.boxTexts(),
              QStringList{control + QStringLiteral(" version 2.1.0.35 is too old. Version "
                                                   "2.1.1.44 or later is required. Try "
                                                   "re-installing Quillmap Viewer.")});
    // The start-up asked the loop to end: it ends at once.
    bool quitByViewer = true;
    // exec() returns whether the viewer or this timer ends the loop, and the flag tells which.
    // Without the timer a viewer that failed to quit would hang the test.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        quitByViewer = false;
        QCoreApplication::quit();
    });
    guard.start(20000);
    QCoreApplication::exec();
    EXPECT_TRUE(quitByViewer);
    app.exitInstance();

    // A control module that is not there is named in message 111.
    world.presenter.boxes.clear();
    qmtest::registerServer(qmtest::kControlClsid, world.file(QStringLiteral("gone.so")));
    // The access class still names the file that is too old, yet a single box about the control is
    // expected: the check stops at the missing module. Here it returns false.
    EXPECT_FALSE(app.CheckRequiredModules());
    EXPECT_EQ(world.boxTexts(),
              QStringList{QStringLiteral("Can't find the required ") +
                          world.file(QStringLiteral("gone.so")) +
                          QStringLiteral(".  Try re-installing Quillmap Viewer.")});
    // Both are plain boxes.
    ASSERT_EQ(world.presenter.boxes.size(), 1u);
    EXPECT_EQ(world.presenter.boxes[0].flags, plat::appfw::MB_OK);
}

// Tips come at 15, 25 and 35 counted gestures, and each tip is left out if its gesture has been
// used by then.
TEST(ViewerTips, EachStageShowsItsTipsOnceAndOnlyForGesturesNotYetUsed)
{
    enum Gesture { Click, Drag, DoubleClick, SpaceClick };
    struct Case {
        const char* name;
        std::vector<std::pair<Gesture, int>> gestures;
        QList<unsigned> tips; // string ids shown, in order
        // The stage reached. It rises at each threshold even when the tip there was suppressed.
        int stage;
    };
    // In the double-click row, 10 clicks, the double click's own first press and 15 more make 26
    // clicks. The drag tip 135 comes at 15, and at 25 the double-click tip 136 is withheld, but
    // the stage still becomes 2. In the last row clicks on space count towards the thresholds as
    // well, and keep both the click tip 132 and the space tip 137 away.
    const Case cases[] = {
        {"14 clicks show nothing", {{Click, 14}}, {}, 0},
        {"15 single clicks show only the drag tip", {{Click, 15}}, {135}, 1},
        {"15 drags show only the click tip", {{Drag, 15}}, {132}, 1},
        {"25 clicks add the double-click tip", {{Click, 25}}, {135, 136}, 2},
        {"a double click before 25 suppresses its tip",
         {{Click, 10}, {DoubleClick, 1}, {Click, 15}},
         {135},
         2},
        {"35 clicks add the space tip", {{Click, 35}}, {135, 136, 137}, 3},
        {"clicks on space suppress their tip", {{SpaceClick, 35}}, {135, 136}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerWorld world;
        Args args({QStringLiteral("--no-splash")});
        CDrifterApp app(args.argc, args.argv());
        app.setLibraryFolder(world.library());
        ASSERT_TRUE(app.initInstance());
        // No sample was copied into this world, so the start has shown its message about that. It
        // is dropped here to leave just the tips.
        world.presenter.boxes.clear();
        for (const auto& [gesture, times] : c.gestures) {
            for (int i = 0; i < times; ++i) {
                switch (gesture) {
                case Click:
                    app.CountClick(false);
                    break;
                case Drag:
                    app.CountDrag(false);
                    break;
                case SpaceClick:
                    app.CountClick(true);
                    break;
                case DoubleClick:
                    // A double click's first press counted as a click first.
                    app.CountClick(false);
                    app.CountDoubleClick(false);
                    break;
                }
                // The tips run once the input has been handled.
                QCoreApplication::processEvents();
            }
        }
        QStringList expected;
        for (unsigned id : c.tips)
            expected << plat::appfw::loadString(id);
        // Compares the whole list, so a tip shown twice, out of order or in excess fails as well.
        EXPECT_EQ(world.boxTexts(), expected);
        EXPECT_EQ(app.clickCounters().tipsGiven, c.stage);
        app.exitInstance();
    }
}

TEST(ViewerFeedback, TheMailCarriesTheThreeVersionsAndAFailingLauncherShowsOne116)
{
    ViewerWorld world;
    Args args({QStringLiteral("--no-splash")});
    CDrifterApp app(args.argc, args.argv());
    app.setLibraryFolder(world.library());
    ASSERT_TRUE(app.initInstance());
    // Drops the message about the missing sample, so that the checks below see what the command
    // itself causes.
    world.presenter.boxes.clear();
    world.launcher.requests.clear();
    EXPECT_TRUE(app.mainWindow()->executeCommand(32774));
    ASSERT_EQ(world.launcher.requests.size(), 1u);
    EXPECT_EQ(world.launcher.requests[0].target,
              QStringLiteral("mailto:viewer-feedback@quillmap.example"
                             "?subject=Feedback%20on%20Quillmap%20Viewer%203.0.0.1"
                             "&body=Quillmap%20Viewer%20version%20%5B3.0.0.1%2C%202.1.0.35%2C%20"
                             "2.1.1.44%5D%0A%0AMy%20comments%3A"));
    EXPECT_TRUE(world.boxTexts().isEmpty()) << world.boxTexts().join(u'|').toStdString();

    world.launcher.requests.clear();
    // The launcher now reports failure. The command still counts as handled and returns true, and
    // the user learns of the failure from message 116.
    world.launcher.answer = plat::shell::kLaunchFailed;
    EXPECT_TRUE(app.mainWindow()->executeCommand(32774));
    EXPECT_EQ(world.boxTexts(), QStringList{plat::appfw::loadString(116)});
    app.exitInstance();
}

// ---- single instance, with the real program

// Waits, running this process's event loop, until `process` ends or `ms` pass.
bool waitForEnd(QProcess& process, int ms)
{
    // A process that has already ended sends no further finished signal, so the loop would sit out
    // the full time.
    if (process.state() == QProcess::NotRunning)
        return true;
    QEventLoop loop;
    // An event loop is run, and not a blocking wait, because the other viewer may be asking this
    // process about a file, and the answer has to come from here.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    // The loop ends by the signal or by the timer, so the state decides: false means that the time
    // ran out.
    return process.state() == QProcess::NotRunning;
}

// Whether `process` came up as a viewer showing `path`: it answers other viewers for it.
bool answersFor(QProcess& process, const QString& path)
{
    QElapsedTimer clock;
    clock.start();
    // Stops early if the process dies, so that a failed start does not cost the full 30 seconds.
    while (clock.elapsed() < 30000 && process.state() == QProcess::Running) {
        // The answer is the process id of the viewer that has the file. Comparing it with this
        // process's id keeps another viewer's answer from counting.
        if (plat::shell::askRunningInstances(QString::fromUtf8(qm::viewer::kInstanceClass), path) ==
            process.processId())
            return true;
        // Pauses 20 ms between questions while this process goes on handling its own events.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return false;
}

TEST(ViewerProcesses, AFileOpenHereBringsThisViewerForwardAndOtherFilesStartAViewer)
{
    ViewerWorld world;
    // A socket's path has room for about 100 bytes: the runtime folder gets a short name.
    QTemporaryDir runtime(QStringLiteral("/tmp/qmrt-XXXXXX"));
    ASSERT_TRUE(runtime.isValid());
    // The runtime folder holds the sockets by which viewers find each other, so this process and
    // those it starts must be given the same one.
    qmtest::EnvVar runtimeDir("XDG_RUNTIME_DIR", runtime.path().toStdString());
    // Keeps the entries that do not begin with XDG_RUNTIME_DIR=, so that the one added next is not
    // a second, conflicting entry.
    QStringList env = world.processEnvironment().filter(
        QRegularExpression(QStringLiteral("^(?!XDG_RUNTIME_DIR=)")));
    env << QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path();
    const QString program = QStringLiteral(QM_BINARY_DIR "/bin/quillmap-viewer");
    ASSERT_TRUE(QFileInfo::exists(program));

    // The other viewers load the modules as installed.
    QProcess regsvr;
    // Registers the modules under the same environment that the viewers get, so that they find the
    // registration.
    regsvr.setEnvironment(env);
    regsvr.start(QStringLiteral(QM_BINARY_DIR "/tools/qm-regsvr"),
                 {QStringLiteral(QM_TEST_CONTROL_MODULE), QStringLiteral(QM_TEST_ACCESS_MODULE)});
    ASSERT_TRUE(regsvr.waitForFinished());
    ASSERT_EQ(regsvr.exitCode(), 0) << regsvr.readAllStandardError().toStdString();

    const QString folder = world.file(QStringLiteral("trees"));
    QDir().mkpath(folder);
    // A.qmk and a.qmk must be two files. Where the file system ignores case, the second copy fails
    // and the test stops here.
    for (const char* name : {"A.qmk", "B.qmk", "a.qmk"})
        ASSERT_TRUE(QFile::copy(kSample, folder + QLatin1Char('/') + QString::fromUtf8(name)));

    // This process shows A, minimized.
    Args args({QStringLiteral("--no-splash"), folder + QStringLiteral("/A.qmk")});
    CDrifterApp app(args.argc, args.argv());
    app.setLibraryFolder(world.library());
    ASSERT_TRUE(app.initInstance());
    ASSERT_EQ(openPath(app), folder + QStringLiteral("/A.qmk"));
    // The listener answers the other viewers. Without it none of them could learn that A is open
    // here.
    ASSERT_NE(app.instanceListener(), nullptr);
    // A listener that takes questions and never answers stands first in line.
    QLocalServer silent;
    // A viewer that waited on this one for ever, or took its silence as the final answer, would
    // fail the two cases in which A is already open.
    ASSERT_TRUE(silent.listen(plat::shell::internal::socketFolder() +
                              QStringLiteral("/CorvaneDrifterClass-1")));

    struct Case {
        const char* name;
        QString argument; // relative to the trees' folder
        bool starts;
    };
    // Both spellings of A resolve to the same full path: ./../trees/A.qmk leaves the folder and
    // comes back. The last row shows that case counts when paths are compared.
    const Case cases[] = {
        {"A, named relatively", QStringLiteral("A.qmk"), false},
        {"A with a dot segment", QStringLiteral("./../trees/A.qmk"), false},
        {"B", QStringLiteral("B.qmk"), true},
        {"a differs from A in case", QStringLiteral("a.qmk"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Done afresh for each case, since a viewer that hands over its file restores this window.
        app.mainWindow()->showMinimized();
        QProcess viewer;
        viewer.setEnvironment(env);
        // The argument is relative, so it has to be resolved against the trees' folder.
        viewer.setWorkingDirectory(folder);
        viewer.start(program, {QStringLiteral("--no-splash"), c.argument});
        ASSERT_TRUE(viewer.waitForStarted());
        if (c.starts) {
            EXPECT_TRUE(answersFor(viewer, QDir::cleanPath(folder + QLatin1Char('/') + c.argument)))
                << "exit " << viewer.exitCode() << ": "
                << viewer.readAllStandardError().toStdString();
            // Opening another file must leave this viewer as it was.
            EXPECT_TRUE(app.mainWindow()->isMinimized());
            // A viewer that came up stays open, so it is killed and waited for before the next
            // case starts.
            viewer.kill();
            viewer.waitForFinished();
        } else {
            // This process must go on handling events here, or it could not answer the viewer that
            // is asking for A.
            ASSERT_TRUE(waitForEnd(viewer, 30000));
            EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
            // Handing the file to a running viewer is a success, not the exit code 1 of a failed
            // start.
            EXPECT_EQ(viewer.exitCode(), 0) << viewer.readAllStandardError().toStdString();
            // This viewer was restored and brought forward.
            EXPECT_FALSE(app.mainWindow()->isMinimized());
            EXPECT_TRUE(app.mainWindow()->isVisible());
        }
    }
    app.exitInstance();
}

} // namespace
