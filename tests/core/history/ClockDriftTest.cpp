// The PC clock's drift and the share of failed runs, from the runs of a log history; a month of
// logs written by real runs against a drifting PC clock must give its rate back.
#include "core/history/HistorySummary.h"

#include "tests/support/SimulatedLogMonth.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iostream>

namespace tavrine {
namespace {

HistoryRun adjusted(double hours, double seconds) {
    return {DateTime{46000 + hours / 24}, RunResult::Adjusted, seconds, ""};
}
HistoryRun other(double hours, RunResult result) {
    return {DateTime{46000 + hours / 24}, result, 0, ""};
}

TEST(ClockDrift, ComesFromConsecutiveAdjustmentsAndTheirMedian) {
    // Every hour the clock was set back 0.144 s: it gains 40 ppm. A first large set, a set
    // after a day switched off and one by hand seconds after another change nothing.
    std::vector<RunMark> runs = {adjusted(0, 42.5),   adjusted(1, -0.144),
                                 adjusted(2, -0.144), other(3, RunResult::Failed),
                                 adjusted(4, -0.288), adjusted(4 + 10.0 / 3600, -0.003),
                                 adjusted(30, 5.0),   adjusted(31, -0.144)};
    const auto drift = estimateClockDrift(runs);
    ASSERT_TRUE(drift);
    EXPECT_NEAR(drift->ppm, 40.0, 1e-6);
    EXPECT_NEAR(drift->secondsPerDay, 3.456, 1e-6);
    EXPECT_EQ(drift->pairs, 5) << "the pair 10 s apart is left out";
    EXPECT_EQ(driftText(*drift), "gains 3.456 s/day (+40.0 ppm)");
}

// Every adjustment also carries the time reply's own time on the line (here 10 ms): runs at
// two distances tell it apart from the drift; runs always one hour apart cannot.
TEST(ClockDrift, TellsTheConstantPartApartWhenRunsComeAtDifferentDistances) {
    std::vector<RunMark> runs = {adjusted(0, 42.5)};
    double hours = 0;
    for (int i = 0; i < 12; ++i) {
        const double step = i % 3 == 2 ? 2 : 1;
        hours += step;
        runs.push_back(adjusted(hours, -0.144 * step - 0.010));
    }
    auto drift = estimateClockDrift(runs);
    ASSERT_TRUE(drift);
    EXPECT_TRUE(drift->constantSeparated);
    EXPECT_NEAR(drift->ppm, 40.0, 1e-6);
    EXPECT_NEAR(drift->constantSeconds, 0.010, 1e-9);
    EXPECT_EQ(drift->pairs, 12);

    runs.resize(1);
    for (int i = 1; i <= 12; ++i)
        runs.push_back(adjusted(i, -0.144 - 0.010));
    drift = estimateClockDrift(runs);
    ASSERT_TRUE(drift);
    EXPECT_FALSE(drift->constantSeparated);
    EXPECT_NEAR(drift->ppm, 0.154 / 3600 * 1e6, 1e-6);
}

TEST(ClockDrift, ALosingClockAndTooFewAdjustments) {
    const auto losing = estimateClockDrift({adjusted(0, 0), adjusted(24, 1.0)});
    ASSERT_TRUE(losing);
    EXPECT_EQ(driftText(*losing), "loses 1.000 s/day (-11.6 ppm)");
    EXPECT_FALSE(estimateClockDrift({}));
    EXPECT_FALSE(estimateClockDrift({adjusted(0, 1), other(1, RunResult::NotAdjusted)}));
}

TEST(HistorySummary, CountsEachKindOfRunAndTheShareThatFailed) {
    const HistorySummary summary =
        summariseHistory({adjusted(0, 1), other(1, RunResult::Failed),
                          other(2, RunResult::NotAdjusted), adjusted(3, 1)});
    EXPECT_EQ(summary.runs, 4);
    EXPECT_EQ(summary.adjusted, 2);
    EXPECT_EQ(summary.notAdjusted, 1);
    EXPECT_EQ(summary.failed, 1);
    EXPECT_DOUBLE_EQ(summary.failedShare, 0.25);
    EXPECT_EQ(summariseHistory({}).failedShare, 0);
}

struct MonthCase {
    double driftPpm;
    int intervalMinutes;
};

// The logs of a month (text and CSV days, "." and "," decimal marks, silent receivers and
// readings far off), written by the synchronisation runs themselves, read back from disk.
TEST(LogHistoryMonth, RecoversTheDriftOfASimulatedPcClockWithinFivePercent) {
    const MonthCase cases[] = {{40, 60}, {-25, 60}, {40, 10}, {3, 60}};
    for (const MonthCase& c : cases) {
        test::TempDir dir;
        test::LogMonthPlan plan;
        plan.driftPpm = c.driftPpm;
        plan.intervalMinutes = c.intervalMinutes;
        const test::LogMonthCounts written =
            test::writeSimulatedLogMonth(dir.file("tavrine"), plan);

        const auto began = std::chrono::steady_clock::now();
        const LogHistory history = readLogHistory(dir.file("tavrine"));
        const HistorySummary summary = summariseHistory(history.runs);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began)
                .count();

        EXPECT_EQ(history.filesRead, written.files);
        EXPECT_EQ(history.linesSkipped, 0);
        EXPECT_EQ(summary.runs, written.runs);
        EXPECT_EQ(summary.adjusted, written.adjusted);
        EXPECT_EQ(summary.notAdjusted, written.notAdjusted);
        EXPECT_EQ(summary.failed, written.failed);
        ASSERT_TRUE(summary.drift);
        EXPECT_NEAR(summary.drift->ppm, c.driftPpm, std::fabs(c.driftPpm) * 0.05);
        std::cout << "  " << c.driftPpm << " ppm every " << c.intervalMinutes
                  << " min: " << summary.runs << " runs in " << history.filesRead
                  << " files read in " << ms << " ms; estimated " << summary.drift->ppm
                  << " ppm from " << summary.drift->pairs << " pairs (constant part "
                  << summary.drift->constantSeconds * 1e3 << " ms), " << summary.failedShare * 100
                  << " % failed\n";
    }
}

} // namespace
} // namespace tavrine
