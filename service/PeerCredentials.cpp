/*
 * Decides from the kernel's record of a connected peer whether it may ask for runs; a failed
 * lookup means no.
 */
#include "service/PeerCredentials.h"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tavrine {

bool peerMayAskForRuns(int connectionFd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(connectionFd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    if (peer.uid == 0 || peer.uid == ::geteuid() || peer.gid == ::getegid()) return true;
    // The peer's supplementary groups, as they were when it connected.
    std::vector<gid_t> groups(64);
    // In bytes, not entries; the kernel puts the size it used or needs back here.
    size = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
    if (::getsockopt(connectionFd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) != 0) {
        // ERANGE means more than 64 groups, and `size` now holds the room needed for a second try.
        if (errno != ERANGE) return false;
        groups.resize(size / sizeof(gid_t));
        if (::getsockopt(connectionFd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) != 0)
            return false;
    }
    // Drops the zero-filled rest, which would otherwise match group 0.
    groups.resize(size / sizeof(gid_t));
    return std::find(groups.begin(), groups.end(), ::getegid()) != groups.end();
}

} // namespace tavrine
