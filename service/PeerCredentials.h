// Who is at the other end of a connection to the service, as the system says (not the client).
#pragma once

#include <string>

namespace tavrine {

// How far the service trusts a peer.
enum class PeerStanding {
    Other,
    // The service's own user, or a member of its group (on POSIX its effective group, primary or
    // supplementary for the peer; on Windows the local group `tavrine`): may ask for runs.
    Member,
    // root on POSIX; on Windows an administrator's elevated token or the system's own account.
    Root,
};

struct Peer {
    // The user, in the system's own form (a uid's digits, a SID's text); empty when the system
    // would not say. Connections are counted per user by it.
    std::string user;
    PeerStanding standing = PeerStanding::Other;
};

} // namespace tavrine
