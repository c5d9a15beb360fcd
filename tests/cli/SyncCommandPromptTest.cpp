// A receiver that answers at once instead of on its second boundaries is placed as a set places
// it, by watching its second change, for a query and for the feed of a time server: what it
// reports is the receiver's true offset to within the precision it states, never the up to a
// second that the phase of a single reply would leave. A reply written in one piece, faster
// than the line's speed, is dated to within its length, and says so.
#include "tests/cli/CommandRig.h"
#include "tools/receiver_sim/ChronySocketListener.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <iostream>

namespace tavrine {
namespace {

using namespace std::chrono_literals;
using test::CommandRig;

constexpr double ReceiverAhead = 2.5;
// What a busy machine's scheduler may add to a reply's first byte beyond the stated bound.
constexpr double SchedulerSlack = 0.003;

struct ReceiverCase {
    const char* name;
    bool onBoundary;
    std::chrono::milliseconds delay;
    const char* kind;
    bool inOnePiece = false;
    double leastPrecision = 0.0;
};

void PrintTo(const ReceiverCase& c, std::ostream* out) {
    *out << c.name;
}

// One test each, so that ctest runs them side by side.
class SyncCommandPrompt : public ::testing::TestWithParam<ReceiverCase> {};

TEST_P(SyncCommandPrompt, QueriesAndFeedsPlaceTheReceiverWithinTheirStatedPrecision) {
    const ReceiverCase& c = GetParam();
    sim::ReceiverBehaviour receiver;
    receiver.clockOffsetSeconds = ReceiverAhead;
    receiver.timeAtSecondBoundary = c.onBoundary;
    receiver.replyDelay = c.delay;
    if (c.inOnePiece) receiver.byteDelay = std::chrono::nanoseconds(0);
    CommandRig rig(receiver);
    rig.writeSettings();

    const test::ChildResult query = rig.run({"--query", "--json"});
    ASSERT_EQ(query.exitStatus, 0) << query.err;
    const auto json = nlohmann::json::parse(query.out);
    EXPECT_EQ(json["receiverKind"], c.kind);
    const double precision = json["precisionSeconds"].get<double>();
    EXPECT_GT(precision, c.leastPrecision);
    EXPECT_LT(precision, 0.1);
    const double difference = json["differenceSeconds"].get<double>();
    EXPECT_NEAR(difference, ReceiverAhead, precision + SchedulerSlack);
    std::cout << c.name << ": query " << (difference - ReceiverAhead) * 1e3 << " ms off, stated "
              << precision * 1e3 << " ms\n";

    sim::ChronySocketListener chronyd(rig.dir.file("chrony.sock"));
    auto feed = rig.start({"--chrony-socket", chronyd.path(), "--interval", "1"});
    for (int i = 0; i < 2; ++i) {
        const auto sample = chronyd.receive(30000ms);
        ASSERT_TRUE(sample) << "sample " << i;
        EXPECT_NEAR(sample->offsetSeconds, ReceiverAhead, precision + SchedulerSlack);
        std::cout << c.name << ": sample " << i + 1 << " "
                  << (sample->offsetSeconds - ReceiverAhead) * 1e3 << " ms off, stated "
                  << precision * 1e3 << " ms\n";
    }
    feed->signal(SIGTERM);
    EXPECT_EQ(feed->wait(std::chrono::seconds(30)).exitStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Receivers, SyncCommandPrompt,
    ::testing::Values(ReceiverCase{"OnItsBoundaries", true, 0ms, "boundary"},
                      ReceiverCase{"AtOnce", false, 0ms, "prompt"},
                      ReceiverCase{"TwentyFiveMsAfterEachCommand", false, 25ms, "prompt"},
                      // "hh:mm:ss" and CR LF, ten character times at 9600 baud.
                      ReceiverCase{"OnItsBoundariesEachReplyInOnePiece", true, 0ms, "boundary",
                                   true, 0.009}),
    [](const ::testing::TestParamInfo<ReceiverCase>& info) { return info.param.name; });

} // namespace
} // namespace tavrine
