// Years of the program's logs, written in moments: the lines its runs write, a run every few
// minutes and one text log a day, against a PC clock that gains at a steady rate.
#pragma once

#include "core/rtl/DateTime.h"

#include <cstdint>
#include <string>

namespace tavrine::bench {

struct HistoryLogPlan {
    int days = 30;
    int intervalMinutes = 10;
    double driftPpm = 40;      // the PC clock's rate (positive: it gains)
    double firstOffset = 42.5; // the first run's adjustment, a new PC's first set
    int failEvery = 23;        // every n-th run the receiver stays silent
    int notAdjustedEvery = 97; // every n-th run the receiver is two hours off
};

struct HistoryLogs {
    int runs = 0;
    int files = 0;
    std::uintmax_t bytes = 0;
};

// Writes <logBase>yymmdd.log for `plan.days` days from `firstDay` (a local date), each day's
// lines as the program writes them (CP932, CR LF).
HistoryLogs writeHistoryLogs(const std::string& logBase, DateTime firstDay,
                             const HistoryLogPlan& plan);

} // namespace tavrine::bench
