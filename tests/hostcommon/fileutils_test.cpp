// SPDX-License-Identifier: MIT
#include "hostcommon/fileutils.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/appfw/exceptions.h"
#include "tests/hostcommon/utilsfixture.h"

namespace {

using plat::appfw::FileException;
using plat::appfw::UserException;
using plat::shell::RecordingLauncher;
using qmtest::UtilsTest;

// False for a plain file as well as for a path that does not exist; a link to a folder counts as a
// folder.
bool isFolder(const QString& path)
{
    return QFileInfo(path).isDir();
}

TEST_F(UtilsTest, CreateFolderPathMakesEveryMissingFolder)
{
    // Just "a" is there beforehand, so the call has two levels left to make.
    ASSERT_TRUE(QDir().mkpath(scratchPath(QStringLiteral("a"))));
    // The "." is dropped and "x/.." cancels out in the text. The backslash is an ordinary
    // character here, so "b\c" is the name of one folder, not two levels.
    const QString full = qm::CreateFolderPath(scratchPath(QStringLiteral("a/./x/../b\\c/d")));
    // The result is the full path with a final "/", ready for a file name to be added.
    EXPECT_EQ(full, scratchPath(QStringLiteral("a/b\\c/d/")));
    EXPECT_TRUE(isFolder(scratchPath(QStringLiteral("a/b\\c/d"))));
    // The path is tidied before anything is made, so the "x" that cancels out never reaches the
    // disk.
    EXPECT_FALSE(QFileInfo::exists(scratchPath(QStringLiteral("a/x"))));
    // Again over folders that are all there: nothing to do, the same answer.
    EXPECT_EQ(qm::CreateFolderPath(full), full);
    EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(UtilsTest, CreateFolderPathRefusesTooLongPaths)
{
    // 260 characters or more, with or without a final "/" that is not counted.
    const QString base = scratchPath(QStringLiteral("long/"));
    // The filler takes up whatever the scratch folder's own path leaves free, so the total is
    // exactly the limit wherever the tests run.
    const QString at260 = base + QString(qm::kMaxPath - base.size(), u'n');
    const QString at259 = at260.chopped(1);
    // At the limit, at the limit with a final "/", and a longer path whose beginning is already
    // too long.
    for (const QString& path : {at260, at260 + u'/', at260 + QStringLiteral("/more")}) {
        SCOPED_TRACE(path.size());
        presenter.boxes.clear();
        // The user is told in a box first, and the exception then just ends the operation.
        EXPECT_THROW(qm::CreateFolderPath(path), UserException);
        EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("The path is too long.")});
    }
    // Not even the short parent was made: the length is checked before the first folder is
    // created.
    EXPECT_FALSE(QFileInfo::exists(base));
    EXPECT_EQ(qm::CreateFolderPath(at259), at259 + u'/');
    // With its "/" this string is 260 characters long and still passes, since the final slash is
    // not counted. The folder exists from the line above, so this also covers a repeat.
    EXPECT_EQ(qm::CreateFolderPath(at259 + u'/'), at259 + u'/');
}

TEST_F(UtilsTest, CreateFolderPathStopsAtAFileInTheWay)
{
    const QString file = scratchPath(QStringLiteral("plain"));
    qmtest::ScratchDir::write(file.toStdString(), "x");
    // The message names the file that blocks the way, not the deeper path that was asked for.
    EXPECT_THROW(qm::CreateFolderPath(file + QStringLiteral("/sub/deeper")), UserException);
    EXPECT_EQ(boxTexts(), QStringList{file + QStringLiteral(" exists and is not a directory.")});
    // A file as the last part is refused too; that the path exists is not enough.
    EXPECT_THROW(qm::CreateFolderPath(file), UserException);
}

TEST_F(UtilsTest, CreateFolderPathThrowsTheSystemError)
{
    // A link to itself cannot be looked at (ELOOP), whoever runs the test.
    const QString loop = scratchPath(QStringLiteral("loop"));
    // The target is relative to the link's own folder, so "loop" leads back to itself. A
    // permission error would not do for this test, as root is not stopped by one.
    ASSERT_EQ(::symlink("loop", QFile::encodeName(loop).constData()), 0);
    // Caught by hand rather than with EXPECT_THROW, because the fields of the exception are
    // checked.
    try {
        qm::CreateFolderPath(loop + QStringLiteral("/sub"));
        ADD_FAILURE() << "no exception";
    } catch (const FileException& e) {
        // The exception carries two numbers for the same failure, its own system code and the
        // errno, and they need not be equal.
        EXPECT_EQ(e.systemCode(), 31u);
        EXPECT_EQ(e.errnoValue(), ELOOP);
        // The part that failed is reported, without the "/sub" that was never reached.
        EXPECT_EQ(e.path(), loop.toStdString());
    }
    // System errors travel in the exception alone, unlike the two refusals above, which show a box
    // before they throw.
    EXPECT_TRUE(presenter.boxes.empty());
}

TEST(FolderWalk, NetworkPathsStartAfterTheServer)
{
    // Full paths here begin with one "/", so only a name given as "\\server\..." could reach the
    // rule; it is kept with its answers.
    EXPECT_EQ(qm::internal::folderWalkStart(QStringLiteral("/srv/share/")), 0);
    // Index 6 is the backslash after the server name: two backslashes, then the four letters of
    // "host" at 2 to 5.
    EXPECT_EQ(qm::internal::folderWalkStart(QStringLiteral("\\\\host\\share/a/")), 6);
    // No backslash follows the server name, so there is no place to start and the answer is -1.
    EXPECT_EQ(qm::internal::folderWalkStart(QStringLiteral("\\\\host/")), -1);
}

TEST(MakeFullPath, Forms)
{
    // Relative names are resolved against the current folder. If that is "/", the expected prefix
    // is emptied, or the row would ask for "//rel/x.txt".
    const QString cwd = QDir::currentPath();
    struct Row {
        const char* in;
        QString out;
    } rows[] = {
        {"/a/./b/../c", QStringLiteral("/a/c")},
        {"/a//b/", QStringLiteral("/a/b/")},
        {"//server/share", QStringLiteral("/server/share")},
        {"/..", QStringLiteral("/")},
        {"/a/b/..", QStringLiteral("/a")},
        {"/a\\b", QStringLiteral("/a\\b")},
        {"rel/x.txt", (cwd == u"/" ? QString() : cwd) + QStringLiteral("/rel/x.txt")},
    };
    // A final "/" is kept if it was given, doubled slashes become one even at the front, ".." at
    // the root stays at the root, and a backslash is left alone.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.in);
        QString path = QString::fromUtf8(row.in);
        EXPECT_TRUE(qm::MakeFullPath(path));
        EXPECT_EQ(path, row.out);
    }
    // Empty, or 260 characters and more: false, the path unchanged.
    for (const QString& bad : {QString(), u'/' + QString(qm::kMaxPath - 1, u'x')}) {
        QString path = bad;
        // Cleared first, so that a value found afterwards must come from the failed call.
        qm::setLastError(0);
        EXPECT_FALSE(qm::MakeFullPath(path));
        EXPECT_EQ(path, bad);
        EXPECT_NE(qm::lastError(), 0u);
    }
    // A slash and 258 letters make 259, the longest path accepted.
    QString longest = u'/' + QString(qm::kMaxPath - 2, u'x');
    EXPECT_TRUE(qm::MakeFullPath(longest));
}

TEST(PathHelpers, Tables)
{
    EXPECT_EQ(qm::JoinPath(QStringLiteral("/a"), QStringLiteral("b.txt")), u"/a/b.txt");
    EXPECT_EQ(qm::JoinPath(QStringLiteral("/a/"), QStringLiteral("b.txt")), u"/a/b.txt");
    // Only "/" counts as a separator, so one is added even after a backslash.
    EXPECT_EQ(qm::JoinPath(QStringLiteral("/a\\"), QStringLiteral("b.txt")), u"/a\\/b.txt");

    struct NamePart {
        const char* path;
        const char* name;
    } names[] = {{"/a/b.txt", "b.txt"}, {"b.txt", "b.txt"}, {"/a/", ""}, {"a\\b.txt", "a\\b.txt"}};
    // A path that ends in "/" has an empty name, and one without any "/" is all name.
    for (const NamePart& row : names)
        EXPECT_EQ(qm::GetFileNamePart(QString::fromUtf8(row.path)), QString::fromUtf8(row.name))
            << row.path;

    struct Trim {
        const char* in;
        const char* out;
    } trims[] = {
        {" \t\n x y \n\t ", "x y"}, {"\r x \r", "\r x \r"}, {" \t\n", ""}, {"", ""}, {"x", "x"}};
    // Spaces, tabs and newlines go from both ends. A carriage return does not, and it also shields
    // the blank behind it; blanks inside the text stay.
    for (const Trim& row : trims) {
        QString text = QString::fromUtf8(row.in);
        qm::TrimBlanks(text);
        EXPECT_EQ(text, QString::fromUtf8(row.out)) << row.in;
    }

    struct Append {
        const char* in;
        const char* out;
    } appends[] = {{"", ""}, {"/a", "/a/"}, {"/a/", "/a/"}};
    // An empty text stays empty: adding "/" to it would turn "no folder" into the root.
    for (const Append& row : appends) {
        QString text = QString::fromUtf8(row.in);
        qm::AppendCharIfMissing(text, u'/');
        EXPECT_EQ(text, QString::fromUtf8(row.out)) << row.in;
    }
}

TEST(ResourceSuffixes, Tables)
{
    struct Ends {
        const char* text;
        bool ends;
    } ends[] = {{"page.html", true},
                {"PAGE.HTML", true},
                {".html", true},
                {"html", false},
                {"page.htm", false}};
    // The comparison ignores case and needs the dot; a text that is nothing but the suffix still
    // ends with it.
    for (const Ends& row : ends)
        EXPECT_EQ(qm::EndsWithResourceString(QString::fromUtf8(row.text), qmtest::kIdsHtmlSuffix),
                  row.ends)
            << row.text;

    struct Strip {
        const char* in;
        bool keepFirst;
        const char* out;
    } strips[] = {
        {"page.html", false, "page"},      {"page.html", true, "page."},
        {".html", false, ".html"},         // equal to the suffix: unchanged
        {"page.HTML", false, "page.HTML"}, // case counts
        {"page.htm", false, "page.htm"},
    };
    // Unlike the test for the ending, stripping minds the case. `keepFirst` leaves the first
    // character of the suffix in place, so "page.html" becomes "page.".
    for (const Strip& row : strips) {
        QString text = QString::fromUtf8(row.in);
        qm::StripSuffix(text, qmtest::kIdsHtmlSuffix, row.keepFirst);
        EXPECT_EQ(text, QString::fromUtf8(row.out)) << row.in << " " << row.keepFirst;
    }

    QString text = QStringLiteral("index");
    qm::AppendResourceString(text, qmtest::kIdsHtmlSuffix);
    EXPECT_EQ(text, u"index.html");
}

TEST_F(UtilsTest, MakeTempFileNameMakesUniqueEmptyFiles)
{
    // The folder has to be there already; the function does not make it, as the next test shows.
    ASSERT_TRUE(QDir().mkpath(scratchPath(QStringLiteral("x"))));
    // Just the folder part of the path is used. "tree.qmk" leaves no mark on the name, which
    // begins with "qmt" and ends in ".tmp".
    const QString first = qm::MakeTempFileName(scratchPath(QStringLiteral("x/tree.qmk")));
    const QString second = qm::MakeTempFileName(scratchPath(QStringLiteral("x/")));
    for (const QString& name : {first, second}) {
        const QFileInfo info(name);
        EXPECT_EQ(info.absolutePath(), scratchPath(QStringLiteral("x")));
        EXPECT_TRUE(info.fileName().startsWith(u"qmt")) << name.toStdString();
        EXPECT_TRUE(info.fileName().endsWith(u".tmp")) << name.toStdString();
        // The file is created, not just named, which keeps the name taken until the caller writes
        // to it.
        EXPECT_TRUE(info.isFile());
        EXPECT_EQ(info.size(), 0);
    }
    EXPECT_NE(first, second);

    // Without a path: the temporary folder.
    qmtest::EnvVar tmp("TMPDIR", QFile::encodeName(scratchPath()).toStdString());
    EXPECT_EQ(QFileInfo(qm::MakeTempFileName()).absolutePath(), scratchPath());
}

TEST_F(UtilsTest, MakeTempFileNameReportsTheSystemError)
{
    EXPECT_THROW(qm::MakeTempFileName(scratchPath(QStringLiteral("missing/x"))), UserException);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("No such file or directory")});
    // The error code is still there for the caller after the box and the exception.
    EXPECT_EQ(qm::lastError(), 2u);
}

TEST_F(UtilsTest, GetFileSizeByName)
{
    const QString file = scratchPath(QStringLiteral("five"));
    qmtest::ScratchDir::write(file.toStdString(), "12345");
    EXPECT_EQ(qm::GetFileSizeByName(file), 5u);
    // A missing file, a folder and an empty name all give 0, so the caller cannot tell them from
    // an empty file.
    EXPECT_EQ(qm::GetFileSizeByName(scratchPath(QStringLiteral("none"))), 0u);
    EXPECT_EQ(qm::GetFileSizeByName(scratchPath()), 0u);
    EXPECT_EQ(qm::GetFileSizeByName(QString()), 0u);

    // Only the low 32 bits of a size past 4 GiB (a sparse file takes no room).
    const QString big = scratchPath(QStringLiteral("big"));
    const int fd = ::open(QFile::encodeName(big).constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // The size is 4294967296 + 3, of which the low 32 bits are 3. Some file systems refuse a file
    // this large; the check is then left out rather than failed.
    const bool grown = ::ftruncate(fd, (off_t(1) << 32) + 3) == 0;
    ::close(fd);
    if (grown) {
        EXPECT_EQ(qm::GetFileSizeByName(big), 3u);
    }
}

TEST_F(UtilsTest, ReportLastErrorTexts)
{
    struct Row {
        std::uint32_t code;
        std::uint32_t last;
        const char* text; // null: no box
    } rows[] = {
        {2, 0, "No such file or directory"}, {5, 0, "Permission denied"},
        {0, 112, "No space left on device"}, // the thread's last error
        {1234, 0, "Unknown error (1234)."},  {0, 0, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        presenter.boxes.clear();
        // Set for every row, or an error left by the row before could supply the text of a row
        // whose code is 0.
        qm::setLastError(row.last);
        // A code other than 0 is used as it is; 0 falls back on the thread's last error, and if
        // that is 0 too nothing is shown. The false means no exception.
        qm::ReportLastError(row.code, false);
        if (row.text)
            EXPECT_EQ(boxTexts(), QStringList{QString::fromUtf8(row.text)});
        else
            EXPECT_TRUE(presenter.boxes.empty());
    }
    qm::setLastError(0);
    // With no error to report, asking for an exception does not produce one.
    EXPECT_NO_THROW(qm::ReportLastError(0, true));
    EXPECT_THROW(qm::ReportLastError(3, true), UserException);
    // The box comes before the exception, so the text is there although the call threw.
    EXPECT_EQ(boxTexts().last(), u"Not a directory");
}

TEST_F(UtilsTest, OpenFileWith)
{
    const QString folder = QStringLiteral("/data/logs/");
    const QString name = QStringLiteral("import.txt");
    // Without a program the joined path goes to the desktop as a file to open.
    EXPECT_TRUE(qm::OpenFileWith(QString(), folder, name, qmtest::kIdsCannotView));
    EXPECT_TRUE(
        qm::OpenFileWith(QStringLiteral("/usr/bin/editor"), folder, name, qmtest::kIdsCannotView));
    ASSERT_EQ(launcher.requests.size(), 2u);
    EXPECT_EQ(launcher.requests[0].kind, RecordingLauncher::Request::Kind::File);
    EXPECT_EQ(launcher.requests[0].target, u"/data/logs/import.txt");
    EXPECT_EQ(launcher.requests[1].kind, RecordingLauncher::Request::Kind::Start);
    EXPECT_EQ(launcher.requests[1].target, u"/usr/bin/editor");
    // With a program the file is its single argument, in full, and the folder is passed along
    // separately.
    EXPECT_EQ(launcher.requests[1].arguments, QStringList{QStringLiteral("/data/logs/import.txt")});
    EXPECT_EQ(launcher.requests[1].folder, folder);
    EXPECT_TRUE(presenter.boxes.empty());

    // Failures of either kind show the caller's message.
    launcher.answer = plat::shell::kLaunchFailed;
    // Each kind of request has its own answer: `answer` for files opened by the desktop,
    // `startAnswer` for programs started.
    launcher.startAnswer = false;
    EXPECT_FALSE(qm::OpenFileWith(QString(), folder, name, qmtest::kIdsCannotView));
    EXPECT_FALSE(qm::OpenFileWith(QStringLiteral("editor"), folder, name, qmtest::kIdsCannotView));
    // One box for each failed call, with the same text whichever way was tried.
    EXPECT_EQ(boxTexts(), QStringList(2, QStringLiteral("Cannot view the log file.")));
}

TEST_F(UtilsTest, BrowseForFolder)
{
    QString path = QStringLiteral("/start");
    // One answer for each call in turn: a choice, a cancelled dialog, and a dialog that returns an
    // empty path.
    presenter.fileAnswers = {QStringLiteral("/chosen"), std::nullopt, QString()};
    EXPECT_TRUE(qm::BrowseForFolder(path, nullptr, QStringLiteral("Where?")));
    EXPECT_EQ(path, u"/chosen");
    EXPECT_FALSE(qm::BrowseForFolder(path, nullptr, QStringLiteral("Where?"))); // cancelled
    EXPECT_FALSE(qm::BrowseForFolder(path, nullptr, QStringLiteral("Where?"))); // no path
    // Neither failed call touched the path, so the earlier choice survives.
    EXPECT_EQ(path, u"/chosen");
    ASSERT_EQ(presenter.fileRequests.size(), 3u);
    EXPECT_EQ(presenter.fileRequests[0].title, u"Where?");
    // The dialog starts from the value that `path` has on entry, before the choice replaces it.
    EXPECT_EQ(presenter.fileRequests[0].initialPath, u"/start");
}

TEST_F(UtilsTest, BrowseForFile)
{
    const QString file = scratchPath(QStringLiteral("colors.pal"));
    qmtest::ScratchDir::write(file.toStdString(), "x");
    // There is one answer for three dialogs. The first takes it, and the other two end without a
    // choice.
    presenter.fileAnswers = {QStringLiteral("/picked.pal")};
    // The dialog starts at a file, but not at a folder or at nothing.
    for (const QString& start : {file, scratchPath(), scratchPath(QStringLiteral("none"))}) {
        QString path = start;
        const bool chosen = qm::BrowseForFile(path, qmtest::kIdsOpenTitle, qmtest::kIdsOpenFilter);
        EXPECT_EQ(chosen, start == file);
        // Without a choice the caller's path stays as it was, even where the dialog did not use it
        // as its start.
        EXPECT_EQ(path, chosen ? QStringLiteral("/picked.pal") : start);
    }
    ASSERT_EQ(presenter.fileRequests.size(), 3u);
    const plat::appfw::FileDialogRequest& r = presenter.fileRequests[0];
    EXPECT_EQ(r.mode, plat::appfw::FileDialogRequest::Mode::Open);
    EXPECT_EQ(r.title, u"Choose a Palette");
    // The filter reaches the dialog in Qt's form, with ";;" between the entries.
    EXPECT_EQ(r.filter, u"Palettes (*.pal *.txt);;All Files (*)");
    EXPECT_TRUE(r.fileMustExist);
    EXPECT_TRUE(r.pathMustExist);
    EXPECT_EQ(r.initialPath, file);
    // A folder or a missing file is not passed on as a start, but the dialog is still shown, as
    // the three requests prove.
    EXPECT_EQ(presenter.fileRequests[1].initialPath, QString());
    EXPECT_EQ(presenter.fileRequests[2].initialPath, QString());
}

} // namespace
