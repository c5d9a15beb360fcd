// tavrine-sync-sim against a receiver that sends more than its replies: a stray byte after
// each line, or each line twice. What is waiting before a command is not its reply: the run
// discards it, says so in the log, and sets the clock from the replies themselves.
#include "tests/cli/CommandRig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrine {
namespace {

using test::CommandRig;

TEST(SyncCommandNoise, BytesWaitingBeforeACommandAreDiscardedAndTheRunSetsTheClock) {
    const struct {
        const char* name;
        void (*noisy)(sim::ReceiverBehaviour&);
        const char* discarded; // as the log shows it
    } cases[] = {
        {"a NUL after each reply",
         [](sim::ReceiverBehaviour& b) { b.afterEachReply = std::string(1, '\0'); }, "\"?\""},
        {"0xFF after each reply", [](sim::ReceiverBehaviour& b) { b.afterEachReply = "\xff"; },
         "\"?\""},
        {"every reply twice", [](sim::ReceiverBehaviour& b) { b.repeatedReplies = true; }, "\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ReceiverBehaviour behaviour = test::promptReceiver();
        c.noisy(behaviour);
        CommandRig rig(behaviour);
        rig.writeSettings();
        const test::ChildResult result = rig.run({});
        EXPECT_EQ(result.exitStatus, 0) << result.err << result.out;
        const std::vector<std::string> log = rig.logLines();
        const auto adjusted = std::count_if(log.begin(), log.end(), [](const std::string& line) {
            return line.rfind("[T] [AdjustTime] (", 0) == 0;
        });
        EXPECT_EQ(adjusted, 1) << ::testing::PrintToString(log);
        const std::string discardedBeforeDate =
            std::string("[T] [Warning] Discarded before DATE: ") + c.discarded;
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
            return line.rfind(discardedBeforeDate, 0) == 0;
        })) << ::testing::PrintToString(log);
    }
}

} // namespace
} // namespace tavrine
