// TEMPORARY stand-in until the named pipe's listener (ClientListenerWindows.cpp) is merged:
// it lets the service link, and every start fails here. Drop this file at that merge.
#include "service/ClientListener.h"

namespace tavrine {

ListenResult listenForClients(const std::string& address) {
    return {nullptr, address + ": no pipe yet"};
}

} // namespace tavrine
