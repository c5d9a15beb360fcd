// Requests from outside to end a program that runs until stopped: SIGTERM (systemd's stop), SIGINT
// (Ctrl+C) and SIGHUP on POSIX; Ctrl+C, Ctrl+Break and closing the console on Windows.
#pragma once

#include <chrono>
#include <memory>

namespace tavrine {

class StopRequests {
public:
    virtual ~StopRequests() = default;
    // Waits until a request arrives or `timeout` has passed (0: only looks). True once a
    // request has arrived, now or earlier; a request never ends what the caller does meanwhile.
    virtual bool waitFor(std::chrono::nanoseconds timeout) = 0;
};

// Takes the requests over from the system's default (ending the process at once) until the
// object is destroyed. Create it before any other thread starts; one at a time.
std::unique_ptr<StopRequests> catchStopRequests();

} // namespace tavrine
