// SPDX-License-Identifier: MIT
#include "platform/shell/instancepeers.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/platform/scratch.h"

namespace {

using plat::shell::InstanceListener;

const QString kClass = QStringLiteral("PeerTestClass");

// Another instance of the program: a process of its own that listens and answers (see
// instancepeer_helper.cpp).
class Peer {
public:
    explicit Peer(const char* mode)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(QM_PEER_HELPER), {kClass, QString::fromUtf8(mode)});
    }
    ~Peer()
    {
        m_process.closeWriteChannel(); // the helper ends when its input closes
        if (!m_process.waitForFinished(30000))
            m_process.kill();
        m_process.waitForFinished();
    }

    // Waits until the helper listens.
    bool ready() { return readLine() == QByteArrayLiteral("ready\n"); }
    // The next line the helper printed, waiting for it.
    QByteArray readLine()
    {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(30000))
                return {};
        return m_process.readLine();
    }
    bool hasOutput() { return m_process.bytesAvailable() > 0 || m_process.waitForReadyRead(0); }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

class InstancePeersTest : public testing::Test {
protected:
    // A short folder: socket paths must fit in 108 bytes.
    QTemporaryDir m_run{QStringLiteral("/tmp/qmpeer-XXXXXX")};
    qmtest::EnvVar m_runtime{"XDG_RUNTIME_DIR", QFile::encodeName(m_run.path()).toStdString()};

    void SetUp() override { ASSERT_TRUE(m_run.isValid()); }

    static QString socketFolder() { return plat::shell::internal::socketFolder(); }
};

// A socket file like the one a killed instance leaves: bound, then closed without removing it.
void makeDeadSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::strncpy(address.sun_path, native.constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST_F(InstancePeersTest, ListenerSocketIsNamedAfterTheProcessAndGoesWithIt)
{
    const QString expected =
        socketFolder() + QLatin1Char('/') + kClass + QLatin1Char('-') + QString::number(::getpid());
    {
        // A socket of our name left by a process that had our pid before is replaced.
        makeDeadSocket(expected);
        InstanceListener listener(kClass);
        EXPECT_EQ(listener.socketPath(), expected);
        ASSERT_TRUE(listener.listen());
        EXPECT_TRUE(listener.listen());
        EXPECT_TRUE(std::filesystem::is_socket(QFile::encodeName(expected).toStdString()));
    }
    EXPECT_FALSE(QFile::exists(expected));
}

TEST_F(InstancePeersTest, AsksEveryOtherInstanceAndAnswersTheOneThatHasThePath)
{
    // A path with the bytes a line-based question could trip over.
    const QString path = QStringLiteral("/maps/a b\n%20ü.qmk");
    const QByteArray askedLine = "asked " + path.toUtf8().toPercentEncoding() + '\n';

    // This process listens too, and must never be asked.
    InstanceListener own(kClass);
    ASSERT_TRUE(own.listen());
    int ownQuestions = 0;
    own.setQueryHandler([&](const QString&) {
        ++ownQuestions;
        return true;
    });
    const QString dead = socketFolder() + QLatin1Char('/') + kClass + QStringLiteral("-1");
    makeDeadSocket(dead);

    Peer no("no");
    Peer hung("hung");
    ASSERT_TRUE(no.ready());
    ASSERT_TRUE(hung.ready());

    const int timeoutMs = 300;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(plat::shell::askRunningInstances(kClass, path, timeoutMs), 0);
    // The hung one cost one time-out at most; the others answered or failed at once.
    EXPECT_LT(clock.elapsed(), 3 * timeoutMs);
    EXPECT_EQ(no.readLine(), askedLine);
    EXPECT_FALSE(QFile::exists(dead));

    Peer yes("yes");
    ASSERT_TRUE(yes.ready());
    EXPECT_EQ(plat::shell::askRunningInstances(kClass, path, timeoutMs), yes.pid());
    EXPECT_EQ(yes.readLine(), askedLine);

    // The questions that reached this process's own socket would be answered now.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(ownQuestions, 0);
}

} // namespace
