// Who a client of the pipe stands as, from what its token says.
#include "service/windows/PipePeer.h"

#include "service/windows/ServiceAccounts.h"
#include "tests/windows/service/PipeClient.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <thread>

namespace tavrine {
namespace {

TEST(PipePeer, StandingFollowsTheToken) {
    const std::string service = "S-1-5-19"; // LOCAL SERVICE
    const std::string user = "S-1-5-21-1-2-3-1001";
    struct Case {
        TokenFacts token;
        PeerStanding standing;
    };
    const Case cases[] = {
        {{"S-1-5-18", false, false}, PeerStanding::Root},  // the system's own account
        {{user, true, false}, PeerStanding::Root},         // an elevated administrator
        {{user, true, true}, PeerStanding::Root},          // one in the group too
        {{service, false, false}, PeerStanding::Member},   // the service's own account
        {{user, false, true}, PeerStanding::Member},       // a member of the group
        {{user, false, false}, PeerStanding::Other},       // anyone else, unelevated admins too
        {{"S-1-5-20", false, false}, PeerStanding::Other}, // another service's account
        {{"", true, true}, PeerStanding::Other},           // a token that could not be read
    };
    for (const Case& c : cases)
        EXPECT_EQ(standingOf(c.token, service), c.standing)
            << c.token.user << " admin " << c.token.administrators << " group "
            << c.token.serviceGroup;
    // A service whose own account could not be read counts nobody as it.
    EXPECT_EQ(standingOf({user, false, false}, ""), PeerStanding::Other);
}

// The client's token as the pipe gives it: here this process's own account, which is the
// service's, so a member at least (root under Wine, whose user is an elevated administrator).
TEST(PipePeer, TheClientIsReadFromItsToken) {
    const std::string name =
        "\\\\.\\pipe\\tavrine-peer-test-" + std::to_string(GetCurrentProcessId());
    const HANDLE pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096,
                                         4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    HANDLE connected = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread client([&] {
        wintest::PipeClient connection(name);
        EXPECT_TRUE(connection.connected());
        WaitForSingleObject(connected, 10'000);
    });
    EXPECT_TRUE(ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED);
    const Peer peer = peerOfPipeClient(pipe);
    SetEvent(connected);
    client.join();
    CloseHandle(connected);
    CloseHandle(pipe);
    EXPECT_FALSE(serviceAccount().text.empty());
    EXPECT_EQ(peer.user, serviceAccount().text);
    EXPECT_NE(peer.standing, PeerStanding::Other);
    // Without the group on this machine, nobody is a member by it.
    EXPECT_FALSE(serviceGroup());
}

} // namespace
} // namespace tavrine
