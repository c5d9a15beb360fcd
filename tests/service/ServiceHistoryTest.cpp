// The service's history answers over years of logs: each reads only its period's files, counts
// every run, holds an even share of them, and the service's memory stays flat however many ask.
#include "tests/service/ServiceRig.h"

#include "core/protocol/ServiceProtocol.h"
#include "service/ClientListener.h"
#include "service/ClientServer.h"
#include "service/HistoryAnswers.h"
#include "tests/support/GeneratedLogs.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace tavrine::test {
namespace {

using namespace std::chrono_literals;

// A figure of the service's /proc status in KiB ("VmHWM": its peak resident memory).
long statusKiB(const ServiceRig& rig, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(rig.service->pid()) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

struct YearsRig {
    YearsRig() {
        plan.days = 730; // two years of runs every ten minutes, a CSV day now and then
        plan.csvEvery = 5;
        written = writeGeneratedLogs(rig.logFolder + "/tavrine", plan);
        rig.writeSettings({"[Tavrine]", "COM=COM3", "Interval=3600"});
    }
    ServiceRig rig;
    GeneratedLogPlan plan;
    GeneratedLogCounts written;
};

TEST(ServiceHistory, AnAnswerCountsEveryRunOfItsPeriodAndHoldsAnEvenShareOfThem) {
    YearsRig years;
    ASSERT_TRUE(years.rig.start());
    // The service's own runs go to today's file, after the period.
    const Json all = years.rig.request(R"({"request":"history","to":"2022-12-31"})");
    ASSERT_EQ(all.value("reply", ""), "history") << all.dump().substr(0, 300);
    const Json& history = all["history"];
    EXPECT_EQ(history["runs"], years.written.runs);
    EXPECT_EQ(history["adjusted"], years.written.adjusted);
    EXPECT_EQ(history["failed"], years.written.failed);
    EXPECT_EQ(history["files"], years.written.files);
    EXPECT_EQ(history["days"].size(), 730u);
    EXPECT_EQ(history["days"][0]["day"], "2021-01-01");
    EXPECT_EQ(history["points"].size(), MaxHistoryPoints);
    EXPECT_EQ(history["pointsLeftOut"], years.written.runs - static_cast<int>(MaxHistoryPoints));
    EXPECT_EQ(history["first"], history["points"].front()["time"]);
    EXPECT_NEAR(history["drift"]["ppm"].get<double>(), 40, 0.5);
    EXPECT_LE(jsonLine(history).size(), MaxHistoryAnswerBytes);

    // A month reads its own days' files and the one before, and holds every run.
    const Json march = years.rig.request(R"({"request":"history","from":"2022-03-01",)"
                                         R"("to":"2022-03-31"})");
    const Json& month = march["history"];
    EXPECT_EQ(month["files"], 32);
    EXPECT_EQ(month["days"].size(), 31u);
    EXPECT_EQ(month["pointsLeftOut"], 0);
    EXPECT_EQ(month["points"].size(), month["runs"].get<std::size_t>());
    int runsOfMarch = 0;
    for (const Json& day : history["days"])
        if (day["day"].get<std::string>().starts_with("2022-03"))
            runsOfMarch += day["runs"].get<int>();
    EXPECT_EQ(month["runs"], runsOfMarch);
    EXPECT_EQ(month["first"].get<std::string>().substr(0, 10), "2022-03-01");

    // The command tells what the service counted of every run, and each day, from an answer
    // that holds only some of the runs.
    const Json whole = years.rig.request(R"({"request":"history"})")["history"];
    const ChildResult told =
        ChildProcess(TAVRINE_SYNC_SIM_PATH,
                     {"--service", "history", "--socket", years.rig.socketPath}, {},
                     years.rig.dir.path())
            .wait();
    EXPECT_EQ(told.exitStatus, 0) << told.err;
    EXPECT_NE(
        told.out.find("Runs: " + std::to_string(whole["runs"].get<int>()) + " from 2021/01/01"),
        std::string::npos)
        << told.out.substr(0, 600);
    EXPECT_NE(told.out.find("\n2022/03/01 "), std::string::npos) << told.out.substr(0, 600);
    const std::string days = told.out.substr(told.out.find("\n\n") + 2);
    EXPECT_EQ(std::count(days.begin(), days.end(), '\n'), 1 + whole["days"].size());
    EXPECT_EQ(years.rig.stop().exitStatus, 0);
}

// Eight clients ask for the whole history at once and read their answers only when all have
// asked: the service's peak stays far below what the logs would take as values, and what it
// took goes back.
TEST(ServiceHistory, ManyAnswersAtOnceLeaveTheServicesMemoryFlat) {
    YearsRig years;
    ASSERT_TRUE(years.rig.start());
    ASSERT_EQ(years.rig.request(R"({"request":"status"})")["reply"], "status");
    const long before = statusKiB(years.rig, "VmRSS");

    std::vector<LocalConnectResult> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(years.rig.connect());
        ASSERT_TRUE(clients.back().connection) << clients.back().error;
        clients.back().connection->send("{\"request\":\"history\"}\n", 5s);
    }
    for (LocalConnectResult& client : clients) {
        const std::optional<std::string> line =
            client.connection->readLine(60s, MaxHistoryAnswerBytes + 4096);
        ASSERT_TRUE(line) << client.connection->error();
        const Json reply = parseServiceReply(*line).value();
        ASSERT_EQ(reply.value("reply", ""), "history") << line->substr(0, 300);
        EXPECT_GE(reply["history"]["runs"].get<int>(), years.written.runs);
    }
    clients.clear();
    EXPECT_EQ(years.rig.request(R"({"request":"status"})")["reply"], "status");
    const long peak = statusKiB(years.rig, "VmHWM");
    const long after = statusKiB(years.rig, "VmRSS");
    std::cout << "  " << years.written.runs << " runs in " << years.written.bytes / 1e6
              << " MB of logs: service " << before / 1024.0 << " MB, peak " << peak / 1024.0
              << " MB, after " << after / 1024.0 << " MB\n";
    EXPECT_LT(peak, 48 * 1024);
    EXPECT_LT(after - before, 4 * 1024) << before << " KiB before, " << after << " KiB after";
    EXPECT_EQ(years.rig.stop().exitStatus, 0);
}

// The bound on answers waiting to be sent counts the answer itself: one that would take the
// total past it is refused before it is queued.
TEST(ServiceHistory, AnAnswerThatWouldOverfillTheQueueIsRefused) {
    TempDir dir;
    ListenResult listening = listenForClients(dir.file("clients.sock"));
    ASSERT_TRUE(listening.listener) << listening.error;
    ServiceState state;
    TestClock clock;
    ClientLimits limits;
    limits.maxQueuedTotal = 2 * 1024 * 1024;
    const std::string answer = "\"" + std::string(1536 * 1024, 'h') + "\"";
    ClientServer server(
        std::move(listening.listener), state, clock, [&](const ServiceRequest&) { return answer; },
        limits);
    std::thread serving([&] { server.serve(); });

    std::vector<LocalConnectResult> clients;
    for (int i = 0; i < 2; ++i) {
        clients.push_back(connectLocalSocket(dir.file("clients.sock")));
        ASSERT_TRUE(clients.back().connection);
        clients.back().connection->send("{\"request\":\"history\"}\n", 5s);
        std::this_thread::sleep_for(300ms); // the first is answered before the second asks
    }
    const std::optional<std::string> second = clients[1].connection->readLine(10s, 1 << 20);
    ASSERT_TRUE(second) << clients[1].connection->error();
    EXPECT_EQ(parseServiceReply(*second).value()["error"], "busy") << second->substr(0, 200);
    const std::optional<std::string> first = clients[0].connection->readLine(10s, 4 << 20);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), answer.size() + 40) << first->substr(0, 60);
    server.stop();
    serving.join();
}

} // namespace
} // namespace tavrine::test
