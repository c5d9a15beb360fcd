// Query runs against the receiver simulator feeding a socket that stands in for chronyd's: one
// sample per checked reading, none on a fault, and a log line only when something changes.
#include "core/feed/TimeServerFeed.h"
#include "core/system/NtpSharedMemory.h"
#include "tests/support/NtpShmSegment.h"
#include "tests/support/VirtualRun.h"
#include "tools/receiver_sim/ChronySocketListener.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

namespace tavrine {
namespace {

using namespace std::chrono_literals;
using test::VirtualRun;

// In virtual time, the PC clock 1.5 s behind the receiver, which tells the true time.
test::VirtualRunOptions aheadReceiver() {
    return {.pcOffset = -1.5};
}

sim::ReceiverBehaviour good() {
    return {};
}

sim::ReceiverBehaviour notAdjusted() {
    sim::ReceiverBehaviour b;
    b.statusLines = {"JJY receiving"};
    return b;
}

sim::ReceiverBehaviour garbledTime() {
    sim::ReceiverBehaviour b;
    b.timeReply = "12:0x:01";
    return b;
}

// The log's chrony lines, the socket's path shown as SOCK. Each read of the virtual clock lets
// a microsecond pass, so offsets are shown to the millisecond.
std::vector<std::string> chronyLines(const VirtualRun& rig) {
    std::vector<std::string> lines;
    for (std::string line : rig.logLines()) {
        if (line.find("[Chrony]") == std::string::npos) continue;
        if (auto at = line.find(rig.dir.file("tavrine.sock")); at != std::string::npos)
            line.replace(at, rig.dir.file("tavrine.sock").size(), "SOCK");
        const std::regex offset(R"(((offset|is) )([-+]\d+\.\d{6}))");
        std::smatch found;
        if (std::regex_search(line, found, offset)) {
            char rounded[32];
            std::snprintf(rounded, sizeof rounded, "%+.3f", std::stod(found[3].str()));
            line = found.prefix().str() + found[1].str() + rounded + found.suffix().str();
        }
        lines.push_back(line);
    }
    return lines;
}

class ServerFeedRuns : public ::testing::Test {
protected:
    ServerFeedRuns() : rig(aheadReceiver()), feed(rig.state.Log) {}

    TimeServerFeed::Step run(const sim::ReceiverBehaviour& behaviour) {
        rig.receiver.setBehaviour(behaviour);
        return feed.feed(rig.sync.TimeGetSet(RunMode::Query), rig.host.limit,
                         {.chronySocket = socketPath()});
    }
    std::string socketPath() const { return rig.dir.file("tavrine.sock"); }

    VirtualRun rig;
    TimeServerFeed feed;
};

TEST_F(ServerFeedRuns, SamplesForCheckedReadingsNoneForFaultsAndOneLinePerChange) {
    const sim::ReceiverBehaviour good = ::tavrine::good();
    // The first reading waits for a second that agrees; then chronyd is not running yet.
    const TimeServerFeed::Step first = run(good);
    EXPECT_TRUE(first.held);
    EXPECT_FALSE(first.sent);
    const TimeServerFeed::Step refused = run(good);
    EXPECT_EQ(refused.problem, socketPath() + ": No such file or directory");
    EXPECT_TRUE(refused.sendFailed);
    sim::ChronySocketListener chronyd(socketPath());

    // A digit of the time garbled into another digit: a reading of the right form, 4 s off.
    sim::ReceiverBehaviour wrongInForm = good;
    wrongInForm.faults = {{.command = "STIM",
                           .occurrence = 0,
                           .kind = sim::ReplyFaultKind::Shifted,
                           .shiftSeconds = 4}};
    const std::vector<sim::ReceiverBehaviour> runs = {
        good, good, notAdjusted(), notAdjusted(), garbledTime(), good, wrongInForm, good, good};
    const std::vector<bool> sampled = {true, true, false, false, false, true, false, false, true};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const TimeServerFeed::Step step = run(runs[i]);
        const auto received = chronyd.receive(step.sent ? 2000ms : 50ms);
        ASSERT_EQ(received.has_value(), step.sent.has_value()) << step.problem;
        EXPECT_EQ(received.has_value(), sampled[i]) << "run " << i << ": " << step.problem;
        EXPECT_FALSE(step.sendFailed) << step.problem;
        if (!received) continue;
        EXPECT_NEAR(received->offsetSeconds, 1.5, 1e-3);
        EXPECT_EQ(received->offsetSeconds, step.sent->offsetSeconds);
        EXPECT_EQ(received->magic, sim::ChronySampleMagic);
    }

    EXPECT_EQ(chronyLines(rig),
              (std::vector<std::string>{
                  "[T] [Chrony] No sample: SOCK: No such file or directory",
                  "[T] [Chrony] Feeding SOCK after 1 missed: offset +1.500s <JJY adjusted>",
                  "[T] [Chrony] No sample: no status reply with the word \"adjusted\"",
                  "[T] [Chrony] No sample: the reply to STIM is not \"hh:mm:ss\": \"12:0x:01\"",
                  "[T] [Chrony] Feeding SOCK again after 3 missed: offset +1.500s <JJY adjusted>",
                  "[T] [Chrony] No sample: the reading is +4.000 s off the one before; waiting "
                  "for one that agrees",
                  "[T] [Chrony] Feeding SOCK again after 2 missed: offset +1.500s <JJY adjusted>",
              }));
}

TEST_F(ServerFeedRuns, AReadingBeyondTheNoAdjustLimitIsNotSent) {
    sim::ChronySocketListener chronyd(socketPath());
    rig.host.limit = 60;
    sim::ReceiverBehaviour farAhead = good();
    farAhead.clockOffsetSeconds = 7200;
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(run(farAhead).sent);
    EXPECT_FALSE(chronyd.receive(100ms));
    EXPECT_EQ(chronyLines(rig),
              (std::vector<std::string>{"[T] [Chrony] No sample: the difference reached the "
                                        "no-adjust limit of 60 minutes"}));
    EXPECT_TRUE(run(good()).held);
    EXPECT_TRUE(run(good()).sent);
}

// Both servers at once: each gets every checked reading, the shared memory holds none while
// there is none, and each has its own lines of change.
TEST_F(ServerFeedRuns, BothServersGetEverySampleAndTheSharedMemoryHoldsNoneWhileThereIsNone) {
    const test::OwnNtpShmUnit own;
    ASSERT_TRUE(own.unit());
    const int unit = *own.unit();
    sim::ChronySocketListener chronyd(socketPath());
    const FeedTargets both{.chronySocket = socketPath(), .ntpShmUnit = unit};
    auto step = [&](const sim::ReceiverBehaviour& behaviour) {
        rig.receiver.setBehaviour(behaviour);
        return feed.feed(rig.sync.TimeGetSet(RunMode::Query), rig.host.limit, both);
    };
    const struct {
        sim::ReceiverBehaviour behaviour;
        bool sampled;
    } runs[] = {{good(), false}, {good(), true}, {notAdjusted(), false}, {good(), true}};
    for (const auto& run : runs) {
        const TimeServerFeed::Step s = step(run.behaviour);
        EXPECT_EQ(s.sent.has_value(), run.sampled) << s.problem;
        EXPECT_EQ(chronyd.receive(run.sampled ? 2000ms : 50ms).has_value(), run.sampled);
        // The segment is made at the first sample.
        const std::optional<test::SegmentView> segment = test::readNtpShm(unit);
        if (!run.sampled) {
            EXPECT_TRUE(!segment || segment->time.valid == 0);
            continue;
        }
        ASSERT_TRUE(segment);
        EXPECT_EQ(segment->time.valid, 1);
        const double offset =
            (segment->time.clockTimeStampSec - segment->time.receiveTimeStampSec) +
            (static_cast<double>(segment->time.clockTimeStampNSec) -
             segment->time.receiveTimeStampNSec) /
                1e9;
        EXPECT_NEAR(offset, s.sent->offsetSeconds, 1e-9);
        EXPECT_EQ(segment->time.precision, feed.line().precisionLog2());
    }

    // A server opens the segment; later it removes it and makes a new one, as one that starts
    // anew may: the feed writes into that, and says when nobody has the segment open.
    const key_t key = static_cast<key_t>(0x4e545030 + unit);
    void* server = ::shmat(::shmget(key, 0, 0), nullptr, SHM_RDONLY);
    ASSERT_NE(server, reinterpret_cast<void*>(-1));
    EXPECT_TRUE(step(good()).sent);
    ::shmdt(server);
    ::shmctl(::shmget(key, 0, 0), IPC_RMID, nullptr);
    ASSERT_GE(::shmget(key, 96, IPC_CREAT | 0600), 0);
    EXPECT_TRUE(step(good()).sent);
    EXPECT_EQ(test::readNtpShm(unit)->time.valid, 1);

    std::vector<std::string> ntpLines;
    for (const std::string& line : rig.logLines())
        if (line.find("[Ntp]") != std::string::npos)
            ntpLines.push_back(line.substr(0, line.find(": offset")));
    const std::string name = ntpShmName(unit);
    EXPECT_EQ(ntpLines, (std::vector<std::string>{
                            "[T] [Ntp] Feeding " + name,
                            "[T] [Ntp] No server reads " + name,
                            "[T] [Ntp] No sample: no status reply with the word \"adjusted\"",
                            "[T] [Ntp] Feeding " + name + " again after 1 missed",
                            "[T] [Ntp] A server reads " + name + " again",
                            "[T] [Ntp] " + name + " was made anew: the samples go into the new one",
                            "[T] [Ntp] No server reads " + name,
                        }));
    EXPECT_EQ(chronyLines(rig).size(), 3u);
}

TEST(FeedOffsetText, SignedMicrosecondsWithTheDecimalMarkGiven) {
    EXPECT_EQ(feedOffsetText(0.0123456, '.'), "+0.012346");
    EXPECT_EQ(feedOffsetText(-1.5, ','), "-1,500000");
    EXPECT_EQ(feedOffsetText(0.0, '.'), "+0.000000");
}

} // namespace
} // namespace tavrine
