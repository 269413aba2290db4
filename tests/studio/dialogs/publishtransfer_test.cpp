// SPDX-License-Identifier: MIT
#include "studio/dialogs/publishtransfer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "platform/appfw/exceptions.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "studio/res/resources.h"
#include "studio/dialogs/progressdlg.h"
#include "tests/platform/scratch.h"
#include "tests/studio/dialogs/publishftpserver.h"

// Runs folder and FTP publishes against real destinations, a scratch folder and a local FTP
// server, and checks the message boxes, the exception and the files left behind. A test queues
// directories and files on a transfer, calls Run() and compares the destination with a snapshot or
// an expected file map. A page queued for deletion goes with its transfer, so tests that run
// several transfers call SetUp() again between them. The fixture's presenter records the boxes and
// supplies the answers. Tests that upload share one server per program and fetch it through
// server(), which empties it first; they are skipped when it did not start.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using plat::appfw::FileException;
using plat::appfw::IDNO;
using plat::appfw::IDYES;
using plat::appfw::UserException;
using qm::studio::FolderTransfer;
using qm::studio::FtpTransfer;
using qm::studio::PublishTransfer;
using qmtest::FtpServer;
using qmtest::q;
using qmtest::ScratchDir;

// Gives the same bytes for the same size and seed, because the generator's sequence is fixed by
// the C++ standard. The table relies on this: it builds the expected b.bin by a second call
// instead of keeping the first result.
std::string bytesOf(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out)
        c = static_cast<char>(random());
    return out;
}

// A port nothing listens on.
unsigned short refusedPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so sin_port is 0 and bind() lets the system choose a free port; getsockname() then
    // reads the choice back. The socket closes without ever listening, so a later connection is
    // refused unless another process takes the port in between.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// The members are public because the table's lambdas reach them through a PublishTransferTest
// reference. Their code sits in a class derived from this one, where protected members of a plain
// base reference are out of reach.
class PublishTransferTest : public testing::Test {
public:
    static void SetUpTestSuite()
    {
        // The resource table belongs to the whole program and another suite may have filled it
        // already, so it is loaded only when the progress dialog's template is absent. A running
        // transfer shows that dialog.
        if (!plat::appfw::programResources().dialog(qm::studio::CProgressDlg::kTemplateId))
            qm::studio::loadStudioResources(plat::appfw::programResources());
    }

    // Also called by hand in the middle of a test to bring back a deleted source or page. It
    // tolerates folders that exist and removes nothing, so extra files a test put in the sources
    // survive the call.
    void SetUp() override
    {
        sources = scratch.path() / "sources";
        pages = scratch.path() / "pages";
        fs::create_directories(sources);
        fs::create_directories(pages);
        ScratchDir::write(sources / "a.txt", "alpha");
        ScratchDir::write(sources / "b.bin", bytesOf(70 * 1024, 1)); // more than one copy step
        ScratchDir::write(pages / "page.html", "<p>page</p>");
    }

    // Queues what a publish queues: its directory, two files and a temporary page.
    void queueStandard(PublishTransfer& t, const QString& directory)
    {
        t.AddDirectory(directory);
        QString folder = directory;
        // Adds the separator only when it is absent: "www" gives "www/a.txt". An empty directory
        // gives "/a.txt", a path from the destination's root, while AddDirectory() above still
        // receives the empty string.
        if (!folder.endsWith(t.separator()))
            folder += t.separator();
        t.AddFile(q(sources / "a.txt"), folder + QStringLiteral("a.txt"), false);
        t.AddFile(q(sources / "b.bin"), folder + QStringLiteral("b.bin"), false);
        // Queued third and flagged for deletion. Tests depend on this position (files()[2]) and on
        // the order of the uploads.
        t.AddFile(q(pages / "page.html"), folder + QStringLiteral("page.html"), true);
    }

    FtpServer& server()
    {
        FtpServer& s = qmtest::ftpServer();
        // A server that failed to start may have no root folder, and reset() would throw while
        // listing it. It is returned as it is, so the caller must test ok() before use. On a
        // running server each call wipes what earlier rows published.
        if (s.ok())
            s.reset();
        return s;
    }

    ScratchDir scratch;
    fs::path sources;
    fs::path pages;
    plat::appfw::RecordingPresenter presenter;
    // Declared after the presenter it points to, so it is destroyed first and the override never
    // outlives its target.
    plat::appfw::PresenterOverride presenterUse{&presenter};
};

// Targets that exist before a publish.
void writeOldTargets(const fs::path& folder)
{
    // Leaves out b.bin on purpose of coverage: a successful publish then has to replace two files
    // and create one, and a failed one that left b.bin behind would show up as an extra file.
    fs::create_directories(folder);
    ScratchDir::write(folder / "a.txt", "old contents");
    ScratchDir::write(folder / "page.html", "old contents");
}

// What a run ended with: the boxes shown and the exception that came out of it.
struct Outcome {
    std::vector<QString> boxes;
    std::string thrown; // "", "user" or "file <code> <path>"
};

// Turns the end of a run into comparable text, such as "file 2 /some/path/b.bin" for a missing
// source. Other exception types pass through and fail the test. An empty `thrown` means that Run()
// returned normally, which includes a cancelled run.
Outcome runTransfer(PublishTransfer& transfer, plat::appfw::RecordingPresenter& presenter)
{
    Outcome out;
    try {
        transfer.Run();
    } catch (const UserException&) {
        out.thrown = "user";
    } catch (const FileException& e) {
        out.thrown = "file " + std::to_string(e.systemCode()) + " " + e.path();
    }
    // Takes every box the presenter holds, not just those of this run, so a caller that runs
    // several transfers has to clear the presenter's list before each.
    for (const auto& box : presenter.boxes)
        out.boxes.push_back(box.text);
    return out;
}

TEST_F(PublishTransferTest, WorkAndQueue)
{
    FolderTransfer t;
    EXPECT_EQ(t.separator(), QLatin1Char('/'));
    queueStandard(t, QStringLiteral("out"));
    // AddFile() returns the source's size, 5 for "alpha". A missing source and a folder both give
    // 0.
    EXPECT_EQ(t.AddFile(q(sources / "a.txt"), QStringLiteral("out/again"), false), 5u);
    EXPECT_EQ(t.AddFile(q(sources / "missing"), QStringLiteral("out/missing"), false), 0u);
    EXPECT_EQ(t.AddFile(q(sources), QStringLiteral("out/folder"), false), 0u);
    // The byte counts are "alpha", b.bin, the page and the second "alpha"; with the 200 they make
    // 71901. The two sources that returned 0 add nothing.
    EXPECT_EQ(t.work(), 200 + 5 + 70 * 1024 + 11 + 5);
    ASSERT_EQ(t.directories().size(), 1u);
    // Three standard files and three more: a source that returned 0 is queued all the same, so its
    // absence is reported by the run and not by the queue.
    ASSERT_EQ(t.files().size(), 6u);
    EXPECT_EQ(t.files()[2].target, QStringLiteral("out/page.html"));
    EXPECT_TRUE(t.files()[2].deleteAfter);
}

TEST_F(PublishTransferTest, AddFolderQueuesInByteOrder)
{
    const fs::path tree = scratch.path() / "tree";
    fs::create_directories(tree / "Sub" / "deeper");
    for (const char* name : {"b.txt", "B.txt", "a.txt", ".hidden", "Sub/z", "Sub/deeper/x"})
        ScratchDir::write(tree / name, name);
    // Following this link would walk the same tree again without end; the exact lists below would
    // also show any repeated entry.
    fs::create_directory_symlink(tree, tree / "Sub" / "loop"); // leads back: left out

    // Run() is never called here, so the host name is not looked up and no server is needed.
    FtpTransfer t(QStringLiteral("h"), {}, {}, 21);
    t.AddFolder(q(tree), QStringLiteral("www"));
    std::vector<std::string> dirs, files;
    for (const QString& d : t.directories())
        dirs.push_back(d.toStdString());
    // The suffix makes a deletion flag visible in the comparison. None is expected: files taken
    // from a folder must stay after the publish.
    for (const auto& f : t.files())
        files.push_back(f.target.toStdString() + (f.deleteAfter ? " delete" : ""));
    // Parents come before their children, since a server cannot make "www/Sub/deeper/" before
    // "www/Sub/" exists.
    EXPECT_EQ(dirs, (std::vector<std::string>{"www/", "www/Sub/", "www/Sub/deeper/"}));
    // Byte order puts "." before capitals and capitals before small letters, so B.txt and Sub come
    // ahead of a.txt, unlike in a dictionary order.
    EXPECT_EQ(files, (std::vector<std::string>{"www/.hidden", "www/B.txt", "www/Sub/deeper/x",
                                               "www/Sub/z", "www/a.txt", "www/b.txt"}));
    // Checks that the source still belongs to its target after the ordering.
    EXPECT_EQ(t.files()[1].source, q(tree / "B.txt"));
}

// A transfer that goes without running deletes its temporary pages.
TEST_F(PublishTransferTest, UnsentTemporaryPagesGoWithTheTransfer)
{
    {
        // Ends with the inner block, so the checks after it see the work of the destructor alone.
        FolderTransfer t;
        queueStandard(t, q(scratch.path() / "out"));
    }
    EXPECT_FALSE(fs::exists(pages / "page.html"));
    EXPECT_TRUE(fs::exists(sources / "a.txt"));
}

// One table for both destinations: what the user is told and what the destination holds after.
TEST_F(PublishTransferTest, TransferTable)
{
    enum class Kind { Folder, Ftp };
    enum class After { Unchanged, Published };
    // The defaults describe a publish that succeeds without questions, so a row names only what
    // differs. Designated initializers must follow the order of these members; moving a member
    // breaks the rows that set it.
    struct Row {
        const char* name;
        Kind kind;
        std::string user = "writer";
        std::string directory = "www";
        // Runs after the destination is emptied but before files are queued and the snapshot is
        // taken, so what it writes counts as the state before the publish.
        std::function<void(PublishTransferTest&, const fs::path& destination)> prepare = {};
        std::vector<int> answers = {};
        // The boxes expected; a "*" at either end of one matches anything there.
        std::vector<std::string> boxes = {};
        std::string thrown = {};
        After after = After::Published;
        // This is also the folder that `prepare` receives, so a row with old targets needs it even
        // when nothing gets published.
        std::string publishedUnder = "pub/www"; // FTP: where the files land in the server's root
        std::string password = "secret";
        // Unset means the running server's own port.
        std::optional<unsigned short> port = {};
        std::string host = "127.0.0.1";
    };
    auto oldTargets = [](PublishTransferTest&, const fs::path& d) { writeOldTargets(d); };

    const std::string question = "Some files already exist in this folder. Would you like to "
                                 "overwrite the existing files?";
    // In the form of Outcome::thrown; 2 is ENOENT, the system's code for a file that does not
    // exist.
    const std::string missing = "file 2 " + (sources / "b.bin").string();
    // b.bin is already gone when it is queued, so it counts as 0 bytes and the failure comes from
    // the run.
    auto removeB = [](PublishTransferTest& t, const fs::path&) { fs::remove(t.sources / "b.bin"); };
    const std::vector<Row> rows = {
        {.name = "folder: made and filled", .kind = Kind::Folder},
        {.name = "folder: existing targets, Yes overwrites all",
         .kind = Kind::Folder,
         .prepare = oldTargets,
         .answers = {IDYES},
         .boxes = {question}},
        {.name = "folder: existing targets, No changes nothing",
         .kind = Kind::Folder,
         .prepare = oldTargets,
         .answers = {IDNO},
         .boxes = {question},
         .after = After::Unchanged},
        {.name = "folder: a file in the folder's way",
         .kind = Kind::Folder,
         .prepare =
             [](PublishTransferTest&, const fs::path& d) {
                 // Makes only the parent, which leaves the folder's own name free for a plain
                 // file.
                 fs::create_directories(d.parent_path());
                 ScratchDir::write(d, "a file");
             },
         .boxes = {"* exists and is not a directory."},
         .thrown = "user",
         .after = After::Unchanged},
        {.name = "folder: a missing source names it",
         .kind = Kind::Folder,
         .prepare = [](PublishTransferTest& t,
                       const fs::path& d) { writeOldTargets(d), fs::remove(t.sources / "b.bin"); },
         .answers = {IDYES},
         .boxes = {question},
         .thrown = missing,
         .after = After::Unchanged},
        {.name = "ftp: order and bytes in one connection", .kind = Kind::Ftp},
        {.name = "ftp: an existing directory (550) goes on, targets replaced unasked",
         .kind = Kind::Ftp,
         .prepare = oldTargets},
        {.name = "ftp: an empty directory is made as \".\" and publishes to the root",
         .kind = Kind::Ftp,
         .directory = "",
         .publishedUnder = ""},
        {.name = "ftp: login refused",
         .kind = Kind::Ftp,
         .prepare = oldTargets,
         .boxes = {"530 Authentication failed."},
         .thrown = "user",
         .after = After::Unchanged,
         .password = "wrong"},
        {.name = "ftp: no user logs in as anonymous, which the server refuses",
         .kind = Kind::Ftp,
         .user = "",
         .prepare = oldTargets,
         .boxes = {"530 Anonymous access not allowed."},
         .thrown = "user",
         .after = After::Unchanged},
        {.name = "ftp: a read-only user",
         .kind = Kind::Ftp,
         .user = "reader",
         .prepare = oldTargets,
         .boxes = {"550 Not enough privileges."},
         .thrown = "user",
         .after = After::Unchanged,
         .publishedUnder = "www"},
        {.name = "ftp: the store fills the disk mid-file",
         .kind = Kind::Ftp,
         .user = "full",
         .prepare = oldTargets,
         .boxes = {"426 No space left on device; transfer aborted."},
         .thrown = "user",
         .after = After::Unchanged,
         .publishedUnder = "www"},
        {.name = "ftp: two missing levels",
         .kind = Kind::Ftp,
         .directory = "x/y",
         .boxes = {"550 No such file or directory."},
         .thrown = "user",
         .after = After::Unchanged,
         .publishedUnder = "pub/x/y"},
        {.name = "ftp: a refused port",
         .kind = Kind::Ftp,
         .boxes = {"Failed to connect to 127.0.0.1 port *"},
         .thrown = "user",
         .after = After::Unchanged,
         .port = refusedPort()},
        {.name = "ftp: a host no address has",
         .kind = Kind::Ftp,
         .boxes = {"URL using bad/illegal format or missing URL"},
         .thrown = "user",
         .after = After::Unchanged,
         .host = "bad host"},
        {.name = "ftp: no host",
         .kind = Kind::Ftp,
         .boxes = {"The server must be specified."},
         .thrown = "user",
         .after = After::Unchanged,
         .host = ""},
        {.name = "ftp: a missing source names it",
         .kind = Kind::Ftp,
         .prepare = removeB,
         .thrown = missing,
         .after = After::Unchanged},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        presenter.boxes.clear();
        presenter.boxAnswers = row.answers;
        // The previous row's transfer deleted the page, and its `prepare` may have removed b.bin.
        SetUp(); // fresh sources and page
        std::unique_ptr<PublishTransfer> transfer;
        fs::path destinationRoot;
        fs::path destination;
        QString directory;
        if (row.kind == Kind::Folder) {
            destinationRoot = scratch.path() / "site";
            // Files from the row before would otherwise count as existing targets and bring up the
            // overwrite question.
            fs::remove_all(destinationRoot);
            destination = destinationRoot / row.directory;
            directory = q(destination);
            transfer = std::make_unique<FolderTransfer>();
        } else {
            FtpServer& ftp = server();
            // Leaves the whole test, not just this row. The folder rows stand first in the table,
            // so they have run by then.
            if (!ftp.ok())
                GTEST_SKIP() << ftp.error();
            destinationRoot = ftp.root();
            destination = destinationRoot / row.publishedUnder;
            directory = QString::fromStdString(row.directory);
            transfer = std::make_unique<FtpTransfer>(
                QString::fromStdString(row.host), QString::fromStdString(row.user),
                QString::fromStdString(row.password), row.port.value_or(ftp.port()));
        }
        if (row.prepare)
            row.prepare(*this, destination);
        queueStandard(*transfer, directory);
        // Taken after `prepare` and before the run. It holds regular files only, so a directory
        // that a failed publish made and left empty does not count as a change.
        const auto before = qmtest::filesUnder(destinationRoot);

        const Outcome outcome = runTransfer(*transfer, presenter);
        // Has to be read before the transfer is destroyed below. The cast holds because FTP rows
        // create an FtpTransfer.
        const long connections =
            row.kind == Kind::Ftp ? static_cast<FtpTransfer&>(*transfer).connectionCount() : 0;
        // Destroyed before the checks because a run that stopped early may leave the temporary
        // page to the destructor.
        transfer.reset();

        EXPECT_EQ(outcome.thrown, row.thrown);
        // An assertion that stops the test, since the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(outcome.boxes.size(), row.boxes.size());
        for (std::size_t i = 0; i < row.boxes.size(); ++i) {
            const std::string& want = row.boxes[i];
            const std::string got = outcome.boxes[i].toStdString();
            // A leading star compares the end of the text, where a scratch path comes first; a
            // trailing one compares the start, where the port number and the system's wording
            // follow.
            if (!want.empty() && want.front() == '*')
                EXPECT_TRUE(got.ends_with(want.substr(1))) << got;
            else if (!want.empty() && want.back() == '*')
                EXPECT_TRUE(got.starts_with(want.substr(0, want.size() - 1))) << got;
            else
                EXPECT_EQ(got, want);
        }
        // The temporary page is gone whatever happened.
        EXPECT_FALSE(fs::exists(pages / "page.html"));
        const auto after = qmtest::filesUnder(destinationRoot);
        if (row.after == After::Unchanged) {
            EXPECT_EQ(after, before);
        } else {
            // Starts from the snapshot, so files that were not published must survive, and a
            // leftover ".part" file would be an extra entry.
            auto expected = before;
            const std::string prefix = fs::relative(destination, destinationRoot).string() + "/";
            // When the destination is the root itself the relative path is ".", and the prefix
            // "./" must go because filesUnder() names such files plainly, as "a.txt". For
            // "pub/www" the prefix stays "pub/www/".
            const std::string p = prefix == "./" ? "" : prefix;
            expected[p + "a.txt"] = "alpha";
            expected[p + "b.bin"] = bytesOf(70 * 1024, 1);
            expected[p + "page.html"] = "<p>page</p>";
            EXPECT_EQ(after, expected);
            if (row.kind == Kind::Folder) {
                EXPECT_TRUE(fs::is_directory(destination));
            }
        }
        if (row.kind == Kind::Ftp && row.after == After::Published) {
            EXPECT_EQ(connections, 1);
        }
    }
}

// What the FTP server is told for a publish: one login, the directory, every file to its
// temporary name, then the renames.
TEST_F(PublishTransferTest, FtpCommandsInOrder)
{
    FtpServer& ftp = server();
    if (!ftp.ok())
        GTEST_SKIP() << ftp.error();
    FtpTransfer t(QStringLiteral("127.0.0.1"), QStringLiteral("writer"), QStringLiteral("secret"),
                  ftp.port());
    queueStandard(t, QStringLiteral("www"));
    // A name of blanks only is expected to be sent as "MKD .", like an empty one.
    t.AddDirectory(QStringLiteral(" \t"));
    // The leading slash makes the path start at the server's root, while "www" is taken from the
    // login's folder, "pub". That is why the last check reads top.txt directly under root().
    t.AddFile(q(sources / "a.txt"), QStringLiteral("/top.txt"), false);
    t.Run();
    EXPECT_TRUE(presenter.boxes.empty());
    std::vector<std::string> sent;
    // Keeps only the commands whose order matters; "RN" covers both halves of a rename. DELE is
    // kept so that an unexpected deletion would break the comparison.
    for (const std::string& c : ftp.commands())
        if (c.rfind("USER", 0) == 0 || c.rfind("MKD", 0) == 0 || c.rfind("STOR", 0) == 0 ||
            c.rfind("RN", 0) == 0 || c.rfind("DELE", 0) == 0)
            sent.push_back(c);
    // Every upload precedes the first rename, so a failure during the uploads leaves the old
    // targets in place.
    EXPECT_EQ(sent, (std::vector<std::string>{
                        "USER writer",
                        "MKD www",
                        "MKD .",
                        "STOR www/a.txt.part",
                        "STOR www/b.bin.part",
                        "STOR www/page.html.part",
                        "STOR /top.txt.part",
                        "RNFR www/a.txt.part",
                        "RNTO www/a.txt",
                        "RNFR www/b.bin.part",
                        "RNTO www/b.bin",
                        "RNFR www/page.html.part",
                        "RNTO www/page.html",
                        "RNFR /top.txt.part",
                        "RNTO /top.txt",
                    }));
    EXPECT_EQ(ftp.logins(), std::vector<std::string>{"writer"});
    EXPECT_EQ(ScratchDir::read(ftp.root() / "top.txt"), "alpha");
}

// A name with a line break would smuggle a second command to the server: it is refused before
// anything is sent for it.
TEST_F(PublishTransferTest, FtpRefusesALineBreakInAPath)
{
    FtpServer& ftp = server();
    if (!ftp.ok())
        GTEST_SKIP() << ftp.error();
    // Written after server(), whose reset would have removed it, and into "pub", where a relative
    // DELE from this login would find it.
    ScratchDir::write(ftp.root() / "pub" / "keep.txt", "kept");
    for (const char* path : {"www/a\r\nDELE keep.txt", "www\nDELE keep.txt"}) {
        SCOPED_TRACE(path);
        presenter.boxes.clear();
        FtpTransfer t(QStringLiteral("127.0.0.1"), QStringLiteral("writer"),
                      QStringLiteral("secret"), ftp.port());
        // The first path breaks inside a file name and the second inside a directory name, so both
        // ways into the queue are tried.
        if (QByteArray(path).startsWith("www/"))
            t.AddFile(q(sources / "a.txt"), QString::fromUtf8(path), false);
        else
            t.AddDirectory(QString::fromUtf8(path));
        EXPECT_EQ(runTransfer(t, presenter).thrown, "user");
        ASSERT_EQ(presenter.boxes.size(), 1u);
        EXPECT_EQ(presenter.boxes[0].text,
                  QStringLiteral("URL using bad/illegal format or missing URL"));
    }
    // Checked twice: the file is still there, and the server's log shows that no such command
    // arrived, not even one that failed.
    EXPECT_EQ(ScratchDir::read(ftp.root() / "pub" / "keep.txt"), "kept");
    for (const std::string& c : ftp.commands())
        EXPECT_EQ(c.find("DELE"), std::string::npos) << c;
}

// A write that fails half-way (the process may not grow a file past 32 KiB) names the target
// and leaves the old one as it was.
TEST_F(PublishTransferTest, FailedWriteNamesTheTargetAndKeepsTheOldOne)
{
    const fs::path site = scratch.path() / "site";
    fs::create_directories(site);
    ScratchDir::write(site / "b.bin", "old");
    // b.bin already exists, so the folder transfer asks before it overwrites.
    presenter.boxAnswers = {IDYES};
    FolderTransfer t;
    queueStandard(t, q(site));
    Outcome outcome;
    {
        // The limit lasts only for this block. The 5 bytes of a.txt fit under 32768, while the
        // 71680 of b.bin do not, so the failure comes at the second file.
        qmtest::FileSizeLimit limit(32 * 1024);
        outcome = runTransfer(t, presenter);
    }
    // The path is the final target's, not that of a temporary file.
    EXPECT_EQ(outcome.thrown, "file 31 " + (site / "b.bin").string());
    // a.txt is absent although its own copy fitted: one failed file keeps the others from
    // appearing too.
    EXPECT_EQ(qmtest::filesUnder(site), (std::map<std::string, std::string>{{"b.bin", "old"}}));
}

// Cancel pressed while a big file is on its way: no message, the destination as it was, the
// temporary page gone.
TEST_F(PublishTransferTest, CancelAmidABigFile)
{
    // A file the size of a container of 100,000 nodes.
    const std::string big = bytesOf(6 * 1024 * 1024, 7);
    // Written once for both passes, since SetUp() leaves it alone.
    ScratchDir::write(sources / "Tree.qmk", big);
    for (bool overFtp : {false, true}) {
        SCOPED_TRACE(overFtp ? "upload" : "copy");
        SetUp();
        std::unique_ptr<PublishTransfer> t;
        fs::path root;
        QString directory;
        if (overFtp) {
            FtpServer& ftp = server();
            if (!ftp.ok())
                GTEST_SKIP() << ftp.error();
            root = ftp.root();
            directory = QStringLiteral("www");
            t = std::make_unique<FtpTransfer>(QStringLiteral("127.0.0.1"), QStringLiteral("writer"),
                                              QStringLiteral("secret"), ftp.port());
        } else {
            root = scratch.path() / "site";
            fs::create_directories(root);
            directory = q(root);
            t = std::make_unique<FolderTransfer>();
        }
        // Not a target of the publish, so no overwrite question arises, yet it must still be there
        // afterwards.
        ScratchDir::write(root / "keep.txt", "kept");
        queueStandard(*t, directory);
        t->AddFile(q(sources / "Tree.qmk"), directory + QStringLiteral("/Tree.qmk"), false);
        // The big file is queued last, so everything before it is the total minus its size. A
        // position beyond this value means that its bytes are moving.
        const std::int64_t bigStart = t->work() - static_cast<std::int64_t>(big.size());
        const auto before = qmtest::filesUnder(root);

        // The timer presses Cancel once the big file is under way.
        std::int64_t pressedAt = -1;
        QTimer timer;
        // No event loop runs in this test, so the timer can fire only when the transfer handles
        // events inside Run(). An interval of 0 makes it due each time.
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // The transfer's dialog is found among the program's windows. The pressedAt < 0
            // condition limits this to one press, and the position is stored before the click.
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dlg = dynamic_cast<qm::studio::CProgressDlg*>(w);
                if (dlg && dlg->exists() && pressedAt < 0 && dlg->position() > bigStart) {
                    pressedAt = dlg->position();
                    qobject_cast<QPushButton*>(dlg->item(plat::appfw::IDCANCEL))->click();
                }
            }
        });
        timer.start();
        const Outcome outcome = runTransfer(*t, presenter);
        timer.stop();
        t.reset();

        // Cancelling ends Run() normally; the dialog's UserException does not reach the caller.
        EXPECT_EQ(outcome.thrown, "");
        EXPECT_TRUE(outcome.boxes.empty());
        // Also proves that the button was pressed, since pressedAt would otherwise still be -1.
        // The next check shows that the file was not yet complete at that moment.
        EXPECT_GT(pressedAt, bigStart);
        EXPECT_LT(pressedAt, bigStart + static_cast<std::int64_t>(big.size()));
        EXPECT_FALSE(fs::exists(pages / "page.html"));
        EXPECT_EQ(qmtest::filesUnder(root), before);
    }
}

} // namespace
