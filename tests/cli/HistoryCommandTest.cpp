// tavrine-sync --history: a month of logs written by real runs against a drifting PC clock,
// read back by the command as a user runs it, in words and as JSON.
#include "tests/cli/CommandRig.h"
#include "tests/support/SimulatedLogMonth.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <iostream>

namespace tavrine {
namespace {

using test::CommandRig;

// The settings and a whole month of logs are in place once this is constructed. The CommandRig
// base is built first, so the log folder exists when the logs are written, and `written` keeps the
// writer's own counts for the tests to compare with the command's output.
struct MonthRig : CommandRig {
    MonthRig() {
        writeSettings();
        // 40 ppm of 86400 s is 3.456 s a day, which is why the words are expected to say "gains
        // 3.4".
        plan.driftPpm = 40;
        written = test::writeSimulatedLogMonth(logFolder + "/tavrine", plan);
    }
    test::LogMonthPlan plan;
    test::LogMonthCounts written;
};

TEST(HistoryCommand, TellsTheDriftTheRunsAndEachDayInWords) {
    MonthRig rig;
    const auto result = rig.run({"--history"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Shows the summary, the part before the first blank line, in the test's output.
    std::cout << result.out.substr(0, result.out.find("\n\n")) << "\n";
    EXPECT_NE(result.out.find("PC clock: gains 3.4"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("ppm), from "), std::string::npos);
    char runs[160];
    // The expected counts come from the log writer, so the command's totals are checked against an
    // independent tally.
    std::snprintf(runs, sizeof runs,
                  "Runs: %d from 2026/11/15 to 2026/12/14: %d adjusted, %d not adjusted "
                  "(Don't Adjust), %d failed (",
                  rig.written.runs, rig.written.adjusted, rig.written.notAdjusted,
                  rig.written.failed);
    EXPECT_NE(result.out.find(runs), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Read 30 log files in " + rig.logFolder + "."), std::string::npos);
    // A heading and one line a day.
    const std::string days = result.out.substr(result.out.find("\n\n") + 2);
    // November 15 to 30 is 16 days and December 1 to 14 is 14, which makes the 30 day lines.
    EXPECT_EQ(std::count(days.begin(), days.end(), '\n'), 1 + 30) << days;
    EXPECT_NE(days.find("2026/11/15    24 "), std::string::npos) << days;
}

TEST(HistoryCommand, JsonHoldsTheSummaryAndEveryRun) {
    MonthRig rig;
    const auto result = rig.run({"--history", "--json"});
    // Stops here on failure, since parsing output that is not JSON would throw and hide the
    // command's error text.
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    ASSERT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << "one line";
    const auto json = nlohmann::json::parse(result.out);
    EXPECT_EQ(json["logFolder"], rig.logFolder);
    EXPECT_EQ(json["files"], 30);
    EXPECT_EQ(json["skippedLines"], 0);
    EXPECT_EQ(json["runs"], rig.written.runs);
    EXPECT_EQ(json["adjusted"], rig.written.adjusted);
    EXPECT_EQ(json["notAdjusted"], rig.written.notAdjusted);
    EXPECT_EQ(json["failed"], rig.written.failed);
    // The cast makes this a real division; two ints would give 0.
    EXPECT_NEAR(json["failedShare"].get<double>(), double(rig.written.failed) / rig.written.runs,
                1e-4);
    const auto& drift = json["drift"];
    // Allows 5 percent either way, so 38 to 42 ppm.
    EXPECT_NEAR(drift["ppm"].get<double>(), 40, 40 * 0.05);
    // One ppm is 0.0864 s a day (86400 / 1000000), so the two figures must agree whatever drift
    // was estimated.
    EXPECT_NEAR(drift["secondsPerDay"].get<double>(), drift["ppm"].get<double>() * 0.0864, 1e-4);
    EXPECT_GT(drift["pairs"].get<int>(), 600);
    // Each adjustment is what the set moved the clock: the drift alone, nothing constant.
    EXPECT_NEAR(drift["constantSeconds"].get<double>(), 0.0, 0.001);

    const auto& points = json["points"];
    // An ASSERT, because front() and back() below need a point to be there.
    ASSERT_EQ(points.size(), std::size_t(rig.written.runs));
    EXPECT_EQ(json["first"], points.front()["time"]);
    EXPECT_EQ(json["last"], points.back()["time"]);
    EXPECT_EQ(points.front()["result"], "adjusted");
    EXPECT_NEAR(points.front()["adjustmentSeconds"].get<double>(), 42.5, 0.02);
    int failed = 0;
    // Only an adjusted run carries a number; for the other results the member must be present as
    // null, not 0. The failures counted here must add up to the writer's tally.
    for (const auto& point : points) {
        if (point["result"] == "adjusted") {
            EXPECT_TRUE(point["adjustmentSeconds"].is_number());
        } else {
            EXPECT_TRUE(point["adjustmentSeconds"].is_null());
        }
        if (point["result"] == "failed") {
            ++failed;
            EXPECT_EQ(point["text"], "[Error] Communication Error");
        }
    }
    EXPECT_EQ(failed, rig.written.failed);
}

TEST(HistoryCommand, AnEmptyLogFolderHasNoRunsAndTheQueryDoesNotGoWithIt) {
    // A plain CommandRig: its log folder exists but holds no files.
    CommandRig rig;
    rig.writeSettings();
    auto words = rig.run({"--history"});
    EXPECT_EQ(words.exitStatus, 0);
    EXPECT_EQ(words.out, "No runs in the logs in " + rig.logFolder + " yet.\n");
    auto json = nlohmann::json::parse(rig.run({"--history", "--json"}).out);
    EXPECT_EQ(json["runs"], 0);
    // With no runs there is nothing to estimate or date, so these are null, while the points
    // remain an empty array.
    EXPECT_TRUE(json["drift"].is_null());
    EXPECT_TRUE(json["first"].is_null());
    EXPECT_TRUE(json["points"].empty());

    auto both = rig.run({"--history", "--query"});
    // 64 is the exit status for bad usage; standard output stays empty and the reason goes to
    // standard error.
    EXPECT_EQ(both.exitStatus, 64);
    EXPECT_EQ(both.out, "");
    EXPECT_NE(both.err.find("--history does not go with --query"), std::string::npos);
    // The same simulator served the rig throughout, so this covers the two history runs as well as
    // the refused one.
    EXPECT_TRUE(rig.receiver.commands().empty()) << "the receiver is never asked";
}

} // namespace
} // namespace tavrine
