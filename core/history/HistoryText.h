// A log history in a person's words: the same sentences in the History window and in
// `tavrine-sync --history`.
#pragma once

#include "core/history/HistorySummary.h"
#include "core/history/LogHistory.h"

#include <string>
#include <vector>

namespace tavrine {

// What the runs say at a glance: the PC clock's drift and what it rests on, then the runs, how
// many failed, and which files were read. `folder` is where the logs lie.
std::vector<std::string> historySummaryLines(const LogHistory& history,
                                             const HistorySummary& summary,
                                             const std::string& folder);

// One line a day, in time order: "2026/12/15    24        23     0       1  -0.1441 s", with a
// heading line first (and how many older days were left out); nothing without runs.
std::vector<std::string> historyDayLines(const HistorySummary& summary);

} // namespace tavrine
