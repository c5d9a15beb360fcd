// Who is at the other end of a connection to the service's socket, as the kernel says.
#pragma once

namespace tavrine {

// Root, the service's own user, and members of the service's group (its effective group,
// primary or supplementary for the peer) may ask for runs; the kernel's word, not the client's.
bool peerMayAskForRuns(int connectionFd);

} // namespace tavrine
