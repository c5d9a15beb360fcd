#include "cli/HistoryCommand.h"

#include "cli/JsonReport.h"
#include "core/history/HistoryText.h"

#include <cmath>
#include <cstdio>

namespace tavrine {
namespace {

std::string jsonNumber(double value, const char* form = "%.6g") {
    if (!std::isfinite(value)) return "null";
    char text[64];
    std::snprintf(text, sizeof text, form, value);
    return text;
}

std::string jsonTime(DateTime t) {
    const LocalTime lt = decodeDateTime(t);
    char text[64];
    std::snprintf(text, sizeof text, "\"%04d-%02d-%02dT%02d:%02d:%02d.%03d\"", lt.year, lt.month,
                  lt.day, lt.hour, lt.minute, lt.second, lt.nanosecond / 1000000);
    return text;
}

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
    std::string json = "{\"logFolder\":" + jsonString(logFolder) +
                       ",\"files\":" + std::to_string(history.filesRead) +
                       ",\"skippedLines\":" + std::to_string(history.linesSkipped) +
                       ",\"runs\":" + std::to_string(summary.runs) +
                       ",\"adjusted\":" + std::to_string(summary.adjusted) +
                       ",\"notAdjusted\":" + std::to_string(summary.notAdjusted) +
                       ",\"failed\":" + std::to_string(summary.failed) +
                       ",\"failedShare\":" + jsonNumber(summary.failedShare, "%.4f") +
                       ",\"drift\":";
    if (const auto& drift = summary.drift) {
        json += "{\"secondsPerDay\":" + jsonNumber(drift->secondsPerDay, "%.6f") +
                ",\"ppm\":" + jsonNumber(drift->ppm, "%.4f") +
                ",\"pairs\":" + std::to_string(drift->pairs) + ",\"constantSeconds\":" +
                (drift->constantSeparated ? jsonNumber(drift->constantSeconds, "%.6f") : "null") +
                "}";
    } else {
        json += "null";
    }
    const bool any = !history.runs.empty();
    json += ",\"first\":" + (any ? jsonTime(history.runs.front().time) : "null");
    json += ",\"last\":" + (any ? jsonTime(history.runs.back().time) : "null");
    json += ",\"points\":[";
    for (std::size_t i = 0; i < history.runs.size(); ++i) {
        const HistoryRun& run = history.runs[i];
        if (i > 0) json += ",";
        json += "{\"time\":" + jsonTime(run.time) + ",\"result\":\"" + resultName(run.result) +
                "\",\"adjustmentSeconds\":" +
                (run.result == RunResult::Adjusted ? jsonNumber(run.adjustmentSeconds, "%.4f")
                                                   : "null") +
                ",\"text\":" + jsonString(run.text) + "}";
    }
    return json + "]}";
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
