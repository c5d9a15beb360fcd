// Weeks of the program's own logs, written by real synchronisation runs in virtual time against
// a PC clock that drifts at a known rate: what the history must read back.
#pragma once

#include "core/rtl/DateTime.h"

#include <string>

namespace tavrine::test {

struct LogMonthPlan {
    DateTime start = encodeDateTime(2026, 11, 15, 0, 30, 0);
    int days = 30;
    int intervalMinutes = 60;
    double driftPpm = 40;      // the PC clock's rate (positive: it gains)
    double firstOffset = 42.5; // the PC clock behind the receiver before the first run
    int failEvery = 23;        // every n-th run the receiver stays silent (0: never)
    int notAdjustedEvery = 97; // every n-th run the receiver is two hours off (0: never)
    unsigned seed = 20261115;  // the interval's jitter of up to a minute
};

// The runs as the logs show them (a CSV day shows only its adjustments).
struct LogMonthCounts {
    int runs = 0;
    int adjusted = 0;
    int notAdjusted = 0;
    int failed = 0;
    int files = 0;
};

// Writes the logs to <logBase>yymmdd.log/.csv as the program would, one start a day: text logs,
// CSV on every third day, and the decimal mark "," (as under a German locale) on every fourth.
LogMonthCounts writeSimulatedLogMonth(const std::string& logBase, const LogMonthPlan& plan = {});

} // namespace tavrine::test
