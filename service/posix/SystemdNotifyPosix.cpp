/*
 * Sends each state change to the manager as one datagram from a socket opened for that message
 * alone, and paces the watchdog messages by the caller's clock. A failed send is not reported.
 */
#include "service/posix/SystemdNotify.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavrine {
namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

SystemdNotify::SystemdNotify() : socketPath_(environmentValue("NOTIFY_SOCKET")) {
    const std::string usec = environmentValue("WATCHDOG_USEC");
    const std::string pid = environmentValue("WATCHDOG_PID");
    const bool forUs = pid.empty() || std::strtoll(pid.c_str(), nullptr, 10) == ::getpid();
    // Microseconds become nanoseconds: "30000000" gives 30 s. Text that is no number parses as 0,
    // which means no watchdog.
    if (!usec.empty() && forUs) watchdogNs_ = std::strtoll(usec.c_str(), nullptr, 10) * 1000;
    if (watchdogNs_ < 0) watchdogNs_ = 0;
}

void SystemdNotify::keepAlive(std::int64_t bootNs) {
    // A last time of 0 means none was sent yet, so the first call sends at once.
    if (watchdogNs_ == 0 || (lastPetNs_ != 0 && bootNs - lastPetNs_ < watchdogNs_ / 4)) return;
    send("WATCHDOG=1");
    lastPetNs_ = bootNs;
}

// Gives -1 without a watchdog, 0 when one is due. With a 30 s watchdog last served at 100 s, a
// call at 103 s returns 4.5 s and one at 108 s returns 0.
std::int64_t SystemdNotify::keepAliveDueInNs(std::int64_t bootNs) const {
    if (watchdogNs_ == 0) return -1;
    const std::int64_t due = lastPetNs_ + watchdogNs_ / 4 - bootNs;
    return due > 0 ? due : 0;
}

void SystemdNotify::send(const std::string& message) const {
    if (socketPath_.empty()) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath_.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, socketPath_.data(), socketPath_.size());
    // "@name" is a socket in the abstract namespace: its address begins with a NUL byte.
    if (address.sun_path[0] == '@') address.sun_path[0] = '\0';
    // The length stops at the name's last byte, because in an abstract name trailing NULs would
    // count as part of it.
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketPath_.size());
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // Never waits: a manager slow to read must not stall the runs.
    ::sendto(fd, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
             reinterpret_cast<const sockaddr*>(&address), length);
    ::close(fd);
}

} // namespace tavrine
