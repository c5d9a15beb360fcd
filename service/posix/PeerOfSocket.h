// The peer of a connected Unix-domain socket, as the kernel says.
#pragma once

#include "service/PeerCredentials.h"

namespace tavrine {

// The peer as it was when it connected.
Peer peerOf(int connectionFd);

} // namespace tavrine
