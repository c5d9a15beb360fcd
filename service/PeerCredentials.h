// Who is at the other end of a connection to the service's socket, as the kernel says.
#pragma once

#include <sys/types.h>

namespace tavrine {

// How far the service trusts a peer.
enum class PeerStanding {
    Other,
    // The service's own user, or a member of its group (its effective group, primary or
    // supplementary for the peer): may ask for runs.
    Member,
    Root,
};

struct Peer {
    uid_t uid = static_cast<uid_t>(-1); // -1 when the kernel would not say
    PeerStanding standing = PeerStanding::Other;
};

// The kernel's word, not the client's: the peer as it was when it connected.
Peer peerOf(int connectionFd);

} // namespace tavrine
