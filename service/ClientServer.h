// tavrined's client side: one thread that accepts connections on the service's socket and
// answers requests, within bounds that no client can stretch (line length, connections,
// queued bytes, time).
#pragma once

#include "core/protocol/ServiceProtocol.h"
#include "core/system/Clock.h"
#include "service/ServiceState.h"
#include "service/WakeSignal.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tavrine {

struct ClientLimits {
    std::size_t maxClients = 128;
    // Unsent bytes beyond which a client's further requests wait until it reads; a watcher
    // that falls this far behind is dropped.
    std::size_t maxQueuedBytes = 256 * 1024;
    // Unsent bytes of all clients together that a history answer may not take past (counted
    // with it); else it is answered "busy".
    std::size_t maxQueuedTotal = 16 * 1024 * 1024;
    // A client that neither completes a request nor takes its answer for this long is closed.
    std::int64_t idleNs = 10'000'000'000;
};

class ClientServer {
public:
    // The history reply's "history" member for a request, as JSON text.
    using HistoryReader = std::function<std::string(const ServiceRequest&)>;

    // Serves on `listenFd` (listening and non-blocking; the server closes it).
    ClientServer(int listenFd, ServiceState& state, const Clock& clock, HistoryReader history,
                 ClientLimits limits = {});
    ~ClientServer();

    // Serves until stop(); from one thread.
    void serve();
    // From any thread: serve() returns soon after.
    void stop();

private:
    struct Client;

    void accept();
    void readFrom(Client& client);
    // Handles the complete request lines received, as far as the client takes answers.
    void handleLines(Client& client);
    void handle(Client& client, std::string_view line);
    void writeTo(Client& client);
    void deliverFinishedRuns();
    void queue(Client& client, const Json& reply);
    std::size_t queuedTotal() const;
    void closeIdle();
    void close(ClientId id);
    int pollTimeoutMs() const;

    int listenFd_;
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
