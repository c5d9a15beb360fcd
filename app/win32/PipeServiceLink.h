// The Win32 window's line to the service's named pipe: one connection follows the service (its
// status, then each run as it finishes); each request has a connection of its own, closed once
// answered, so that an answer or a refusal always belongs to the request it answers. Each
// connection is read on a thread of its own; what arrives waits here for the GUI thread, which
// `arrived` wakes (with a posted message) and which takes it with next().
#pragma once

#include "core/form/ServiceLink.h"
#include "core/protocol/ServiceProtocol.h"
#include "core/system/LocalSocket.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavrine::win32 {

class PipeServiceLink final : public ServiceLink {
public:
    // A status, a run or an event is a line of a few kilobytes; a line past this is no answer.
    static constexpr std::size_t MaxLineBytes = 1024 * 1024;
    // How often a reading thread looks whether it is to end.
    static constexpr std::chrono::milliseconds ReadSlice{100};

    struct Arrival {
        ServiceRequestKind askedFor;     // the request of the connection it came on
        std::optional<std::string> line; // empty: the connection ended
        std::string reason;              // why it ended
    };

    // `arrived` runs on a reading thread after each arrival; it must not wait for the GUI
    // thread.
    PipeServiceLink(std::string pipeName, std::function<void()> arrived);
    // Ends every connection and its thread.
    ~PipeServiceLink() override;
    PipeServiceLink(const PipeServiceLink&) = delete;
    PipeServiceLink& operator=(const PipeServiceLink&) = delete;

    ServiceConnectResult follow() override;
    void askStatus() override;
    void askRun() override;
    // Ends every connection and waits for its thread; what arrived and was not taken goes.
    void leave() override;

    // The oldest arrival not yet taken; for the GUI thread.
    std::optional<Arrival> next();

private:
    struct Reader {
        std::thread thread;
        std::atomic<bool> stop{false};
        std::atomic<bool> done{false};
    };
    // Reads the answers to `request` on a thread of its own, on `connection` or, when it is
    // empty, on a connection made there.
    void start(ServiceRequestKind kind, std::unique_ptr<LocalConnection> connection);
    void read(Reader& reader, ServiceRequestKind kind, std::unique_ptr<LocalConnection> connection);
    void deliver(Arrival arrival);

    std::string pipe_;
    std::function<void()> arrived_;
    std::mutex mutex_; // guards arrivals_
    std::deque<Arrival> arrivals_;
    std::vector<std::unique_ptr<Reader>> readers_; // the GUI thread's
};

} // namespace tavrine::win32
