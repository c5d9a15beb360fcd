// Tells systemd how the service is doing (sd_notify's datagrams to $NOTIFY_SOCKET), without
// linking libsystemd: READY=1, STATUS=, RELOADING=1, STOPPING=1 and the watchdog's WATCHDOG=1.
#pragma once

#include "service/ServiceManagerLink.h"

#include <cstdint>
#include <string>

namespace tavrine {

class SystemdNotify final : public ServiceManagerLink {
public:
    // Reads $NOTIFY_SOCKET and $WATCHDOG_USEC (when $WATCHDOG_PID, if set, is this process);
    // without them every call does nothing.
    SystemdNotify();

    void ready(const std::string& status) override { send("READY=1\nSTATUS=" + status); }
    void status(const std::string& status) override { send("STATUS=" + status); }
    void reloading() override { send("RELOADING=1"); }
    void stopping() override { send("STOPPING=1"); }
    // Pets the watchdog when a quarter of its time has passed since the last time (`bootNs`:
    // now): a caller that comes back within another quarter keeps every pet within half the
    // time, as systemd asks.
    void keepAlive(std::int64_t bootNs) override;
    std::int64_t keepAliveDueInNs(std::int64_t bootNs) const override;

private:
    void send(const std::string& message) const;

    std::string socketPath_;
    std::int64_t watchdogNs_ = 0;
    std::int64_t lastPetNs_ = 0;
};

} // namespace tavrine
