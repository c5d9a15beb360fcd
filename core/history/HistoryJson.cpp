#include "core/history/HistoryJson.h"

#include <algorithm>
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

// "yyyy-mm-ddThh:mm:ss.mmm", as jsonTime writes a local time.
std::optional<DateTime> timeNamed(const std::string& text) {
    int year, month, day, hour, minute, second, milli;
    char end;
    if (text.size() != 23 || std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c", &year,
                                         &month, &day, &hour, &minute, &second, &milli, &end) != 7)
        return std::nullopt;
    const auto within = [](int value, int last) { return value >= 0 && value <= last; };
    if (year < 1 || !isValidDate(year, month, day) || !within(hour, 23) || !within(minute, 59) ||
        !within(second, 59) || !within(milli, 999))
        return std::nullopt;
    return encodeDateTime(year, month, day, hour, minute, second, milli * 1000000);
}

std::optional<HistoryRun> runFromJson(const Json& point) {
    if (!point.is_object()) return std::nullopt;
    const std::optional<DateTime> time = timeNamed(memberOr<std::string>(point, "time", ""));
    const std::optional<RunResult> result = resultNamed(memberOr<std::string>(point, "result", ""));
    if (!time || !result) return std::nullopt;
    HistoryRun run{*time, *result, 0, memberOr<std::string>(point, "text", "")};
    if (run.result == RunResult::Adjusted) {
        const auto seconds = point.find("adjustmentSeconds");
        if (seconds == point.end() || !seconds->is_number()) return std::nullopt;
        run.adjustmentSeconds = seconds->get<double>();
    }
    return run;
}

} // namespace

std::optional<LogHistory> logHistoryFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto points = json.find("points");
    if (points == json.end() || !points->is_array()) return std::nullopt;
    LogHistory history;
    history.filesRead = memberOr<int>(json, "files", 0);
    history.linesSkipped = memberOr<int>(json, "skippedLines", 0);
    // The sender is not trusted with the form of each run nor with their order.
    for (const Json& point : *points) {
        if (std::optional<HistoryRun> run = runFromJson(point))
            history.runs.push_back(std::move(*run));
        else
            ++history.linesSkipped;
    }
    std::stable_sort(
        history.runs.begin(), history.runs.end(),
        [](const HistoryRun& a, const HistoryRun& b) { return a.time.days < b.time.days; });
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

} // namespace tavrine
