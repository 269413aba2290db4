// SPDX-License-Identifier: MIT
// One running instance per program: the first process to start listens on a local socket named
// after the program, a later one finds it there and asks it to come forward.
//
//   plat::shell::SingleInstance instance(QStringLiteral("QuillmapStudioClass"));
//   if (!instance.claim()) {
//       instance.activateOther();
//       return false; // this process ends
//   }
//   ... // make the main window
//   instance.setActivationHandler([w] { plat::shell::activateWindow(w); });
//
// The socket lies in $XDG_RUNTIME_DIR/quillmap, or, without a runtime folder, in a folder
// "quillmap-<uid>" of the temporary folder; either folder is made 0700 and must belong to the
// user. A socket left behind by a process that died is removed and claimed.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QPointer>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QWidget;

namespace plat::shell {

class SingleInstance {
public:
    // How long activateOther() waits for the running instance's answer.
    static constexpr int kActivateTimeoutMs = 500;

    // Nothing happens before claim() or activateOther(). `name` becomes the socket's file name.
    explicit SingleInstance(const QString& name);
    // Stops listening and removes the socket when this object holds it.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process is the first of its name: it now listens for activation requests.
    // False when another live process listens. Also true, without listening, when no safe
    // folder for the socket can be had (a folder of that name owned by someone else): the
    // program then runs on its own rather than not at all. Claiming twice answers true again.
    bool claim();
    // Asks the instance that listens to come forward: true when it answered within
    // kActivateTimeoutMs, false when nobody listens or no answer came. Runs a local event loop
    // while it waits (input events excluded).
    bool activateOther();

    // Sets what an activation request runs (on this thread, from the event loop); each request
    // is answered after it ran. Requests that came before the first handler are held and are
    // answered now, the handler running once for all of them.
    void setActivationHandler(std::function<void()> handler);

    // True while an activation request waits for the first handler.
    bool hasHeldRequest() const { return m_heldRequest; }
    // True while this object listens.
    bool isListening() const;
    // The socket's path; empty when no safe folder could be had.
    QString socketPath() const;

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);
    void answer(QLocalSocket* socket);

    QString m_name;
    mutable QString m_path; // found on first use
    mutable bool m_pathResolved = false;
    bool m_claimed = false;
    std::unique_ptr<QLocalServer> m_server;
    std::function<void()> m_handler;
    std::vector<QPointer<QLocalSocket>> m_held; // requests waiting for the handler
    bool m_heldRequest = false;
    bool m_closing = false;
};

// Brings `main` forward: restores it when minimized (keeping it maximized when it was), raises
// and activates it, then raises and activates the application's active modal dialog or, without
// one, its open popup. Does nothing for null.
void activateWindow(QWidget* main);

} // namespace plat::shell
