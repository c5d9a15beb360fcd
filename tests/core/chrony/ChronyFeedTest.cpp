// Query runs against the receiver simulator feeding a socket that stands in for chronyd's: one
// sample per checked reading, none on a fault, and a log line only when something changes.
#include "core/chrony/ChronyFeed.h"
#include "tests/support/SyncRig.h"
#include "tools/receiver_sim/ChronySocketListener.h"

#include <gtest/gtest.h>

#include <regex>

namespace tavrine {
namespace {

using namespace std::chrono_literals;
using test::SyncRig;
using test::SyncRigOptions;

// A receiver 1.5 s ahead of the PC clock, answering at once; the PC clock is frozen at noon.
SyncRigOptions aheadReceiver() {
    SyncRigOptions o;
    o.clockSpeed = 0;
    o.receiver.timeAtSecondBoundary = false;
    o.receiver.dateReply = "2026/12/15 TUE";
    o.receiver.timeReply = "12:00:01";
    return o;
}

sim::ReceiverBehaviour notAdjusted() {
    sim::ReceiverBehaviour b = aheadReceiver().receiver;
    b.statusLines = {"JJY receiving"};
    return b;
}

sim::ReceiverBehaviour garbledTime() {
    sim::ReceiverBehaviour b = aheadReceiver().receiver;
    b.timeReply = "12:0x:01";
    return b;
}

// The log's chrony lines, the socket's path shown as SOCK. The frozen clock lets a microsecond
// pass at each read, so the offset's last digit is shown as "x".
std::vector<std::string> chronyLines(const SyncRig& rig) {
    std::vector<std::string> lines;
    for (std::string line : rig.logLines()) {
        if (line.find("[Chrony]") == std::string::npos) continue;
        if (auto at = line.find(rig.dir.file("tavrine.sock")); at != std::string::npos)
            line.replace(at, rig.dir.file("tavrine.sock").size(), "SOCK");
        lines.push_back(
            std::regex_replace(line, std::regex(R"(((offset|is) [-+]\d+\.\d{5})\d)"), "$1x"));
    }
    return lines;
}

class ChronyFeedRuns : public ::testing::Test {
protected:
    ChronyFeedRuns() : rig(aheadReceiver()), feed(rig.state.Log) {
        rig.sync.setQueryOnly(true);
        rig.clock.setWallTime(encodeDateTime(2026, 12, 15, 11, 59, 59, 500000000));
    }

    ChronyFeed::Step run(const sim::ReceiverBehaviour& behaviour) {
        rig.receiver.setBehaviour(behaviour);
        return feed.feed(rig.sync.TimeGetSet(), rig.host.limit, socketPath());
    }
    std::string socketPath() const { return rig.dir.file("tavrine.sock"); }

    SyncRig rig;
    ChronyFeed feed;
};

TEST_F(ChronyFeedRuns, SamplesForCheckedReadingsNoneForFaultsAndOneLinePerChange) {
    const sim::ReceiverBehaviour good = aheadReceiver().receiver;
    // The first reading waits for a second that agrees; then chronyd is not running yet.
    const ChronyFeed::Step first = run(good);
    EXPECT_TRUE(first.held);
    EXPECT_FALSE(first.sent);
    const ChronyFeed::Step refused = run(good);
    EXPECT_EQ(refused.problem, socketPath() + ": No such file or directory");
    EXPECT_TRUE(refused.sendFailed);
    sim::ChronySocketListener chronyd(socketPath());

    // A digit of the time garbled into another digit: a reading of the right form, 4 s off.
    sim::ReceiverBehaviour wrongInForm = good;
    wrongInForm.timeReply = "12:00:05";
    const std::vector<sim::ReceiverBehaviour> runs = {
        good, good, notAdjusted(), notAdjusted(), garbledTime(), good, wrongInForm, good, good};
    const std::vector<bool> sampled = {true, true, false, false, false, true, false, false, true};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const ChronyFeed::Step step = run(runs[i]);
        const auto received = chronyd.receive(step.sent ? 2000ms : 50ms);
        ASSERT_EQ(received.has_value(), step.sent.has_value()) << step.problem;
        EXPECT_EQ(received.has_value(), sampled[i]) << "run " << i << ": " << step.problem;
        EXPECT_FALSE(step.sendFailed) << step.problem;
        if (!received) continue;
        EXPECT_NEAR(received->offsetSeconds, 1.5, 1e-3);
        EXPECT_EQ(received->offsetSeconds, step.sent->offsetSeconds);
        EXPECT_EQ(received->magic, sim::ChronySampleMagic);
    }

    EXPECT_EQ(
        chronyLines(rig),
        (std::vector<std::string>{
            "[T] [Chrony] No sample: SOCK: No such file or directory",
            "[T] [Chrony] Feeding SOCK after 1 missed: offset +1.50000xs <JJY adjusted>",
            "[T] [Chrony] No sample: no status reply with the word \"adjusted\"",
            "[T] [Chrony] No sample: the reply to STIM is not \"hh:mm:ss\": \"12:0x:01\"",
            "[T] [Chrony] Feeding SOCK again after 3 missed: offset +1.50000xs <JJY adjusted>",
            "[T] [Chrony] No sample: the reading is +4.00000x s off the one before; waiting "
            "for one that agrees",
            "[T] [Chrony] Feeding SOCK again after 2 missed: offset +1.50000xs <JJY adjusted>",
        }));
}

TEST_F(ChronyFeedRuns, AReadingBeyondTheNoAdjustLimitIsNotSent) {
    sim::ChronySocketListener chronyd(socketPath());
    rig.host.limit = 60;
    sim::ReceiverBehaviour farAhead = aheadReceiver().receiver;
    farAhead.timeReply = "14:00:01";
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(run(farAhead).sent);
    EXPECT_FALSE(chronyd.receive(100ms));
    EXPECT_EQ(chronyLines(rig),
              (std::vector<std::string>{"[T] [Chrony] No sample: the difference reached the "
                                        "no-adjust limit of 60 minutes"}));
    EXPECT_TRUE(run(aheadReceiver().receiver).held);
    EXPECT_TRUE(run(aheadReceiver().receiver).sent);
}

TEST(ChronyOffsetText, SignedMicrosecondsWithTheDecimalMarkGiven) {
    EXPECT_EQ(chronyOffsetText(0.0123456, '.'), "+0.012346");
    EXPECT_EQ(chronyOffsetText(-1.5, ','), "-1,500000");
    EXPECT_EQ(chronyOffsetText(0.0, '.'), "+0.000000");
}

} // namespace
} // namespace tavrine
