#include "service/ClientServer.h"

#include <algorithm>
#include <cerrno>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tavrine {
namespace {

// A burst of connections is taken so many at a time, between rounds for the clients served.
constexpr int AcceptsPerRound = 64;

// What the peer has not read yet of what was sent to it (the kernel's count, in its units).
int unreadByPeer(int fd) {
    int unread = 0;
    return ::ioctl(fd, SIOCOUTQ, &unread) == 0 ? unread : 0;
}

} // namespace

struct ClientServer::Client {
    ClientId id = 0;
    int fd = -1;
    Peer peer;
    std::string in;
    std::string out;
    bool watching = false;
    bool awaitingRun = false;
    bool closeWhenSent = false; // after a refusal that ends the connection
    // The last send found the peer's buffer full: what goes after is what the peer took.
    bool sendBlocked = false;
    // The last request, the last bytes the peer took, or the last moment it was seen waiting
    // on us with all taken.
    std::int64_t lastProgressNs = 0;

    bool maySync() const { return peer.standing != PeerStanding::Other; }
    bool tookAll() const { return out.empty() && unreadByPeer(fd) == 0; }

    bool wantsInput(std::size_t maxQueued) const {
        return !closeWhenSent && !awaitingRun && out.size() < maxQueued;
    }
};

ClientServer::ClientServer(int listenFd, ServiceState& state, const Clock& clock,
                           HistoryReader history, ClientLimits limits)
    : listenFd_(listenFd), state_(state), clock_(clock), history_(std::move(history)),
      limits_(limits) {}

ClientServer::~ClientServer() {
    for (auto& [id, client] : clients_)
        ::close(client->fd);
    ::close(listenFd_);
}

void ClientServer::stop() {
    stopping_ = true;
    stopWake_.raise();
}

void ClientServer::serve() {
    std::vector<pollfd> fds;
    std::vector<ClientId> ids;
    while (!stopping_) {
        fds.clear();
        ids.clear();
        fds.push_back({static_cast<int>(stopWake_.waitable()), POLLIN, 0});
        fds.push_back({static_cast<int>(state_.clientWake.waitable()), POLLIN, 0});
        // Always taken, also when full: a refusal says so, and whose.
        fds.push_back({listenFd_, POLLIN, 0});
        for (auto& [id, client] : clients_) {
            short events = client->wantsInput(limits_.maxQueuedBytes) ? POLLIN : 0;
            if (!client->out.empty()) events |= POLLOUT;
            fds.push_back({client->fd, events, 0});
            ids.push_back(id);
        }
        if (::poll(fds.data(), fds.size(), pollTimeoutMs()) < 0 && errno != EINTR) break;
        if (fds[1].revents) deliverFinishedRuns();
        if (fds[2].revents) accept();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const short revents = fds[i + 3].revents;
            if (!revents) continue;
            const auto found = clients_.find(ids[i]);
            if (found == clients_.end()) continue;
            Client& client = *found->second;
            if (revents & POLLOUT) writeTo(client);
            if (clients_.count(ids[i]) && (revents & (POLLIN | POLLHUP | POLLERR)))
                readFrom(client);
        }
        closeIdle();
    }
}

int ClientServer::pollTimeoutMs() const {
    // Idle clients are looked at once a second; nothing else needs a time-out.
    return clients_.empty() ? -1 : 1000;
}

void ClientServer::accept() {
    for (int taken = 0; taken < AcceptsPerRound; ++taken) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        const Peer peer = peerOf(fd);
        if (const std::optional<std::string> why = refusal(peer)) {
            const std::string line = jsonLine(serviceErrorReply(ServiceError::Busy, *why)) + "\n";
            [[maybe_unused]] const ssize_t n =
                ::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            continue;
        }
        auto client = std::make_unique<Client>();
        client->id = nextId_++;
        client->fd = fd;
        client->peer = peer;
        client->lastProgressNs = clock_.bootNanoseconds();
        clients_[client->id] = std::move(client);
    }
}

std::optional<std::string> ClientServer::refusal(const Peer& peer) const {
    if (peer.standing != PeerStanding::Root) {
        const auto ofUser = std::count_if(clients_.begin(), clients_.end(), [&](const auto& c) {
            return c.second->peer.uid == peer.uid;
        });
        if (static_cast<std::size_t>(ofUser) >= limits_.maxClientsPerUser)
            return "too many clients of this user";
    }
    std::size_t kept = 0;
    if (peer.standing == PeerStanding::Other) kept = limits_.keptForMembers;
    if (peer.standing == PeerStanding::Member) kept = limits_.keptForRoot;
    if (clients_.size() + kept >= limits_.maxClients) return "too many clients";
    return std::nullopt;
}

void ClientServer::readFrom(Client& client) {
    const ClientId id = client.id;
    char chunk[4096];
    const ssize_t n = ::recv(client.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        close(id);
        return;
    }
    if (n < 0) return;
    client.in.append(chunk, static_cast<std::size_t>(n));
    handleLines(client);
}

void ClientServer::handleLines(Client& client) {
    std::size_t end;
    while (client.wantsInput(limits_.maxQueuedBytes) &&
           (end = client.in.find('\n')) != std::string::npos && end < MaxRequestBytes) {
        const std::string line = client.in.substr(0, end);
        client.in.erase(0, end + 1);
        handle(client, line);
    }
    const std::size_t lineEnd = client.in.find('\n');
    const std::size_t lineSoFar = lineEnd == std::string::npos ? client.in.size() : lineEnd + 1;
    if (lineSoFar > MaxRequestBytes && !client.closeWhenSent) {
        queue(client, serviceErrorReply(ServiceError::TooLong, "a request line is at most " +
                                                                   std::to_string(MaxRequestBytes) +
                                                                   " bytes"));
        client.closeWhenSent = true;
    }
    if (client.closeWhenSent) client.in.clear();
}

void ClientServer::handle(Client& client, std::string_view line) {
    client.lastProgressNs = clock_.bootNanoseconds();
    const ParsedServiceRequest parsed = parseServiceRequest(line);
    if (!parsed.request) {
        queue(client, serviceErrorReply(parsed.error, parsed.message));
        return;
    }
    const ServiceRequest& request = *parsed.request;
    switch (request.kind) {
    case ServiceRequestKind::Status:
        queue(client, state_.statusReply());
        return;
    case ServiceRequestKind::History: {
        const Json busy = serviceErrorReply(ServiceError::Busy, "too much is waiting to be sent");
        if (queuedTotal() > limits_.maxQueuedTotal) {
            queue(client, busy);
            return;
        }
        // The one answer that may be large is counted whole before it is queued.
        const std::string answer =
            R"({"ok":true,"reply":"history","history":)" + history_(request) + "}\n";
        if (queuedTotal() + answer.size() > limits_.maxQueuedTotal) {
            queue(client, busy);
            return;
        }
        client.out += answer;
        return;
    }
    case ServiceRequestKind::Sync: {
        if (!client.maySync()) {
            queue(client, serviceErrorReply(ServiceError::Forbidden,
                                            "only root and the service's group may ask for a run"));
            return;
        }
        if (auto why = state_.askForRun(client.id, clock_.bootNanoseconds())) {
            queue(client, serviceErrorReply(ServiceError::Busy, *why));
            return;
        }
        client.awaitingRun = true;
        return;
    }
    case ServiceRequestKind::Watch: {
        client.watching = true;
        Json reply;
        reply["ok"] = true;
        reply["reply"] = "watch";
        queue(client, reply);
        return;
    }
    }
}

void ClientServer::deliverFinishedRuns() {
    for (const FinishedRun& finished : state_.takeFinishedRuns()) {
        for (ClientId asker : finished.askers) {
            const auto found = clients_.find(asker);
            if (found == clients_.end()) continue;
            Json reply;
            reply["ok"] = true;
            reply["reply"] = "sync";
            reply["run"] = finished.run;
            found->second->awaitingRun = false;
            queueUnasked(*found->second, jsonLine(reply) + "\n");
        }
        Json event;
        event["event"] = "run";
        event["run"] = finished.run;
        const std::string line = jsonLine(event) + "\n";
        std::vector<ClientId> laggards;
        for (auto& [id, client] : clients_) {
            if (!client->watching) continue;
            if (client->out.size() > limits_.maxQueuedBytes)
                laggards.push_back(id);
            else
                queueUnasked(*client, line);
        }
        for (ClientId id : laggards)
            close(id);
    }
    // Answers may free requests that waited behind them.
    std::vector<ClientId> ids;
    for (const auto& [id, client] : clients_)
        ids.push_back(id);
    for (ClientId id : ids)
        if (const auto found = clients_.find(id); found != clients_.end()) writeTo(*found->second);
}

void ClientServer::queue(Client& client, const Json& reply) {
    client.out += jsonLine(reply);
    client.out += '\n';
}

void ClientServer::queueUnasked(Client& client, const std::string& line) {
    if (client.tookAll()) client.lastProgressNs = clock_.bootNanoseconds();
    client.out += line;
}

void ClientServer::writeTo(Client& client) {
    while (!client.out.empty()) {
        const ssize_t n =
            ::send(client.fd, client.out.data(), client.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            client.out.erase(0, static_cast<std::size_t>(n));
            if (client.sendBlocked) client.lastProgressNs = clock_.bootNanoseconds();
            client.sendBlocked = false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            client.sendBlocked = true;
            return;
        }
        close(client.id);
        return;
    }
    if (client.closeWhenSent) {
        close(client.id);
        return;
    }
    // Requests that waited while the answers queued up.
    if (!client.in.empty()) handleLines(client);
}

std::size_t ClientServer::queuedTotal() const {
    std::size_t total = 0;
    for (const auto& [id, client] : clients_)
        total += client->out.size();
    return total;
}

void ClientServer::closeIdle() {
    const std::int64_t now = clock_.bootNanoseconds();
    std::vector<ClientId> idle;
    for (const auto& [id, client] : clients_) {
        if (now - client->lastProgressNs <= limits_.idleNs) continue;
        // Taken all it was sent, including what the kernel holds for it: it waits on us.
        if ((client->watching || client->awaitingRun) && client->tookAll())
            client->lastProgressNs = now;
        else
            idle.push_back(id);
    }
    for (ClientId id : idle)
        close(id);
}

void ClientServer::close(ClientId id) {
    const auto found = clients_.find(id);
    if (found == clients_.end()) return;
    if (found->second->awaitingRun) state_.forget(id);
    ::close(found->second->fd);
    clients_.erase(found);
}

} // namespace tavrine
