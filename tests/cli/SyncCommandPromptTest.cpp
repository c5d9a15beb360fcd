// A receiver that answers at once instead of on its second boundaries is placed as a set places
// it, by watching its second change, for a query and for the feed of a time server: what it
// reports is the receiver's true offset to within the precision it states, never the up to a
// second that the phase of a single reply would leave.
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

TEST(SyncCommandPrompt, QueriesAndFeedsPlaceEveryReceiverWithinItsStatedPrecision) {
    const struct {
        const char* name;
        bool onBoundary;
        std::chrono::milliseconds delay;
        const char* kind;
    } cases[] = {
        {"on its boundaries", true, 0ms, "boundary"},
        {"at once", false, 0ms, "prompt"},
        {"25 ms after each command", false, 25ms, "prompt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ReceiverBehaviour receiver;
        receiver.clockOffsetSeconds = ReceiverAhead;
        receiver.timeAtSecondBoundary = c.onBoundary;
        receiver.replyDelay = c.delay;
        CommandRig rig(receiver);
        rig.writeSettings();

        const test::ChildResult query = rig.run({"--query", "--json"});
        ASSERT_EQ(query.exitStatus, 0) << query.err;
        const auto json = nlohmann::json::parse(query.out);
        EXPECT_EQ(json["receiverKind"], c.kind);
        const double precision = json["precisionSeconds"].get<double>();
        EXPECT_GT(precision, 0.0);
        EXPECT_LT(precision, 0.1);
        EXPECT_NEAR(json["differenceSeconds"].get<double>(), ReceiverAhead,
                    precision + SchedulerSlack);
        std::cout << c.name << ": query "
                  << (json["differenceSeconds"].get<double>() - ReceiverAhead) * 1e3
                  << " ms off, stated " << precision * 1e3 << " ms\n";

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
}

} // namespace
} // namespace tavrine
