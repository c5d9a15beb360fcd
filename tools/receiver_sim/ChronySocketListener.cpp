/*
 * Binds a Unix datagram socket at a path and turns each datagram that arrives into a sample. The
 * constructor either leaves a bound socket or throws; receive() then waits for one datagram at a
 * time and decodes its fields only if the size is right. The destructor closes the socket and
 * removes its file, so the path can be bound again.
 */
#include "tools/receiver_sim/ChronySocketListener.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tavrine::sim {
namespace {

constexpr std::size_t SampleBytes = 40;

// Copies the bytes because a field in a byte buffer need not be aligned for its type.
template <typename T> T fieldAt(const unsigned char* bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

} // namespace

ChronySocketListener::ChronySocketListener(std::string path) : path_(std::move(path)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equality is refused too, which leaves room for the terminating zero that the cleared address
    // supplies.
    if (path_.size() >= sizeof address.sun_path)
        throw std::system_error(ENAMETOOLONG, std::generic_category(), path_);
    std::memcpy(address.sun_path, path_.data(), path_.size());
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Saved first, since close() may change errno. The close is needed here because no
        // destructor runs for a constructor that throws.
        const int error = errno;
        ::close(fd_);
        throw std::system_error(error, std::generic_category(), "bind " + path_);
    }
}

ChronySocketListener::~ChronySocketListener() {
    ::close(fd_);
    ::unlink(path_.c_str());
}

std::optional<ReceivedChronySample>
ChronySocketListener::receive(std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    // A time-out and a failed poll both count as no sample.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    unsigned char bytes[SampleBytes + 16];
    // MSG_TRUNC makes recv return the datagram's full length even when it exceeds the buffer, so
    // an oversized one reports its true size.
    const ssize_t n = ::recv(fd_, bytes, sizeof bytes, MSG_TRUNC);
    if (n < 0) return std::nullopt;
    ReceivedChronySample sample;
    sample.size = static_cast<std::size_t>(n);
    if (sample.size != SampleBytes) return sample;
    sample.seconds = fieldAt<std::int64_t>(bytes, 0);
    sample.microseconds = fieldAt<std::int64_t>(bytes, 8);
    sample.offsetSeconds = fieldAt<double>(bytes, 16);
    sample.pulse = fieldAt<std::int32_t>(bytes, 24);
    sample.leap = fieldAt<std::int32_t>(bytes, 28);
    // Offset 36, as the four bytes at 32 are padding.
    sample.magic = fieldAt<std::int32_t>(bytes, 36);
    return sample;
}

} // namespace tavrine::sim
