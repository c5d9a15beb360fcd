// The client server over the service's named pipe, with clients in plain Win32. Wine runs every
// process as one user with every right and does not check the pipe's security: the standings
// Wine cannot show are tried in PipePeerTest.
#include "service/ClientServer.h"

#include "core/protocol/ServiceProtocol.h"
#include "service/ServiceState.h"
#include "service/windows/PipeListener.h"
#include "service/windows/PipePeer.h"
#include "tests/windows/service/PipeClient.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace tavrine::wintest {
namespace {

using namespace std::chrono_literals;

const std::string Status = "{\"request\":\"status\"}\n";
const std::string Watch = "{\"request\":\"watch\"}\n";

// The boot clock as Windows keeps it, which is all the client server reads.
class BootClock final : public Clock {
public:
    std::uint32_t tickCount() const override {
        return static_cast<std::uint32_t>(GetTickCount64());
    }
    std::int64_t bootNanoseconds() const override {
        return static_cast<std::int64_t>(GetTickCount64()) * 1'000'000;
    }
    std::int64_t sleptNanoseconds() const override { return 0; }
    SysTime now() const override { return realTimeNow(); }
    std::string set(const std::function<SysTime()>&) override { return "not in these tests"; }
};

// A pipe's name of this run's own.
std::string uniquePipeName() {
    static std::atomic<int> next{0};
    return "\\\\.\\pipe\\tavrined-test-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(next++);
}

// The client server serving on a pipe of its own, in a thread of its own.
struct PipeServer {
    explicit PipeServer(ClientLimits limits = {}, std::string history = "{}",
                        PipePeerReader peerOf = peerOfPipeClient)
        : name(uniquePipeName()), historyAnswer(std::move(history)) {
        ListenResult listening = listenOnPipe(name, std::move(peerOf));
        if (!listening.listener) {
            ADD_FAILURE() << listening.error;
            return;
        }
        server = std::make_unique<ClientServer>(
            std::move(listening.listener), state, clock,
            [this](const ServiceRequest&) { return historyAnswer; }, limits);
        serving = std::thread([this] { server->serve(); });
    }
    ~PipeServer() { stop(); }
    // True when serve() has returned within a few seconds.
    bool stop() {
        if (!serving.joinable()) return true;
        server->stop();
        auto joined = std::async(std::launch::async, [this] { serving.join(); });
        return joined.wait_for(5s) == std::future_status::ready;
    }

    std::string name;
    std::string historyAnswer;
    ServiceState state;
    BootClock clock;
    std::unique_ptr<ClientServer> server;
    std::thread serving;
};

Json replyTo(PipeClient& client, const std::string& request) {
    if (!client.send(request)) return Json();
    return parseServiceReply(client.readLine(10s).value_or("")).value_or(Json());
}

TEST(ClientServerPipe, AnswersOverThePipeRefusesLongLinesAndKeepsItsName) {
    PipeServer service;
    ASSERT_TRUE(service.server);
    PipeClient looker(service.name);
    ASSERT_TRUE(looker.connected());
    EXPECT_EQ(replyTo(looker, Status)["reply"], "status");
    PipeClient watcher(service.name);
    EXPECT_EQ(replyTo(watcher, Watch)["reply"], "watch");
    EXPECT_EQ(replyTo(looker, Status)["reply"], "status");

    // The refusal reaches the client before the pipe closes, after the answers before it, though
    // the client takes them only later and they fill the pipe.
    PipeClient talker(service.name);
    std::string requests;
    for (int i = 0; i < 500; ++i)
        requests += Status;
    talker.send(requests + std::string(MaxRequestBytes + 1, 'x'));
    Sleep(500);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(parseServiceReply(talker.readLine(10s).value_or("")).value_or(Json())["reply"],
                  "status")
            << i;
    EXPECT_EQ(parseServiceReply(talker.readLine(10s).value_or("")).value_or(Json())["error"],
              "too-long");
    EXPECT_EQ(talker.readToEnd(10s), "");

    // A pipe of the name a service serves is not taken by another.
    const ListenResult second = listenForClients(service.name);
    EXPECT_FALSE(second.listener);
    EXPECT_EQ(second.error, service.name + ": another process serves a pipe of this name");
    EXPECT_EQ(replyTo(looker, Status)["reply"], "status");
    EXPECT_FALSE(listenForClients("tavrined").listener);
}

TEST(ClientServerPipe, TheSeventeenthConnectionOfOneUserIsRefusedWithItsReason) {
    const ClientLimits limits;
    // Root is held by no cap per user, and under Wine every client's token is an elevated
    // administrator's: the clients stand as this says, their user as their token says.
    std::atomic<PeerStanding> standing{PeerStanding::Member};
    PipeServer service(limits, "{}", [&](void* pipe) {
        Peer peer = peerOfPipeClient(pipe);
        peer.standing = standing;
        return peer;
    });
    ASSERT_TRUE(service.server);
    std::vector<std::unique_ptr<PipeClient>> crowd;
    for (std::size_t i = 0; i < limits.maxClientsPerUser; ++i) {
        crowd.push_back(std::make_unique<PipeClient>(service.name));
        ASSERT_EQ(replyTo(*crowd.back(), Status)["reply"], "status") << i;
    }
    PipeClient oneTooMany(service.name);
    ASSERT_TRUE(oneTooMany.connected());
    Json refusal = parseServiceReply(oneTooMany.readLine(10s).value_or("")).value_or(Json());
    EXPECT_EQ(refusal["error"], "busy");
    EXPECT_EQ(refusal["message"], "too many clients of this user");
    EXPECT_EQ(oneTooMany.readToEnd(10s), "");

    // An elevated administrator of the same user still comes in (and counts for the user).
    standing = PeerStanding::Root;
    {
        PipeClient administrator(service.name);
        EXPECT_EQ(replyTo(administrator, Status)["reply"], "status");
    }
    standing = PeerStanding::Member;
    // Room that one leaves is taken again.
    crowd.pop_back();
    const ULONGLONG deadline = GetTickCount64() + 10'000;
    Json reply;
    while (GetTickCount64() < deadline) {
        PipeClient again(service.name);
        if ((reply = replyTo(again, Status))["reply"] == "status") break;
        Sleep(50);
    }
    EXPECT_EQ(reply["reply"], "status") << reply.dump();
}

TEST(ClientServerPipe, AClientThatLeavesItsAnswersUnreadIsDroppedAfterTheIdleTime) {
    ClientLimits limits;
    limits.idleNs = 1'000'000'000;
    PipeServer service(limits);
    ASSERT_TRUE(service.server);
    // More answers than the pipe holds: the service's writes wait on it.
    PipeClient silent(service.name);
    std::string requests;
    for (int i = 0; i < 200; ++i)
        requests += Status;
    ASSERT_TRUE(silent.send(requests));
    // A watcher that took its answer waits on the service as long as it likes.
    PipeClient watcher(service.name);
    ASSERT_EQ(replyTo(watcher, Watch)["reply"], "watch");

    Sleep(3500);
    const std::optional<std::string> taken = silent.readToEnd(10s);
    ASSERT_TRUE(taken) << "still open";
    EXPECT_GT(taken->size(), 0u);
    EXPECT_LT(taken->size(), 200 * replyTo(watcher, Status).dump().size());
    EXPECT_FALSE(watcher.ended());
    EXPECT_EQ(replyTo(watcher, Status)["reply"], "status");
}

TEST(ClientServerPipe, ClientsThatVanishMidAnswerLeaveItServingAndStopEndsItAtOnce) {
    // A history answer far larger than the pipe holds.
    PipeServer service({}, "\"" + std::string(512 * 1024, 'h') + "\"");
    ASSERT_TRUE(service.server);
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<PipeClient>> leaving;
        for (int i = 0; i < 8; ++i) {
            leaving.push_back(std::make_unique<PipeClient>(service.name));
            leaving.back()->send("{\"request\":\"history\"}\n");
        }
        Sleep(100);
    }
    PipeClient stays(service.name);
    EXPECT_EQ(replyTo(stays, Status)["reply"], "status");
    PipeClient reader(service.name);
    const Json history = replyTo(reader, "{\"request\":\"history\"}\n");
    EXPECT_EQ(history["reply"], "history");
    EXPECT_EQ(history["history"].get<std::string>().size(), 512u * 1024);

    // Stopped with clients connected and one answer under way.
    PipeClient pending(service.name);
    pending.send("{\"request\":\"history\"}\n");
    Sleep(100);
    EXPECT_TRUE(service.stop());
    EXPECT_EQ(stays.readToEnd(10s), "");
}

} // namespace
} // namespace tavrine::wintest
