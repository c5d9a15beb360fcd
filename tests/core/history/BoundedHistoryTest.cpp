// A history gathered in bounded memory: the summary of every run, an even share of the runs.
#include "core/history/BoundedHistory.h"

#include <gtest/gtest.h>

namespace tavrine {
namespace {

HistoryRun runAt(int i, std::string text = "x") {
    const RunResult result = i % 23 == 0   ? RunResult::Failed
                             : i % 97 == 0 ? RunResult::NotAdjusted
                                           : RunResult::Adjusted;
    // Each run ten minutes after the one before, the clock gaining 40 ppm.
    return {DateTime{46000 + i * 600 * OneSecond}, result,
            result == RunResult::Adjusted ? -0.024 : 0, std::move(text)};
}

struct ShareCase {
    int runs;
    std::size_t maxRuns;
    std::size_t kept;
};

TEST(BoundedHistory, SummarisesEveryRunAndKeepsAnEvenShareWithTheFirstAndTheLast) {
    const ShareCase cases[] = {
        {0, 10, 0},   {1, 10, 1},           {10, 10, 10},          {11, 10, 10},
        {21, 10, 10}, {100000, 1000, 1000}, {262980, 10000, 10000}};
    for (const ShareCase& c : cases) {
        std::vector<HistoryRun> all;
        BoundedHistory gathered(c.maxRuns, 1 << 20);
        for (int i = 0; i < c.runs; ++i) {
            all.push_back(runAt(i));
            gathered.add(runAt(i));
        }
        LogHistory history;
        const HistorySummary summary = gathered.finish(history);
        const HistorySummary whole = summariseHistory(all);
        EXPECT_EQ(summary.runs, c.runs);
        EXPECT_EQ(summary.adjusted, whole.adjusted);
        EXPECT_EQ(summary.failed, whole.failed);
        EXPECT_EQ(summary.days.size(), whole.days.size());
        EXPECT_EQ(summary.drift.has_value(), whole.drift.has_value());
        if (summary.drift) {
            EXPECT_DOUBLE_EQ(summary.drift->ppm, whole.drift->ppm);
        }

        ASSERT_EQ(history.runs.size(), c.kept) << c.runs;
        EXPECT_EQ(history.runsLeftOut, c.runs - static_cast<int>(c.kept));
        if (c.kept == 0) continue;
        EXPECT_EQ(history.runs.front().time.days, all.front().time.days);
        // Evenly: no gap between two kept runs is more than twice the even gap, nor more than
        // twice the smallest.
        std::vector<double> gaps;
        for (std::size_t i = 1; i < history.runs.size(); ++i)
            gaps.push_back(history.runs[i].time.days - history.runs[i - 1].time.days);
        if (gaps.empty()) continue;
        const double even = (all.back().time.days - all.front().time.days) / gaps.size();
        const auto [smallest, largest] = std::minmax_element(gaps.begin(), gaps.end());
        EXPECT_LE(*largest, 2 * even + 1e-9) << c.runs;
        EXPECT_LE(*largest, 2 * *smallest + 1e-9) << c.runs;
        EXPECT_GE(history.runs.back().time.days, all.back().time.days - 2 * even) << c.runs;
    }
}

// Runs with long texts thin the share that is held, so that it stays within its bytes.
TEST(BoundedHistory, LongTextsThinTheShareHeld) {
    BoundedHistory gathered(10000, 64 * 1024);
    for (int i = 0; i < 5000; ++i)
        gathered.add(runAt(i, std::string(8000, 'e')));
    LogHistory history;
    EXPECT_EQ(gathered.finish(history).runs, 5000);
    std::size_t bytes = 0;
    for (const HistoryRun& run : history.runs)
        bytes += run.text.size();
    EXPECT_LE(bytes, 2 * 64 * 1024u);
    EXPECT_GE(history.runs.size(), 8u);
    EXPECT_EQ(history.runsLeftOut, 5000 - static_cast<int>(history.runs.size()));
}

} // namespace
} // namespace tavrine
