// What a log history says at a glance: how the PC clock drifts, and how often runs fail.
#pragma once

#include "core/history/LogHistory.h"

#include <optional>
#include <string>
#include <vector>

namespace tavrine {

// The PC clock's own rate, estimated from consecutive adjustments: each adjustment undoes what
// the clock gained or lost since the one before, plus a part that does not grow with time (the
// time reply's own time on the line, about 10 ms at 9600 baud, since the PC time of a run is
// read when the reply has ended). Runs at different distances (after a failed run, say) tell
// the two apart; runs always equally far apart cannot, and then that part is taken as 0.
struct ClockDrift {
    double secondsPerDay = 0; // what the PC clock gains per day (negative: it loses)
    double ppm = 0;           // the same in parts per million
    int pairs = 0;            // consecutive adjustments the estimate rests on
    bool constantSeparated = false;
    double constantSeconds = 0; // the part of each adjustment that does not grow with time
};

// Pairs closer than this are left out: their rate is mostly the set's own jitter.
constexpr double MinDriftPairSeconds = 60;

// What a summary needs of a run: a few bytes, where a history of years holds many.
struct RunMark {
    double days = 0; // its time, as DateTime's days
    double adjustmentSeconds = 0;
    RunResult result = RunResult::Adjusted;

    RunMark() = default;
    RunMark(double days, double adjustmentSeconds, RunResult result)
        : days(days), adjustmentSeconds(adjustmentSeconds), result(result) {}
    RunMark(const HistoryRun& run) // a run stands for its mark wherever one is asked for
        : days(run.time.days), adjustmentSeconds(run.adjustmentSeconds), result(run.result) {}
};

// Robust against a first large set, a gap while the PC was off and a clock set by someone
// else: pairs far longer than the usual distance are left out, and each group of pairs of about
// one distance counts by its medians; a line through those gives rate and constant part.
// Without such groups, the median of the pairs' rates. Empty without at least one pair. The
// runs come in time order.
std::optional<ClockDrift> estimateClockDrift(const std::vector<RunMark>& runs);

// One local day of runs.
struct HistoryDay {
    DateTime day; // its midnight
    int runs = 0;
    int adjusted = 0;
    int notAdjusted = 0;
    int failed = 0;
    std::optional<double> medianAdjustment; // seconds; empty without adjustments
};

struct HistorySummary {
    int runs = 0;
    int adjusted = 0;
    int notAdjusted = 0;
    int failed = 0;
    double failedShare = 0; // failed / runs; 0 without runs
    std::optional<ClockDrift> drift;
    std::optional<DateTime> first, last; // the first and the last run's time
    std::vector<HistoryDay> days;        // in time order
    int daysLeftOut = 0; // older days not among `days` (an answer of the service is bounded)
};

// Of runs in time order.
HistorySummary summariseHistory(const std::vector<HistoryRun>& runs);
// Of runs in any order.
HistorySummary summariseMarks(std::vector<RunMark> runs);

// "gains 3.456 s/day (+40.0 ppm)" or "loses ..." , in a person's words.
std::string driftText(const ClockDrift& drift);

} // namespace tavrine
