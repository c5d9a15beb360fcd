#include "core/history/HistoryJson.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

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

Json pointJson(const HistoryRun& run) {
    return {
        {"time", jsonTime(run.time)},
        {"result", resultName(run.result)},
        {"adjustmentSeconds",
         run.result == RunResult::Adjusted ? jsonDecimal(run.adjustmentSeconds, 4) : Json(nullptr)},
        {"text", run.text},
    };
}

// "yyyy-mm-dd", as a request names a day.
std::string dayName(DateTime day) {
    return jsonTime(day).get<std::string>().substr(0, 10);
}

Json dayJson(const HistoryDay& day) {
    return {
        {"day", dayName(day.day)},
        {"runs", day.runs},
        {"adjusted", day.adjusted},
        {"notAdjusted", day.notAdjusted},
        {"failed", day.failed},
        {"medianAdjustmentSeconds", jsonDecimal(day.medianAdjustment, 4)},
    };
}

// A list of values written one by one: "name":[...].
template <class T, class Write>
void writeArray(std::ostream& out, const char* name, const std::vector<T>& items, Write write) {
    out << ",\"" << name << "\":[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out << ',';
        out << jsonLine(write(items[i]));
    }
    out << ']';
}

std::optional<double> numberOf(const Json& object, const char* name) {
    const Json& value = memberOrNull(object, name);
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

std::optional<ClockDrift> driftFromJson(const Json& drift) {
    const auto secondsPerDay = numberOf(drift, "secondsPerDay"), ppm = numberOf(drift, "ppm");
    if (!secondsPerDay || !ppm) return std::nullopt;
    const auto constant = numberOf(drift, "constantSeconds");
    return ClockDrift{*secondsPerDay, *ppm, memberOr<int>(drift, "pairs", 0), constant.has_value(),
                      constant.value_or(0)};
}

std::optional<HistoryDay> dayFromJson(const Json& day) {
    const std::optional<DateTime> midnight =
        timeNamed(memberOr<std::string>(day, "day", "") + "T00:00:00.000");
    if (!midnight) return std::nullopt;
    return HistoryDay{*midnight,
                      memberOr<int>(day, "runs", 0),
                      memberOr<int>(day, "adjusted", 0),
                      memberOr<int>(day, "notAdjusted", 0),
                      memberOr<int>(day, "failed", 0),
                      numberOf(day, "medianAdjustmentSeconds")};
}

std::optional<DateTime> timeMember(const Json& object, const char* name) {
    return timeNamed(memberOr<std::string>(object, name, ""));
}

} // namespace

std::optional<LogHistory> logHistoryFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto points = json.find("points");
    if (points == json.end() || !points->is_array()) return std::nullopt;
    LogHistory history;
    history.filesRead = memberOr<int>(json, "files", 0);
    history.filesLeftOut = memberOr<int>(json, "filesLeftOut", 0);
    history.linesSkipped = memberOr<int>(json, "skippedLines", 0);
    history.runsLeftOut = memberOr<int>(json, "pointsLeftOut", 0);
    for (const Json& point : *points) {
        if (std::optional<HistoryRun> run = runFromJson(point))
            history.runs.push_back(std::move(*run));
        else
            ++history.linesSkipped;
    }
    orderRuns(history);
    return history;
}

std::optional<SentHistory> sentHistoryFromJson(const Json& json) {
    std::optional<LogHistory> history = logHistoryFromJson(json);
    if (!history) return std::nullopt;
    SentHistory sent{std::move(*history), {}, memberOr<std::string>(json, "logFolder", "")};
    HistorySummary& summary = sent.summary;
    summary = summariseHistory(sent.history.runs);
    if (!json.contains("runs")) return sent;
    // What the sender counted of every run, where it holds only some.
    summary.runs = memberOr<int>(json, "runs", summary.runs);
    summary.adjusted = memberOr<int>(json, "adjusted", summary.adjusted);
    summary.notAdjusted = memberOr<int>(json, "notAdjusted", summary.notAdjusted);
    summary.failed = memberOr<int>(json, "failed", summary.failed);
    summary.failedShare = numberOf(json, "failedShare").value_or(summary.failedShare);
    summary.drift = driftFromJson(memberOrNull(json, "drift"));
    summary.first = timeMember(json, "first");
    summary.last = timeMember(json, "last");
    if (const Json& days = memberOrNull(json, "days"); days.is_array()) {
        summary.days.clear();
        for (const Json& day : days)
            if (std::optional<HistoryDay> read = dayFromJson(day)) summary.days.push_back(*read);
        summary.daysLeftOut = memberOr<int>(json, "daysLeftOut", 0);
    }
    return sent;
}

void writeHistoryJson(std::ostream& out, const LogHistory& history, const HistorySummary& summary,
                      const std::string& logFolder) {
    Json json;
    json["logFolder"] = logFolder;
    json["files"] = history.filesRead;
    json["filesLeftOut"] = history.filesLeftOut;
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
    json["first"] = summary.first ? jsonTime(*summary.first) : Json(nullptr);
    json["last"] = summary.last ? jsonTime(*summary.last) : Json(nullptr);
    json["daysLeftOut"] = summary.daysLeftOut;
    json["pointsLeftOut"] = history.runsLeftOut;
    std::string head = jsonLine(json);
    head.pop_back(); // its "}", after the lists
    out << head;
    writeArray(out, "days", summary.days, dayJson);
    writeArray(out, "points", history.runs, pointJson);
    out << '}';
}

std::string historyJson(const LogHistory& history, const HistorySummary& summary,
                        const std::string& logFolder) {
    std::ostringstream out;
    writeHistoryJson(out, history, summary, logFolder);
    return std::move(out).str();
}

} // namespace tavrine
