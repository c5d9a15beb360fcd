// tavrined-sim as a process of its own, as an administrator runs the service: its settings
// leading COM3 to the receiver simulator, a log folder, the clients' socket and a socket standing
// in for systemd's notifications, all in a folder of the caller's.
#pragma once

#include "tools/receiver_sim/ReceiverSimulator.h"

#include <sys/types.h>

#include <chrono>
#include <string>

namespace tavrine::bench {

class ServiceProcess {
public:
    // Starts `program` on the logs in `logFolder` and waits for its READY=1. Throws
    // std::runtime_error when it did not get ready.
    ServiceProcess(const std::string& program, const std::string& folder,
                   const std::string& logFolder);
    ~ServiceProcess(); // SIGTERM and its end
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // Sends one request line and returns the reply line (empty when none came in `timeout`).
    std::string request(const std::string& line, std::chrono::milliseconds timeout) const;
    pid_t pid() const { return pid_; }
    const std::string& socketPath() const { return socketPath_; }

private:
    void end();

    sim::ReceiverSimulator receiver_;
    std::string socketPath_;
    int notifyFd_ = -1;
    pid_t pid_ = -1;
};

} // namespace tavrine::bench
