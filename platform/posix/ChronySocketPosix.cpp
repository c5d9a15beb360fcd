// A Unix datagram per sample, in the layout of chrony's SOCK driver on this system.
#include "core/system/ChronySocket.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavrine {
namespace {

// The sample as chrony's refclock SOCK driver reads it: native byte order and struct timeval of
// this system's C library, which chronyd is built against too.
struct SockSample {
    timeval tv;    // the PC clock at the instant measured (UTC)
    double offset; // true time minus tv, in seconds
    int pulse;     // 0: a time sample, not a bare pulse
    int leap;      // 0: no leap second announced (the receiver's replies carry none)
    int pad;
    int magic;
};
constexpr int SockSampleMagic = 0x534f434b; // "SOCK"

SockSample encode(const FeedSample& sample) {
    SockSample wire{};
    std::int64_t seconds = sample.pcTimeUnixNs / 1000000000;
    std::int64_t nanoseconds = sample.pcTimeUnixNs % 1000000000;
    if (nanoseconds < 0) {
        --seconds;
        nanoseconds += 1000000000;
    }
    wire.tv.tv_sec = static_cast<time_t>(seconds);
    wire.tv.tv_usec = static_cast<suseconds_t>(nanoseconds / 1000);
    // Whole microseconds: tv may name an instant up to 1 us early, over which the offset moves
    // by a millionth of the clocks' drift.
    wire.offset = sample.offsetSeconds;
    wire.magic = SockSampleMagic;
    return wire;
}

} // namespace

std::string sendChronySample(const std::string& socketPath, const FeedSample& sample) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path)
        return socketPath + ": not a possible socket path (1 to " +
               std::to_string(sizeof address.sun_path - 1) + " bytes)";
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());

    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return socketPath + ": " + std::strerror(errno);
    const SockSample wire = encode(sample);
    const ssize_t sent = ::sendto(fd, &wire, sizeof wire, MSG_DONTWAIT,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = errno;
    ::close(fd);
    if (sent == static_cast<ssize_t>(sizeof wire)) return {};
    if (sent >= 0) return socketPath + ": the sample was cut short";
    return socketPath + ": " + std::strerror(error);
}

} // namespace tavrine
