// The accounts the service's pipe trusts beyond the system's own: the account the service runs
// as, and the local group `tavrine` that the administrator's install makes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavrine {

struct AccountSid {
    std::vector<unsigned char> bytes; // the SID itself
    std::string text;                 // its text, S-1-...
};

// The account this process runs as (LOCAL SERVICE for the installed service); empty when its
// token could not be read.
const AccountSid& serviceAccount();
// The local group `tavrine`, looked up once: a group made later counts from the service's next
// start. None when there is no such local group.
const std::optional<AccountSid>& serviceGroup();
// A SID's text (a PSID); empty when the system cannot give it.
std::string sidText(void* sid);

} // namespace tavrine
