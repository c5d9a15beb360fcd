#include "service/windows/PipePeer.h"
#include "service/windows/ServiceAccounts.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

namespace tavrine {
namespace {

constexpr const char* SystemAccount = "S-1-5-18";

// Whether `token` (an impersonation token) holds `sid` enabled.
bool holds(HANDLE token, const void* sid) {
    BOOL member = FALSE;
    return CheckTokenMembership(token, const_cast<void*>(sid), &member) && member;
}

TokenFacts factsOf(HANDLE token) {
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    if (!size || !GetTokenInformation(token, TokenUser, user.data(), size, &size)) return {};
    TokenFacts facts;
    facts.user = sidText(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
    unsigned char administrators[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof administrators;
    facts.administrators =
        CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &sidSize) &&
        holds(token, administrators);
    if (const auto& group = serviceGroup()) facts.serviceGroup = holds(token, group->bytes.data());
    return facts;
}

} // namespace

PeerStanding standingOf(const TokenFacts& token, const std::string& serviceUser) {
    if (token.user.empty()) return PeerStanding::Other;
    if (token.user == SystemAccount || token.administrators) return PeerStanding::Root;
    if (token.user == serviceUser || token.serviceGroup) return PeerStanding::Member;
    return PeerStanding::Other;
}

Peer peerOfPipeClient(void* pipe) {
    TokenFacts facts;
    if (ImpersonateNamedPipeClient(pipe)) {
        HANDLE token = nullptr;
        // Opened with the service's own rights: the client's may not reach its token.
        const bool opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token);
        // Nothing else may run in the client's name; a thread that cannot return to its own
        // must not go on.
        if (!RevertToSelf()) std::abort();
        if (opened) {
            facts = factsOf(token);
            CloseHandle(token);
        }
    }
    return {facts.user, standingOf(facts, serviceAccount().text)};
}

} // namespace tavrine
