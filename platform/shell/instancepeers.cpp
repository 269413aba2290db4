// SPDX-License-Identifier: MIT
#include "platform/shell/instancepeers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

namespace plat::shell {

namespace {

// A question is one line: "isopen " and the path's UTF-8 bytes percent-encoded, so that no byte
// of a path can end the line early. The answer is "1\n" or "0\n".
const QByteArray kQuery = QByteArrayLiteral("isopen ");
const QByteArray kYes = QByteArrayLiteral("1\n");
const QByteArray kNo = QByteArrayLiteral("0\n");
// A path percent-encodes to at most three bytes per byte; anything longer is not one of ours.
constexpr qint64 kMaxQuery = 64 * 1024;

QString socketName(const QString& className, qint64 pid)
{
    return className + QLatin1Char('-') + QString::number(pid);
}

// The pid in a socket name "<className>-<pid>", or 0 when the name is not of that form.
qint64 pidOf(const QByteArray& name, const QByteArray& prefix)
{
    if (!name.startsWith(prefix) || name.size() == prefix.size())
        return 0;
    const QByteArray digits = name.mid(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    bool ok = false;
    const qint64 pid = digits.toLongLong(&ok);
    return ok ? pid : 0;
}

bool isSocketFile(const QByteArray& native)
{
    struct stat info {};
    return ::lstat(native.constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

enum class Reply { Yes, No, None };

// Asks the instance at `path`; removes the socket when nobody listens on it.
Reply ask(const QString& path, const QByteArray& query, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(int(deadline.remainingTime()))) {
        // A socket file whose process died refuses the connection; a live one that is only slow
        // to accept times out and is left alone.
        if (socket.error() == QLocalSocket::ConnectionRefusedError)
            QFile::remove(path);
        return Reply::None;
    }
    socket.write(query);
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() <= kYes.size()) {
        if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(int(deadline.remainingTime())))
            break;
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        reply += socket.readAll();
    }
    socket.abort();
    if (reply == kYes)
        return Reply::Yes;
    return reply == kNo ? Reply::No : Reply::None;
}

} // namespace

InstanceListener::InstanceListener(const QString& className)
    : m_className(className)
{}

InstanceListener::~InstanceListener()
{
    // The sockets go with the server and report their end; nothing of ours must run then.
    m_closing = true;
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
}

QString InstanceListener::socketPath() const
{
    const QString folder = internal::socketFolder();
    if (folder.isEmpty())
        return {};
    return folder + QLatin1Char('/') + socketName(m_className, ::getpid());
}

bool InstanceListener::isListening() const
{
    return m_server && m_server->isListening();
}

bool InstanceListener::listen()
{
    if (isListening())
        return true;
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    // The name holds our pid, so a socket of that name was left by a process that died.
    QLocalServer::removeServer(path);
    m_server = std::make_unique<QLocalServer>();
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(),
                     [this] { onNewConnection(); });
    if (!m_server->listen(path)) {
        m_server.reset();
        return false;
    }
    return true;
}

void InstanceListener::setQueryHandler(std::function<bool(const QString&)> handler)
{
    m_handler = std::move(handler);
}

void InstanceListener::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::readyRead, socket,
                         [this, socket] { onReadyRead(socket); });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, socket] {
            if (!m_closing)
                socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void InstanceListener::onReadyRead(QLocalSocket* socket)
{
    if (m_closing || socket->state() != QLocalSocket::ConnectedState)
        return;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxQuery)
            socket->abort();
        return;
    }
    QByteArray line = socket->readLine(kMaxQuery + 1);
    if (!line.startsWith(kQuery) || !line.endsWith('\n')) {
        socket->abort();
        return;
    }
    line.chop(1);
    const QString path =
        QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(kQuery.size())));
    // The handler may run a loop of its own (a window brought forward); the socket stays ours.
    const bool yes = m_handler && m_handler(path);
    if (m_closing)
        return;
    socket->write(yes ? kYes : kNo);
    socket->disconnectFromServer(); // after the answer is written
}

qint64 askRunningInstances(const QString& className, const QString& path, int timeoutMs)
{
    const QString folder = internal::socketFolder();
    if (folder.isEmpty() || className.isEmpty())
        return 0;
    const QByteArray prefix = QFile::encodeName(className) + '-';
    const qint64 own = ::getpid();

    std::vector<QByteArray> names;
    const QStringList entries = QDir(folder).entryList(QDir::System | QDir::Files | QDir::Hidden);
    for (const QString& entry : entries) {
        const QByteArray name = QFile::encodeName(entry);
        const qint64 pid = pidOf(name, prefix);
        if (pid != 0 && pid != own)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end()); // byte order, whatever the locale

    const QByteArray query = kQuery + path.toUtf8().toPercentEncoding() + '\n';
    for (const QByteArray& name : names) {
        const QString socketPath = folder + QLatin1Char('/') + QFile::decodeName(name);
        if (!isSocketFile(QFile::encodeName(socketPath)))
            continue;
        if (ask(socketPath, query, timeoutMs) == Reply::Yes)
            return pidOf(name, prefix);
    }
    return 0;
}

} // namespace plat::shell
