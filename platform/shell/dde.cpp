// SPDX-License-Identifier: MIT
#include "platform/shell/dde.h"

#include <map>

namespace plat::shell::dde {

namespace {

struct ConversationState {
    InstanceId instance = 0;
    QString service; // as the server registered it
    QString topic;
    Server* server = nullptr; // null once the server has gone
};

// One thread uses the conversations, as the programs do.
struct Registry {
    InstanceId nextInstance = 1;
    Conversation nextConversation = 1;
    std::map<InstanceId, bool> instances;
    std::map<QString, Server*> servers; // by service folded to lower case
    std::map<Conversation, ConversationState> conversations;
};

Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

bool initialize(InstanceId* id)
{
    if (!id)
        return false;
    Registry& r = registry();
    *id = r.nextInstance++;
    r.instances[*id] = true;
    return true;
}

void uninitialize(InstanceId id)
{
    Registry& r = registry();
    if (r.instances.erase(id) == 0)
        return;
    std::erase_if(r.conversations, [id](const auto& c) { return c.second.instance == id; });
}

Conversation connect(InstanceId id, const QString& service, const QString& topic)
{
    Registry& r = registry();
    if (!r.instances.contains(id))
        return 0;
    const auto server = r.servers.find(service.toLower());
    if (server == r.servers.end() || !server->second->servesTopic(topic))
        return 0;
    const Conversation conversation = r.nextConversation++;
    r.conversations[conversation] = {id, service, topic, server->second};
    return conversation;
}

bool isAlive(Conversation conversation)
{
    const Registry& r = registry();
    const auto it = r.conversations.find(conversation);
    return it != r.conversations.end() && it->second.server != nullptr;
}

std::optional<QByteArray> request(Conversation conversation, const QByteArray& item, int timeoutMs)
{
    // Servers of this process answer before the call returns; the bound is for none of them.
    Q_UNUSED(timeoutMs);
    Registry& r = registry();
    const auto it = r.conversations.find(conversation);
    if (it == r.conversations.end() || !it->second.server)
        return std::nullopt;
    return it->second.server->request(it->second.topic, item);
}

void disconnect(Conversation conversation)
{
    registry().conversations.erase(conversation);
}

ServerRegistration::ServerRegistration(const QString& service, Server* server)
    : m_service(service.toLower())
    , m_server(server)
{
    registry().servers[m_service] = server;
}

ServerRegistration::~ServerRegistration()
{
    Registry& r = registry();
    const auto it = r.servers.find(m_service);
    if (it != r.servers.end() && it->second == m_server)
        r.servers.erase(it);
    for (auto& [id, state] : r.conversations)
        if (state.server == m_server)
            state.server = nullptr; // terminated: the client notices on its next look
}

} // namespace plat::shell::dde
