/*
 * Serves local clients over a stream socket at a file path. listenForClients() clears away a
 * leftover socket file, binds, opens the path to the group and returns the listener, whose
 * accept() makes connections that own their descriptors. Receiving and sending return at once,
 * even when nothing moves; wait() is where the thread sleeps, on wake flags, new clients and the
 * connections that want something.
 */
#include "service/ClientListener.h"
#include "service/posix/PeerOfSocket.h"

#include <cerrno>
#include <cstring>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavrine {
namespace {

// Connecting needs write permission on the socket file, so the owner and the group get in and
// others do not.
constexpr mode_t SocketMode = 0660;
constexpr int Backlog = 64;

bool fillAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The ending zero must fit too: in Linux's 108-byte sun_path a path of 107 characters passes
    // and one of 108 is refused.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether something answers at the socket file `address` names.
bool someoneListens(const sockaddr_un& address) {
    // A socket file outlives the process that bound it, so its presence proves nothing; a
    // connection that succeeds does.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    const bool answered =
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return answered;
}

// Reads errno, so it must directly follow the call that gave `n`. EAGAIN and EINTR mean only that
// nothing moved this time.
bool failedNow(ssize_t n) {
    return n < 0 && errno != EAGAIN && errno != EINTR;
}

class SocketConnection final : public ClientConnection {
public:
    // Takes over `fd` and closes it at the end; the peer is looked up once and kept.
    explicit SocketConnection(int fd) : fd_(fd), peer_(peerOf(fd)) {}
    ~SocketConnection() override { ::close(fd_); }

    int fd() const { return fd_; }
    const Peer& peer() const override { return peer_; }

    Transfer receive(char* buffer, std::size_t size) override {
        const ssize_t n = ::recv(fd_, buffer, size, MSG_DONTWAIT);
        // Zero bytes means the client closed its end, but recv also gives 0 for an empty buffer,
        // so `size` must not be 0.
        if (n == 0 || failedNow(n)) return {0, true};
        return {n > 0 ? static_cast<std::size_t>(n) : 0, false};
    }

    Transfer send(std::string_view bytes) override {
        // Without MSG_NOSIGNAL, sending to a client that has gone raises SIGPIPE, which by default
        // ends the process. Fewer bytes than offered may go; the caller keeps the rest.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (failedNow(n)) return {0, true};
        return {n > 0 ? static_cast<std::size_t>(n) : 0, false};
    }

    // The kernel's count, in its units.
    std::size_t unreadByClient() const override {
        int unread = 0;
        // A failed query counts as nothing unread.
        return ::ioctl(fd_, SIOCOUTQ, &unread) == 0 && unread > 0 ? static_cast<std::size_t>(unread)
                                                                  : 0;
    }

private:
    int fd_;
    Peer peer_;
};

class SocketListener final : public ClientListener {
public:
    explicit SocketListener(int fd) : fd_(fd) {}
    ~SocketListener() override { ::close(fd_); }

    std::unique_ptr<ClientConnection> accept() override {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // Null covers both no client waiting and a failed accept. The listening socket is
        // non-blocking, so asking without need costs no wait.
        if (fd < 0) return nullptr;
        return std::make_unique<SocketConnection>(fd);
    }

    void wait(const std::vector<ConnectionInterest>& interests,
              std::initializer_list<Waitable> wakes, int timeoutMs) override {
        // Built afresh for each wait, and what poll found is not handed back: the caller learns
        // what is ready by trying.
        std::vector<pollfd> fds;
        for (Waitable wake : wakes)
            fds.push_back({static_cast<int>(wake), POLLIN, 0});
        fds.push_back({fd_, POLLIN, 0});
        for (const ConnectionInterest& interest : interests) {
            // poll reports a hang-up even with no events asked for: a client that waits for a
            // run and went would wake this wait at once, again and again, until the run ends.
            // Its answer's send finds it gone instead.
            if (!interest.receive && !interest.send) continue;
            short events = interest.receive ? POLLIN : 0;
            if (interest.send) events |= POLLOUT;
            // The cast holds only for connections that this listener's accept() made.
            fds.push_back({static_cast<SocketConnection*>(interest.connection)->fd(), events, 0});
        }
        ::poll(fds.data(), fds.size(), timeoutMs);
    }

private:
    int fd_;
};

ListenResult failed(const std::string& path, const std::string& why) {
    return {nullptr, path + ": " + why};
}

} // namespace

ListenResult listenForClients(const std::string& path) {
    sockaddr_un address;
    if (!fillAddress(path, address)) return failed(path, "not a usable socket path");
    struct stat st {};
    // lstat does not follow a symbolic link, so a link at the path is refused as no socket, even
    // if it leads to one.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return failed(path, "exists and is not a socket");
        // Asked before the unlink, which would otherwise take the address away from a service
        // still running.
        if (someoneListens(address)) return failed(path, "another service is listening there");
        if (::unlink(path.c_str()) != 0) return failed(path, std::strerror(errno));
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return failed(path, std::strerror(errno));
    // Made unreachable first, then opened to the group: no client slips in between.
    const mode_t old = ::umask(0777);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // Kept at once, before the calls below can change errno.
    const int why = errno;
    ::umask(old);
    if (!bound || ::chmod(path.c_str(), SocketMode) != 0 || ::listen(fd, Backlog) != 0) {
        // A failed bind is explained by the kept value, a failed chmod or listen by errno as it
        // stands; the text is made before close can overwrite it.
        const std::string reason = std::strerror(bound ? errno : why);
        ::close(fd);
        return failed(path, reason);
    }
    return {std::make_unique<SocketListener>(fd), {}};
}

} // namespace tavrine
