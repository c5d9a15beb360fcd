/*
 * Connects to a Unix stream socket and exchanges requests and lines over it without waiting past a
 * deadline. connectLocalSocket hands the connected descriptor to a PosixLocalConnection, which
 * closes it when destroyed. Both send and readLine try the socket with MSG_DONTWAIT first and
 * sleep in waitFor only when it would block. Bytes that arrive beyond one line stay in received_
 * for the next readLine.
 */
#include "core/system/LocalSocket.h"
#include "core/system/ReceivedLines.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavrine {
namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Never negative, since poll would take that as a wait without end. Part milliseconds are
    // dropped: 0.6 ms left gives 0, a poll that returns at once.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

class PosixLocalConnection final : public LocalConnection {
public:
    explicit PosixLocalConnection(int fd) : fd_(fd) {}
    ~PosixLocalConnection() override { ::close(fd_); }

    // False may come after part of the bytes went out, so the same request can't simply be sent
    // again on this connection.
    bool send(std::string_view bytes, std::chrono::milliseconds timeout) override {
        const auto deadline = Clock::now() + timeout;
        while (!bytes.empty()) {
            // Without MSG_NOSIGNAL, writing after the peer has closed would raise SIGPIPE, which
            // ends the process by default.
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) return fail(std::strerror(errno));
            if (!waitFor(POLLOUT, deadline)) return fail("the service did not take the request");
        }
        return true;
    }

    std::optional<std::string> readLine(std::chrono::milliseconds timeout,
                                        std::size_t maxBytes) override {
        const auto deadline = Clock::now() + timeout;
        // Cleared so that a timeout can be told from a failure: both return nullopt, but a timeout
        // leaves error() empty.
        error_.clear();
        for (;;) {
            // Lines already received come first, so they are returned even with a zero timeout or
            // after the peer has closed.
            if (std::optional<std::string> line = received_.take(maxBytes)) return line;
            if (received_.tooLong(maxBytes)) {
                fail("the service sent a line too long");
                return std::nullopt;
            }
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0) {
                received_.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0) {
                fail("the service closed the connection");
                return std::nullopt;
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN) {
                fail(std::strerror(errno));
                return std::nullopt;
            }
            if (!waitFor(POLLIN, deadline)) return std::nullopt;
        }
    }

    std::string error() const override { return error_; }

private:
    bool waitFor(short events, Clock::time_point deadline) {
        for (;;) {
            pollfd p{fd_, events, 0};
            // Worked out anew after each EINTR: a 500 ms wait interrupted at 200 ms goes on for
            // 300, not 500.
            const int ready = ::poll(&p, 1, remainingMs(deadline));
            if (ready > 0) return true;
            if (ready == 0) return false;
            if (errno != EINTR) return fail(std::strerror(errno));
        }
    }
    bool fail(const std::string& why) {
        error_ = why;
        return false;
    }

    int fd_;
    ReceivedLines received_;
    std::string error_;
};

} // namespace

LocalConnectResult connectLocalSocket(const std::string& path) {
    LocalConnectResult result;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte is kept for the terminating NUL, which the memcpy below copies too.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        result.error = path + ": not a usable socket path";
        return result;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        result.error = path + ": " + std::strerror(errno);
        return result;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Saved first, as close may change errno.
        const int why = errno;
        ::close(fd);
        result.error = path + ": " + std::strerror(why);
        // ECONNREFUSED counts as absent: the socket's file is there, but nobody listens on it.
        result.absent = why == ENOENT || why == ECONNREFUSED || why == ENOTDIR;
        result.denied = why == EACCES || why == EPERM;
        return result;
    }
    result.connection = std::make_unique<PosixLocalConnection>(fd);
    return result;
}

} // namespace tavrine
