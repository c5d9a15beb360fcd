/*
 * Talks to the service over its named pipe with one reader thread per connection. follow()
 * connects on the caller's thread, so that it can return the outcome; askStatus() and askRun()
 * leave connecting to the new thread, where a failure becomes an arrival. Readers queue arrivals
 * under the mutex and call the wake-up, and next() takes them out in order. The list of readers
 * has no lock, so follow(), the two requests and leave() belong on one thread.
 */
#include "app/win32/PipeServiceLink.h"

namespace tavrine::win32 {
namespace {

using namespace std::chrono_literals;

// The service takes a request line at once; it is small.
constexpr auto SendTimeout = 10s;

std::string requestLine(ServiceRequestKind kind) {
    ServiceRequest request;
    request.kind = kind;
    return serviceRequestLine(request);
}

ServiceReach reachOf(const LocalConnectResult& found) {
    if (found.connection) return ServiceReach::Connected;
    if (found.absent) return ServiceReach::Absent;
    if (found.denied) return ServiceReach::Denied;
    return ServiceReach::Failed;
}

} // namespace

PipeServiceLink::PipeServiceLink(std::string pipeName, std::function<void()> arrived)
    : pipe_(std::move(pipeName)), arrived_(std::move(arrived)) {}

PipeServiceLink::~PipeServiceLink() {
    leave();
}

ServiceConnectResult PipeServiceLink::follow() {
    // A repeated follow() would otherwise leave the earlier watch running beside the new one.
    leave();
    LocalConnectResult found = connectLocalSocket(pipe_);
    if (!found.connection) return {reachOf(found), found.error};
    if (!found.connection->send(requestLine(ServiceRequestKind::Watch), SendTimeout))
        return {ServiceReach::Failed, pipe_ + ": " + found.connection->error()};
    start(ServiceRequestKind::Watch, std::move(found.connection));
    askStatus();
    return {ServiceReach::Connected, {}};
}

void PipeServiceLink::askStatus() {
    start(ServiceRequestKind::Status, nullptr);
}

void PipeServiceLink::askRun() {
    start(ServiceRequestKind::Sync, nullptr);
}

void PipeServiceLink::leave() {
    // All are told to stop before the first join, so the waits overlap: three idle readers end
    // after about one ReadSlice, not three.
    for (const auto& reader : readers_)
        reader->stop = true;
    for (const auto& reader : readers_)
        reader->thread.join();
    readers_.clear();
    // A wake-up posted earlier may still come after this; next() then finds nothing.
    const std::lock_guard lock(mutex_);
    arrivals_.clear();
}

std::optional<PipeServiceLink::Arrival> PipeServiceLink::next() {
    const std::lock_guard lock(mutex_);
    if (arrivals_.empty()) return std::nullopt;
    Arrival arrival = std::move(arrivals_.front());
    arrivals_.pop_front();
    return arrival;
}

void PipeServiceLink::start(ServiceRequestKind kind, std::unique_ptr<LocalConnection> connection) {
    // The threads of answered requests end by themselves; they are joined here.
    std::erase_if(readers_, [](const std::unique_ptr<Reader>& reader) {
        if (!reader->done) return false;
        reader->thread.join();
        return true;
    });
    auto reader = std::make_unique<Reader>();
    Reader& r = *reader;
    readers_.push_back(std::move(reader));
    // The thread holds a plain reference to its Reader. It stays valid because the vector stores
    // pointers and an entry is erased only after its join.
    r.thread = std::thread([this, &r, kind, c = std::move(connection)]() mutable {
        read(r, kind, std::move(c));
        r.done = true;
    });
}

void PipeServiceLink::read(Reader& reader, ServiceRequestKind kind,
                           std::unique_ptr<LocalConnection> connection) {
    if (!connection) {
        LocalConnectResult found = connectLocalSocket(pipe_);
        if (!found.connection) return deliver({kind, std::nullopt, found.error});
        connection = std::move(found.connection);
        if (!connection->send(requestLine(kind), SendTimeout))
            return deliver({kind, std::nullopt, pipe_ + ": " + connection->error()});
    }
    while (!reader.stop) {
        std::optional<std::string> line = connection->readLine(ReadSlice, MaxLineBytes);
        if (line) {
            deliver({kind, std::move(line), {}});
            // A request's connection carries its one answer.
            if (kind != ServiceRequestKind::Watch) return;
            continue;
        }
        // No line and no error means only that the slice passed, so the loop checks stop again.
        if (!connection->error().empty()) return deliver({kind, std::nullopt, connection->error()});
    }
}

void PipeServiceLink::deliver(Arrival arrival) {
    {
        const std::lock_guard lock(mutex_);
        arrivals_.push_back(std::move(arrival));
    }
    // Called with the mutex released, so that next() can take it at once.
    arrived_();
}

} // namespace tavrine::win32
