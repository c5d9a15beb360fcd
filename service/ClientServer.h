// tavrined's client side: one thread that accepts connections on the service's socket and
// answers requests, within bounds that no client can stretch (line length, connections
// in all and per user, queued bytes, time).
#pragma once

#include "core/protocol/ServiceProtocol.h"
#include "core/system/Clock.h"
#include "service/ClientListener.h"
#include "service/ServiceState.h"
#include "service/WakeSignal.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tavrine {

struct ClientLimits {
    // Connections in all, and of one user but root: a crowd of one user leaves room for others.
    std::size_t maxClients = 128;
    std::size_t maxClientsPerUser = 16;
    // Of maxClients, the last ones only root, the service's user and its group may take, and
    // of those the last few only root: users outside the group cannot shut the group out, nor
    // the group root.
    std::size_t keptForMembers = 32;
    std::size_t keptForRoot = 8;
    // Unsent bytes beyond which a client's further requests wait until it reads; a watcher
    // that falls this far behind is dropped.
    std::size_t maxQueuedBytes = 256 * 1024;
    // Unsent bytes of all clients together that a history answer may not take past (counted
    // with it); else it is answered "busy".
    std::size_t maxQueuedTotal = 16 * 1024 * 1024;
    // A client that neither completes a request nor takes its answer for this long is closed;
    // so is a watcher that leaves its events unread so long.
    std::int64_t idleNs = 10'000'000'000;
};

class ClientServer {
public:
    // The history reply's "history" member for a request, as JSON text.
    using HistoryReader = std::function<std::string(const ServiceRequest&)>;

    // Serves the connections `listener` takes.
    ClientServer(std::unique_ptr<ClientListener> listener, ServiceState& state, const Clock& clock,
                 HistoryReader history, ClientLimits limits = {});
    ~ClientServer();

    // Serves until stop(), from one thread; then ends the connections and the listener in it.
    void serve();
    // From any thread: serve() returns soon after.
    void stop();

private:
    struct Client;

    void accept();
    // Why a new connection of `peer` is refused; empty: there is room for it.
    std::optional<std::string> refusal(const Peer& peer) const;
    void readFrom(Client& client);
    // Handles the complete request lines received, as far as the client takes answers.
    void handleLines(Client& client);
    void handle(Client& client, std::string_view line);
    void writeTo(Client& client);
    void deliverFinishedRuns();
    void queue(Client& client, const Json& reply);
    // Output that comes without a request of the client's just now (a run's event or answer):
    // a client that had taken all before has the idle time to take it from now on.
    void queueUnasked(Client& client, const std::string& line);
    std::size_t queuedTotal() const;
    void closeIdle();
    void close(ClientId id);
    int pollTimeoutMs() const;

    std::unique_ptr<ClientListener> listener_;
    ServiceState& state_;
    const Clock& clock_;
    HistoryReader history_;
    ClientLimits limits_;
    WakeSignal stopWake_;
    std::atomic<bool> stopping_{false};
    std::map<ClientId, std::unique_ptr<Client>> clients_;
    ClientId nextId_ = 1;
};

} // namespace tavrine
