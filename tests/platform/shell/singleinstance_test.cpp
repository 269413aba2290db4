// SPDX-License-Identifier: MIT
#include "platform/shell/singleinstance.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include <QApplication>
#include <QDialog>
#include <QLocalSocket>
#include <QMainWindow>
#include <QProcess>

#include "tests/platform/scratch.h"
#include "tests/platform/shell/shelltest.h"

namespace {

using plat::shell::SingleInstance;

// The runtime and temporary folders of the test live in its scratch folder.
class SingleInstanceTest : public testing::Test {
protected:
    // Must stay the first member: the initialisers of the two variables below read its path, and
    // members are built in the order they are declared.
    qmtest::ScratchDir m_scratch;
    qmtest::EnvVar m_runtime{"XDG_RUNTIME_DIR", (m_scratch.path() / "run").string()};
    qmtest::EnvVar m_temp{"TMPDIR", (m_scratch.path() / "tmp").string()};

    void SetUp() override
    {
        // The variables only name these folders, so they have to be made before a test builds its
        // first SingleInstance.
        std::filesystem::create_directories(m_scratch.path() / "run");
        std::filesystem::create_directories(m_scratch.path() / "tmp");
    }
};

// A socket file like the one a killed instance leaves: bound, then closed without removing it.
void makeDeadSocket(const QString& path)
{
    // The folder of the path must exist already, or bind() fails. SetUp() makes only "run", so a
    // test asks for socketPath() first.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = path.toLocal8Bit();
    // The address was zeroed and one byte is left out of the copy, so the name stays
    // zero-terminated. A longer path would be cut here without an error.
    std::strncpy(address.sun_path, native.constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // Looks under the full path, so a name cut by the copy above is noticed here and not later as
    // a puzzling failure.
    ASSERT_TRUE(std::filesystem::is_socket(native.toStdString()));
}

// Two objects with the same name in one process stand for two running programs, since they work
// out the same socket path.
TEST_F(SingleInstanceTest, FirstClaimsSecondActivatesIt)
{
    SingleInstance first(QStringLiteral("Program"));
    SingleInstance second(QStringLiteral("Program"));
    EXPECT_EQ(first.socketPath(),
              QString::fromStdString((m_scratch.path() / "run/quillmap/Program").string()));
    EXPECT_FALSE(second.activateOther()) << "nobody listens yet";

    ASSERT_TRUE(first.claim());
    EXPECT_TRUE(first.isListening());
    EXPECT_TRUE(first.claim()) << "claiming again keeps the claim";
    EXPECT_FALSE(second.claim());
    EXPECT_FALSE(second.isListening());
    // The comparison is exact: a single permission bit for the group or for others makes it fail.
    const auto mode = std::filesystem::status(m_scratch.path() / "run/quillmap").permissions();
    EXPECT_EQ(mode, std::filesystem::perms::owner_all);

    int activations = 0;
    first.setActivationHandler([&] { ++activations; });
    // The count is checked straight after the call with no event loop run in between, so the
    // request must have been served before activateOther() returns.
    EXPECT_TRUE(second.activateOther());
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(second.activateOther());
    EXPECT_EQ(activations, 2);
}

// The file of a dead socket refuses connections but still blocks bind() on its name, so claim()
// has to remove it before it can listen.
TEST_F(SingleInstanceTest, DeadSocketIsRemovedAndClaimed)
{
    SingleInstance instance(QStringLiteral("Program"));
    ASSERT_FALSE(instance.socketPath().isEmpty());
    makeDeadSocket(instance.socketPath());

    SingleInstance asker(QStringLiteral("Program"));
    EXPECT_FALSE(asker.activateOther()) << "a dead socket answers nothing";
    ASSERT_TRUE(instance.claim());
    EXPECT_TRUE(instance.isListening());
    int activations = 0;
    instance.setActivationHandler([&] { ++activations; });
    EXPECT_TRUE(asker.activateOther());
    EXPECT_EQ(activations, 1);
}

// Three clients connect while no handler is set: one waits for its answer, one hangs up before it
// comes, and one sends a word that is not a request.
TEST_F(SingleInstanceTest, RequestsBeforeTheHandlerAreHeldAndAnsweredOnce)
{
    SingleInstance instance(QStringLiteral("Program"));
    ASSERT_TRUE(instance.claim());
    QLocalSocket waiting;
    QLocalSocket gaveUp;
    QLocalSocket stranger;
    for (QLocalSocket* s : {&waiting, &gaveUp, &stranger}) {
        s->connectToServer(instance.socketPath());
        ASSERT_TRUE(s->waitForConnected(1000));
    }
    waiting.write("activate\n");
    gaveUp.write("activate\n");
    stranger.write("hello\n");
    // The instance reads its clients from the event loop, so the loop has to run until a request
    // is held and the stranger has been cut off.
    ASSERT_TRUE(qmtest::waitFor([&] {
        return instance.hasHeldRequest() && stranger.state() == QLocalSocket::UnconnectedState;
    }));
    // Hangs up while its request may be held, so setting the handler has to cope with a client
    // that is gone.
    gaveUp.abort();
    EXPECT_TRUE(stranger.readAll().isEmpty()) << "anything but activate is dropped unanswered";

    int activations = 0;
    instance.setActivationHandler([&] { ++activations; });
    EXPECT_EQ(activations, 1) << "the held requests run the handler once, when it is set";
    EXPECT_FALSE(instance.hasHeldRequest());
    // The client in this process also needs the event loop to receive the answer.
    ASSERT_TRUE(qmtest::waitFor([&] { return waiting.canReadLine(); }));
    EXPECT_EQ(waiting.readLine(), QByteArray("activated\n"));
    // Counted again after the loop has run, in case a held request ran the handler a second time
    // later.
    EXPECT_EQ(activations, 1);
}

// Whoever controls the socket's folder decides which process answers: a folder that is a link
// is not used, and the socket moves to the user's own folder in the temporary folder.
TEST_F(SingleInstanceTest, FolderMustBeTheUsersOwn)
{
    // The link has to be in place before the instance is built, so that it is what the instance
    // finds under the folder's name.
    std::filesystem::create_directories(m_scratch.path() / "elsewhere");
    std::filesystem::create_symlink(m_scratch.path() / "elsewhere",
                                    m_scratch.path() / "run/quillmap");
    SingleInstance instance(QStringLiteral("Program"));
    // The user id in the name keeps users who share a temporary folder apart; for id 1000 the
    // folder is tmp/quillmap-1000.
    const std::filesystem::path own =
        m_scratch.path() / "tmp" / ("quillmap-" + std::to_string(::getuid()));
    EXPECT_EQ(instance.socketPath(), QString::fromStdString((own / "Program").string()));
    ASSERT_TRUE(instance.claim());
    EXPECT_EQ(std::filesystem::status(own).permissions(), std::filesystem::perms::owner_all);
    // Nothing was created through the link, even though the claim succeeded.
    EXPECT_TRUE(qmtest::ScratchDir::entries(m_scratch.path() / "elsewhere").empty());

    // A loose folder of ours is tightened.
    std::filesystem::remove(m_scratch.path() / "run/quillmap");
    ::mkdir((m_scratch.path() / "run/quillmap").c_str(), 0755);
    ::chmod((m_scratch.path() / "run/quillmap").c_str(), 0755);
    // The chmod() above gives the folder mode 0755 whatever the umask is. Building the object and
    // asking for its path is enough to bring it to 0700; no claim() is made here.
    SingleInstance other(QStringLiteral("Other"));
    EXPECT_TRUE(other.socketPath().startsWith(
        QString::fromStdString((m_scratch.path() / "run/quillmap").string())));
    EXPECT_EQ(std::filesystem::status(m_scratch.path() / "run/quillmap").permissions(),
              std::filesystem::perms::owner_all);
}

// The other process of TwoProcesses: started with QM_SHELL_TEST_SECOND set to the instance's
// name, it must find the first one running and have it answer.
TEST(SingleInstanceSecondProcess, ActivatesTheFirst)
{
    // In a normal run of all tests the variable is not set and this test skips itself.
    const char* name = std::getenv("QM_SHELL_TEST_SECOND");
    if (!name)
        GTEST_SKIP() << "run by SingleInstanceTest.TwoProcesses";
    // This test does without the fixture on purpose: a SetUp with a new scratch folder would
    // change XDG_RUNTIME_DIR, and the first instance's socket would not be found. The folders come
    // from the parent's environment instead.
    SingleInstance instance(QString::fromUtf8(name));
    ASSERT_FALSE(instance.claim());
    ASSERT_TRUE(instance.activateOther());
}

TEST_F(SingleInstanceTest, TwoProcesses)
{
    SingleInstance first(QStringLiteral("Program"));
    ASSERT_TRUE(first.claim());
    int activations = 0;
    first.setActivationHandler([&] { ++activations; });

    QProcess second;
    // Taken while the fixture's variables are set, so the child inherits the scratch folders and
    // works out the same socket path.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QM_SHELL_TEST_SECOND"), QStringLiteral("Program"));
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=SingleInstanceSecondProcess.*")});
    ASSERT_TRUE(second.waitForStarted());
    // The event loop must keep running here because the first instance answers from it. Blocking
    // in waitForFinished() would leave the child without its answer.
    ASSERT_TRUE(qmtest::waitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // The exit code is 0 for a skipped test as well, so this count is what proves that the child
    // really asked.
    EXPECT_EQ(activations, 1);
}

// Maximized first and then minimized, so the window carries both states; activating must clear
// only the second and leave the window maximized.
TEST(ActivateWindow, RestoresMainAndBringsItsModalDialogForward)
{
    QMainWindow main;
    main.showMaximized();
    main.showMinimized();
    ASSERT_TRUE(main.isMinimized());
    plat::shell::activateWindow(&main);
    EXPECT_FALSE(main.isMinimized());
    EXPECT_TRUE(main.windowState() & Qt::WindowMaximized);
    // The window system activates windows in its own time, so this is waited for and not checked
    // at once.
    EXPECT_TRUE(qmtest::waitFor([&] { return QApplication::activeWindow() == &main; }));

    // A modal dialog blocks input to its parent, so activating the main window has to end with the
    // dialog active.
    QDialog dialog(&main);
    dialog.setModal(true);
    dialog.show();
    main.showMinimized();
    plat::shell::activateWindow(&main);
    EXPECT_FALSE(main.isMinimized());
    EXPECT_TRUE(qmtest::waitFor([&] { return QApplication::activeWindow() == &dialog; }));

    plat::shell::activateWindow(nullptr); // nothing to do
}

} // namespace
