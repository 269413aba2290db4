// SPDX-License-Identifier: MIT
// Talking to the other running instances of a program: each instance listens on a socket of its
// own ("<class name>-<pid>" beside the single-instance sockets), and a starting instance asks them
// in turn whether they have a file open.
//
//   // in every instance, from the moment its main window exists:
//   plat::shell::InstanceListener listener(QStringLiteral("ViewerClass"));
//   listener.setQueryHandler([frame](const QString& path) {
//       if (!app->isPathOpen(path))
//           return false;
//       plat::shell::activateWindow(frame);
//       return true;
//   });
//   listener.listen();
//
//   // in a starting instance, before it makes any window:
//   if (plat::shell::askRunningInstances(QStringLiteral("ViewerClass"), absolutePath) != 0)
//       return false; // the one that has it came forward
#pragma once

#include <functional>
#include <memory>

#include <QString>

class QLocalServer;
class QLocalSocket;

namespace plat::shell {

class InstanceListener {
public:
    // How long askRunningInstances waits for each instance by default.
    static constexpr int kQueryTimeoutMs = 500;

    // Nothing happens before listen(). `className` names the program, not the instance.
    explicit InstanceListener(const QString& className);
    // Stops listening and removes the socket.
    ~InstanceListener();
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

    // Listens on "<className>-<pid>" in the single-instance folder; a socket of that name left by
    // a dead process of the same pid is replaced. False when no safe folder can be had or the
    // socket cannot be made. Listening twice answers true.
    bool listen();
    // What a question runs (from the event loop): true answers 1 (the handler has brought its
    // window forward), false 0. Without a handler every question is answered 0.
    void setQueryHandler(std::function<bool(const QString& path)> handler);
    // The socket's path; empty when no safe folder can be had.
    QString socketPath() const;
    // True while listening.
    bool isListening() const;

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);

    QString m_className;
    std::unique_ptr<QLocalServer> m_server;
    std::function<bool(const QString&)> m_handler;
    bool m_closing = false;
};

// Asks every other live instance of `className` (sockets "<className>-<pid>" in the byte order of
// their names) whether it has `path` open, waiting at most `timeoutMs` for each. A socket nobody
// listens on is removed; an instance that does not answer in time is skipped. Answers the pid of
// the first instance that answered yes, else 0. This process's own socket is never asked. Blocks
// the caller without running its event loop.
qint64 askRunningInstances(const QString& className, const QString& path,
                           int timeoutMs = InstanceListener::kQueryTimeoutMs);

namespace internal {
// The folder the single-instance sockets live in (made private to the user); empty when no safe
// folder can be had.
QString socketFolder();
} // namespace internal

} // namespace plat::shell
