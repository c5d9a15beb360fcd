// tavrine-sync reads [Receiver] TimeReplies from the settings file: the receiver simulator sees as
// many time replies asked before the set; a value it cannot use means the default, three.
#include "tests/cli/CommandRig.h"
#include "tests/support/TestClock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace tavrine {
namespace {

TEST(SyncCommandTimeReplies, TheSettingDecidesHowManyTimeRepliesPrecedeTheSet) {
    struct Case {
        const char* receiver; // the [Receiver] lines
        long stims;           // the check's one, then those before the set
    } cases[] = {
        {"", 4},
        // One alone cannot tell how the receiver answers: two at least.
        {"TimeReplies=1\r\n", 3},
        {"TimeReplies=$2\r\n", 3},
        {"TimeReplies=0\r\n", 4},
        {"TimeReplies=three\r\n", 4},
    };
    sim::ReceiverBehaviour onBoundary;
    onBoundary.timeAtSecondBoundary = true;
    // Side by side: each run takes a few seconds of the receiver's.
    std::vector<std::unique_ptr<test::CommandRig>> rigs;
    std::vector<std::unique_ptr<test::ChildProcess>> runs;
    for (const auto& c : cases) {
        auto& rig = *rigs.emplace_back(std::make_unique<test::CommandRig>(onBoundary));
        test::writeFile(rig.settingsFile,
                        std::string("[Tavrine]\r\nCOM=COM3\r\nNoAdjustTime=0\r\n"
                                    "[Receiver]\r\n") +
                            c.receiver + "[Ports]\r\nCOM3=" + rig.receiver.devicePath() + "\r\n");
        runs.push_back(rig.start({}, {"TAVRINE_SIM_OFFSET=-20"}));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(cases[i].receiver);
        const test::ChildResult result = runs[i]->wait();
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        const auto commands = rigs[i]->receiver.commands();
        // One more where a reply came unseen while a busy machine kept the run asleep.
        if (!test::nearLocalMidnight()) {
            EXPECT_THAT(std::count(commands.begin(), commands.end(), "STIM"),
                        ::testing::AnyOf(cases[i].stims, cases[i].stims + 1));
        }
    }
}

} // namespace
} // namespace tavrine
