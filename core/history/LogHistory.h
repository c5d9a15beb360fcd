// The program's own logs read back as the history of its runs: when each ran and what came of it.
#pragma once

#include "core/rtl/DateTime.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavrine {

enum class RunResult {
    Adjusted,    // "[AdjustTime]" line or CSV row: the clock was set
    NotAdjusted, // "[Don't Adjust]": the difference reached the limit
    Failed,      // "[Error]" lines: no answer, a faulty receiver, a port or set failure
};

struct HistoryRun {
    DateTime time; // the local time stamp of the run's result
    RunResult result = RunResult::Adjusted;
    double adjustmentSeconds = 0; // Adjusted only: how far the clock moved (positive: forward)
    std::string text;             // the event text, UTF-8 (errors of one run joined by " / ")
};

struct LogHistory {
    std::vector<HistoryRun> runs; // in time order
    int filesRead = 0;
    int filesLeftOut = 0; // older files past MaxLogHistoryBytes, not read
    int linesSkipped = 0; // lines of neither a log's nor a CSV row's form
    // The latest "[Line]" line: what held the port's bytes back, in words, and when it was told.
    std::string linePath;
    DateTime linePathTime;
};

// Logs are untrusted input, and what they hold is kept in memory at several times its size:
// all files together are read up to this many bytes, the newest first. A file that reaches the
// limit is read from its start up to it, the rest left out. Years of hourly runs, or months of
// runs every minute, fit.
constexpr std::size_t MaxLogHistoryBytes = 16 * 1024 * 1024;

// Reads every day's log of the program whose log base is `logBase` (the path that the start
// date and ".log" or ".csv" extend, as logFileNameFor makes them): all files of the form
// <base>yymmdd.log and <base>yymmdd.csv in its folder, the newest up to MaxLogHistoryBytes.
// Files that cannot be read and lines not of their form are skipped.
LogHistory readLogHistory(const std::string& logBase);

// The folder the logs at `logBase` lie in (UTF-8), for a person to read.
std::string logFolderOf(const std::string& logBase);

// One file's content (CP932 bytes, CR LF or LF line ends) as text-log lines or CSV rows; adds
// its runs to `history` (unsorted; readLogHistory sorts and joins them).
void readLogContent(std::string_view content, bool csv, LogHistory& history);

// Sorts the runs by time and joins the "[Error]" lines that one run wrote (within two seconds
// of each other) into one failed run.
void orderRuns(LogHistory& history);

} // namespace tavrine
