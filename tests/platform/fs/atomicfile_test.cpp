// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/fs/atomicfile.h"
#include "platform/fs/systemerror.h"
#include "tests/platform/scratch.h"

namespace {

namespace stdfs = std::filesystem;
using plat::fs::AtomicFile;
using plat::fs::saveFile;
using plat::fs::SaveResult;
using plat::fs::SaveStage;
using qmtest::ScratchDir;

// The scratch folder's entries without the registry folder every ScratchDir makes.
std::set<std::string> files(const stdfs::path& dir)
{
    std::set<std::string> out = ScratchDir::entries(dir);
    // Erasing a name that is not there does nothing, so the same helper also serves subfolders
    // without a registry entry, such as `real` or `locked`.
    out.erase("registry");
    return out;
}

// Runs `work` in a child process without the privileges of root (as "nobody" when the tests
// run as root, where permissions would not apply) and answers what it returned, 0-255.
int unprivileged(const std::function<int()>& work)
{
    // The child is a copy of the whole test process, so it leaves through `_exit` on both paths: a
    // normal return or `exit` would run the calling test's cleanup and the exit handlers a second
    // time.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, because once the user is no longer root the process may not change
        // its group. A failed drop ends as 255, which no case expects as an error number.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(255);
        ::_exit(work() & 0xff);
    }
    // A failed fork, a failed wait or a child ended by a signal gives -1, which lies outside the
    // 0-255 of a normal exit and so cannot pass for an answer from `work`.
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Three saves go to one path: the first creates it, the second replaces it in one call, the third
// goes through AtomicFile step by step. The folder is listed after the replacements to show that
// no temporary file stays.
TEST(SaveFile, ReplacesTheFileKeepingItsModeAndLeavesNothingElse)
{
    ScratchDir dir;
    const stdfs::path path = dir.path() / "tree.xml";
    ASSERT_TRUE(saveFile(path, "first").ok());
    EXPECT_EQ(ScratchDir::read(path), "first");

    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(saveFile(path, std::string(100000, 'x')).ok());
    EXPECT_EQ(ScratchDir::read(path), std::string(100000, 'x'));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that `st_mode` also carries and keeps the permission and
    // set-id bits, so the comparison is with exactly what `chmod` set.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(files(dir.path()), std::set<std::string>{"tree.xml"});

    // Piece by piece: nothing changes before the commit.
    AtomicFile out;
    ASSERT_EQ(out.open(path), 0);
    EXPECT_EQ(out.target(), path.string());
    ASSERT_EQ(out.write("ab", 2), 0);
    ASSERT_EQ(out.write("cd", 2), 0);
    EXPECT_EQ(ScratchDir::read(path), std::string(100000, 'x'));
    ASSERT_EQ(out.commit(), 0);
    EXPECT_EQ(ScratchDir::read(path), "abcd");
    EXPECT_FALSE(out.isOpen());
    // A successful commit closes the object, so a second one must report EBADF and not a success
    // that saved nothing.
    EXPECT_EQ(out.commit(), EBADF);
    EXPECT_EQ(files(dir.path()), std::set<std::string>{"tree.xml"});
}

// Saving through a link used to replace the link with a regular file.
TEST(SaveFile, WritesThroughSymbolicLinks)
{
    ScratchDir dir;
    const stdfs::path real = dir.path() / "real";
    stdfs::create_directories(real);
    ScratchDir::write(real / "tree.xml", "old");
    stdfs::create_symlink(real / "tree.xml", dir.path() / "absolute");
    // A relative link target is resolved from the folder holding the link, not from the working
    // directory, so this one leads to the same file as `absolute`. `chain` then needs two steps:
    // to `relative`, then to `real/tree.xml`.
    stdfs::create_symlink("real/tree.xml", dir.path() / "relative");
    stdfs::create_symlink("relative", dir.path() / "chain");
    // `real/new.xml` does not exist yet: the save has to create it where the link points and leave
    // the link in place.
    stdfs::create_symlink("real/new.xml", dir.path() / "dangling");

    const struct {
        const char* link;
        const char* named; // the file in `real` that the save must change
    } cases[] = {
        {"absolute", "tree.xml"},
        {"relative", "tree.xml"},
        {"chain", "tree.xml"},
        {"dangling", "new.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // Three cases end in the same file, so each writes its own bytes; otherwise a save that
        // did nothing could pass on what the case before it left.
        const std::string bytes = std::string("through ") + c.link;
        const SaveResult r = saveFile(dir.path() / c.link, bytes);
        EXPECT_TRUE(r.ok()) << r.error;
        EXPECT_TRUE(stdfs::is_symlink(dir.path() / c.link));
        EXPECT_EQ(ScratchDir::read(real / c.named), bytes);
    }
    EXPECT_EQ(files(real), (std::set<std::string>{"new.xml", "tree.xml"}));
    EXPECT_EQ(files(dir.path()),
              (std::set<std::string>{"absolute", "chain", "dangling", "real", "relative"}));

    // A loop of links is refused before anything is made.
    stdfs::create_symlink("loop2", dir.path() / "loop1");
    stdfs::create_symlink("loop1", dir.path() / "loop2");
    const SaveResult loop = saveFile(dir.path() / "loop1", "x");
    EXPECT_EQ(loop.stage, SaveStage::create);
    EXPECT_EQ(loop.error, ELOOP);
}

// A writer whose file names come from elsewhere saves only where it was asked: a link in the
// target's place is refused, whatever it names, and stays as it was.
TEST(SaveFile, RefusesALinkInPlaceWhenAsked)
{
    ScratchDir dir;
    const stdfs::path real = dir.path() / "real.jpg";
    ScratchDir::write(real, "old");
    stdfs::create_symlink(real, dir.path() / "link.jpg");
    stdfs::create_symlink("nowhere.jpg", dir.path() / "dangling.jpg");
    for (const char* name : {"link.jpg", "dangling.jpg"}) {
        SCOPED_TRACE(name);
        const SaveResult r = saveFile(dir.path() / name, "new", plat::fs::Links::refuse);
        EXPECT_EQ(r.stage, SaveStage::create);
        EXPECT_EQ(r.error, ELOOP);
        EXPECT_TRUE(stdfs::is_symlink(dir.path() / name));
    }
    EXPECT_EQ(ScratchDir::read(real), "old");
    // The exact list also shows that `nowhere.jpg` was not created through the dangling link and
    // that no temporary file remains.
    EXPECT_EQ(files(dir.path()), (std::set<std::string>{"dangling.jpg", "link.jpg", "real.jpg"}));
    // A plain file is saved as ever.
    EXPECT_TRUE(saveFile(real, "new", plat::fs::Links::refuse).ok());
    EXPECT_EQ(ScratchDir::read(real), "new");
}

// A save used to replace even a FIFO or a device node with a regular file.
TEST(SaveFile, RefusesWhatIsNotARegularFile)
{
    ScratchDir dir;
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    // Links are followed by default, so this case is judged by the character device behind the
    // link: EINVAL, not the ELOOP of a refused link.
    stdfs::create_symlink("/dev/null", dir.path() / "device");
    stdfs::create_directories(dir.path() / "folder");
    const std::set<std::string> before = files(dir.path());

    const struct {
        const char* name;
        int error;
    } cases[] = {{"fifo", EINVAL}, {"device", EINVAL}, {"folder", EISDIR}, {"folder/", EISDIR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir.path() / c.name).string();
        const SaveResult r = saveFile(path, "x");
        EXPECT_EQ(r.stage, SaveStage::create);
        EXPECT_EQ(r.error, c.error);
        // The check alone must give the same error as the save, with or without the trailing slash
        // of `folder/`.
        EXPECT_EQ(plat::fs::checkSaveTarget(path), c.error);
    }
    EXPECT_EQ(files(dir.path()), before);
    EXPECT_TRUE(stdfs::is_fifo(dir.path() / "fifo"));
    EXPECT_TRUE(stdfs::is_character_file("/dev/null"));
}

// A save can end without success in three ways here: a write that fails, an object destroyed
// before its commit, and an explicit discard. After each the target must hold its old bytes and
// the folder nothing more.
TEST(SaveFile, AFailedWriteKeepsTheOldBytes)
{
    ScratchDir dir;
    const stdfs::path path = dir.path() / "tree.xml";
    const std::string old = "the previous file";
    ScratchDir::write(path, old);
    // With 8192 bytes against a limit of 1024, the write cannot complete, yet it can start.
    const std::string big(8192, 'n');
    {
        // The write fails half-way: the temporary file grew to the limit first.
        qmtest::FileSizeLimit limit(1024);
        const SaveResult r = saveFile(path, big);
        EXPECT_EQ(r.stage, SaveStage::write);
        EXPECT_EQ(r.error, EFBIG);

        AtomicFile out;
        ASSERT_EQ(out.open(path), 0);
        EXPECT_EQ(out.write(big.data(), big.size()), EFBIG);
        EXPECT_EQ(out.write("x", 1), EFBIG); // the first failure sticks
        // Commit answers with the remembered write error and must not put the incomplete temporary
        // file in the target's place.
        EXPECT_EQ(out.commit(), EFBIG);
    }
    EXPECT_EQ(ScratchDir::read(path), old);
    EXPECT_EQ(files(dir.path()), std::set<std::string>{"tree.xml"});

    // Abandoned saves leave the file as it was.
    {
        AtomicFile out;
        ASSERT_EQ(out.open(path), 0);
        out.write("new", 3);
        // The two entries are the target and the temporary file, which lives in the target's own
        // folder until the scope ends.
        EXPECT_EQ(files(dir.path()).size(), 2u);
    }
    AtomicFile out;
    ASSERT_EQ(out.open(path), 0);
    out.write("new", 3);
    // `out` is still alive when the folder is listed below, so the removal seen there is the work
    // of `discard`, not of the destructor.
    out.discard();
    EXPECT_EQ(ScratchDir::read(path), old);
    EXPECT_EQ(files(dir.path()), std::set<std::string>{"tree.xml"});
}

TEST(SaveFile, ReportsTheCause)
{
    ScratchDir dir;
    ScratchDir::write(dir.path() / "file", "a file, not a folder");
    stdfs::create_directories(dir.path() / "locked");
    stdfs::create_directories(dir.path() / "open");
    ScratchDir::write(dir.path() / "open" / "readonly.xml", "read-only");
    ::chmod((dir.path() / "locked").c_str(), 0555);
    ::chmod((dir.path() / "open").c_str(), 0777);
    ::chmod((dir.path() / "open" / "readonly.xml").c_str(), 0444);
    ::chmod(dir.path().c_str(), 0755);

    // The permission cases run in an unprivileged child, as root would pass them. `open` is
    // writable by everyone, so replacing `readonly.xml` by a rename would be permitted there: its
    // EACCES has to come from the file's own mode. `locked` is the reverse, a folder that takes no
    // new entries.
    const struct {
        const char* name;
        std::string path;
        bool unprivileged;
        int error;
        std::uint32_t code;
    } cases[] = {
        {"missing folder", (dir.path() / "no/such/tree.xml").string(), false, ENOENT, 2},
        {"file as folder", (dir.path() / "file/tree.xml").string(), false, ENOTDIR, 3},
        {"empty path", "", false, ENOENT, 2},
        {"folder not writable", (dir.path() / "locked/tree.xml").string(), true, EACCES, 5},
        {"read-only file", (dir.path() / "open/readonly.xml").string(), true, EACCES, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The child can hand back only eight bits, so stage and error are folded into one number:
        // the error itself if the save stopped at `create`, otherwise 0xff, which matches no row.
        const auto save = [&] {
            const SaveResult r = saveFile(c.path, "x");
            return r.stage == SaveStage::create ? r.error : 0xff;
        };
        EXPECT_EQ(c.unprivileged ? unprivileged(save) : save(), c.error);
        EXPECT_EQ(plat::fs::systemErrorCode(c.error), c.code);
    }
    EXPECT_EQ(ScratchDir::read(dir.path() / "open" / "readonly.xml"), "read-only");
    EXPECT_EQ(files(dir.path() / "locked"), std::set<std::string>{});
    EXPECT_EQ(files(dir.path() / "open"), std::set<std::string>{"readonly.xml"});
}

// Several errors may share a code, as EACCES and EPERM share 5, and ENOSPC and EDQUOT share 112.
// The last rows, 0 among them, all give 31.
TEST(SystemError, ClassicNumbersAndUntranslatedTexts)
{
    const struct {
        int err;
        std::uint32_t code;
    } cases[] = {{ENOENT, 2},  {ENOTDIR, 3}, {EMFILE, 4},   {EACCES, 5},   {EPERM, 5},
                 {EROFS, 19},  {EEXIST, 80}, {ENOSPC, 112}, {EDQUOT, 112}, {EFBIG, 31},
                 {EINVAL, 31}, {EISDIR, 31}, {0, 31}};
    for (const auto& c : cases)
        EXPECT_EQ(plat::fs::systemErrorCode(c.err), c.code) << c.err;
    EXPECT_EQ(plat::fs::systemErrorText(ENOENT), "No such file or directory");
    // An unknown number must still give some text, so that a message built from it is not blank.
    EXPECT_FALSE(plat::fs::systemErrorText(99999).empty());
}

// A save killed half-way used to leave its temporary file in the folder for good.
TEST(AtomicFile, RemovesWhatAKilledSaveLeftBehindButNotALiveSave)
{
    ScratchDir dir;
    const stdfs::path path = dir.path() / "tree.xml";
    ScratchDir::write(path, "old");
    ScratchDir::write(dir.path() / ".tree.xml.qmsave-notes", "not ours: no pid");

    const pid_t child = ::fork();
    if (child == 0) {
        AtomicFile out;
        if (out.open(path) == 0)
            out.write("half", 4);
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    // The wait also reaps the child. Until then its process id would still be taken by a zombie,
    // and the save that left the file could look alive.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The closing dash keeps one process id from matching a longer one that begins with the same
    // digits. What follows it is left open.
    const std::string leftover = ".tree.xml.qmsave-" + std::to_string(child) + "-";
    // It carries the same dead process id but belongs to another target, so saving `tree.xml` must
    // not remove it.
    const std::string otherFile = ".other.xml.qmsave-" + std::to_string(child) + "-1";
    ScratchDir::write(dir.path() / otherFile, "another file's");
    std::set<std::string> before = files(dir.path());
    ASSERT_EQ(before.size(), 4u);
    // `lower_bound` gives the first name not sorted before the prefix, which is the leftover if
    // there is one; `rfind` from position 0 then tests that the name starts with it.
    EXPECT_EQ(before.lower_bound(leftover)->rfind(leftover, 0), 0u);

    // A save of this process in progress keeps its file while another save runs and finishes.
    AtomicFile live;
    ASSERT_EQ(live.open(path), 0);
    ASSERT_EQ(live.write("live", 4), 0);
    ASSERT_TRUE(saveFile(path, "new").ok());
    EXPECT_EQ(ScratchDir::read(path), "new");
    std::set<std::string> after = files(dir.path());
    // Still four, but not the same four: the killed save's file is gone and the temporary file of
    // `live` has come in.
    EXPECT_EQ(after.size(), 4u);
    EXPECT_EQ(after.count(*before.lower_bound(leftover)), 0u);
    // `live` was opened before the other save but commits after it, so its bytes replace "new":
    // the last commit wins.
    ASSERT_EQ(live.commit(), 0);
    EXPECT_EQ(ScratchDir::read(path), "live");
    EXPECT_EQ(files(dir.path()),
              (std::set<std::string>{"tree.xml", ".tree.xml.qmsave-notes", otherFile}));
}

} // namespace
