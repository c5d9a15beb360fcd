#include "cli/HistoryCommand.h"

#include "cli/JsonText.h"
#include "core/history/HistoryText.h"

namespace tavrine {
namespace {

const char* resultName(RunResult result) {
    switch (result) {
    case RunResult::Adjusted:
        return "adjusted";
    case RunResult::NotAdjusted:
        return "not-adjusted";
    case RunResult::Failed:
        return "failed";
    }
    return "failed";
}

} // namespace

std::string historyJson(const LogHistory& history, const HistorySummary& summary,
                        const std::string& logFolder) {
    Json json;
    json["logFolder"] = logFolder;
    json["files"] = history.filesRead;
    json["skippedLines"] = history.linesSkipped;
    json["runs"] = summary.runs;
    json["adjusted"] = summary.adjusted;
    json["notAdjusted"] = summary.notAdjusted;
    json["failed"] = summary.failed;
    json["failedShare"] = jsonDecimal(summary.failedShare, 4);
    json["drift"] = nullptr;
    if (const auto& drift = summary.drift) {
        json["drift"]["secondsPerDay"] = jsonDecimal(drift->secondsPerDay, 6);
        json["drift"]["ppm"] = jsonDecimal(drift->ppm, 4);
        json["drift"]["pairs"] = drift->pairs;
        json["drift"]["constantSeconds"] =
            drift->constantSeparated ? jsonDecimal(drift->constantSeconds, 6) : Json(nullptr);
    }
    const bool any = !history.runs.empty();
    json["first"] = any ? jsonTime(history.runs.front().time) : Json(nullptr);
    json["last"] = any ? jsonTime(history.runs.back().time) : Json(nullptr);
    json["points"] = Json::array();
    for (const HistoryRun& run : history.runs) {
        json["points"].push_back({
            {"time", jsonTime(run.time)},
            {"result", resultName(run.result)},
            {"adjustmentSeconds", run.result == RunResult::Adjusted
                                      ? jsonDecimal(run.adjustmentSeconds, 4)
                                      : Json(nullptr)},
            {"text", run.text},
        });
    }
    return jsonLine(json);
}

int printHistory(const std::string& logBase, bool json, std::ostream& out) {
    const LogHistory history = readLogHistory(logBase);
    const HistorySummary summary = summariseHistory(history.runs);
    const std::string folder = logFolderOf(logBase);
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
    return 0;
}

} // namespace tavrine
