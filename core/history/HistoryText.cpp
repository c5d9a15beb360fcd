/*
 * Turns a read log history and its computed summary into lines of plain text, one string per line
 * and without line ends. Nothing is read from disk or estimated here: the counts, drift and
 * medians arrive finished, and this code only picks the wording and leaves out what has no value.
 * Short numeric parts go through one printf-style helper, while the folder and line texts, of any
 * length, are joined as strings.
 */
#include "core/history/HistoryText.h"

#include "core/rtl/DateTimeText.h"

#include <cstdio>

namespace tavrine {
namespace {

// Cuts its result at 255 bytes without a word, so text of unbounded length is appended outside it.
// The form is no compile-time literal here: each value must match its conversion, and strings go
// in as c_str().
std::string format(const char* form, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, form, values...);
    return text;
}

std::string dateOf(DateTime t) {
    return logTimeStamp(t).substr(0, 10);
}

} // namespace

std::vector<std::string> historySummaryLines(const LogHistory& history,
                                             const HistorySummary& summary,
                                             const std::string& folder) {
    std::vector<std::string> lines;
    // Past this return there is at least one run, so summariseMarks has set `first` and `last`.
    if (summary.runs == 0) {
        lines.push_back("No runs in the logs in " + folder + " yet.");
        return lines;
    }
    if (const auto& drift = summary.drift) {
        std::string line = "PC clock: " + driftText(*drift) + ", from " +
                           std::to_string(drift->pairs) + " pairs of consecutive adjustments";
        // Without a fitted line the constant is 0 because it is unknown, not measured, so it goes
        // unmentioned. A constant of 0.0104 s reads "10.4 ms".
        if (drift->constantSeparated)
            line += format(" (each also holds %.1f ms that do not grow with time: the time "
                           "reply's own time on the line)",
                           drift->constantSeconds * 1e3);
        lines.push_back(line + ".");
    } else {
        lines.push_back("PC clock: its drift is not known yet (it takes two adjustments at "
                        "least a minute apart).");
    }
    // The share is a fraction: 1 failed run of 24 gives 0.0417, shown as "4.2 %".
    lines.push_back(format("Runs: %d from %s to %s: %d adjusted, %d not adjusted (Don't Adjust), "
                           "%d failed (%.1f %%).",
                           summary.runs, dateOf(summary.first.value_or(DateTime{})).c_str(),
                           dateOf(summary.last.value_or(DateTime{})).c_str(), summary.adjusted,
                           summary.notAdjusted, summary.failed, summary.failedShare * 100));
    std::string files =
        format("Read %d log file%s in ", history.filesRead, history.filesRead == 1 ? "" : "s") +
        folder;
    if (history.filesLeftOut > 0)
        files += format("; %d older log file%s left out (the history reads the newest %zu MiB "
                        "of logs)",
                        history.filesLeftOut, history.filesLeftOut == 1 ? "" : "s",
                        MaxLogHistoryBytes / (1024 * 1024));
    if (history.linesSkipped > 0)
        files += format("; %d line%s not of a log's form left out", history.linesSkipped,
                        history.linesSkipped == 1 ? "" : "s");
    lines.push_back(files + ".");
    // The path's time means something only once a path was found.
    if (!history.linePath.empty())
        lines.push_back("Port's line (as of " + logTimeStamp(history.linePathTime) +
                        "): " + history.linePath + ".");
    return lines;
}

std::vector<std::string> historyDayLines(const HistorySummary& summary) {
    std::vector<std::string> lines;
    if (summary.days.empty()) return lines;
    lines.push_back("date        runs  adjusted   not  failed  median adjustment");
    if (summary.daysLeftOut > 0)
        lines.push_back(format("(%d older day%s left out)", summary.daysLeftOut,
                               summary.daysLeftOut == 1 ? "" : "s"));
    for (const HistoryDay& day : summary.days) {
        // A day whose runs all failed shows "-", which keeps it apart from a true median of
        // "+0.0000 s".
        const std::string median =
            day.medianAdjustment ? format("%+.4f s", *day.medianAdjustment) : "-";
        // The widths repeat the heading's columns, so change both together.
        lines.push_back(format("%s  %4d  %8d  %4d  %6d  %s", dateOf(day.day).c_str(), day.runs,
                               day.adjusted, day.notAdjusted, day.failed, median.c_str()));
    }
    return lines;
}

} // namespace tavrine
