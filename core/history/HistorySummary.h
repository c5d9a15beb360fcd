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

// Robust against a first large set, a gap while the PC was off and a clock set by someone
// else: pairs far longer than the usual distance are left out, and each group of pairs of about
// one distance counts by its medians; a line through those gives rate and constant part.
// Without such groups, the median of the pairs' rates. Empty without at least one pair.
std::optional<ClockDrift> estimateClockDrift(const std::vector<HistoryRun>& runs);

struct HistorySummary {
    int runs = 0;
    int adjusted = 0;
    int notAdjusted = 0;
    int failed = 0;
    double failedShare = 0; // failed / runs; 0 without runs
    std::optional<ClockDrift> drift;
};

HistorySummary summariseHistory(const std::vector<HistoryRun>& runs);

// "gains 3.456 s/day (+40.0 ppm)" or "loses ..." , in a person's words.
std::string driftText(const ClockDrift& drift);

} // namespace tavrine
