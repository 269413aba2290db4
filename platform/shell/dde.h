// SPDX-License-Identifier: MIT
// A small client for the conversations that older desktop programs served by name (a service
// and a topic) to take requests such as "open this address". No desktop program serves them
// here: only servers this process registers answer, which is how tests stand in for one.
//
//   plat::shell::dde::InstanceId inst = 0;
//   if (plat::shell::dde::initialize(&inst)) {
//       auto conv = plat::shell::dde::connect(inst, service, QStringLiteral("WWW_OpenURL"));
//       if (conv != 0) {
//           std::optional<QByteArray> answer = plat::shell::dde::request(conv, item, 10000);
//           plat::shell::dde::disconnect(conv);
//       }
//   }
#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

namespace plat::shell::dde {

using InstanceId = quint32;
using Conversation = quint64; // 0: none

// Makes a client-only instance in `*id`; false (and `*id` unchanged) for null.
bool initialize(InstanceId* id);
// Ends the instance and every conversation it holds. Unknown ids are ignored.
void uninitialize(InstanceId id);

// A conversation with `service` on `topic` (names compared without regard to case); 0 when no
// server of that name serves the topic or `id` is no live instance.
Conversation connect(InstanceId id, const QString& service, const QString& topic);
// False when `conversation` is unknown or its server has gone (the conversation is terminated).
bool isAlive(Conversation conversation);
// Sends a text request with `item` and answers the server's data; nothing when the conversation
// is not alive or the server refused. `timeoutMs` bounds a server that takes its time; servers
// in this process answer at once.
std::optional<QByteArray> request(Conversation conversation, const QByteArray& item, int timeoutMs);
// Ends the conversation; unknown ones are ignored.
void disconnect(Conversation conversation);

// A server in this process.
class Server {
public:
    virtual ~Server() = default;
    // Whether `topic` is served.
    virtual bool servesTopic(const QString& topic) const = 0;
    // The answer to a request on `topic`; nothing refuses it.
    virtual std::optional<QByteArray> request(const QString& topic, const QByteArray& item) = 0;
};

// Serves `service` by `server` (not owned) for the life of the object; its conversations end
// with it.
class ServerRegistration {
public:
    ServerRegistration(const QString& service, Server* server);
    ~ServerRegistration();
    ServerRegistration(const ServerRegistration&) = delete;
    ServerRegistration& operator=(const ServerRegistration&) = delete;

private:
    QString m_service;
    Server* m_server;
};

} // namespace plat::shell::dde
