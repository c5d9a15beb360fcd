// The command when its log cannot take its records: the run is reported all the same, and the
// log's trouble said where a person running it looks.
#include "tests/cli/CommandRig.h"
#include "tests/support/LogLines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace tavrine {
namespace {

// A file size limit (as a full disk would) stops every record of the run, the first half-way,
// after the clock was set.
TEST(SyncCommandLog, UnderAFileSizeLimitTheRunIsReportedAndTheLogTroubleSaid) {
    if (!std::filesystem::exists("/usr/bin/prlimit")) GTEST_SKIP() << "needs prlimit";
    sim::ReceiverBehaviour receiver;
    receiver.timeAtSecondBoundary = true; // a run that sets the clock, as a real receiver allows
    test::CommandRig rig(receiver);
    rig.writeSettings();
    constexpr std::size_t Limit = 8192; // far above what the command prints
    const std::string before = test::wholeLogLines(Limit - 5);
    const auto logs = test::dayLogsNow(rig.logFolder + "/tavrine", std::chrono::seconds(-30));
    for (const std::string& log : logs)
        test::writeFile(log, before);
    rig.launcher = {"/usr/bin/prlimit", "--fsize=" + std::to_string(Limit), "--"};

    const test::ChildResult result = rig.run({}, {"TAVRINE_SIM_OFFSET=-30"});

    EXPECT_EQ(result.exitStatus, 0) << "ended by the limit? " << result.err;
    EXPECT_TRUE(std::regex_match(
        result.out, std::regex(R"(AdjustTime \d{1,2}:\d\d:\d\d\(.*s\)<JJY adjusted>\n)")))
        << result.out;
    const std::regex said(
        R"(tavrine-sync-sim: log not written \(\d+ events?\): (.*): write: File too large\n)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(result.err, match, said)) << result.err;
    EXPECT_TRUE(logs.count(match[1].str())) << match[1];
    for (const std::string& log : logs)
        EXPECT_EQ(test::readFile(log), before) << "a record cut short stayed in " << log;
}

} // namespace
} // namespace tavrine
