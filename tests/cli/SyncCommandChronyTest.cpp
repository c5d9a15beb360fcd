// tavrine-sync-sim --chrony-socket as a child process: samples to a socket that stands in for
// chronyd's, none while the receiver is faulty, only changes logged, and a clean end on SIGTERM.
#include "tests/cli/CommandRig.h"
#include "tests/support/TestClock.h"
#include "tools/receiver_sim/ChronySocketListener.h"
#include "tools/receiver_sim/ReceiverClock.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <regex>
#include <thread>

namespace tavrine {
namespace {

using namespace std::chrono_literals;
using test::CommandRig;

// The simulated PC clock at noon, whatever the hour: the runs never meet the longer dialogue
// around midnight, which would hold the samples back.
std::string pcAtNoon(double noon, double moreSeconds = 0) {
    return "TAVRINE_SIM_OFFSET=" + std::to_string(noon + moreSeconds);
}

// A receiver 2.5 s ahead of that PC clock, answering on its second boundaries as a real one.
sim::ReceiverBehaviour aheadOnBoundaries(double noon) {
    sim::ReceiverBehaviour b;
    b.clockOffsetSeconds = noon + 2.5;
    return b;
}

// Waits for the log to hold a line containing `text`; the lines seen last.
std::vector<std::string> waitForLogLine(const CommandRig& rig, const std::string& text,
                                        std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<std::string> lines;
    for (;;) {
        lines = rig.logLines();
        const bool found = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(text) != std::string::npos;
        });
        if (found || std::chrono::steady_clock::now() > deadline) return lines;
        std::this_thread::sleep_for(100ms);
    }
}

TEST(SyncCommandChrony, FeedsReadingsSkipsFaultsLogsChangesAndStopsCleanlyOnSigterm) {
    const double noon = test::secondsToLocalNoon();
    CommandRig rig(aheadOnBoundaries(noon));
    rig.writeSettings();
    sim::ChronySocketListener chronyd(rig.dir.file("chrony.sock"));
    auto command =
        rig.start({"--chrony-socket", chronyd.path(), "--interval", "1"}, {pcAtNoon(noon)});

    // Two samples in a row: the receiver's offset at its second boundary (how precisely, on a
    // busy machine, is for the benchmark to say; a reading's whole or half second is not).
    for (int i = 0; i < 2; ++i) {
        const auto sample = chronyd.receive(20000ms);
        ASSERT_TRUE(sample) << "sample " << i;
        EXPECT_NEAR(sample->offsetSeconds, 2.5, 0.05);
        EXPECT_NEAR(static_cast<double>(sim::realtimeNanoseconds() - sample->unixNs()) / 1e9, -noon,
                    2.0);
    }

    // A receiver that lost the signal gives no samples, one line however many runs it takes.
    sim::ReceiverBehaviour lost = aheadOnBoundaries(noon);
    lost.statusLines = {"JJY receiving"};
    rig.receiver.setBehaviour(lost);
    waitForLogLine(rig, "No sample", 15s);
    chronyd.receive(0ms); // a sample of the run that was under way
    EXPECT_FALSE(chronyd.receive(5000ms)) << "a sample while the receiver is not adjusted";

    rig.receiver.setBehaviour(aheadOnBoundaries(noon));
    const auto again = chronyd.receive(20000ms);
    ASSERT_TRUE(again);
    EXPECT_NEAR(again->offsetSeconds, 2.5, 0.05);

    // The run under way finishes and closes its port before the command ends.
    command->signal(SIGTERM);
    const test::ChildResult result = command->wait(std::chrono::seconds(15));
    EXPECT_EQ(result.exitStatus, 0) << result.err;

    const std::string feeding = "[T] [Chrony] Feeding " + chronyd.path();
    const std::vector<std::string> log = rig.logLines();
    ASSERT_EQ(log.size(), 4u) << ::testing::PrintToString(log);
    EXPECT_TRUE(std::regex_match(log[0].substr(feeding.size()),
                                 std::regex(R"(: offset \+2\.[45]\d{5}s <JJY adjusted>)")))
        << log[0];
    EXPECT_EQ(log[1], "[T] [Chrony] No sample: no status reply with the word \"adjusted\"");
    EXPECT_TRUE(std::regex_match(
        log[2].substr(feeding.size()),
        std::regex(R"( again after [1-9] missed: offset \+2\.[45]\d{5}s <JJY adjusted>)")))
        << log[2];
    EXPECT_EQ(log[3], "[T] [Chrony] Stopped");
    EXPECT_EQ(result.out.rfind("tavrine-sync-sim: [Chrony] Feeding ", 0), 0u) << result.out;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 2) << result.out;
    EXPECT_EQ(result.err,
              "tavrine-sync-sim: [Chrony] No sample: no status reply with the word \"adjusted\"\n"
              "tavrine-sync-sim: stopped\n");

    // Nothing of the feed holds the port any more.
    EXPECT_EQ(rig.run({"--query"}, {pcAtNoon(noon)}).exitStatus, 0);
}

TEST(SyncCommandChrony, NeverSetsTheClockAndLogsNothingOfTheRunsThemselves) {
    const double noon = test::secondsToLocalNoon();
    CommandRig rig(aheadOnBoundaries(noon));
    rig.writeSettings({"COM=COM3", "NoAdjustTime=0"});
    sim::ChronySocketListener chronyd(rig.dir.file("chrony.sock"));
    // The simulated PC clock half a minute behind: a run that set it would log an adjustment.
    auto command =
        rig.start({"--chrony-socket", chronyd.path(), "--interval", "1"}, {pcAtNoon(noon, -30)});
    for (int i = 0; i < 2; ++i) {
        const auto sample = chronyd.receive(20000ms);
        ASSERT_TRUE(sample);
        EXPECT_NEAR(sample->offsetSeconds, 32.5, 0.05);
    }
    command->signal(SIGTERM);
    EXPECT_EQ(command->wait(std::chrono::seconds(15)).exitStatus, 0);
    const std::vector<std::string> log = rig.logLines();
    ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0].find("[T] [Chrony] Feeding "), 0u) << log[0];
    EXPECT_EQ(log[1], "[T] [Chrony] Stopped");
}

} // namespace
} // namespace tavrine
