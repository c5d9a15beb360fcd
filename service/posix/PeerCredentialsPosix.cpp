/*
 * Asks the kernel who is at the other end of a connected socket and turns the answer into a user
 * id and a standing. Root is tested first, so uid 0 stays Root even when the service itself runs
 * as root; the group list is fetched only if neither uid nor primary gid matches.
 */
#include "service/posix/PeerOfSocket.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tavrine {
namespace {

// The peer's supplementary groups, as they were when it connected, hold the service's group.
bool peerInServiceGroup(int connectionFd) {
    std::vector<gid_t> groups(64);
    auto size = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
    if (::getsockopt(connectionFd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) != 0) {
        if (errno != ERANGE) return false;
        // On ERANGE the kernel has put the needed byte count in `size`: 100 four-byte groups give
        // 400.
        groups.resize(size / sizeof(gid_t));
        if (::getsockopt(connectionFd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) != 0)
            return false;
    }
    // Drops the unused zero entries, which would otherwise match a service whose group is 0.
    groups.resize(size / sizeof(gid_t));
    return std::find(groups.begin(), groups.end(), ::getegid()) != groups.end();
}

} // namespace

Peer peerOf(int connectionFd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(connectionFd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return {};
    Peer peer{.user = std::to_string(credentials.uid)};
    if (credentials.uid == 0)
        peer.standing = PeerStanding::Root;
    else if (credentials.uid == ::geteuid() || credentials.gid == ::getegid() ||
             peerInServiceGroup(connectionFd))
        peer.standing = PeerStanding::Member;
    return peer;
}

} // namespace tavrine
