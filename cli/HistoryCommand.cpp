#include "cli/HistoryCommand.h"

#include "cli/JsonText.h"
#include "core/history/HistoryText.h"

#include <cstdio>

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

std::optional<RunResult> resultNamed(const std::string& name) {
    for (RunResult result : {RunResult::Adjusted, RunResult::NotAdjusted, RunResult::Failed})
        if (name == resultName(result)) return result;
    return std::nullopt;
}

// "yyyy-mm-ddThh:mm:ss.mmm" as jsonTime writes it.
std::optional<DateTime> timeNamed(const std::string& text) {
    int year, month, day, hour, minute, second, millisecond;
    char end = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c", &year, &month, &day, &hour,
                    &minute, &second, &millisecond, &end) != 7 ||
        !isValidDate(year, month, day) || hour > 23 || minute > 59 || second > 59 || hour < 0 ||
        minute < 0 || second < 0 || millisecond < 0)
        return std::nullopt;
    return encodeDateTime(year, month, day, hour, minute, second, millisecond * 1000000);
}

} // namespace

std::optional<LogHistory> logHistoryFromJson(const Json& json) {
    if (!json.is_object() || !json.contains("points") || !json["points"].is_array())
        return std::nullopt;
    LogHistory history;
    history.filesRead = json.value("files", 0);
    history.linesSkipped = json.value("skippedLines", 0);
    for (const Json& point : json["points"]) {
        if (!point.is_object()) return std::nullopt;
        const std::optional<DateTime> time = timeNamed(point.value("time", ""));
        const std::optional<RunResult> result = resultNamed(point.value("result", ""));
        if (!time || !result) return std::nullopt;
        HistoryRun run{*time, *result, 0, point.value("text", "")};
        if (const auto adjustment = point.find("adjustmentSeconds");
            adjustment != point.end() && adjustment->is_number())
            run.adjustmentSeconds = adjustment->get<double>();
        history.runs.push_back(std::move(run));
    }
    return history;
}

Json historyJsonObject(const LogHistory& history, const HistorySummary& summary,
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
    return json;
}

std::string historyJson(const LogHistory& history, const HistorySummary& summary,
                        const std::string& logFolder) {
    return jsonLine(historyJsonObject(history, summary, logFolder));
}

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
