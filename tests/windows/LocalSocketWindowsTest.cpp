// The client's end of the service's named pipe against a fake service: absent when nobody
// serves the name, a request and its answer, a time-out that keeps what is still to come, a line
// past the bound, the service going away; and who may serve the pipe.
#include "core/system/LocalSocket.h"
#include "platform/windows/PipeServerIdentity.h"
#include "tests/windows/support/FakePipeService.h"

#include <gtest/gtest.h>

namespace tavrine {
namespace {

using namespace std::chrono_literals;
using wintest::FakePipeService;

TEST(PipeServerIdentity, OnlyTheServicesAccountsOrTheClientsOwnServeThePipe) {
    const std::string me = "S-1-5-21-1004336348-1177238915-682003330-1001";
    const struct {
        const char* server;
        bool trusted;
    } cases[] = {
        {"S-1-5-19", true}, // LOCAL SERVICE, as the service runs
        {"S-1-5-18", true}, // SYSTEM
        {me.c_str(), true}, // the client's own account (and every process under Wine)
        {"S-1-5-21-1004336348-1177238915-682003330-1002", false}, // another user got there first
        {"S-1-5-20", false},                                      // NETWORK SERVICE
        {"S-1-5-32-544", false}, // the Administrators group is no account
        {"S-1-5-19-1", false},
        {"", false}, // not known
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        EXPECT_EQ(win::mayServeThePipe(c.server, me), c.trusted);
    }
    EXPECT_FALSE(win::mayServeThePipe("", "")) << "an unknown server is not the client";
}

ServiceRequest requestOf(ServiceRequestKind kind) {
    ServiceRequest request;
    request.kind = kind;
    return request;
}

TEST(LocalSocketWindows, APipeNobodyServesIsAbsent) {
    const std::string name = wintest::uniquePipeName("absent");
    const LocalConnectResult found = connectLocalSocket(name);
    EXPECT_FALSE(found.connection);
    EXPECT_TRUE(found.absent);
    EXPECT_FALSE(found.denied);
    EXPECT_EQ(found.error.rfind(name + ": ", 0), 0u) << found.error;
}

TEST(LocalSocketWindows, AsksAndReadsTheAnswersLineByLine) {
    FakePipeService service(wintest::uniquePipeName("socket"));
    ASSERT_TRUE(service.listen());
    LocalConnectResult found = connectLocalSocket(service.pipeName());
    ASSERT_TRUE(found.connection) << found.error;
    LocalConnection& c = *found.connection;

    ASSERT_TRUE(c.send(serviceRequestLine(requestOf(ServiceRequestKind::Status)), 5s));
    std::optional<std::string> line = c.readLine(5s, 65536);
    ASSERT_TRUE(line) << c.error();
    const std::optional<ServiceStatus> status = serviceStatusOf(*parseServiceReply(*line));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->port, "COM5");

    // Nothing more to read: a time-out, said by an empty error, and the connection goes on.
    ASSERT_TRUE(c.send(serviceRequestLine(requestOf(ServiceRequestKind::Watch)), 5s));
    ASSERT_TRUE(c.readLine(5s, 65536)) << "the watch's own answer";
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.readLine(200ms, 65536));
    EXPECT_EQ(c.error(), "");
    EXPECT_GE(std::chrono::steady_clock::now() - before, 190ms);
    service.finishRun("AdjustTime 10:00:01(-0.0042s)<JJY adjusted>");
    line = c.readLine(5s, 65536);
    ASSERT_TRUE(line) << c.error();
    EXPECT_NE(line->find("\"event\":\"run\""), std::string::npos) << *line;

    // The service goes away.
    service.stop();
    EXPECT_FALSE(c.readLine(5s, 65536));
    EXPECT_EQ(c.error(), "the service closed the connection");
    EXPECT_TRUE(connectLocalSocket(service.pipeName()).absent);
}

TEST(LocalSocketWindows, ALinePastTheBoundIsRefused) {
    FakePipeService service(wintest::uniquePipeName("long"));
    ASSERT_TRUE(service.listen());
    LocalConnectResult found = connectLocalSocket(service.pipeName());
    ASSERT_TRUE(found.connection) << found.error;
    ASSERT_TRUE(
        found.connection->send(serviceRequestLine(requestOf(ServiceRequestKind::Status)), 5s));
    EXPECT_FALSE(found.connection->readLine(5s, 16));
    EXPECT_EQ(found.connection->error(), "the service sent a line too long");
}

} // namespace
} // namespace tavrine
