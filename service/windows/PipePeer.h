// The client at the other end of the service's pipe, from its token as Windows holds it.
#pragma once

#include "service/PeerCredentials.h"

#include <string>

namespace tavrine {

// What the client's token says, as far as its standing goes.
struct TokenFacts {
    std::string user;            // the token user's SID as text; empty: the token was unreadable
    bool administrators = false; // BUILTIN\Administrators enabled: an elevated administrator
    bool serviceGroup = false;   // the local group `tavrine` enabled
};

// The system's own account and elevated administrators stand as root; the service's own
// account (`serviceUser`, a SID's text) and the group's members as members; everyone else, and
// a token that could not be read, as others. An administrator's token under UAC holds the
// Administrators group for denying only, so an unelevated administrator is another user.
PeerStanding standingOf(const TokenFacts& token, const std::string& serviceUser);

// The connected client of `pipe` (a HANDLE to a server end), as its token says.
Peer peerOfPipeClient(void* pipe);

} // namespace tavrine
