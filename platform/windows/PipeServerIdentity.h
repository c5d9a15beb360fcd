// Who may serve the service's named pipe: a pipe's name is taken by whoever creates it first, so
// a client checks the server's account before it believes a word the pipe says.
#pragma once

#include <string>

namespace tavrine::win {

// The accounts a Windows service runs as (their SIDs as text).
inline constexpr const char* LocalServiceSid = "S-1-5-19";
inline constexpr const char* LocalSystemSid = "S-1-5-18";

// Whether a pipe served by the account `serverSid` may be taken for the service by a client
// running as `clientSid`: LOCAL SERVICE, SYSTEM, or the client's own account (a program of its
// own user could do all the client does anyway; and under Wine every process is that one user).
// Empty SIDs are no account.
bool mayServeThePipe(const std::string& serverSid, const std::string& clientSid);

} // namespace tavrine::win
