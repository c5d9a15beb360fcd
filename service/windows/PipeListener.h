// The service's named pipe, with the rule that tells who its clients are given: the service
// takes them from their tokens (listenForClients uses peerOfPipeClient). A test may tell them
// otherwise, as Wine gives every client the same token, with every right.
#pragma once

#include "service/ClientListener.h"

#include <functional>

namespace tavrine {

// The peer of a connected pipe instance (a HANDLE to its server end).
using PipePeerReader = std::function<Peer(void* pipe)>;

ListenResult listenOnPipe(const std::string& name, PipePeerReader peerOf);

} // namespace tavrine
