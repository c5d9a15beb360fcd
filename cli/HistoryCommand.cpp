/*
 * Prints the history of the logs, as JSON or as summary lines followed by day lines. Both ways of
 * reading in printHistory end in printLogHistory, which also takes a history the caller already
 * has.
 */
#include "cli/HistoryCommand.h"

#include "core/history/HistoryJson.h"
#include "core/history/HistoryText.h"

#include <vector>

namespace tavrine {

void printLogHistory(const LogHistory& history, const HistorySummary& summary,
                     const std::string& folder, bool json, std::ostream& out) {
    if (json) {
        writeHistoryJson(out, history, summary, folder);
        out << "\n";
    } else {
        for (const std::string& line : historySummaryLines(history, summary, folder))
            out << line << "\n";
        const auto days = historyDayLines(summary);
        if (!days.empty()) out << "\n";
        for (const std::string& line : days)
            out << line << "\n";
    }
    out.flush();
}

int printHistory(const std::string& logBase, bool json, std::ostream& out) {
    if (json) {
        const LogHistory history = readLogHistory(logBase);
        printLogHistory(history, summariseHistory(history.runs), logFolderOf(logBase), json, out);
        return 0;
    }
    // The words need no run's text: a few bytes a run, where years of logs hold many.
    LogHistory history;
    // Each run is reduced to a mark as it is scanned and then dropped, so history.runs is not
    // filled by this callback, and the summary must come from the marks.
    std::vector<RunMark> marks;
    scanLogHistory(logBase, {}, history, [&](HistoryRun&& run) { marks.emplace_back(run); });
    printLogHistory(history, summariseMarks(std::move(marks)), logFolderOf(logBase), json, out);
    return 0;
}

} // namespace tavrine
