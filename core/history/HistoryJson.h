// The history's JSON object, as tavrine-sync --history --json prints it and the service sends
// it to its clients.
#pragma once

#include "core/history/HistorySummary.h"
#include "core/history/LogHistory.h"
#include "core/report/JsonText.h"

#include <optional>
#include <ostream>
#include <string>

namespace tavrine {

// The object on one line, without a line end. Members:
//   logFolder, files, filesLeftOut, skippedLines   where the logs were read, how many files
//              were read and how many older ones left out past the bytes read, lines left out
//   runs, adjusted, notAdjusted, failed, failedShare (0 to 1)   of every run
//   drift      {secondsPerDay, ppm, pairs, constantSeconds (null when not told apart)} or null;
//              positive: the PC clock gains
//   first, last  local times "yyyy-mm-ddThh:mm:ss.000" of the first and last run, or null
//   daysLeftOut, pointsLeftOut   older days not among days, runs not among points
//   days       one object a day, in time order: day ("yyyy-mm-dd"), runs, adjusted,
//              notAdjusted, failed, medianAdjustmentSeconds (null without adjustments)
//   points     one object a run (or of an even share of them), in time order: time, result
//              ("adjusted", "not-adjusted", "failed"), adjustmentSeconds (null unless
//              adjusted), text (the log's event)
// The days and points are written one at a time, not built as one value first.
void writeHistoryJson(std::ostream& out, const LogHistory& history, const HistorySummary& summary,
                      const std::string& logFolder);
std::string historyJson(const LogHistory& history, const HistorySummary& summary,
                        const std::string& logFolder);

// A history as another program sent it: the runs it holds and what it said of all of them.
struct SentHistory {
    LogHistory history; // its points, files and lines read and left out
    HistorySummary summary;
    std::string logFolder;
};

// That object read back (the service sends it); empty when it is not of that form. Members it
// lacks are made from its points. The sender is not trusted with the form of each point, nor
// with their order.
std::optional<SentHistory> sentHistoryFromJson(const Json& json);
// Only its points, files and skipped lines.
std::optional<LogHistory> logHistoryFromJson(const Json& json);

} // namespace tavrine
