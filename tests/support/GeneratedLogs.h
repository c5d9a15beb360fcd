// Months or years of the program's logs, written in seconds: the records a service writes, one
// a run on its interval against a PC clock that drifts at a known rate, a file a local day, with
// no run behind them. For tests and benchmarks of what reads logs back (no GoogleTest in it).
#pragma once

#include "core/rtl/DateTime.h"

#include <string>

namespace tavrine::test {

struct GeneratedLogPlan {
    DateTime start = encodeDateTime(2021, 1, 1, 0, 5, 0); // the first run, local time
    int days = 30;
    int intervalSeconds = 600;
    double driftPpm = 40;      // the PC clock's rate (positive: it gains)
    double firstOffset = 42.5; // the first run's adjustment
    int failEvery = 23;        // every n-th run the receiver stays silent (0: never)
    int notAdjustedEvery = 97; // every n-th run the receiver is two hours off (0: never)
    int csvEvery = 0;          // every n-th day's file is CSV (0: none), which keeps adjustments
};

struct GeneratedLogCounts {
    int runs = 0; // those the logs show
    int adjusted = 0;
    int notAdjusted = 0;
    int failed = 0;
    int files = 0;
    long long bytes = 0;
};

// Writes the logs to <logBase>yymmdd.log/.csv, the name of each run's local day.
GeneratedLogCounts writeGeneratedLogs(const std::string& logBase,
                                      const GeneratedLogPlan& plan = {});

} // namespace tavrine::test
