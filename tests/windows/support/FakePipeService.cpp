/*
 * Serves a named pipe with one accepting thread and one more thread for each connected client,
 * which cuts requests at line ends and answers them. A manual-reset stop event ends the waits for
 * clients and for requests; it stays set, so one signal reaches every thread. The mutex guards the
 * request log, the connection list and the connections' flags, and is held while replies are
 * written. Sync requests may stay unanswered until a test thread finishes the run, which then
 * writes to those pipes itself.
 */
#include "tests/windows/support/FakePipeService.h"

#include "platform/windows/WinText.h"

#include <algorithm>
#include <atomic>

namespace tavrine::wintest {
namespace {

// Waits for an overlapped operation on `handle` or for `stop`; false when stopped (the
// operation then cancelled and ended) or failed. `moved` gets its bytes.
bool await(HANDLE handle, OVERLAPPED& overlapped, HANDLE stop, DWORD* moved) {
    DWORD ignored = 0;
    if (moved == nullptr) moved = &ignored;
    const HANDLE waits[] = {stop, overlapped.hEvent};
    // `stop` comes first because the lowest signalled index is returned: when both are set,
    // stopping wins.
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
        CancelIoEx(handle, &overlapped);
        // Waits for the cancelled operation to end, since the system may write to the caller's
        // OVERLAPPED and buffer until then.
        GetOverlappedResult(handle, &overlapped, moved, TRUE);
        return false;
    }
    return GetOverlappedResult(handle, &overlapped, moved, FALSE) != FALSE;
}

// Writes all of `bytes`, waiting as long as it takes.
void writeAll(HANDLE pipe, const std::string& bytes) {
    OVERLAPPED overlapped{};
    // The write has its own event because the connection's thread usually has a read pending on
    // the same pipe with another one.
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD written = 0;
    if (WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &overlapped) ||
        GetLastError() == ERROR_IO_PENDING)
        GetOverlappedResult(pipe, &overlapped, &written, TRUE);
    CloseHandle(overlapped.hEvent);
}

} // namespace

std::string uniquePipeName(const std::string& purpose) {
    // In process 1234 the first name for "window" ends in "tavrine-test-1234-window-1"; the
    // counter keeps names apart even for the same purpose.
    static std::atomic<int> made{0};
    return "\\\\.\\pipe\\tavrine-test-" + std::to_string(GetCurrentProcessId()) + "-" + purpose +
           "-" + std::to_string(++made);
}

FakePipeService::FakePipeService(std::string pipeName)
    : name_(std::move(pipeName)), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    service = {{"mode", "set"},
               {"online", true},
               {"intervalSeconds", 3600},
               {"port", "COM5"},
               {"device", "\\\\.\\COM5"},
               {"noAdjustMinutes", 5},
               {"receiverZone", "local"},
               {"temperature", true},
               {"csvLog", true},
               {"running", false},
               {"nextRun", ""},
               {"runs", 0},
               {"failures", 0}};
}

FakePipeService::~FakePipeService() {
    stop();
    // Closed only after stop() has joined the threads that wait on it.
    CloseHandle(stop_);
}

// With `first` set, creation fails if a pipe of this name already exists, which is how listen()
// notices a taken name. Later instances must leave the flag out, as they join a pipe that exists.
HANDLE FakePipeService::makeInstance(bool first) {
    return CreateNamedPipeW(
        win::widen(name_).c_str(),
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
        PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, nullptr);
}

bool FakePipeService::listen() {
    stop();
    // Reset only after stop() has joined the old threads, which might otherwise miss the signal
    // and wait on.
    ResetEvent(stop_);
    // Made here and not on the accepting thread, so that a client can connect as soon as listen()
    // returns.
    const HANDLE first = makeInstance(true);
    if (first == INVALID_HANDLE_VALUE) return false;
    acceptor_ = std::thread([this, first] { accept(first); });
    return true;
}

void FakePipeService::stop() {
    SetEvent(stop_);
    // The accepting thread goes first, so no connection can be added once the list is taken below.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::unique_ptr<Connection>> gone;
    {
        const std::lock_guard lock(mutex_);
        // The list is moved out so that the joins run without the mutex: serve() locks it on its
        // way out, and joining under the lock would deadlock.
        gone.swap(connections_);
    }
    for (const auto& connection : gone) {
        connection->thread.join();
        DisconnectNamedPipe(connection->pipe);
        CloseHandle(connection->pipe);
    }
}

// Owns `pending`: the handle passes to a Connection when a client comes and is closed here
// otherwise.
void FakePipeService::accept(HANDLE pending) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    while (pending != INVALID_HANDLE_VALUE) {
        ResetEvent(overlapped.hEvent);
        bool connected = ConnectNamedPipe(pending, &overlapped) != FALSE;
        const DWORD why = GetLastError();
        // A client that came between the creation of the instance and this call is reported as an
        // error, though it is connected. Nothing is pending then, so there is nothing to wait for.
        if (!connected && why == ERROR_PIPE_CONNECTED) connected = true;
        if (!connected && why == ERROR_IO_PENDING) {
            connected = await(pending, overlapped, stop_, nullptr);
            // await() returns false for a stop and for a failed connection alike. Only a stop ends
            // the loop; after a failure a new instance is made.
            if (WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0) {
                CloseHandle(pending);
                break;
            }
        }
        if (connected) {
            const std::lock_guard lock(mutex_);
            auto connection = std::make_unique<Connection>();
            connection->pipe = pending;
            // The Connection lives on the heap, so this reference stays valid for its thread when
            // the vector grows.
            Connection& c = *connection;
            connections_.push_back(std::move(connection));
            c.thread = std::thread([this, &c] { serve(c); });
        } else {
            CloseHandle(pending);
        }
        pending = makeInstance(false);
    }
    CloseHandle(overlapped.hEvent);
}

void FakePipeService::serve(Connection& connection) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::string buffer;
    for (;;) {
        char chunk[4096];
        ResetEvent(overlapped.hEvent);
        DWORD read = 0;
        const bool started = ReadFile(connection.pipe, chunk, sizeof chunk, nullptr, &overlapped) ||
                             GetLastError() == ERROR_IO_PENDING;
        if (!started || !await(connection.pipe, overlapped, stop_, &read)) break;
        buffer.append(chunk, read);
        // Reads do not follow line ends. If the buffer holds "A\nB\nC", A and B are answered and C
        // waits for the rest of its line.
        for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
            const std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            answer(connection, line);
        }
    }
    const std::lock_guard lock(mutex_);
    // Marks the connection as gone for watchers() and finishRun(); its pipe handle stays open
    // until stop().
    connection.open = false;
    CloseHandle(overlapped.hEvent);
}

void FakePipeService::answer(Connection& connection, const std::string& line) {
    // Held through the write as well, so a reply cannot mix with what finishRun() sends on the
    // same pipe.
    const std::lock_guard lock(mutex_);
    const ParsedServiceRequest parsed = parseServiceRequest(line);
    // A line that does not parse gets an error reply and is not counted by countOf().
    if (!parsed.request) return send(connection, serviceErrorReply(parsed.error, parsed.message));
    switch (parsed.request->kind) {
    case ServiceRequestKind::Status:
        requests_.push_back("status");
        return send(
            connection,
            {{"ok", true}, {"reply", "status"}, {"service", service}, {"lastRun", lastRun}});
    case ServiceRequestKind::History:
        requests_.push_back("history");
        return send(connection, {{"ok", true}, {"reply", "history"}, {"history", Json::object()}});
    case ServiceRequestKind::Sync:
        // Logged before the refusal, so refused runs count too. A refused request is not marked as
        // waiting, and finishRun() sends it no second answer.
        requests_.push_back("sync");
        if (!refuseRunsWith.empty())
            return send(connection, serviceErrorReply(refuseRunsWith, "as the test says"));
        connection.awaitingRun = true;
        return;
    case ServiceRequestKind::Watch:
        requests_.push_back("watch");
        connection.watching = true;
        return send(connection, {{"ok", true}, {"reply", "watch"}});
    }
}

void FakePipeService::send(Connection& connection, const Json& reply) {
    writeAll(connection.pipe, jsonLine(reply) + "\n");
}

int FakePipeService::countOf(const std::string& request) const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(requests_.begin(), requests_.end(), request));
}

int FakePipeService::watchers() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(connections_.begin(), connections_.end(),
                                          [](const auto& c) { return c->open && c->watching; }));
}

void FakePipeService::finishRun(const std::string& statusText) {
    const std::lock_guard lock(mutex_);
    // Set under the same lock as the sends, so a status request answered after them already shows
    // this run.
    lastRun = {{"outcome", "adjusted"}, {"exitStatus", 0}, {"status", statusText}};
    for (const auto& c : connections_) {
        if (!c->open) continue;
        // A connection that both waits and watches gets the sync reply first, then the event. The
        // flag is cleared so that the next run does not answer the same request again.
        if (c->awaitingRun) send(*c, {{"ok", true}, {"reply", "sync"}, {"run", lastRun}});
        c->awaitingRun = false;
        if (c->watching) send(*c, {{"event", "run"}, {"run", lastRun}});
    }
}

} // namespace tavrine::wintest
