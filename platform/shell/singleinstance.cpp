// SPDX-License-Identifier: MIT
#include "platform/shell/singleinstance.h"

#include "platform/shell/instancepeers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QWidget>

namespace plat::shell {

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kActivated = QByteArrayLiteral("activated\n");
// Longer than any request: a peer that sends more without a line end is not one of ours.
constexpr qint64 kMaxRequest = 64;

// Makes `path` a folder only this user can enter, or answers false: it must be a real folder
// (not a link) owned by the user, because whoever controls it controls which process answers.
bool makePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid())
        return false;
    return (info.st_mode & 0077) == 0 || ::chmod(native.constData(), 0700) == 0;
}

// Whether a process listens at `path`: a socket file whose process died refuses the connection.
bool someoneListens(const QString& path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool connected = probe.waitForConnected(SingleInstance::kActivateTimeoutMs);
    probe.abort();
    return connected;
}

} // namespace

namespace internal {

QString socketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime)) {
        const QString folder = runtime + QStringLiteral("/quillmap");
        if (makePrivateFolder(folder))
            return folder;
    }
    const QString folder =
        QDir::tempPath() + QStringLiteral("/quillmap-") + QString::number(::getuid());
    return makePrivateFolder(folder) ? folder : QString();
}

} // namespace internal

SingleInstance::SingleInstance(const QString& name)
    : m_name(name)
{}

SingleInstance::~SingleInstance()
{
    // The sockets go with the server and report their end; nothing of ours must run then.
    m_closing = true;
    m_server.reset();
}

QString SingleInstance::socketPath() const
{
    if (!m_pathResolved) {
        const QString folder = internal::socketFolder();
        m_path = folder.isEmpty() ? QString() : folder + QLatin1Char('/') + m_name;
        m_pathResolved = true;
    }
    return m_path;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

bool SingleInstance::claim()
{
    if (isListening() || m_claimed)
        return true;
    const QString path = socketPath();
    if (path.isEmpty()) {
        m_claimed = true;
        return true;
    }
    // Two processes started together must not both find a dead socket, remove it and listen:
    // the second would remove the first one's live socket. The lock orders them; a lock left by
    // a process that died is taken over.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    lock.tryLock(2000);

    m_server = std::make_unique<QLocalServer>();
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(),
                     [this] { onNewConnection(); });
    if (!m_server->listen(path)) {
        if (someoneListens(path)) {
            m_server.reset();
            return false;
        }
        QLocalServer::removeServer(path);
        if (!m_server->listen(path))
            m_server.reset(); // the socket cannot be made: run on our own
    }
    m_claimed = true;
    return true;
}

bool SingleInstance::activateOther()
{
    const QString path = socketPath();
    if (path.isEmpty())
        return false;

    QLocalSocket socket;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QByteArray reply;
    bool done = false;
    bool answered = false;
    auto finish = [&] {
        done = true;
        loop.quit();
    };
    QObject::connect(&socket, &QLocalSocket::connected, &loop, [&] { socket.write(kActivate); });
    QObject::connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        reply += socket.readAll();
        if (reply.contains('\n')) {
            answered = reply == kActivated;
            finish();
        } else if (reply.size() > kMaxRequest) {
            finish();
        }
    });
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, finish);
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, finish);
    QObject::connect(&deadline, &QTimer::timeout, &loop, finish);

    deadline.start(kActivateTimeoutMs);
    socket.connectToServer(path);
    // A refused connection is reported inside connectToServer, before the loop could see a quit.
    if (!done && socket.state() != QLocalSocket::UnconnectedState)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    socket.abort();
    return answered;
}

void SingleInstance::setActivationHandler(std::function<void()> handler)
{
    m_handler = std::move(handler);
    if (!m_handler || !m_heldRequest)
        return;
    m_heldRequest = false;
    const std::vector<QPointer<QLocalSocket>> held = std::exchange(m_held, {});
    m_handler();
    for (const QPointer<QLocalSocket>& socket : held)
        if (socket)
            answer(socket);
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::readyRead, socket,
                         [this, socket] { onReadyRead(socket); });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, socket] {
            if (m_closing)
                return;
            std::erase(m_held, socket);
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void SingleInstance::onReadyRead(QLocalSocket* socket)
{
    if (m_closing)
        return;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequest)
            socket->abort();
        return;
    }
    const QByteArray request = socket->readLine(kMaxRequest + 1);
    if (request != kActivate) {
        socket->abort();
        return;
    }
    if (!m_handler) {
        // The main window does not exist yet: answer when it does.
        m_heldRequest = true;
        m_held.emplace_back(socket);
        return;
    }
    m_handler();
    answer(socket);
}

void SingleInstance::answer(QLocalSocket* socket)
{
    socket->write(kActivated);
    socket->disconnectFromServer(); // after the answer is written
}

void activateWindow(QWidget* main)
{
    if (!main)
        return;
    if (main->isMinimized()) {
        main->setWindowState(main->windowState() & ~Qt::WindowMinimized);
        main->show();
    }
    main->raise();
    main->activateWindow();
    QWidget* top = QApplication::activeModalWidget();
    if (!top)
        top = QApplication::activePopupWidget();
    if (top && top != main) {
        top->raise();
        top->activateWindow();
    }
}

} // namespace plat::shell
