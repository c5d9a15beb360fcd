// The program's own logs read back as the history of its runs: when each ran and what came of it.
#pragma once

#include "core/rtl/DateTime.h"

#include <cstddef>
#include <functional>
#include <optional>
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
    int linesSkipped = 0; // lines of neither a log's nor a CSV row's form, records cut short
    // Runs read but not among `runs`: an answer of the service holds an even share of them.
    int runsLeftOut = 0;
    // The latest "[Line]" line: what held the port's bytes back, in words, and when it was told.
    std::string linePath;
    DateTime linePathTime;
};

// Local days, both included; an end left empty is open.
struct HistoryPeriod {
    std::optional<DateTime> from; // the first day's midnight
    std::optional<DateTime> to;   // the last day's midnight

    bool holds(DateTime t) const {
        return (!from || t.days >= from->days) && (!to || t.days < to->days + 1);
    }
};

// Logs are untrusted input: all files of a history together are read up to this many bytes,
// the newest first. A file that reaches the limit is read from its start up to it, the rest
// left out. Ten years of runs every ten minutes fit.
constexpr std::size_t MaxLogHistoryBytes = 32 * 1024 * 1024;

// Takes each run as it is read.
using RunSink = std::function<void(HistoryRun&&)>;

// Reads the logs of the program whose log base is `logBase` (the path that the start date and
// ".log" or ".csv" extend, as logFileNameFor makes them): the files of the form
// <base>yymmdd.log and <base>yymmdd.csv in its folder that may hold runs of `period` (a file
// holds the runs from its day until the next file's day), oldest first, the newest up to
// MaxLogHistoryBytes. Hands each run of the period to `onRun` as it is read, a file at a time,
// and counts files and lines in `history` (whose runs it leaves alone). Files that cannot be
// read and lines not of their form are skipped.
void scanLogHistory(const std::string& logBase, const HistoryPeriod& period, LogHistory& history,
                    const RunSink& onRun);

// The same, every run kept, in time order.
LogHistory readLogHistory(const std::string& logBase, const HistoryPeriod& period = {});

// The folder the logs at `logBase` lie in (UTF-8), for a person to read.
std::string logFolderOf(const std::string& logBase);

// One file's content (CP932 bytes, CR LF or LF line ends) as text-log lines or CSV rows; adds
// its runs to `history` (in the file's order; orderRuns sorts them).
void readLogContent(std::string_view content, bool csv, LogHistory& history);

// Sorts the runs by time (runs of one time keep their order).
void orderRuns(LogHistory& history);

} // namespace tavrine
