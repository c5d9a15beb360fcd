/*
 * Serves line-based JSON requests from many clients in one loop, moving bytes without blocking.
 * Received bytes gather in a client's `in`, are cut at newlines and handled, and the answers wait
 * in `out` until the connection takes them. A sync request gets no immediate answer: the shared
 * service state takes it, and a later round delivers the finished run to its askers and to the
 * watchers. Input pauses while too much output is queued, so a slow reader holds up its own
 * requests first. Closing destroys a client at once, so loops that may close one go by id and look
 * it up again.
 */
#include "service/ClientServer.h"

#include <algorithm>
#include <vector>

namespace tavrine {
namespace {

// A burst of connections is taken so many at a time, between rounds for the clients served.
constexpr int AcceptsPerRound = 64;

} // namespace

struct ClientServer::Client {
    ClientId id = 0;
    std::unique_ptr<ClientConnection> connection;
    std::string in;
    std::string out;
    bool watching = false;
    // While set, this client's input is neither read nor handled, so requests sent after a sync
    // wait for its reply.
    bool awaitingRun = false;
    bool closeWhenSent = false; // after a refusal that ends the connection
    // The last send found the peer's buffer full: what goes after is what the peer took.
    bool sendBlocked = false;
    // The last request, the last bytes the peer took, or the last moment it was seen waiting
    // on us with all taken.
    std::int64_t lastProgressNs = 0;

    const Peer& peer() const { return connection->peer(); }
    bool maySync() const { return peer().standing != PeerStanding::Other; }
    bool tookAll() const { return out.empty() && connection->unreadByClient() == 0; }

    // Gates both reading from the connection and handling lines already in `in`; whatever stops it
    // leaves those lines waiting there.
    bool wantsInput(std::size_t maxQueued) const {
        return !closeWhenSent && !awaitingRun && out.size() < maxQueued;
    }
};

ClientServer::ClientServer(std::unique_ptr<ClientListener> listener, ServiceState& state,
                           const Clock& clock, HistoryReader history, ClientLimits limits)
    : listener_(std::move(listener)), state_(state), clock_(clock), history_(std::move(history)),
      limits_(limits) {}

ClientServer::~ClientServer() {
    // The connections go before the listener they came from.
    clients_.clear();
}

// The flag is set before the wake, so the loop finds it set when the wait returns.
void ClientServer::stop() {
    stopping_ = true;
    stopWake_.raise();
}

void ClientServer::serve() {
    std::vector<ConnectionInterest> interests;
    std::vector<ClientId> ids;
    while (!stopping_) {
        interests.clear();
        // Rebuilt each round: the raw pointers hold only until a client is closed, which happens
        // after the wait.
        for (auto& [id, client] : clients_)
            interests.push_back({client->connection.get(),
                                 client->wantsInput(limits_.maxQueuedBytes), !client->out.empty()});
        listener_->wait(interests, {stopWake_.waitable(), state_.clientWake.waitable()},
                        pollTimeoutMs());
        if (stopping_) break;
        // Before the writes, so that a finished run's lines can leave in this same round.
        deliverFinishedRuns();
        accept();
        // Every client is tried: a transfer that cannot move returns at once.
        ids.clear();
        // The ids are copied because writing or reading may erase a client from the map.
        for (const auto& [id, client] : clients_)
            ids.push_back(id);
        for (ClientId id : ids) {
            if (const auto found = clients_.find(id); found != clients_.end())
                writeTo(*found->second);
            // Looked up again, since the write may have closed the client. It may also have
            // drained `out` enough for input to be wanted again.
            if (const auto found = clients_.find(id);
                found != clients_.end() && found->second->wantsInput(limits_.maxQueuedBytes))
                readFrom(*found->second);
        }
        closeIdle();
    }
    // Ended in the thread that moved their bytes: on Windows the routines of their cancelled
    // transfers run in that thread only.
    clients_.clear();
    listener_.reset();
}

int ClientServer::pollTimeoutMs() const {
    // Idle clients are looked at once a second; nothing else needs a time-out.
    return clients_.empty() ? -1 : 1000;
}

void ClientServer::accept() {
    for (int taken = 0; taken < AcceptsPerRound; ++taken) {
        std::unique_ptr<ClientConnection> connection = listener_->accept();
        if (!connection) return;
        if (const std::optional<std::string> why = refusal(connection->peer())) {
            // As far as it goes at once; the connection closes either way.
            connection->send(jsonLine(serviceErrorReply(ServiceError::Busy, *why)) + "\n");
            continue;
        }
        auto client = std::make_unique<Client>();
        client->id = nextId_++;
        client->connection = std::move(connection);
        // Idle time counts from here, so a client that never sends a request is closed too.
        client->lastProgressNs = clock_.bootNanoseconds();
        clients_[client->id] = std::move(client);
    }
}

std::optional<std::string> ClientServer::refusal(const Peer& peer) const {
    if (peer.standing != PeerStanding::Root) {
        const auto ofUser = std::count_if(clients_.begin(), clients_.end(), [&](const auto& c) {
            return c.second->peer().user == peer.user;
        });
        if (static_cast<std::size_t>(ofUser) >= limits_.maxClientsPerUser)
            return "too many clients of this user";
    }
    // Places held back from lower standings. With maxClients 10, keptForMembers 4 and keptForRoot
    // 2, others are refused once 6 clients are connected, members at 8 and root at 10.
    std::size_t kept = 0;
    if (peer.standing == PeerStanding::Other) kept = limits_.keptForMembers;
    if (peer.standing == PeerStanding::Member) kept = limits_.keptForRoot;
    if (clients_.size() + kept >= limits_.maxClients) return "too many clients";
    return std::nullopt;
}

// Takes one chunk a round, so that a client sending fast cannot keep the loop from the others.
void ClientServer::readFrom(Client& client) {
    char chunk[4096];
    const Transfer received = client.connection->receive(chunk, sizeof chunk);
    if (received.ended) {
        // The client is destroyed here along with any answers still queued; the reference must not
        // be used afterwards.
        close(client.id);
        return;
    }
    if (received.bytes == 0) return;
    client.in.append(chunk, received.bytes);
    handleLines(client);
}

// Called after a read, and after a write has emptied `out`, for lines that had to wait.
void ClientServer::handleLines(Client& client) {
    std::size_t end;
    while (client.wantsInput(limits_.maxQueuedBytes) &&
           (end = client.in.find('\n')) != std::string::npos && end < MaxRequestBytes) {
        const std::string line = client.in.substr(0, end);
        client.in.erase(0, end + 1);
        handle(client, line);
    }
    // Only the first remaining line is measured, newline included, so a backlog of short lines is
    // not refused. With a limit of 100, a newline at index 99 passes and one at index 100 is too
    // long.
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
    // Any complete line counts as progress, even one that fails to parse.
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
        // Checked before the history is read, to spare that work when the queues are already over
        // the limit.
        if (queuedTotal() > limits_.maxQueuedTotal) {
            queue(client, busy);
            return;
        }
        // The one answer that may be large is counted whole before it is queued.
        const std::string answer =
            R"({"ok":true,"reply":"history","history":)" + history_(request) + "}\n";
        // With a limit of 1000 and 700 bytes queued, an answer of 300 is queued and one of 301 is
        // refused.
        if (queuedTotal() + answer.size() > limits_.maxQueuedTotal) {
            queue(client, busy);
            return;
        }
        // The history text was spliced in unparsed, so it must be a JSON value without a raw
        // newline, or the client would see a broken line.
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
        // No reply yet: deliverFinishedRuns sends it and clears this flag.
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
            // An asker may have gone since the run was taken up.
            if (found == clients_.end()) continue;
            Json reply;
            reply["ok"] = true;
            reply["reply"] = "sync";
            reply["run"] = finished.run;
            found->second->awaitingRun = false;
            queueUnasked(*found->second, jsonLine(reply) + "\n");
        }
        // A client that both asked and watches gets two lines, its reply first and then this
        // event.
        Json event;
        event["event"] = "run";
        event["run"] = finished.run;
        const std::string line = jsonLine(event) + "\n";
        std::vector<ClientId> laggards;
        for (auto& [id, client] : clients_) {
            if (!client->watching) continue;
            // Tested before the line is added, so `out` may pass the limit by one line; the next
            // run finds it over and closes the client unless it has caught up.
            if (client->out.size() > limits_.maxQueuedBytes)
                laggards.push_back(id);
            else
                queueUnasked(*client, line);
        }
        for (ClientId id : laggards)
            close(id);
    }
}

void ClientServer::queue(Client& client, const Json& reply) {
    client.out += jsonLine(reply);
    client.out += '\n';
}

void ClientServer::queueUnasked(Client& client, const std::string& line) {
    // Tested before the line is added, as tookAll needs an empty `out`. A client that had taken
    // everything was waiting on the service, so its idle time starts afresh; otherwise, with a
    // limit of 60 s and 59 s gone, it would have one second to take the line.
    if (client.tookAll()) client.lastProgressNs = clock_.bootNanoseconds();
    client.out += line;
}

void ClientServer::writeTo(Client& client) {
    while (!client.out.empty()) {
        const Transfer sent = client.connection->send(client.out);
        if (sent.ended) {
            close(client.id);
            return;
        }
        if (sent.bytes == 0) {
            client.sendBlocked = true;
            return;
        }
        client.out.erase(0, sent.bytes);
        // Room after a blocked send means the peer has read something. A send that merely fills
        // the system's buffer shows nothing of the kind and does not count.
        if (client.sendBlocked) client.lastProgressNs = clock_.bootNanoseconds();
        client.sendBlocked = false;
    }
    if (client.closeWhenSent) {
        close(client.id);
        return;
    }
    // Requests that waited while the answers queued up.
    if (!client.in.empty()) handleLines(client);
}

// Counts only what waits in `out`, not unhandled input or bytes already handed to the system.
std::size_t ClientServer::queuedTotal() const {
    std::size_t total = 0;
    for (const auto& [id, client] : clients_)
        total += client->out.size();
    return total;
}

// A client that neither watches nor awaits a run is closed after idleNs without progress, even if
// it has taken all its answers.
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

// Takes the id by value, so it outlives the client it came from; an unknown id does nothing. The
// pending request is withdrawn before the erase, while the flag can still be read.
void ClientServer::close(ClientId id) {
    const auto found = clients_.find(id);
    if (found == clients_.end()) return;
    if (found->second->awaitingRun) state_.forget(id);
    clients_.erase(found);
}

} // namespace tavrine
