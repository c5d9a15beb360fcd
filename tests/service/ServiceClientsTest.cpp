// Clients of tavrined-sim over its socket: they look, ask for runs and follow them; the service
// sets its (simulated) clock from the receiver simulator.
#include "tests/service/ServiceRig.h"

#include "service/ClientServer.h"
#include "service/ServiceState.h"

#include "core/protocol/ServiceProtocol.h"
#include "tests/service/ClientCrowd.h"
#include "tests/support/RunAsNobody.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace tavrine::test {
namespace {

using namespace std::chrono_literals;

const std::string Status = R"({"request":"status"})";
const std::string Watch = R"({"request":"watch"})";

// Waits until the service has finished `runs` runs; its status then.
Json statusAfterRuns(const ServiceRig& rig, int runs) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    Json status;
    while (std::chrono::steady_clock::now() < deadline) {
        status = rig.request(R"({"request":"status"})");
        if (status.value("ok", false) && status["service"]["runs"].get<int>() >= runs)
            return status;
        std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "fewer than " << runs << " runs: " << status.dump();
    return status;
}

TEST(ServiceClients, StatusSyncWatchHistoryAndMetricsFollowTheRuns) {
    ServiceRig rig;
    const std::string metrics = rig.dir.file("tavrine.prom");
    rig.writeSettings({"[Tavrine]", "COM=COM3", "Interval=60", "NoAdjustTime=2", "[Service]",
                       "Metrics=" + metrics});
    ASSERT_TRUE(rig.start({"TAVRINE_SIM_OFFSET=-42.5"}));

    // The first run comes at the start and sets the clock.
    const Json status = statusAfterRuns(rig, 1);
    const Json& service = status["service"];
    EXPECT_EQ(service["mode"], "set");
    EXPECT_EQ(service["online"], true);
    EXPECT_EQ(service["port"], "COM3");
    EXPECT_EQ(service["device"], rig.receiver.devicePath());
    EXPECT_EQ(service["intervalSeconds"], 3600);
    EXPECT_EQ(service["noAdjustMinutes"], 2);
    EXPECT_EQ(service["failures"], 0);
    EXPECT_TRUE(service["nextRun"].is_string());
    const Json& first = status["lastRun"];
    EXPECT_EQ(first["outcome"], "adjusted");
    EXPECT_NEAR(first["adjustmentSeconds"].get<double>(), 42.5, 0.05);
    EXPECT_EQ(first["status"].get<std::string>().rfind("AdjustTime ", 0), 0u) << first.dump();
    const std::string prom = readFile(metrics);
    EXPECT_NE(prom.find("tavrine_runs_total{outcome=\"adjusted\"} 1\n"), std::string::npos);
    const std::size_t offset = prom.find("\ntavrine_last_offset_seconds ");
    ASSERT_NE(offset, std::string::npos) << prom;
    // The check's difference: this receiver tells whole seconds at once, not on its boundary.
    EXPECT_NEAR(std::stod(prom.substr(offset + 29)), 42.5, 1.0) << prom;
    EXPECT_NE(prom.find("tavrine_receiver_status_info{status=\"JJY adjusted\"} 1"),
              std::string::npos);

    // Asked for too soon after the last run, a run is refused.
    EXPECT_EQ(rig.request(R"({"request":"sync"})")["error"], "busy");

    LocalConnectResult watcher = rig.connect();
    ASSERT_TRUE(watcher.connection);
    watcher.connection->send("{\"request\":\"watch\"}\n", 5s);
    EXPECT_EQ(parseServiceReply(*watcher.connection->readLine(5s, 4096)).value()["reply"], "watch");

    std::this_thread::sleep_for(std::chrono::nanoseconds(MinSyncSpacingNs));
    const Json synced = rig.request(R"({"request":"sync"})");
    ASSERT_EQ(synced.value("reply", ""), "sync") << synced.dump();
    EXPECT_EQ(synced["run"]["outcome"], "adjusted");
    // The receiver answers at once here, not on its second boundary: near, not exact.
    EXPECT_LT(std::abs(synced["run"]["differenceSeconds"].get<double>()), 0.2);
    const std::optional<std::string> event = watcher.connection->readLine(30s, 1 << 20);
    ASSERT_TRUE(event);
    const Json watched = parseServiceReply(*event).value();
    EXPECT_EQ(watched["event"], "run");
    EXPECT_EQ(watched["run"], synced["run"]);

    const Json history = rig.request(R"({"request":"history"})");
    ASSERT_EQ(history.value("reply", ""), "history") << history.dump();
    EXPECT_EQ(history["history"]["runs"], 2);
    EXPECT_EQ(history["history"]["adjusted"], 2);
    const Json later = rig.request(R"({"request":"history","from":"2999-01-01"})");
    EXPECT_EQ(later["history"]["runs"], 0);

    EXPECT_EQ(rig.request(R"({"request":"sync","port":"COM1"})")["error"], "bad-request");
    EXPECT_EQ(rig.stop().exitStatus, 0);
}

// Root passes every permission bit, so the refusals are tried as the unprivileged user.
TEST(ServiceClients, UsersOutsideTheGroupCannotConnectNorAskWhereTheSocketLetsThemIn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to try other users";
    ServiceRig rig;
    rig.writeSettings({"[Tavrine]", "COM=COM3", "Interval=60"});
    ASSERT_TRUE(rig.start());
    statusAfterRuns(rig, 1);
    ::chmod(rig.dir.path().c_str(), 0755);

    const auto asNobody = [&](const std::string& line) {
        return runAsNobody([&] {
                   LocalConnectResult connected = rig.connect();
                   if (!connected.connection) return std::string(connected.denied ? "denied" : "?");
                   connected.connection->send(line + "\n", 5s);
                   return connected.connection->readLine(30s, 1 << 20).value_or("none");
               })
            .output;
    };
    EXPECT_EQ(asNobody(R"({"request":"status"})"), "denied");

    // An administrator who opens the socket to everyone still keeps runs to the group.
    ::chmod(rig.socketPath.c_str(), 0666);
    EXPECT_EQ(parseServiceReply(asNobody(R"({"request":"status"})")).value()["reply"], "status");
    EXPECT_EQ(parseServiceReply(asNobody(R"({"request":"sync"})")).value()["error"], "forbidden");
    EXPECT_EQ(rig.request(R"({"request":"status"})")["service"]["runs"], 1);

    // A member of the service's group (here root's, as the service runs as root) may ask.
    const ChildOutcome member = [&] {
        int pipeFds[2];
        EXPECT_EQ(::pipe(pipeFds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const gid_t group = ::getegid();
            if (::setgroups(1, &group) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(97);
            LocalConnectResult connected = connectLocalSocket(rig.socketPath);
            std::string reply = "none";
            if (connected.connection && connected.connection->send("{\"request\":\"sync\"}\n", 5s))
                reply = connected.connection->readLine(30s, 1 << 20).value_or("none");
            [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], reply.data(), reply.size());
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        ChildOutcome outcome;
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            outcome.output.append(buffer, static_cast<std::size_t>(n));
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return outcome;
    }();
    const Json answer = parseServiceReply(member.output).value_or(Json());
    EXPECT_NE(answer.value("error", ""), "forbidden") << member.output;
    rig.stop();
}

// The service after its first run, its socket open to every user, as an administrator may make
// it: then only the service's limits keep one user from crowding out another.
bool startOpenToEveryone(ServiceRig& rig) {
    rig.writeSettings({"[Tavrine]", "COM=COM3", "Interval=60"});
    if (!rig.start()) return false;
    statusAfterRuns(rig, 1);
    ::chmod(rig.dir.path().c_str(), 0755);
    ::chmod(rig.socketPath.c_str(), 0666);
    return true;
}

TEST(ServiceClients, OneUsersCrowdOfWatchersThatNeverReadLeavesEveryoneElseTheirStatus) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to be other users";
    const ClientLimits limits;
    ServiceRig rig;
    ASSERT_TRUE(startOpenToEveryone(rig));
    const long before = rig.peakResidentKiB();

    // A member of the service's group and a user outside it, each with more watchers than the
    // service holds in all, none of which reads a byte.
    const int crowdSize = static_cast<int>(limits.maxClients) + 2;
    ClientCrowd member(rig.socketPath, {.uid = 61001, .member = true}, crowdSize, Watch, false);
    ClientCrowd outsider(rig.socketPath, {.uid = 61002}, crowdSize, Watch, false);
    for (const ClientCrowd* crowd : {&member, &outsider}) {
        ASSERT_EQ(crowd->problem, "");
        EXPECT_EQ(crowd->accepted, static_cast<int>(limits.maxClientsPerUser));
        EXPECT_EQ(crowd->refused, crowdSize - crowd->accepted);
        EXPECT_EQ(crowd->refusal, "too many clients of this user");
    }

    // Another member, another user outside the group, and root with the command still look.
    for (const CrowdUser user :
         {CrowdUser{.uid = 61003, .member = true}, CrowdUser{.uid = 61004}}) {
        const ClientCrowd one(rig.socketPath, user, 1, Status, true);
        EXPECT_EQ(one.accepted, 1) << user.uid << ": " << one.refusal << one.problem;
    }
    const ChildResult status =
        ChildProcess(TAVRINE_SYNC_SIM_PATH, {"--service", "status", "--socket", rig.socketPath}, {},
                     rig.dir.path())
            .wait(60s);
    EXPECT_EQ(status.exitStatus, 0) << status.err;

    std::cout << "tavrined-sim, peak resident memory (VmHWM): " << before << " KiB before, "
              << rig.peakResidentKiB() << " KiB under two users' crowds of " << crowdSize
              << " watchers that never read\n";
    EXPECT_EQ(rig.stop().exitStatus, 0);
}

TEST(ServiceClients, AWatcherThatLeavesWhatItIsSentUnreadIsDroppedAfterTheIdleTime) {
    // The idle time, and the second between the service's looks at its clients.
    const auto idle = std::chrono::nanoseconds(ClientLimits{}.idleNs) + 2s;
    ServiceRig rig;
    rig.writeSettings({"[Tavrine]", "COM=COM3", "Interval=60"});
    ASSERT_TRUE(rig.start());
    statusAfterRuns(rig, 1);

    const auto watcher = [&](bool readsReply) {
        LocalConnectResult connected = rig.connect();
        EXPECT_TRUE(connected.connection) << connected.error;
        connected.connection->send(Watch + "\n", 5s);
        if (readsReply) {
            EXPECT_TRUE(connected.connection->readLine(5s, 4096));
        }
        return std::move(connected.connection);
    };
    const auto closedByService = [](LocalConnection& connection) {
        return !connection.readLine(5s, 1 << 20) && !connection.error().empty();
    };
    const auto stillOpen = [](LocalConnection& connection) {
        return !connection.readLine(100ms, 1 << 20) && connection.error().empty();
    };
    const std::unique_ptr<LocalConnection> silent = watcher(false);
    const std::unique_ptr<LocalConnection> reader = watcher(true);
    const std::unique_ptr<LocalConnection> stopsReading = watcher(true);
    std::this_thread::sleep_for(idle);

    // The one that never read its reply is gone; what it was sent is still there to read.
    EXPECT_EQ(parseServiceReply(silent->readLine(5s, 4096).value_or("")).value_or(Json())["reply"],
              "watch");
    EXPECT_TRUE(closedByService(*silent)) << silent->error();
    // Those that took everything wait on the service for as long as they like.
    EXPECT_TRUE(stillOpen(*reader)) << reader->error();
    EXPECT_TRUE(stillOpen(*stopsReading)) << stopsReading->error();

    // A run's event that one of them leaves unread.
    const Json synced = rig.request(R"({"request":"sync"})");
    ASSERT_EQ(synced.value("reply", ""), "sync") << synced.dump();
    const std::optional<std::string> event = reader->readLine(30s, 1 << 20);
    ASSERT_TRUE(event);
    EXPECT_EQ(parseServiceReply(*event).value()["event"], "run");
    std::this_thread::sleep_for(idle);
    EXPECT_EQ(stopsReading->readLine(5s, 1 << 20), event);
    EXPECT_TRUE(closedByService(*stopsReading)) << stopsReading->error();
    EXPECT_TRUE(stillOpen(*reader)) << reader->error();
    reader->send(Status + "\n", 5s);
    EXPECT_EQ(
        parseServiceReply(reader->readLine(5s, 1 << 20).value_or("")).value_or(Json())["reply"],
        "status");
    EXPECT_EQ(rig.stop().exitStatus, 0);
}

TEST(ServiceClients, UsersOutsideTheGroupLeaveRoomForTheGroupAndTheGroupForRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to be other users";
    const ClientLimits limits;
    ServiceRig rig;
    ASSERT_TRUE(startOpenToEveryone(rig));

    // Users fill what is open to them with watchers that read, as the window's do; they stay.
    using Crowds = std::vector<std::unique_ptr<ClientCrowd>>;
    uid_t nextUid = 61100;
    const auto fill = [&](Crowds& crowds, bool members, std::size_t upTo) {
        for (std::size_t taken = 0; taken < upTo;) {
            const std::size_t n = std::min(limits.maxClientsPerUser, upTo - taken);
            crowds.push_back(std::make_unique<ClientCrowd>(
                rig.socketPath, CrowdUser{.uid = nextUid++, .member = members}, static_cast<int>(n),
                Watch, true));
            ASSERT_EQ(crowds.back()->accepted, static_cast<int>(n)) << crowds.back()->problem;
            taken += n;
        }
    };
    const auto refusedTo = [&](CrowdUser user) {
        const ClientCrowd one(rig.socketPath, user, 1, Status, true);
        return one.accepted == 0 ? one.refusal : "taken" + one.problem;
    };
    const std::size_t openToAll = limits.maxClients - limits.keptForMembers;
    Crowds outsiders;
    fill(outsiders, false, openToAll);
    EXPECT_EQ(refusedTo({.uid = 61001}), "too many clients");
    Crowds members;
    fill(members, true, limits.keptForMembers - limits.keptForRoot);
    EXPECT_EQ(refusedTo({.uid = 61002, .member = true}), "too many clients");
    EXPECT_EQ(rig.request(Status)["reply"], "status");

    // Room that users leave is open again.
    members.clear();
    outsiders.front().reset();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (refusedTo({.uid = 61001}) != "taken" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(refusedTo({.uid = 61001}), "taken");
    outsiders.clear();
    EXPECT_EQ(rig.stop().exitStatus, 0);
}

} // namespace
} // namespace tavrine::test
