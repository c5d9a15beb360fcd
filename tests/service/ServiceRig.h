// tavrined-sim against the receiver simulator: a temporary folder with the administrator's
// settings file leading COM3 to the simulator, a log folder, the clients' socket, a socket
// standing in for systemd's notifications, and the service started as a child process.
#pragma once

#include "core/report/JsonText.h"
#include "core/system/LocalSocket.h"
#include "tests/cli/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tools/receiver_sim/ReceiverSimulator.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavrine::test {

std::string simulatedServicePath();

class ServiceRig {
public:
    // A receiver that answers at once unless told otherwise: runs take about two seconds.
    ServiceRig();
    explicit ServiceRig(const sim::ReceiverBehaviour& behaviour);
    ~ServiceRig();

    // The settings file: `lines` as they are ("[Section]" or "Key=Value"), then "[Ports]"
    // leading COM3 to the simulator; CR LF lines.
    void writeSettings(const std::vector<std::string>& lines = {"[Tavrine]", "COM=COM3"});
    // Starts the service and waits for its READY=1. False when it did not get ready.
    bool start(const std::vector<std::string>& environment = {});
    // SIGTERM, and the service's end.
    ChildResult stop();

    // One request line, and the one reply line it gets (an object with "ok" false and
    // "error":"client" when none came).
    Json request(const std::string& line,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    LocalConnectResult connect() const { return connectLocalSocket(socketPath); }
    // Waits for a message to "systemd" holding `text`, after the one the last call found;
    // false after `timeout`.
    bool awaitNotification(const std::string& text, std::chrono::milliseconds timeout);
    // When each message to "systemd" holding `text` came, in order.
    std::vector<std::chrono::steady_clock::time_point> notificationTimes(const std::string& text);
    // The service's resident memory in KiB, from /proc: now, and the most it has held.
    long residentKiB() const { return statusKiB("VmRSS:"); }
    long peakResidentKiB() const { return statusKiB("VmHWM:"); }

    TempDir dir;
    // The command line the service is started through (setpriv, nsenter), its program and
    // arguments after it; empty: none.
    std::vector<std::string> launcher;
    // The service's program: its simulated build, unless a test runs the real one.
    std::string program = simulatedServicePath();
    sim::ReceiverSimulator receiver;
    const std::string settingsFile;
    const std::string logFolder;
    const std::string socketPath;
    std::unique_ptr<ChildProcess> service;

private:
    // A figure in KiB of the service's /proc/PID/status, by its name; -1 when none.
    long statusKiB(const std::string& field) const;
    // The service's process has ended (and waits to be reaped).
    bool hasEnded() const;
    // Reads the notifications as they come, as systemd does: a full queue would hold the
    // sender up or lose messages.
    void collectNotifications();

    const std::string notifyPath_;
    int notifyFd_ = -1;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> notifications_;
    std::vector<std::chrono::steady_clock::time_point> notificationTimes_;
    std::size_t seen_ = 0;
    std::atomic<bool> closing_{false};
    std::thread collector_;
};

} // namespace tavrine::test
