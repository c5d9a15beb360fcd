#include "cli/HistoryCommand.h"

#include "core/history/HistoryJson.h"
#include "core/history/HistoryText.h"

namespace tavrine {

void printLogHistory(const LogHistory& history, const std::string& folder, bool json,
                     std::ostream& out) {
    const HistorySummary summary = summariseHistory(history.runs);
    if (json) {
        out << historyJson(history, summary, folder) << "\n";
    } else {
        for (const std::string& line : historySummaryLines(history, summary, folder))
            out << line << "\n";
        const auto days = historyDayLines(history);
        if (!days.empty()) out << "\n";
        for (const std::string& line : days)
            out << line << "\n";
    }
    out.flush();
}

int printHistory(const std::string& logBase, bool json, std::ostream& out) {
    printLogHistory(readLogHistory(logBase), logFolderOf(logBase), json, out);
    return 0;
}

} // namespace tavrine
