// A stand-in for tavrined in the Windows tests: a named pipe's server on threads of the test's
// own process, plain Win32, that speaks the service's protocol (one JSON object per line) with
// the answers a test sets.
#pragma once

#include "core/protocol/ServiceProtocol.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrine::wintest {

// A pipe name of this process alone: tests run side by side never share one.
std::string uniquePipeName(const std::string& purpose);

class FakePipeService {
public:
    explicit FakePipeService(std::string pipeName);
    ~FakePipeService();
    FakePipeService(const FakePipeService&) = delete;
    FakePipeService& operator=(const FakePipeService&) = delete;

    const std::string& pipeName() const { return name_; }
    // The pipe is there once this returns (again, after stop()); false when it cannot be made.
    bool listen();
    // The service goes away: the pipe and every connection with it.
    void stop();

    // The status reply's "service" member and "lastRun" (null before any run). Its settings
    // differ from the window's defaults: COM5, every 60 minutes, a 5-minute limit, temperature
    // and CSV log on. Set them before the clients come.
    Json service;
    Json lastRun = nullptr;
    // Sync requests are held until finishRun(), or refused at once with this error word.
    std::string refuseRunsWith;

    // How many requests of this name ("status", "sync", "watch", ...) came so far.
    int countOf(const std::string& request) const;
    // Connections that asked to watch and are still open.
    int watchers() const;
    // A run finishes with `statusText`: the held sync requests get their answer and every
    // watcher the event; it is the last run from now on.
    void finishRun(const std::string& statusText);

private:
    struct Connection {
        HANDLE pipe = INVALID_HANDLE_VALUE;
        bool watching = false;
        bool awaitingRun = false;
        bool open = true;
        std::thread thread;
    };
    HANDLE makeInstance(bool first);
    void accept(HANDLE pending);
    void serve(Connection& connection);
    void answer(Connection& connection, const std::string& line);
    // Under mutex_.
    void send(Connection& connection, const Json& reply);

    std::string name_;
    HANDLE stop_;
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<std::unique_ptr<Connection>> connections_;
};

} // namespace tavrine::wintest
