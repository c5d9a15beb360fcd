/*
 * Opens a listening Unix-domain stream socket at a path and hands back either its descriptor or -1
 * with a reason. What already lies at the path is looked at first: a socket file nobody answers on
 * is removed, while a live one or another kind of file makes the call fail.
 */
#include "service/ListeningSocket.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavrine {
namespace {

bool fillAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The path must leave room for its closing NUL: with Linux's 108-byte sun_path, 107 characters
    // fit and 108 do not.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether something answers at the socket file `address` names.
bool someoneListens(const sockaddr_un& address) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    const bool answered =
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return answered;
}

ListeningSocket failed(const std::string& path, const std::string& why) {
    return {-1, path + ": " + why};
}

} // namespace

ListeningSocket listenAt(const std::string& path, unsigned mode) {
    sockaddr_un address;
    if (!fillAddress(path, address)) return failed(path, "not a usable socket path");
    struct stat st {};
    // lstat does not follow symbolic links, so a link to a socket is refused as "not a socket"
    // rather than unlinked.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return failed(path, "exists and is not a socket");
        if (someoneListens(address)) return failed(path, "another service is listening there");
        if (::unlink(path.c_str()) != 0) return failed(path, std::strerror(errno));
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return failed(path, std::strerror(errno));
    // Made unreachable first, then opened to the group: no client slips in between.
    const mode_t old = ::umask(0777);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int why = errno;
    ::umask(old);
    // Until listen() succeeds a connect is refused, so clients get in only once the mode is set.
    if (!bound || ::chmod(path.c_str(), mode) != 0 || ::listen(fd, 64) != 0) {
        // The text is taken before close(), which may overwrite errno.
        const std::string reason = std::strerror(bound ? errno : why);
        ::close(fd);
        return failed(path, reason);
    }
    return {fd, {}};
}

} // namespace tavrine
