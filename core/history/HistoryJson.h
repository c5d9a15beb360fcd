// The history's JSON object, as tavrine-sync --history --json prints it and the service sends
// it to its clients.
#pragma once

#include "core/history/HistorySummary.h"
#include "core/history/LogHistory.h"
#include "core/report/JsonText.h"

#include <optional>
#include <string>

namespace tavrine {

// The object, without a line end. Members:
//   logFolder, files, skippedLines   where the logs were read, how many files, lines left out
//   runs, adjusted, notAdjusted, failed, failedShare (0 to 1)
//   drift      {secondsPerDay, ppm, pairs, constantSeconds (null when not told apart)} or null;
//              positive: the PC clock gains
//   first, last  local times "yyyy-mm-ddThh:mm:ss.000" of the first and last run, or null
//   points     one object a run, in time order: time, result ("adjusted", "not-adjusted",
//              "failed"), adjustmentSeconds (null unless adjusted), text (the log's event)
std::string historyJson(const LogHistory& history, const HistorySummary& summary,
                        const std::string& logFolder);
// The same object as a value (its decimals keep their fixed places when written by jsonLine).
Json historyJsonObject(const LogHistory& history, const HistorySummary& summary,
                       const std::string& logFolder);
// The runs back from that object (files, skippedLines and points; the service sends it); empty
// when it is not of that form.
std::optional<LogHistory> logHistoryFromJson(const Json& json);

} // namespace tavrine
