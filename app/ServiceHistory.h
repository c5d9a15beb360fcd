// The service's history reply read back into the runs the History window shows: the object is
// the one `tavrine-sync --history --json` writes (see historyJson), made by the service from
// its own logs.
#pragma once

#include "core/history/HistorySummary.h"
#include "core/history/LogHistory.h"

#include <string>
#include <string_view>

namespace tavrine {

struct ServiceHistory {
    LogHistory history; // its runs, files read and lines skipped
    // Of every run of the period: the points may be an even share of them.
    HistorySummary summary;
    std::string logFolder; // where the service's logs lie
    std::string problem;   // why there is no history, in words; empty when there is one
};

// What a history request got: the service's reply line, or why none came.
struct ServiceHistoryReply {
    std::string line;    // the reply, not yet read
    std::string problem; // why there is none, in words; empty when it came
};

// One line from the service, the answer to a history request (read by sentHistoryFromJson:
// points of another form are left out, counted as skipped lines).
ServiceHistory serviceHistoryOf(std::string_view replyLine);

} // namespace tavrine
