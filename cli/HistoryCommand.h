// tavrine-sync --history: the runs in the program's logs, in words or as one JSON object.
#pragma once

#include "core/history/HistorySummary.h"
#include "core/history/LogHistory.h"

#include <ostream>
#include <string>

namespace tavrine {

// Reads every day's log at `logBase` (see readLogHistory) and prints what it says: the summary
// and one line a day, or with `json` one JSON object on one line. Returns the exit status (0).
int printHistory(const std::string& logBase, bool json, std::ostream& out);
// Prints `history` and its `summary`, read from the logs in `folder`, as printHistory does.
void printLogHistory(const LogHistory& history, const HistorySummary& summary,
                     const std::string& folder, bool json, std::ostream& out);

} // namespace tavrine
